/*
 * Builds the plain-text receipt of a sale. ReceiptService::build works on a copy of the request.
 * It fills a blank invoice or date, and the other missing fields, from the stored sale header
 * through TransactionHistoryModel, then sets defaults for method, status and paid amount. When the
 * request carries no payment rows it reads the stored ones. SalesReceipt then appends the header,
 * item, totals, payment, member and footer blocks to one list of lines and joins them with
 * newlines. receipt_request_for_sale turns a stored header, detail lines and payments into a
 * complete request, and build_for_sale uses it for a transaction id.
 */
#include "services/receipt_service.h"

#include <QVariant>

#include "models/transaction_history_model.h"
#include "services/settings_service.h"
#include "utils/app_metadata.h"
#include "utils/labels.h"
#include "utils/logging.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

namespace receipt_text {

// Pads the label with blanks to `field` characters but never cuts a longer one; for example
// ("TOTAL", 8, "Rp10.000") gives "TOTAL   : Rp10.000", that is five letters, three blanks, then ":
// ".
QString field_line(const QString& label, int field, const QString& value) {
    return label.leftJustified(field, u' ') + u": "_s + value;
}

// Text as wide as the width or wider comes back unchanged, never cut. With 5 characters on width
// 32, missing is 27, so 13 blanks go left and 14 go right.
QString centred(const QString& text, int width) {
    const qsizetype missing = width - text.size();
    if (missing <= 0) return text;
    // An odd gap on an odd width leans one blank to the left.
    const qsizetype left = missing / 2 + ((missing % 2 == 1 && width % 2 == 1) ? 1 : 0);
    return QString(left, u' ') + text + QString(missing - left, u' ');
}

// Splits a multi-line setting, trims each line and drops blank ones, so an empty or missing
// setting yields no lines.
QStringList setting_lines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines.append(trimmed);
    }
    return lines;
}

// A rule of '=' as wide as the receipt goes above and below the centred receipt_header lines; with
// no header the two rules sit next to each other.
QStringList header_lines(const SettingsMap& settings, int width) {
    QStringList lines{QString(width, u'=')};
    for (const QString& line : setting_lines(settings.value(u"receipt_header"_s)))
        lines << centred(line, width);
    lines << QString(width, u'=');
    return lines;
}

// The brand line always ends the footer, even when receipt_footer is empty.
QStringList footer_lines(const SettingsMap& settings, int width) {
    QStringList lines;
    for (const QString& line : setting_lines(settings.value(u"receipt_footer"_s)))
        lines << centred(line, width);
    lines << centred(ReceiptService::brand_footer(width), width);
    return lines;
}

}  // namespace receipt_text

namespace {

using receipt_text::field_line;

QString minus(Rupiah value) {
    return u"-"_s + rupiah(value);
}

// Absent, empty and whitespace-only text all count as blank, so " " gets filled from the stored
// sale just like a missing value.
bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// The receipt of a sale, composed from a request whose values are complete.
class SalesReceipt {
  public:
    // Keeps references to the request and settings, which must outlive this object; the character
    // width is read once here.
    SalesReceipt(const ReceiptRequest& sale, const SettingsMap& settings)
        : sale_(sale), settings_(settings), width_(ReceiptService::width_of(settings)) {}

    // Each call appends to lines_, so a second call repeats the whole receipt. set_payments must
    // come first: with no payment rows the single-method legacy block prints instead.
    QString text() {
        lines_ << receipt_text::header_lines(settings_, width_);
        lines_ << QString()
               << field_line(
                      u"Invoice"_s, 8,
                      ReceiptService::format_invoice(sale_.transaction_id, sale_.invoice.value_or(QString())))
               << field_line(u"Tanggal"_s, 8, ReceiptService::format_datetime(sale_.created_at)) << QString();
        item_block();
        lines_ << QString() << QString(width_, u'-');
        totals_block();
        if (payments_.empty())
            legacy_payment_block();
        else
            payment_block();
        member_block();
        lines_ << QString(width_, u'-') << QString();
        lines_ << receipt_text::footer_lines(settings_, width_) << QString() << QString(width_, u'=');
        return lines_.join(u'\n');
    }

