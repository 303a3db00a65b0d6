#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "utils/money.h"

// The expense records that the cash page and its dialogs pass around; the expense models read and write
// them.
namespace talvor {

struct ExpenseCategory {
    std::int64_t id = 0;
    QString code;
    QString name;
    std::optional<QString> description;
    bool is_active = true;
    QString created_at;
    QString updated_at;
};

// The fields of a draft as the form hands them over; the model trims and checks them.
struct ExpenseFields {
    std::int64_t category_id = 0;
    QString expense_date;  // YYYY-MM-DD
    QString description;
    QString payee;
    Rupiah amount = 0;
    QString payment_method = QStringLiteral("Cash");
    std::optional<QString> reference_number;
};

struct OperatingExpense {
    std::int64_t id = 0;
    QString expense_number;
    std::int64_t category_id = 0;
    QString category_code;
    QString category_name;
    QString expense_date;
    QString description;
    std::optional<QString> payee;
    Rupiah amount = 0;
    QString payment_method;
    std::optional<QString> reference_number;
    QString status;  // DRAFT, POSTED, CANCELLED
    std::optional<std::int64_t> shift_id;
    std::int64_t created_by = 0;
    QString created_by_name;
    std::optional<std::int64_t> posted_by;
    QString posted_by_name;
    QString created_at;
    std::optional<QString> posted_at;
    std::optional<QString> cancelled_at;
    std::optional<QString> cancellation_reason;

    bool is_draft() const { return status == u"DRAFT"; }
};

// List filters; only given, non-empty ones apply. Dates are "YYYY-MM-DD", both inclusive.
struct ExpenseFilter {
    std::optional<QString> date_from;
    std::optional<QString> date_to;
    std::optional<std::int64_t> category_id;
    std::optional<QString> payment_method;
    std::optional<QString> status;
    std::optional<QString> search;
};

struct ExpenseSummary {
    Rupiah total_period = 0;
    Rupiah total_today = 0;  // dated today in the shop's day
    Rupiah cash_shift = 0;   // posted cash of the open shift the caller may see
    std::vector<std::pair<QString, Rupiah>> by_category;
    std::vector<std::pair<QString, Rupiah>> by_method;
};

}  // namespace talvor
