#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/shift_model.h"
#include "utils/money.h"

namespace talvor {

// Which way a movement moves the drawer's cash; it always follows from the type.
enum class CashDirection { In, Out };
QString cash_direction_code(CashDirection direction);  // "IN" or "OUT"

struct CashMovementType {
    QString code;
    CashDirection direction;
    bool automatic;
};

// The eleven types, automatic ones first.
const std::vector<CashMovementType>& cash_movement_types();
std::optional<CashMovementType> find_cash_movement_type(const QString& code);

// One row of the cash book with what the screen shows beside it.
struct CashBookRow {
    std::int64_t id = 0;
    QString created_at;
    QString movement_type;
    QString direction;
    Rupiah amount = 0;
    std::optional<QString> reference_type;
    std::optional<std::int64_t> reference_id;
    std::int64_t user_id = 0;
    std::int64_t shift_id = 0;
    std::optional<QString> reason;
    std::optional<QString> reference_label;
    QString username;
    QString shift_username;
    QString opened_at;
    QString shift_status;
};

// Cash book filters; only given ones apply. Times are stored-form UTC, the upper bound exclusive.
struct CashBookQuery {
    std::optional<std::int64_t> shift_id;
    std::optional<QString> movement_type;
    std::optional<QString> direction;
    std::optional<QString> created_from;
    std::optional<QString> created_until;
    std::optional<std::int64_t> owner_id;  // the shift's owner
};

struct CashTotals {
    Rupiah total_in = 0;
    Rupiah total_out = 0;
    Rupiah net = 0;
};

// The cash book. Every row is one amount of physical cash into or out of the drawer of an open shift;
// rows are immutable. The writers take the caller's cursor and never commit, so a movement exists
// exactly when the business change that moved the cash does.
class CashMovementModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kOwnerOnlyTypeMessage =
        QStringLiteral("Jenis movement ini hanya boleh dibuat admin.");

    // The common writer.
    static std::int64_t create(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                               const QString& movement_type, Rupiah amount,
                               const std::optional<QString>& reference_type = std::nullopt,
                               std::optional<std::int64_t> reference_id = std::nullopt,
                               const std::optional<QString>& reason = std::nullopt);
    // A sale's cash (change already deducted), referenced to its transaction.
    static std::int64_t create_sale_cash(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                         Rupiah amount, std::int64_t transaction_id);
    static std::int64_t create_automatic(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                         const QString& movement_type, Rupiah amount,
                                         const QString& reference_type, std::int64_t reference_id);
    // An automatic movement with its audit row ("CASH_MOVEMENT_CREATE"), on the caller's cursor: what a
    // debt payment, a return's refund or an expense writes when cash crosses the drawer.
    static std::int64_t record_automatic_with_cursor(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                                     const QString& movement_type, Rupiah amount,
                                                     const QString& reference_type, std::int64_t reference_id,
                                                     const UserRef& current_user);
    static std::int64_t create_manual(Cursor& cursor, std::int64_t shift_id, std::int64_t user_id,
                                      const QString& movement_type, Rupiah amount, const QString& reason);

    // A manual movement on the actor's own open shift, in a transaction of its own with its audit row.
    // The caller has checked the permission and the type against the actor's role.
    std::int64_t record_manual(const UserRef& actor, const QString& movement_type, Rupiah amount,
                               const QString& reason) const;

    CashTotals summarize_shift(std::int64_t shift_id) const;
    std::vector<CashBookRow> list_movements(const CashBookQuery& query = {}) const;
    // All shifts, or those the user owns; newest opening first, then highest id.
    std::vector<Shift> list_shifts(std::optional<std::int64_t> user_id = std::nullopt) const;
    // The types present in the cash book, sorted.
    QStringList list_movement_types() const;
};

}  // namespace talvor
