#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/member.h"
#include "utils/money.h"

namespace talvor {

// SQL over the members table. Points are never written here: they move only through the point ledger
// (MemberPointModel).
class MemberModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kDuplicateCodeMessage = QStringLiteral("Kode member sudah digunakan.");
    static inline const QString kNewBalanceMessage =
        QStringLiteral("Member baru harus memiliki saldo poin nol.");
    static inline const QString kBalanceLockedMessage =
        QStringLiteral("Saldo poin tidak dapat diubah dari form member.");
    static inline const QString kNameRequiredMessage = QStringLiteral("Nama wajib diisi.");
    static inline const QString kNotFoundMessage = QStringLiteral("Member tidak ditemukan.");
    static inline const QString kDeleteRefusedMessage =
        QStringLiteral("Member tidak dapat dihapus karena masih memiliki data terkait.");

    // Newest id first.
    std::vector<Member> get_all() const;
    std::optional<Member> get_by_id(std::int64_t member_id) const;
    // Name, phone, code or e-mail containing the keyword literally; newest first.
    std::vector<Member> search(const QString& keyword) const;
    // The counter's lookup: an exact code or phone first, then a name, phone or code containing the
    // keyword; the newest member wins each step. Inactive members are returned too.
    std::optional<Member> find_for_cashier(const QString& keyword) const;

    // "MBR-" and the id padded to six digits.
    static QString generate_barcode(std::int64_t member_id);
    bool barcode_exists(const QString& barcode, std::optional<std::int64_t> exclude_id = std::nullopt) const;

    // Audited writes, each one committed transaction. A member without a code gets the first free
    // generated code from its own id on.
    std::int64_t insert(const MemberFields& fields, std::int64_t points_balance = 0,
                        const UserRef& current_user = {}) const;
    // `points_balance`, when given, must equal the ledger balance: the form may not set points.
    void update(std::int64_t member_id, const MemberFields& fields,
                std::optional<std::int64_t> points_balance = std::nullopt,
                const UserRef& current_user = {}) const;
    // Refused while any sale, held cart, point row or price snapshot refers to the member.
    void remove(std::int64_t member_id, const UserRef& current_user = {}) const;

    MemberSummary get_summary() const;
    std::optional<MemberActivity> get_activity_summary(std::int64_t member_id) const;

    static std::optional<Member> read_by_id(Cursor& cursor, std::int64_t member_id);
    static bool barcode_exists_with_cursor(Cursor& cursor, const QString& barcode,
                                           std::optional<std::int64_t> exclude_id);

  private:
    std::vector<Member> read_members(const QString& where, const QString& bind_text = {},
                                     std::size_t expected = 0) const;
};

}  // namespace talvor
