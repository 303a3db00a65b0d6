#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"
#include "models/operating_expense.h"

namespace talvor {

// Expense categories: administrators add, rename and deactivate them; they are never deleted, and an
// inactive one stays on the expenses that used it.
class ExpenseCategoryModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kAdminOnlyMessage =
        QStringLiteral("Hanya admin yang dapat mengelola kategori pengeluaran.");
    static inline const QString kRequiredMessage = QStringLiteral("Kode dan nama kategori wajib diisi.");
    static inline const QString kDuplicateCodeMessage =
        QStringLiteral("Kode kategori sudah digunakan kategori lain.");

    // Creates (no id) or updates a category, with its audit row.
    ExpenseCategory save(const QString& code, const QString& name, const QString& description,
                         std::optional<std::int64_t> category_id, const UserRef& current_user) const;
    ExpenseCategory deactivate(std::int64_t category_id, const UserRef& current_user) const;
    std::optional<ExpenseCategory> get(std::int64_t category_id) const;
    // Ordered by name, then id.
    std::vector<ExpenseCategory> list_all(bool active_only = false) const;
};

}  // namespace talvor