    void set_payments(std::vector<PaymentRow> payments) { payments_ = std::move(payments); }

  private:
    // Two lines per item, the name and then the quantity, unit and regular price; the
    // after-promotion price only feeds the subtotal.
    void item_block() {
        for (const ReceiptItem& item : sale_.items) {
            // One line per name whatever an older version stored: a line break in a name would print
            // a line of its own that could read as a total.
            QString name = (item.name.trimmed().isEmpty() ? item.product_name : item.name).simplified();
            if (name.isEmpty()) name = u"-"_s;
            QString quantity = QString::number(item.qty);
            if (!item.sale_unit.isEmpty()) quantity += u' ' + item.sale_unit;
            lines_ << name << quantity + u" x "_s + number(item.price);
        }
    }

    // The subtotal after promotions: the discount's gross when there is one, else the lines at their
    // promotion prices, so SUBTOTAL agrees with the lines and with TOTAL.
    Rupiah gross_subtotal() const {
        // A discount whose gross is zero falls through to the stored after-promotion subtotal,
        // then to the sum of the lines.
        if (sale_.discount && sale_.discount->gross_subtotal != 0) return sale_.discount->gross_subtotal;
        if (sale_.subtotal_after_promo) return *sale_.subtotal_after_promo;
        Rupiah sum = 0;
        for (const ReceiptItem& item : sale_.items)
            sum = checked_add(sum, checked_mul(item.price_after_promo.value_or(item.price), item.qty));
        return sum;
    }

    // Example with gross 90.000, promo 5.000, member saving 5.000 and no stored catalog subtotal.
    // The member subtotal is 95.000 and the catalog subtotal 100.000. The regular/member pair and
    // the member/promo/after-promo trio each print only when their amount is nonzero.
    void totals_block() {
        const Rupiah gross = gross_subtotal();
        const Rupiah promo = sale_.automatic_promo_discount;
        const Rupiah member_subtotal = checked_add(gross, promo);
        const Rupiah catalog =
            sale_.catalog_subtotal.value_or(checked_add(member_subtotal, sale_.member_saving));
        if (sale_.member_saving != 0) {
            lines_ << field_line(u"SUBTOTAL REGULER"_s, 16, rupiah(catalog))
                   << field_line(u"HEMAT MEMBER"_s, 16, minus(sale_.member_saving));
        }
        if (promo != 0) {
            lines_ << field_line(u"SUBTOTAL MEMBER"_s, 16, rupiah(member_subtotal))
                   << field_line(u"PROMO OTOMATIS"_s, 16, minus(promo))
                   << field_line(u"SETELAH PROMO"_s, 16, rupiah(sale_.subtotal_after_promo.value_or(gross)));
        }
        lines_ << field_line(u"SUBTOTAL"_s, 8, rupiah(gross));
        // The manual discount line appears only for a nonzero resolved amount. TOTAL always prints
        // the request's total as given, not a sum computed here.
        const Rupiah manual = sale_.discount ? sale_.discount->resolved_discount_amount : 0;
        if (manual != 0) lines_ << field_line(u"DISKON"_s, 8, minus(manual));
        lines_ << field_line(u"TOTAL"_s, 8, rupiah(sale_.total));
    }

    QString status_label() const { return payment_status_label(sale_.payment_status.value_or(QString())); }

