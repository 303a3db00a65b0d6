/*
 * Turns the stored receipt_profiles setting into receipt profiles, writes them back as compact
 * JSON, and derives print geometry and line filtering from a chosen profile. Loading accepts loose
 * input: each stored object is rebuilt over a built-in template, unknown choices fall back to
 * fixed values, and missing switches or measures keep the template's values. When no usable
 * profile is stored, the two built-ins are returned, adjusted by the receipt_show_logo and
 * receipt_width settings. The width, margin and font helpers clamp their inputs, and
 * filter_receipt_lines drops non-item lines that the profile's switches hide.
 */
#include "services/receipt_profiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Stored names are cut to this many characters.
constexpr qsizetype kMaxNameLength = 60;

// These are the allowed values for each choice field; normalize_receipt_profile replaces anything
// else.
const QStringList kPaperSizes = {u"58"_s, u"80"_s, u"custom"_s};
const QStringList kDensities = {u"compact"_s, u"normal"_s, u"detail"_s};
const QStringList kTextSizes = {u"small"_s, u"normal"_s, u"large"_s};
const QStringList kLogoSizes = {u"small"_s, u"medium"_s, u"large"_s};
const QStringList kSeparators = {u"thin"_s, u"dashed"_s, u"none"_s};

// The switches in their stored names, with the member each one sets.
struct Switch {
    const char16_t* key;
    bool ReceiptProfile::*field;
};
constexpr Switch kSwitches[] = {
    {u"use_default_printer", &ReceiptProfile::use_default_printer},
    {u"is_default", &ReceiptProfile::is_default},
    {u"show_logo", &ReceiptProfile::show_logo},
    {u"show_store_name", &ReceiptProfile::show_store_name},
    {u"show_store_address", &ReceiptProfile::show_store_address},
    {u"show_store_phone", &ReceiptProfile::show_store_phone},
    {u"show_invoice", &ReceiptProfile::show_invoice},
    {u"show_date", &ReceiptProfile::show_date},
    {u"show_operator", &ReceiptProfile::show_operator},
    {u"show_subtotal", &ReceiptProfile::show_subtotal},
    {u"show_discount", &ReceiptProfile::show_discount},
    {u"show_points", &ReceiptProfile::show_points},
    {u"show_payment", &ReceiptProfile::show_payment},
    {u"show_paid", &ReceiptProfile::show_paid},
    {u"show_change", &ReceiptProfile::show_change},
    {u"show_debt", &ReceiptProfile::show_debt},
    {u"show_footer", &ReceiptProfile::show_footer},
    {u"show_branding", &ReceiptProfile::show_branding},
};

// The millimetre fields work the same way. Their values are stored as read and clamped only when
// used.
struct Measure {
    const char16_t* key;
    double ReceiptProfile::*field;
};
constexpr Measure kMeasures[] = {
    {u"custom_width_mm", &ReceiptProfile::custom_width_mm},
    {u"margin_left_mm", &ReceiptProfile::margin_left_mm},
    {u"margin_right_mm", &ReceiptProfile::margin_right_mm},
    {u"margin_top_mm", &ReceiptProfile::margin_top_mm},
    {u"margin_bottom_mm", &ReceiptProfile::margin_bottom_mm},
};

// custom_width_mm follows the paper: 80 for the 80 paper and 58 otherwise. The other fields keep
// ReceiptProfile's own defaults.
ReceiptProfile built_in(const QString& id, const QString& name, const QString& paper, const QString& density,
                        const QString& text_size, bool is_default) {
    ReceiptProfile profile;
    profile.id = id;
    profile.name = name;
    profile.paper_size = paper;
    profile.custom_width_mm = paper == u"80"_s ? 80.0 : 58.0;
    profile.density = density;
    profile.text_size = text_size;
    profile.is_default = is_default;
    return profile;
}

// A stored switch: JSON booleans as they are, numbers by zero, texts by their usual spellings.
bool read_switch(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == u"1"_s || text == u"true"_s || text == u"yes"_s || text == u"on"_s;
    }
    return false;
}

