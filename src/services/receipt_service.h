#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/database.h"
#include "models/cart_item.h"
#include "models/settings_model.h"
#include "utils/money.h"
#include "utils/payments.h"

namespace talvor {

struct SaleHeader;
struct SaleDetailLine;
struct SalePayment;
struct StoredReturn;

// One sold line as the receipt prints it.
struct ReceiptItem {
    QString name;  // else product_name, else "-"
    QString product_name;
    std::int64_t qty = 0;  // in the sale unit
    Rupiah price = 0;      // unit price charged after member pricing, before promotion
    QString sale_unit;
    // Unit price after the automatic promotion; absent when the line had none.
    std::optional<Rupiah> price_after_promo;
};

// The sale's manual discount as the receipt needs it.
struct ReceiptDiscount {
    Rupiah gross_subtotal = 0;  // Σ lines after promotion, before the discount
    Rupiah resolved_discount_amount = 0;
};

// What a sales receipt is built from. Only the first five are required; absent values (and zero
// amounts where noted) are filled from the stored sale when the invoice or the time is missing.
struct ReceiptRequest {
    std::int64_t transaction_id = 0;
    std::vector<ReceiptItem> items;
    Rupiah total = 0;
    Rupiah cash = 0;
    Rupiah change = 0;

    std::optional<QString> invoice;
    std::optional<QString> created_at;  // stored UTC text
    std::optional<QString> payment_method;
    std::optional<Rupiah> paid_amount;
    std::optional<QString> customer_name;
    Rupiah debt_amount = 0;
    std::optional<QString> payment_status;
    std::optional<QString> member_name;
    std::int64_t member_points_before = 0;
    std::int64_t member_points_redeemed = 0;
    std::int64_t member_points_earned = 0;
    std::int64_t member_points_after = 0;
    std::vector<PaymentRow> payments;  // none: read from the stored sale
    std::optional<ReceiptDiscount> discount;
    std::optional<Rupiah> catalog_subtotal;
    Rupiah member_saving = 0;
    Rupiah automatic_promo_discount = 0;
    std::optional<Rupiah> subtotal_after_promo;
};

// Lines of a cart or of a stored sale in receipt form.
std::vector<ReceiptItem> receipt_items_from_cart(const CartItems& items);
std::vector<ReceiptItem> receipt_items_from_detail(const std::vector<SaleDetailLine>& lines);
// Every figure of a stored sale, so its receipt repeats the promotion, member and discount lines
// printed at the sale.
ReceiptRequest receipt_request_for_sale(const SaleHeader& header, const std::vector<SaleDetailLine>& lines,
                                        const std::vector<SalePayment>& payments);

// The plain-text receipts, one fixed width of characters per line. No state; reads the settings with
// system rights.
class ReceiptService {
  public:
    explicit ReceiptService(std::optional<Database> db = std::nullopt);

    // The sales receipt, at the width of the receipt_width setting.
    QString build(const ReceiptRequest& request) const;
    QString build(const ReceiptRequest& request, const SettingsMap& settings) const;
    // The return receipt of a stored customer return, at the width of the receipt_width setting.
    QString build_return(const StoredReturn& stored) const;
    QString build_return(const StoredReturn& stored, const SettingsMap& settings) const;

    // The receipt of a stored sale read from the tables; absent for an unknown id.
    std::optional<QString> build_for_sale(std::int64_t transaction_id) const;

    // The stored invoice trimmed; "INV-" and the id in six digits when it is empty.
    static QString format_invoice(std::int64_t transaction_id, const QString& invoice);
    // "05-05-2025 14:30 WIB" in the shop's zone; the current local time when absent or unreadable.
    static QString format_datetime(const std::optional<QString>& created_at);
    // "1.250".
    static QString format_points(std::int64_t value);
    // "TALVOR POS · TALVOR Systems" when it fits in `width`, else the product name alone.
    static QString brand_footer(int width);
    // The characters per line of the receipt_width setting (32 when empty or unreadable).
    static int width_of(const SettingsMap& settings);

  private:
    std::optional<Database> db_;
};

// Pieces every receipt is written with: fixed-width label rows, centred lines and the rules.
namespace receipt_text {

// `label` left-aligned in `field` characters, ": " and the value.
QString field_line(const QString& label, int field, const QString& value);
// Centred in `width` characters, blanks on both sides; longer lines are returned as they are.
QString centred(const QString& text, int width);
// The non-empty lines of a settings text, trimmed.
QStringList setting_lines(const QString& text);
// "=" rules around the centred receipt_header lines.
QStringList header_lines(const SettingsMap& settings, int width);
// The centred receipt_footer lines and the centred brand line.
QStringList footer_lines(const SettingsMap& settings, int width);

}  // namespace receipt_text

}  // namespace talvor