    // One line per payment row, with the method label padded to 10 characters. HUTANG rows add up
    // into debt and every other method adds into paid.
    void payment_block() {
        lines_ << u"Pembayaran:"_s;
        Rupiah debt = 0;
        Rupiah paid = 0;
        for (const PaymentRow& row : payments_) {
            lines_ << u"  "_s + payment_method_label(row.payment_method).leftJustified(10, u' ') + u' ' +
                          rupiah(row.amount);
            if (row.payment_method == PAYMENT_METHOD_HUTANG)
                debt = checked_add(debt, row.amount);
            else
                paid = checked_add(paid, row.amount);
        }
        // One point is worth one rupiah.
        if (sale_.member_points_redeemed > 0)
            lines_ << u"Poin"_s + QString(7, u' ') + rupiah(sale_.member_points_redeemed);
        // With change, what the customer handed over: the cash given and the other methods' amounts,
        // so that Dibayar − Kembali is what was paid.
        const Rupiah handed_over = sale_.change > 0 ? checked_add(paid, sale_.change) : paid;
        // Example with cash 50.000, hutang 20.000 and change 5.000: Dibayar shows 55.000 and
        // Kembali 5.000, while Total Hutang and Sisa Hutang both show the summed 20.000.
        lines_ << field_line(u"Dibayar"_s, 8, rupiah(handed_over));
        if (debt != 0) {
            lines_ << field_line(u"Total Hutang"_s, 13, rupiah(debt))
                   << field_line(u"Sisa Hutang"_s, 13, rupiah(debt));
        }
        if (sale_.change != 0) lines_ << field_line(u"Kembali"_s, 8, rupiah(sale_.change));
        // Customer and status follow only when some of the sale was put on debt.
        if (debt != 0) {
            lines_ << field_line(u"Pelanggan"_s, 10, sale_.customer_name.value_or(QString()))
                   << field_line(u"Status"_s, 10, status_label());
        }
    }

    // Sales of older releases kept only the single method and its amounts.
    void legacy_payment_block() {
        // A missing method counts as cash, and a missing paid amount falls back to cash. Only
        // cash, QRIS, transfer and hutang add lines after the method; any other method prints just
        // that line.
        const QString method = sale_.payment_method.value_or(PAYMENT_METHOD_CASH.toString());
        lines_ << field_line(u"Pembayaran"_s, 11, payment_method_label(method));
        const Rupiah paid = sale_.paid_amount.value_or(sale_.cash);
        if (method == PAYMENT_METHOD_CASH) {
            lines_ << field_line(u"Dibayar"_s, 8, rupiah(paid))
                   << field_line(u"Kembali"_s, 8, rupiah(sale_.change));
        } else if (method == PAYMENT_METHOD_QRIS || method == PAYMENT_METHOD_TRANSFER) {
            lines_ << field_line(u"Status"_s, 8, status_label());
        } else if (method == PAYMENT_METHOD_HUTANG) {
            lines_ << field_line(u"Pelanggan"_s, 10, sale_.customer_name.value_or(QString()))
                   << field_line(u"Dibayar"_s, 10, rupiah(paid))
                   << field_line(u"Sisa"_s, 10, rupiah(sale_.debt_amount))
                   << field_line(u"Status"_s, 10, status_label());
        }
    }

    // Skipped when the member name is blank; otherwise all five point rows print, zeros included.
    void member_block() {
        const QString member = sale_.member_name.value_or(QString()).trimmed();
        if (member.isEmpty()) return;
        lines_ << QString() << field_line(u"Member"_s, 13, member)
               << field_line(u"Poin Sebelum"_s, 13, ReceiptService::format_points(sale_.member_points_before))
               << field_line(u"Poin Dipakai"_s, 13,
                             ReceiptService::format_points(sale_.member_points_redeemed))
               << field_line(u"Poin +"_s, 13, ReceiptService::format_points(sale_.member_points_earned))
               << field_line(u"Total Poin"_s, 13, ReceiptService::format_points(sale_.member_points_after));
    }