// number starts as NaN, so a value that is neither a number nor a string ends up absent through
// the finiteness check. Strings may use a decimal comma: " 2,5 " becomes 2.5. Non-finite numbers
// are refused as well.
std::optional<double> read_number(const QJsonValue& value) {
    double number = std::nan("");
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().replace(u',', u'.').toDouble(&ok);
        if (!ok) return std::nullopt;
    }
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// Numbers become text, so a numeric name or printer name is kept; anything else, including null,
// becomes empty.
QString read_text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble());
    return {};
}

// A missing choice keeps the template's value; one that is not allowed becomes the plain default.
QString read_choice(const QJsonObject& stored, const QString& key, const QStringList& allowed,
                    const QString& template_value, const QString& invalid_value) {
    if (!stored.contains(key)) return template_value;
    // For example, "Detail" becomes detail, while "wide" becomes the invalid_value passed in, not
    // the template's value.
    const QString text = read_text(stored.value(key)).trimmed().toLower();
    return allowed.contains(text) ? text : invalid_value;
}

// NaN and infinities take the fallback; a finite value is clamped to [low, high].
double clamped(double value, double low, double high, double fallback) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

// Paper width in mm: 80 and 58 are fixed, custom uses its stored width clamped to the allowed
// range, and any other paper_size counts as 58.
double paper_width_of(const ReceiptProfile& profile) {
    if (profile.paper_size == u"80"_s) return 80.0;
    if (profile.paper_size == u"custom"_s)
        return clamped(profile.custom_width_mm, kReceiptMinPaperMm, kReceiptMaxPaperMm, 58.0);
    return 58.0;
}

// Matches word at the start of the text, ignoring case, only when the text ends there or the next
// character is not a letter or digit. For example, "Kasir: x" matches Kasir, but "Kasirku" does
// not.
bool begins_with_word(const QString& text, const QString& word) {
    if (!text.startsWith(word, Qt::CaseInsensitive)) return false;
    return text.size() == word.size() || !text.at(word.size()).isLetterOrNumber();
}

}  // namespace

// The nine text fields are written one by one and the switches and measures come from the tables,
// so every key that normalize_receipt_profile reads is written.
QJsonObject ReceiptProfile::to_json() const {
    QJsonObject json{
        {u"id"_s, id},
        {u"name"_s, name},
        {u"printer_name"_s, printer_name},
        {u"paper_size"_s, paper_size},
        {u"density"_s, density},
        {u"text_size"_s, text_size},
        {u"logo_size"_s, logo_size},
        {u"separator"_s, separator},
        {u"title"_s, title},
    };
    for (const Switch& entry : kSwitches)
        json.insert(QString::fromUtf16(entry.key), this->*entry.field);
    for (const Measure& entry : kMeasures)
        json.insert(QString::fromUtf16(entry.key), this->*entry.field);
    return json;
}

// Four random 32-bit values from the system generator, each written as 8 zero-padded hex digits,
// make a 32-character id.
QString new_receipt_profile_id() {
    QString id;
    for (int i = 0; i < 4; ++i)
        id += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return id;
}

// The 58 mm profile comes first and is the default. normalize_receipt_profile and
// load_receipt_profiles rely on this order, using index 0 for 58 mm and index 1 for 80 mm.
std::vector<ReceiptProfile> default_receipt_profiles() {
    return {built_in(u"58mm_compact"_s, u"58 mm Compact"_s, u"58"_s, u"compact"_s, u"small"_s, true),
            built_in(u"80mm_standard"_s, u"80 mm Standard"_s, u"80"_s, u"normal"_s, u"normal"_s, false)};
}

