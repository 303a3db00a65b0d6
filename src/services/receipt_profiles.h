#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "models/settings_model.h"

namespace talvor {

// One roll printer setup, stored in the JSON list of the receipt_profiles setting.
struct ReceiptProfile {
    QString id;
    QString name = QStringLiteral("Profile Struk");
    QString printer_name;
    bool use_default_printer = true;
    bool is_default = false;
    QString paper_size = QStringLiteral("58");  // "58", "80" or "custom"
    double custom_width_mm = 58.0;
    double margin_left_mm = 2.0;
    double margin_right_mm = 2.0;
    double margin_top_mm = 2.0;
    double margin_bottom_mm = 2.0;
    QString density = QStringLiteral("normal");    // "compact", "normal", "detail"
    QString text_size = QStringLiteral("normal");  // "small", "normal", "large"
    bool show_logo = true;
    QString logo_size = QStringLiteral("medium");  // "small", "medium", "large"
    bool show_store_name = true;
    bool show_store_address = true;
    bool show_store_phone = true;
    bool show_invoice = true;
    bool show_date = true;
    bool show_operator = true;
    bool show_subtotal = true;
    bool show_discount = true;
    bool show_points = true;
    bool show_payment = true;
    bool show_paid = true;
    bool show_change = true;
    bool show_debt = true;
    bool show_footer = true;
    bool show_branding = true;
    QString separator = QStringLiteral("thin");  // "thin", "dashed", "none"
    QString title = QStringLiteral("STRUK PENJUALAN");

    QJsonObject to_json() const;
    bool operator==(const ReceiptProfile&) const = default;
};

struct ReceiptMargins {
    double left = 2.0;
    double right = 2.0;
    double top = 2.0;
    double bottom = 2.0;
};

inline constexpr double kReceiptMinPaperMm = 40.0;
inline constexpr double kReceiptMaxPaperMm = 120.0;
inline constexpr double kReceiptMinPrintableMm = 25.0;
inline constexpr double kReceiptMaxMarginMm = 10.0;
// Below this paper width the receipt counts as narrow: smaller type, shorter labels.
inline constexpr double kReceiptNarrowPaperMm = 69.0;

// 32 random hexadecimal digits.
QString new_receipt_profile_id();

// "58mm_compact" (the default) and "80mm_standard".
std::vector<ReceiptProfile> default_receipt_profiles();
// A stored profile on the built-in template of its paper size, with invalid values replaced.
ReceiptProfile normalize_receipt_profile(const QJsonObject& stored);
// The stored list, or the built-in profiles when it is empty or unreadable.
std::vector<ReceiptProfile> load_receipt_profiles(const SettingsMap& settings);
// Compact JSON with characters outside ASCII as they are.
QString serialize_receipt_profiles(const std::vector<ReceiptProfile>& profiles);
// The profile named by receipt_active_profile, else the first default one, else the first.
ReceiptProfile active_receipt_profile(const SettingsMap& settings);

int receipt_width_chars(const SettingsMap& settings, const std::optional<ReceiptProfile>& profile);
double receipt_paper_width_mm(const SettingsMap& settings, const std::optional<ReceiptProfile>& profile);
ReceiptMargins receipt_margins_mm(const ReceiptProfile& profile);
double receipt_printable_width_mm(const ReceiptProfile& profile);
double receipt_print_font_point_size(const SettingsMap& settings,
                                     const std::optional<ReceiptProfile>& profile);
// Messages for a profile that cannot print; empty when it can.
QStringList validate_receipt_profile(const ReceiptProfile& profile);

// The receipt's lines without those the profile switches off. TOTAL and the item lines always stay.
QStringList filter_receipt_lines(const QStringList& lines, const SettingsMap& settings,
                                 const ReceiptProfile& profile);

// A line that is a label and a value ("TOTAL   : Rp10.000").
struct ReceiptRow {
    QString label;
    QString value;
};
// The row a receipt line holds, if any: a known label before the first colon, or the redeemed points
// line ("Poin", blanks and a rupiah amount), which becomes "Poin Dipakai".
std::optional<ReceiptRow> parse_receipt_row(const QString& line);
// An item's quantity line ("3 pcs x 9.000"), which follows the item's name line.
bool is_receipt_quantity_line(const QString& line);
// For each line, whether it belongs to an item (its name or its quantity line). Item lines print as
// they stand: never a label row, a rule or a total, whatever the product is called.
std::vector<bool> receipt_item_lines(const QStringList& lines);
// The label as printed on paper narrower than 69 mm.
QString short_receipt_label(const QString& label);

}  // namespace talvor
