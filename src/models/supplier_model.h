#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/purchasing.h"

namespace talvor {

// The suppliers the shop buys from. Writers require an administrator, run in one immediate
// transaction each and write their audit row on the same cursor. Suppliers are never deleted; an
// inactive one stays readable on its old documents.
class SupplierModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Hanya admin yang dapat mengelola supplier.");
    static inline const QString kNotFoundMessage = QStringLiteral("Supplier tidak ditemukan.");
    static inline const QString kInactiveMessage = QStringLiteral("Supplier sedang nonaktif.");

    // Without a code the next free "SUP-" + six digits; a given code is trimmed and upper-cased.
    Supplier create(const SupplierFields& fields, const std::optional<QString>& code,
                    const UserRef& current_user) const;
    Supplier update(std::int64_t supplier_id, const SupplierFields& fields, const UserRef& current_user) const;
    Supplier deactivate(std::int64_t supplier_id, const UserRef& current_user) const;

    std::optional<Supplier> get_by_id(std::int64_t supplier_id) const;
    // Code, name or phone containing `keyword`; active first, then by name ignoring case, then id.
    std::vector<Supplier> list_filtered(const QString& keyword = {},
                                        std::optional<bool> active = std::nullopt) const;

    static std::optional<Supplier> read_with_cursor(Cursor& cursor, std::int64_t supplier_id);
    static QString code_for(std::int64_t number);
};

}  // namespace talvor