// The template is chosen by paper: the 58 or 80 built-in, or a plain ReceiptProfile for custom,
// whose width is then set to 58 mm. is_default is cleared here, so only a stored is_default switch
// can set it again.
ReceiptProfile normalize_receipt_profile(const QJsonObject& stored) {
    const QString paper = read_choice(stored, u"paper_size"_s, kPaperSizes, u"58"_s, u"58"_s);
    ReceiptProfile profile;
    if (paper == u"58"_s)
        profile = default_receipt_profiles().at(0);
    else if (paper == u"80"_s)
        profile = default_receipt_profiles().at(1);
    profile.paper_size = paper;
    profile.is_default = false;
    if (paper == u"custom"_s) profile.custom_width_mm = 58.0;

    // A string id is kept and a numeric one is written as an integer. A missing or empty id gets a
    // fresh random one, so every normalized profile has a non-empty id.
    const QJsonValue id = stored.value(u"id"_s);
    profile.id =
        id.isString() ? id.toString() : (id.isDouble() ? QString::number(id.toInteger()) : QString());
    if (profile.id.isEmpty()) profile.id = new_receipt_profile_id();
    // The name is cut before the blank check, and a blank name becomes the placeholder.
    profile.name = read_text(stored.value(u"name"_s)).left(kMaxNameLength);
    if (profile.name.trimmed().isEmpty()) profile.name = u"Profile Struk"_s;
    profile.printer_name = read_text(stored.value(u"printer_name"_s));
    // title is replaced only when the key is present, so an absent title keeps the template's
    // text.
    if (stored.contains(u"title"_s)) profile.title = read_text(stored.value(u"title"_s));

    // An absent choice keeps the template's value; an unknown one gets the fixed value named here.
    profile.density = read_choice(stored, u"density"_s, kDensities, profile.density, u"normal"_s);
    profile.text_size = read_choice(stored, u"text_size"_s, kTextSizes, profile.text_size, u"normal"_s);
    profile.separator = read_choice(stored, u"separator"_s, kSeparators, profile.separator, u"thin"_s);
    profile.logo_size = read_choice(stored, u"logo_size"_s, kLogoSizes, profile.logo_size, u"medium"_s);

    // Only keys that are present overwrite, so a stored object without a given switch keeps the
    // template's value for it.
    for (const Switch& entry : kSwitches) {
        const QString key = QString::fromUtf16(entry.key);
        if (stored.contains(key)) profile.*entry.field = read_switch(stored.value(key));
    }
    // A measure that is present but unreadable is skipped and keeps the template's value. Readable
    // values are stored unclamped, even negative or very large ones.
    for (const Measure& entry : kMeasures) {
        const QString key = QString::fromUtf16(entry.key);
        if (!stored.contains(key)) continue;
        if (const std::optional<double> value = read_number(stored.value(key))) profile.*entry.field = *value;
    }
    return profile;
}

// Malformed JSON, a value that is not an array, and an array with no objects all fall through to
// the built-ins.
std::vector<ReceiptProfile> load_receipt_profiles(const SettingsMap& settings) {
    const QJsonDocument document = QJsonDocument::fromJson(settings.value(u"receipt_profiles"_s).toUtf8());
    std::vector<ReceiptProfile> profiles;
    if (document.isArray()) {
        for (const QJsonValue& entry : document.array())
            if (entry.isObject()) profiles.push_back(normalize_receipt_profile(entry.toObject()));
    }
    if (!profiles.empty()) return profiles;

    profiles = default_receipt_profiles();
    // A missing receipt_show_logo counts as "1", so logos show unless the setting holds something
    // else.
    const bool show_logo = settings.value(u"receipt_show_logo"_s, u"1"_s).trimmed() == u"1"_s;
    for (ReceiptProfile& profile : profiles)
        profile.show_logo = show_logo;
    bool ok = false;
    // A receipt_width above 36 makes the 80 mm built-in the default instead of 58 mm: 42 picks 80
    // mm, while 32 keeps 58 mm.
    const int width = settings.value(u"receipt_width"_s).trimmed().toInt(&ok);
    if (ok && width > 36) {
        profiles[0].is_default = false;
        profiles[1].is_default = true;
    }
    return profiles;
}

