#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "services/receipt_service.h"
#include "utils/money.h"
#include "utils/payments.h"

namespace talvor {
class Cursor;
}

namespace talvor::testing {

// One sold line as checkout stores it, with the snapshots it asks for.
struct ReceiptSaleLine {
    std::int64_t product_id = 0;
    QString product_name;
    QString sale_unit;
    std::int64_t qty = 1;
    std::int64_t qty_base = 1;                  // above qty: a pack line
    Rupiah price = 0;                           // after member pricing, before promotion
    std::optional<Rupiah> regular_price;        // set: a member price snapshot
    std::optional<Rupiah> unit_promo_discount;  // set: a promotion snapshot
    Rupiah allocated_discount = 0;              // the line's share of the manual discount
};

// A sale with its header, lines, payment rows and snapshots.
struct StoredSale {
    QString invoice;
    QString created_at;
    Rupiah total = 0;
    Rupiah cash = 0;
    Rupiah change = 0;
    QString payment_method = QStringLiteral("Cash");
    Rupiah paid_amount = 0;
    QString customer_name;
    Rupiah debt_amount = 0;
    QString payment_status = QStringLiteral("PAID");
    std::optional<std::int64_t> member_id;
    QString member_name;
    std::int64_t points_before = 0;
    std::int64_t points_redeemed = 0;
    std::int64_t points_earned = 0;
    std::int64_t points_after = 0;
    std::vector<ReceiptSaleLine> lines;
    std::vector<PaymentRow> payments;              // none: an older sale with its single method only
    std::optional<std::int64_t> discount_percent;  // hundredths of a percent
    Rupiah discount_amount = 0;
};

// Writes the sale in one transaction the way checkout stores it (header, lines, payment rows, member
// price, promotion, discount and point snapshots with the rules they name) and returns its id.
// `user_id` stands for the seller and the rules' author.
std::int64_t insert_stored_sale(Cursor& cursor, const StoredSale& sale, std::int64_t user_id);

// The worked sale most receipt tests print: member "Budi Santoso"; 3 pcs "Susu UHT 1L" at the member price
// 9.000 (regular 10.000) with a promotion of 900 per unit; 2 dus "Mie Goreng" at 55.000 (40 pcs each); a
// manual discount of 5 % (6.715 of 134.300); 585 points redeemed; paid 100.000 cash (120.000 given,
// 20.000 change) and 27.000 QRIS; sold 5 May 2025 07:30 UTC as "INV-20250505-000001".
StoredSale worked_stored_sale(std::int64_t milk_id, std::int64_t noodle_id, std::int64_t member_id);
// The same sale as checkout hands it to the receipt, every value supplied.
ReceiptRequest worked_receipt_request(std::int64_t transaction_id);

}  // namespace talvor::testing