    const ReceiptRequest& sale_;
    const SettingsMap& settings_;
    // Fixed at construction, so changing settings afterwards does not resize this receipt.
    const int width_;
    std::vector<PaymentRow> payments_;
    QStringList lines_;
};

// Missing values of a request from the stored sale. A failure to read it leaves the request as it is.
void fill_from_header(ReceiptRequest& sale, const TransactionHistoryModel& model) {
    std::optional<SaleHeader> header;
    try {
        // A read that throws is logged and leaves header empty, so the request keeps its values.
        header = model.get_header(sale.transaction_id);
    } catch (const std::exception& error) {
        get_logger(u"talvor"_s)
            .warning(u"receipt header not read transaction_id=%1"_s.arg(sale.transaction_id), error);
    }
    if (!header) return;
    // Text fields are filled only when blank, and numbers only when zero, so a zero in the request
    // gets replaced by the stored value.
    if (blank(sale.invoice)) sale.invoice = header->invoice;
    if (blank(sale.created_at)) sale.created_at = header->created_at;
    if (blank(sale.payment_method)) sale.payment_method = header->payment_method;
    if (!sale.paid_amount) sale.paid_amount = header->paid_amount;
    if (blank(sale.customer_name)) sale.customer_name = header->customer_name;
    if (sale.debt_amount == 0) sale.debt_amount = header->debt_amount;
    if (blank(sale.payment_status)) sale.payment_status = header->payment_status;
    if (blank(sale.member_name)) sale.member_name = header->member_name;
    if (sale.member_points_before == 0) sale.member_points_before = header->member_points_before;
    if (sale.member_points_redeemed == 0) sale.member_points_redeemed = header->member_points_redeemed;
    if (sale.member_points_earned == 0) sale.member_points_earned = header->member_points_earned;
    if (sale.member_points_after == 0) sale.member_points_after = header->member_points_after;
    // A stored discount applies only if the request has none and the header records a manual
    // discount.
    if (!sale.discount && header->has_manual_discount())
        sale.discount = ReceiptDiscount{header->gross_subtotal, header->manual_discount};
    // Unlike the fields above, member saving and automatic promotion are always taken from the
    // header.
    sale.member_saving = header->member_saving;
    sale.automatic_promo_discount = header->automatic_promo_discount;
}

// One row per stored payment, in the stored order, copying method, amount and reference number.
std::vector<PaymentRow> payment_rows(const std::vector<SalePayment>& stored) {
    std::vector<PaymentRow> rows;
    rows.reserve(stored.size());
    for (const SalePayment& payment : stored)
        rows.push_back(PaymentRow{payment.payment_method, payment.amount, payment.reference_number});
    return rows;
}

}  // namespace

std::vector<ReceiptItem> receipt_items_from_cart(const CartItems& items) {
    std::vector<ReceiptItem> lines;
    lines.reserve(items.size());
    for (const CartItem& item : items) {
        std::optional<Rupiah> after_promo;
        // The promotion price is kept only when it differs from the price, so gross_subtotal falls
        // back to the price for unchanged lines.
        if (item.price_after_promotion() != item.price) after_promo = item.price_after_promotion();
        lines.push_back(ReceiptItem{item.name, item.name, item.qty, item.price, item.sale_unit, after_promo});
    }
    return lines;
}

std::vector<ReceiptItem> receipt_items_from_detail(const std::vector<SaleDetailLine>& lines) {
    std::vector<ReceiptItem> items;
    items.reserve(lines.size());
    for (const SaleDetailLine& line : lines)
        items.push_back(ReceiptItem{QString(), line.product_name, line.qty, line.price, line.sale_unit,
                                    line.unit_price_after_promo});
    return items;
}

ReceiptRequest receipt_request_for_sale(const SaleHeader& header, const std::vector<SaleDetailLine>& lines,
                                        const std::vector<SalePayment>& payments) {
    ReceiptRequest sale;
    sale.transaction_id = header.id;
    sale.items = receipt_items_from_detail(lines);
    sale.total = header.total;
    sale.cash = header.cash;
    sale.change = header.change_amount;
    sale.invoice = header.invoice;
    sale.created_at = header.created_at;
    sale.payment_method = header.payment_method;
    sale.paid_amount = header.paid_amount;
    sale.customer_name = header.customer_name;
    sale.debt_amount = header.debt_amount;
    sale.payment_status = header.payment_status;
    sale.member_name = header.member_name;
    sale.member_points_before = header.member_points_before;
    sale.member_points_redeemed = header.member_points_redeemed;
    sale.member_points_earned = header.member_points_earned;
    sale.member_points_after = header.member_points_after;
    sale.payments = payment_rows(payments);
    if (header.has_manual_discount())
        sale.discount = ReceiptDiscount{header.gross_subtotal, header.manual_discount};
    Rupiah catalog = 0;
    Rupiah after_promo = 0;
    // Example: a line of 2 at price 10.000, snapshot 12.000 and promo 9.000, plus a line of 1 at
    // 5.000 with neither. The catalog total is 29.000 and the after-promo total 23.000.
    for (const SaleDetailLine& line : lines) {
        catalog = checked_add(catalog,
                              checked_mul(line.regular_unit_price_snapshot.value_or(line.price), line.qty));
        after_promo =
            checked_add(after_promo, checked_mul(line.unit_price_after_promo.value_or(line.price), line.qty));
    }
    sale.catalog_subtotal = catalog;
    sale.member_saving = header.member_saving;
    sale.automatic_promo_discount = header.automatic_promo_discount;
    // With a manual discount the header's gross subtotal wins over the summed promotion prices.
    sale.subtotal_after_promo = header.has_manual_discount() ? header.gross_subtotal : after_promo;
    return sale;
}