// Profiles are written in the given order, each as its to_json object.
QString serialize_receipt_profiles(const std::vector<ReceiptProfile>& profiles) {
    QJsonArray array;
    for (const ReceiptProfile& profile : profiles)
        array.append(profile.to_json());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The profile whose id matches receipt_active_profile comes first, then the first one marked
// default, then the first in the list; an empty active id matches nothing. profiles is never empty
// here, because load_receipt_profiles falls back to the two built-ins.
ReceiptProfile active_receipt_profile(const SettingsMap& settings) {
    const std::vector<ReceiptProfile> profiles = load_receipt_profiles(settings);
    const QString active = settings.value(u"receipt_active_profile"_s).trimmed();
    for (const ReceiptProfile& profile : profiles)
        if (!active.isEmpty() && profile.id == active) return profile;
    for (const ReceiptProfile& profile : profiles)
        if (profile.is_default) return profile;
    return profiles.front();
}

// The 58 and 80 papers have fixed line lengths; custom paper derives its length from the printable
// width. For example, a custom 58 mm paper with 2 mm side margins prints 54 mm, and 54 × 16 / 27
// gives 32 characters. The result is kept within 24..48. Without a profile, the receipt_width
// setting is clamped the same way, or 32 is used when the setting is unreadable.
int receipt_width_chars(const SettingsMap& settings, const std::optional<ReceiptProfile>& profile) {
    if (profile) {
        if (profile->paper_size == u"58"_s) return 32;
        if (profile->paper_size == u"80"_s) return 42;
        // A small epsilon keeps 54.0 mm from landing at 31.999… characters.
        const int chars =
            static_cast<int>(std::floor(receipt_printable_width_mm(*profile) * 16.0 / 27.0 + 1e-9));
        return std::clamp(chars, 24, 48);
    }
    bool ok = false;
    const int width = settings.value(u"receipt_width"_s).trimmed().toInt(&ok);
    return ok ? std::clamp(width, 24, 48) : 32;
}

// Without a profile, a non-empty receipt_profiles setting decides through the active profile.
// Otherwise the character width decides, with 36 or fewer meaning 58 mm.
double receipt_paper_width_mm(const SettingsMap& settings, const std::optional<ReceiptProfile>& profile) {
    if (profile) return paper_width_of(*profile);
    if (!settings.value(u"receipt_profiles"_s).trimmed().isEmpty())
        return paper_width_of(active_receipt_profile(settings));
    return receipt_width_chars(settings, std::nullopt) <= 36 ? 58.0 : 80.0;
}

// Each margin is clamped to 0..kReceiptMaxMarginMm; only a non-finite margin takes 2 mm.
ReceiptMargins receipt_margins_mm(const ReceiptProfile& profile) {
    return ReceiptMargins{clamped(profile.margin_left_mm, 0.0, kReceiptMaxMarginMm, 2.0),
                          clamped(profile.margin_right_mm, 0.0, kReceiptMaxMarginMm, 2.0),
                          clamped(profile.margin_top_mm, 0.0, kReceiptMaxMarginMm, 2.0),
                          clamped(profile.margin_bottom_mm, 0.0, kReceiptMaxMarginMm, 2.0)};
}

// The paper width less the clamped side margins: 58 mm with 2 mm on each side gives 54 mm.
double receipt_printable_width_mm(const ReceiptProfile& profile) {
    const ReceiptMargins margins = receipt_margins_mm(profile);
    return paper_width_of(profile) - margins.left - margins.right;
}

double receipt_print_font_point_size(const SettingsMap& settings,
                                     const std::optional<ReceiptProfile>& profile) {
    const QString size = profile ? profile->text_size : u"normal"_s;
    if (receipt_paper_width_mm(settings, profile) < kReceiptNarrowPaperMm) {
        if (size == u"large"_s) return 6.25 + 0.75;
        if (size == u"normal"_s) return 6.25 + 0.35;
        return 6.25;
    }
    if (size == u"large"_s) return 6.75 + 0.55;
    if (size == u"small"_s) return 6.75 - 0.35;
    return 6.75;
}

// Each problem found adds a message, so an empty list means the profile passes. The printable
// check uses the clamped side margins, while the vertical check uses the raw values.
QStringList validate_receipt_profile(const ReceiptProfile& profile) {
    QStringList messages;
    if (receipt_printable_width_mm(profile) < kReceiptMinPrintableMm)
        messages << u"Printable width minimal 25 mm."_s;
    // The stored values, not the clamped ones: 12 mm asked for is 12 mm too many.
    const double top = std::isfinite(profile.margin_top_mm) ? profile.margin_top_mm : 2.0;
    const double bottom = std::isfinite(profile.margin_bottom_mm) ? profile.margin_bottom_mm : 2.0;
    // For example, top 12 and bottom 10 sum to 22 and are refused; 10 and 10 pass.
    if (top + bottom > 20.0) messages << u"Total margin vertikal terlalu besar."_s;
    return messages;
}

// Item lines always stay. Any other line is dropped when it equals a hidden store name, address or
// phone, equals a hidden footer line, or contains the branding text while branding is off. A label
// row is also dropped when its leading word's switch is off. Lines are compared trimmed but kept
// as given.
QStringList filter_receipt_lines(const QStringList& lines, const SettingsMap& settings,
                                 const ReceiptProfile& profile) {
    struct Identity {
        QString text;
        bool shown;
    };
    // An empty store setting never matches, so a blank line is not taken for the store name.
    const Identity identity[] = {
        {settings.value(u"store_name"_s).trimmed(), profile.show_store_name},
        {settings.value(u"store_address"_s).trimmed(), profile.show_store_address},
        {settings.value(u"store_phone"_s).trimmed(), profile.show_store_phone},
    };
    // Footer lines are trimmed and blank ones are left out, so they can match the trimmed receipt
    // lines.
    QSet<QString> footer;
    for (const QString& line : settings.value(u"receipt_footer"_s).split(u'\n'))
        if (!line.trimmed().isEmpty()) footer.insert(line.trimmed());

    struct Word {
        QString word;
        bool shown;
    };
    // Several words share one switch: show_operator hides both Kasir and User rows, and show_debt
    // hides four kinds of debt rows.
    const Word words[] = {
        {u"Invoice"_s, profile.show_invoice},    {u"Tanggal"_s, profile.show_date},
        {u"Kasir"_s, profile.show_operator},     {u"User"_s, profile.show_operator},
        {u"SUBTOTAL"_s, profile.show_subtotal},  {u"HEMAT"_s, profile.show_discount},
        {u"DISKON"_s, profile.show_discount},    {u"PROMO"_s, profile.show_discount},
        {u"Poin"_s, profile.show_points},        {u"Total Poin"_s, profile.show_points},
        {u"Pembayaran"_s, profile.show_payment}, {u"Status"_s, profile.show_payment},
        {u"Dibayar"_s, profile.show_paid},       {u"Kembali"_s, profile.show_change},
        {u"Pelanggan"_s, profile.show_debt},     {u"Sisa"_s, profile.show_debt},
        {u"Total Hutang"_s, profile.show_debt},  {u"Pengurangan Hutang"_s, profile.show_debt},
    };

    QStringList kept;
    // A quantity line and the line just above it are both marked as item lines.
    const std::vector<bool> items = receipt_item_lines(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (items[static_cast<std::size_t>(i)]) {
            kept << line;
            continue;
        }
        const QString text = line.trimmed();
        bool drop = false;
        for (const Identity& entry : identity)
            drop = drop || (!entry.shown && !entry.text.isEmpty() && text == entry.text);
        drop = drop || (!profile.show_footer && footer.contains(text));
        drop = drop || (!profile.show_branding && text.contains(u"TALVOR POS"_s));
        // Only label rows are switched by their label, so an item named "Promo Susu" always prints.
        if (!drop && parse_receipt_row(line)) {
            for (const Word& entry : words)
                drop = drop || (!entry.shown && begins_with_word(text, entry.word));
        }
        if (!drop) kept << line;
    }
    return kept;
}

// Matches an optional minus and digits, an optional unit word, then " x " and an amount of digits
// and dots. For example, "2 pcs x 5.000" and "-1 x 12.500" match, but "Total: 5.000" does not.
bool is_receipt_quantity_line(const QString& line) {
    static const QRegularExpression quantity(u"^-?[0-9]+( \\S.*)? x -?[0-9.]+$"_s);
    return quantity.match(line).hasMatch();
}

// The loop starts at the second line because each quantity line also marks the line above it; a
// quantity line at index 0 is left unmarked.
std::vector<bool> receipt_item_lines(const QStringList& lines) {
    std::vector<bool> items(static_cast<std::size_t>(lines.size()), false);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!is_receipt_quantity_line(lines[i])) continue;
        items[static_cast<std::size_t>(i)] = true;
        items[static_cast<std::size_t>(i - 1)] = true;
    }
    return items;
}

