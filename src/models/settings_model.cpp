/*
 * Keeps the shop-wide settings in app_settings: a fixed set of known keys with defaults,
 * single-key reads that fall back when a key has no row, and writes that all go through one
 * upsert. set and save_settings open their own write transaction and commit, while
 * write_with_cursor joins one the caller already holds.
 */
#include "models/settings_model.h"

#include <QVariant>

#include "database/write_transaction.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// On an existing key only the value changes; the row itself is kept.
const QString kUpsert =
    u"INSERT INTO app_settings (key, value) VALUES (?, ?) "
    u"ON CONFLICT(key) DO UPDATE SET value = excluded.value"_s;

}  // namespace

const QStringList& SettingsModel::settings_keys() {
    // Built once on first call; settings_keys and default_settings hold the same 11 keys.
    static const QStringList keys = {
        u"store_name"_s,       u"store_address"_s,          u"store_phone"_s,       u"receipt_header"_s,
        u"receipt_footer"_s,   u"receipt_logo_path"_s,      u"receipt_show_logo"_s, u"receipt_width"_s,
        u"receipt_profiles"_s, u"receipt_active_profile"_s, u"theme_mode"_s,
    };
    return keys;
}

const SettingsMap& SettingsModel::default_settings() {
    static const SettingsMap defaults = {
        {u"store_name"_s, u"TALVOR STORE"_s},
        {u"store_address"_s, u"Tasikmalaya, Jawa Barat"_s},
        {u"store_phone"_s, QString()},
        {u"receipt_header"_s, u"TALVOR STORE\nTasikmalaya, Jawa Barat"_s},
        {u"receipt_footer"_s, u"Terima kasih atas kunjungan Anda."_s},
        {u"receipt_logo_path"_s, QString()},
        {u"receipt_show_logo"_s, u"1"_s},
        {u"receipt_width"_s, u"32"_s},
        {u"receipt_profiles"_s, QString()},
        {u"receipt_active_profile"_s, QString()},
        {u"theme_mode"_s, u"emerald"_s},
    };
    return defaults;
}

bool SettingsModel::is_settings_key(const QString& key) {
    // Membership is judged by the defaults map, so a key counts as known exactly when it has a
    // default.
    return default_settings().contains(key);
}

QString SettingsModel::get(const QString& key, const QString& fallback) const {
    const std::optional<Row> row = fetch_one(u"SELECT value FROM app_settings WHERE key = ?"_s, key);
    // Only a missing row gives the fallback; a row holding empty text returns that empty text.
    if (!row) return fallback;
    return row->text(u"value"_s);
}

void SettingsModel::set(const QString& key, const QString& value) const {
    Cursor cursor(connection());
    // The commit is reached only if the write succeeds.
    WriteTransaction transaction(cursor);
    write_with_cursor(cursor, key, value);
    transaction.commit();
}

void SettingsModel::write_with_cursor(Cursor& cursor, const QString& key, const QString& value) {
    // Refuses a cursor that is not inside a transaction, so every settings write belongs to one
    // the caller controls.
    require_transaction(cursor, "SettingsModel::write_with_cursor");
    cursor.execute(kUpsert, key, value);
}

SettingsMap SettingsModel::get_receipt_settings() const {
    SettingsMap settings = default_settings();
    // The key list is fixed, so one bound parameter per key keeps the query free of spliced values.
    QStringList placeholders;
    QVariantList params;
    for (const QString& key : settings_keys()) {
        placeholders.append(u"?"_s);
        params.append(key);
    }
    const std::vector<Row> rows = fetch_all(
        u"SELECT key, value FROM app_settings WHERE key IN (%1)"_s.arg(placeholders.join(u", "_s)), params);
    // Stored rows override defaults key by key: if only theme_mode is stored, the result holds
    // that value plus the 10 other defaults.
    for (const Row& row : rows)
        settings.insert(row.text(u"key"_s), row.text(u"value"_s));
    return settings;
}

void SettingsModel::save_settings(const SettingsMap& settings) const {
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        // Unknown keys are skipped without error, so other rows of app_settings are never touched
        // from here.
        if (is_settings_key(it.key())) write_with_cursor(cursor, it.key(), it.value());
    }
    transaction.commit();
}

}  // namespace talvor