ReceiptService::ReceiptService(std::optional<Database> db) : db_(std::move(db)) {}

QString ReceiptService::build(const ReceiptRequest& request) const {
    // Reads the receipt settings with system rights through the same optional database.
    return build(request, SettingsService::with_system_rights(std::nullopt, db_).get_receipt_settings());
}

QString ReceiptService::build(const ReceiptRequest& request, const SettingsMap& settings) const {
    ReceiptRequest sale = request;
    const TransactionHistoryModel model(db_);
    // Only a blank invoice or date triggers the header read; once read, every other missing field
    // is filled too.
    if (blank(sale.invoice) || blank(sale.created_at)) fill_from_header(sale, model);
    // These defaults come after the header fill, so stored values take precedence over them.
    if (blank(sale.payment_method)) sale.payment_method = PAYMENT_METHOD_CASH.toString();
    if (blank(sale.payment_status)) sale.payment_status = PAYMENT_STATUS_PAID.toString();
    if (!sale.paid_amount) sale.paid_amount = sale.cash;

    std::vector<PaymentRow> payments = sale.payments;
    // Payments in the request win. Otherwise the stored ones are read, and a failed read is logged
    // and leaves the list empty, which selects the legacy block.
    if (payments.empty()) {
        try {
            payments = payment_rows(model.get_payments(sale.transaction_id));
        } catch (const std::exception& error) {
            get_logger(u"talvor"_s)
                .warning(u"receipt payments not read transaction_id=%1"_s.arg(sale.transaction_id), error);
            payments.clear();
        }
    }
    SalesReceipt receipt(sale, settings);
    receipt.set_payments(std::move(payments));
    return receipt.text();
}

std::optional<QString> ReceiptService::build_for_sale(std::int64_t transaction_id) const {
    const TransactionHistoryModel model(db_);
    // No header means no receipt. Exceptions from get_header, get_detail or get_payments are not
    // caught here.
    const std::optional<SaleHeader> header = model.get_header(transaction_id);
    if (!header) return std::nullopt;
    return build(receipt_request_for_sale(*header, model.get_detail(transaction_id),
                                          model.get_payments(transaction_id)));
}

QString ReceiptService::format_invoice(std::int64_t transaction_id, const QString& invoice) {
    const QString trimmed = invoice.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    // Transaction 42 gives "INV-000042"; ids longer than six digits are not cut.
    return u"INV-"_s + QString::number(transaction_id).rightJustified(6, u'0');
}

QString ReceiptService::format_datetime(const std::optional<QString>& created_at) {
    std::optional<QDateTime> local;
    if (created_at) local = to_local(QVariant(*created_at));
    // An absent or unreadable timestamp prints the current local time instead. The " WIB" suffix
    // is appended whatever the zone.
    if (!local) local = now_local();
    return local->toString(u"dd-MM-yyyy HH:mm"_s) + u" WIB"_s;
}

QString ReceiptService::format_points(std::int64_t value) {
    // Points are printed with the same number formatting as rupiah amounts.
    return number(static_cast<Rupiah>(value));
}

QString ReceiptService::brand_footer(int width) {
    const QString joined = PRODUCT_NAME + u" · "_s + PUBLISHER;
    // When the joined text is too wide the product name stands alone, even if that is wider too;
    // centred then prints it unchanged.
    return joined.size() <= width ? joined : PRODUCT_NAME;
}

int ReceiptService::width_of(const SettingsMap& settings) {
    bool ok = false;
    // A missing, non-numeric, zero or negative receipt_width gives 32; a value such as " 48 " is
    // trimmed and read as 48.
    const int width = settings.value(u"receipt_width"_s).trimmed().toInt(&ok);
    return ok && width > 0 ? width : 32;
}

}  // namespace talvor