// A line is a label row when the text before its first colon, case-folded, is in the list or
// starts with "refund ". The label keeps its own spelling, and the value is the trimmed rest of
// the line. Failing that, "Poin" followed only by an Rp amount becomes a Poin Dipakai row: "Poin
// -Rp1.000" gives (Poin Dipakai, -Rp1.000).
std::optional<ReceiptRow> parse_receipt_row(const QString& line) {
    static const QSet<QString> labels = {
        u"invoice"_s,
        u"tanggal"_s,
        u"kasir"_s,
        u"user"_s,
        u"no retur"_s,
        u"subtotal"_s,
        u"subtotal reguler"_s,
        u"subtotal member"_s,
        u"hemat member"_s,
        u"promo"_s,
        u"promo otomatis"_s,
        u"setelah promo"_s,
        u"diskon"_s,
        u"bagian diskon"_s,
        u"total"_s,
        u"total retur"_s,
        u"nilai barang bruto"_s,
        u"pembayaran"_s,
        u"dibayar"_s,
        u"kembali"_s,
        u"hutang"_s,
        u"total hutang"_s,
        u"sisa"_s,
        u"sisa hutang"_s,
        u"pelanggan"_s,
        u"status"_s,
        u"member"_s,
        u"poin"_s,
        u"poin sebelum"_s,
        u"poin dipakai"_s,
        u"poin +"_s,
        u"total poin"_s,
        u"poin hasil dibalik"_s,
        u"poin dikembalikan"_s,
        u"saldo poin setelah"_s,
        u"pengurangan hutang"_s,
        u"metode refund"_s,
        u"alasan"_s,
    };
    static const QRegularExpression points_line(u"^\\s*Poin\\s+(-?Rp[0-9.]+)\\s*$"_s);

    const qsizetype colon = line.indexOf(u':');
    if (colon >= 0) {
        const QString label = line.left(colon).trimmed();
        const QString key = label.toCaseFolded();
        if (labels.contains(key) || key.startsWith(u"refund "_s))
            return ReceiptRow{label, line.mid(colon + 1).trimmed()};
    }
    const QRegularExpressionMatch match = points_line.match(line);
    if (match.hasMatch()) return ReceiptRow{u"Poin Dipakai"_s, match.captured(1)};
    return std::nullopt;
}

// The lookup uses the trimmed, case-folded label; a label with no shorter form comes back
// unchanged, untrimmed.
QString short_receipt_label(const QString& label) {
    static const QHash<QString, QString> shorter = {
        {u"subtotal reguler"_s, u"Subtotal Reg."_s},
        {u"subtotal member"_s, u"Subtotal Mbr."_s},
        {u"promo otomatis"_s, u"Promo"_s},
        {u"nilai barang bruto"_s, u"Nilai Bruto"_s},
        {u"total hutang"_s, u"Hutang"_s},
        {u"sisa hutang"_s, u"Sisa"_s},
        {u"poin hasil dibalik"_s, u"Poin Dibalik"_s},
        {u"poin dikembalikan"_s, u"Poin Kembali"_s},
        {u"saldo poin setelah"_s, u"Saldo Poin"_s},
        {u"pengurangan hutang"_s, u"Potong Hutang"_s},
        {u"metode refund"_s, u"Metode"_s},
    };
    return shorter.value(label.trimmed().toCaseFolded(), label);
}

}  // namespace talvor
