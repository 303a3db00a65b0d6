/*
 * Writes the plain-text return receipt for a stored customer return: the settings header, the
 * return's identifiers, one block per returned product, the totals, the refund and point rows,
 * then the settings footer, joined with newlines. Most rows print only when their amounts are
 * non-zero. Returns without a breakdown or without point evidence get a fixed text in place of
 * numbers.
 */
#include "models/customer_return.h"
#include "services/receipt_service.h"
#include "services/settings_service.h"
#include "utils/labels.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// When a return's point_evidence_status equals this, the point rows print a fixed text instead of
// the stored figures.
constexpr QStringView kLegacyEvidence = u"LEGACY_POINT_EVIDENCE_INCOMPLETE";

// Trimmed text, or "-" when it is empty or only blanks.
QString or_dash(const QString& text) {
    return text.trimmed().isEmpty() ? u"-"_s : text.trimmed();
}

}  // namespace

QString ReceiptService::build_return(const StoredReturn& stored) const {
    // Reads the receipt settings through a SettingsService with system rights over db_, then
    // builds the receipt with them.
    return build_return(stored, SettingsService::with_system_rights(std::nullopt, db_).get_receipt_settings());
}

QString ReceiptService::build_return(const StoredReturn& stored, const SettingsMap& settings) const {
    using receipt_text::field_line;
    const int width = width_of(settings);
    QStringList lines = receipt_text::header_lines(settings, width);
    lines << receipt_text::centred(u"BUKTI RETUR"_s, width) << QString();
    // The invoice of the sale the return came from when one is stored, otherwise the return's own
    // invoice.
    const QString invoice = !stored.source_invoice.trimmed().isEmpty() ? stored.source_invoice : stored.invoice;
    lines << field_line(u"No Retur"_s, 9, or_dash(stored.return_number))
          << field_line(u"Invoice"_s, 9, or_dash(invoice))
          << field_line(u"Tanggal"_s, 9, format_datetime(stored.created_at))
          << field_line(u"User"_s, 9, or_dash(stored.username_snapshot)) << QString();
    for (const StoredReturnLine& item : stored.items) {
        lines << or_dash(item.product_name);
        lines << u"Jumlah %1 %2 | %3"_s.arg(item.qty).arg(item.unit, rupiah(item.refund_amount));
        // The member row needs a non-zero saving. The saving is stored per unit, so 500 per unit
        // on 3 items prints rupiah(1500).
        if (item.member_unit_saving && *item.member_unit_saving != 0) {
            lines << u"Harga reguler %1 | Hemat member %2"_s.arg(rupiah(item.regular_price.value_or(0)),
                                                                 rupiah(*item.member_unit_saving * item.qty));
        }
    }
    lines << QString() << QString(width, u'-');
    // A zero total_return_amount falls back to total_refund.
    const Rupiah total = stored.total_return_amount != 0 ? stored.total_return_amount : stored.total_refund;
    lines << field_line(u"Total Retur"_s, 20, rupiah(total));
    // The gross value shows only next to a promotion or discount deduction, and falls back to the
    // total when no gross value was stored.
    if (stored.promo_returned_amount != 0 || stored.discount_returned_amount != 0)
        lines << field_line(u"Nilai Barang Bruto"_s, 20,
                            rupiah(stored.gross_return_value != 0 ? stored.gross_return_value : total));
    if (stored.promo_returned_amount != 0)
        lines << field_line(u"Promo Otomatis"_s, 20, u"-"_s + rupiah(stored.promo_returned_amount));
    if (stored.discount_returned_amount != 0)
        lines << field_line(u"Bagian Diskon"_s, 20, u"-"_s + rupiah(stored.discount_returned_amount));
    const bool legacy_points = stored.point_evidence_status == kLegacyEvidence;
    if (legacy_points) {
        lines << field_line(u"Poin"_s, 20, u"Data Lama"_s);
    } else {
        if (stored.reversed_earned_points != 0)
            lines << field_line(u"Poin Hasil Dibalik"_s, 20, format_points(stored.reversed_earned_points));
        if (stored.restored_redeemed_points != 0)
            lines << field_line(u"Poin Dikembalikan"_s, 20, format_points(stored.restored_redeemed_points));
    }
    // Debt rows appear when debt was reduced or some debt remains.
    if (stored.debt_reduction_amount != 0 || stored.debt_after != 0) {
        lines << field_line(u"Pengurangan Hutang"_s, 19, rupiah(stored.debt_reduction_amount))
              << field_line(u"Sisa Hutang"_s, 19, rupiah(stored.debt_after));
    }
    const QString refund_label = stored.actual_refund_method
                                     ? u"Refund "_s + payment_method_label(*stored.actual_refund_method)
                                     : u"Refund Aktual"_s;
    // A blank return_number together with a zero total selects the fixed-text row. Otherwise
    // refund rows need a positive actual refund, and the method falls back to refund_method when
    // no actual method was stored.
    if (stored.return_number.isEmpty() && stored.total_return_amount == 0) {
        // Returns of older versions stored no breakdown.
        lines << field_line(refund_label, 20, u"Data Lama"_s);
    } else if (stored.actual_refund_amount > 0) {
        lines << field_line(refund_label, 20, rupiah(stored.actual_refund_amount))
              << field_line(u"Metode Refund"_s, 19,
                            payment_method_label(stored.actual_refund_method.value_or(stored.refund_method)));
    }
    lines << field_line(u"Alasan"_s, 20, or_dash(stored.reason));
    if (legacy_points) {
        lines << field_line(u"Saldo Poin Setelah"_s, 20, u"Data Lama"_s);
    } else if (stored.reversed_earned_points != 0 || stored.restored_redeemed_points != 0) {
        lines << field_line(u"Saldo Poin Setelah"_s, 20, format_points(stored.point_balance_after));
    }
    lines << QString(width, u'-') << receipt_text::footer_lines(settings, width) << QString(width, u'=');
    return lines.join(u'\n');
}

}  // namespace talvor
