#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/money.h"

// The member records that screens and services pass around; MemberModel reads and writes them.
namespace talvor {

// The member record every read returns. The point balance is the sum of the member's point ledger;
// the old balance column is never read.
struct Member {
    std::int64_t id = 0;
    QString name;
    QString phone;
    QString email;
    QString address;
    QString barcode;
    std::int64_t points_balance = 0;
    Rupiah total_spent = 0;
    Rupiah total_profit = 0;
    bool is_active = true;
    QString created_at;
};

// What the member form writes. Texts are trimmed on write.
struct MemberFields {
    QString name;
    QString phone;
    QString email;
    QString address;
    QString barcode;  // empty: the generated code
    bool is_active = true;
};

struct MemberSummary {
    std::int64_t total_members = 0;
    std::optional<std::int64_t> active_members;  // absent when there are no members
};

struct MemberActivity {
    std::int64_t id = 0;
    QString name;
    std::int64_t points_balance = 0;
    bool is_active = true;
    std::int64_t transaction_count = 0;
    Rupiah total_transactions = 0;
    Rupiah active_debt = 0;
};

}  // namespace talvor
