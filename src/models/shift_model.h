#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "access/user_session.h"
#include "database/base_model.h"
#include "database/row.h"
#include "models/shift.h"
#include "utils/errors.h"
#include "utils/money.h"

namespace talvor {

// Cashier shifts: at most one is open in the whole database (one drawer), and the database enforces it.
// Opening and closing each run in one immediate transaction that also writes the audit row.
class ShiftModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAlreadyOpenMessage =
        QStringLiteral("Masih ada shift aktif pada laci kas ini.");
    static inline const QString kAlreadyClosedMessage = QStringLiteral("Shift sudah ditutup.");
    static inline const QString kNotFoundMessage = QStringLiteral("Shift tidak ditemukan.");
    static inline const QString kOpeningCashMessage =
        QStringLiteral("Modal awal harus bilangan bulat rupiah dan tidak negatif.");
    static inline const QString kActualCashMessage =
        QStringLiteral("Uang kas fisik harus bilangan bulat rupiah dan tidak negatif.");
    static inline const QString kDifferenceNoteMessage =
        QStringLiteral("Catatan wajib diisi jika terdapat selisih kas.");
    static inline const QString kOtherUserNoteMessage =
        QStringLiteral("Catatan wajib diisi saat admin menutup shift user lain.");

    // The open shift (of that user when `user_id` is given; the highest id wins), or absent.
    std::optional<Row> get_active_shift(std::optional<std::int64_t> user_id = std::nullopt) const;
    // The same on a caller's cursor: the look-up other writers use inside their own transactions.
    static std::optional<Row> get_active_shift(std::optional<std::int64_t> user_id, Cursor& cursor);

    std::optional<Shift> get_by_id(std::int64_t shift_id) const;

    // On a caller's cursor it sees the caller's uncommitted rows.
    ShiftSummary summarize_shift(std::int64_t shift_id) const;
    static ShiftSummary summarize_shift(std::int64_t shift_id, Cursor& cursor);

    Shift open_shift(const UserRef& actor, Rupiah opening_cash) const;
    ClosedShift close_shift(const UserRef& actor, std::int64_t shift_id, Rupiah actual_cash,
                            const QString& closing_note) const;

  protected:
    // Runs after the shift row and its audit row are written, just before the commit. Tests use it to
    // interrupt a close.
    virtual void before_close_commit(Cursor& cursor) const { Q_UNUSED(cursor); }
};

// The caller's own open shift, looked up through the caller's cursor so the check runs inside the
// caller's transaction. An empty permission skips the permission check. Throws PermissionError when
// the session is invalid or another user holds the open shift, and ValueError when no shift is open.
Row require_owned_open_shift(const UserRef& current_user, Cursor& cursor, QStringView permission = {});

// An acting user as shift operations need one: an active session with a positive id, a user name and
// a known role. Throws PermissionError("Session pengguna tidak valid.").
void require_valid_shift_session(const UserRef& user);

}  // namespace talvor
