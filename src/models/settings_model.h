#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "database/base_model.h"

namespace talvor {

// Settings travel as key -> text, sorted by key.
using SettingsMap = QMap<QString, QString>;

// The shop-wide settings in app_settings. Only the known keys form the settings set; other rows of the
// table (user profiles) belong to their own owners, which write them through write_with_cursor.
class SettingsModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    // The known keys in their documented order, and each key's default.
    static const QStringList& settings_keys();
    static const SettingsMap& default_settings();
    static bool is_settings_key(const QString& key);

    // The stored text (a stored empty text stays empty), or `fallback` when the key has no row.
    QString get(const QString& key, const QString& fallback = {}) const;
    // Inserts or replaces one key and commits at once.
    void set(const QString& key, const QString& value) const;
    // Every known key, stored value or default.
    SettingsMap get_receipt_settings() const;
    // Writes the known keys of `settings` in one transaction: all of them or none. Others are ignored.
    void save_settings(const SettingsMap& settings) const;

    // The one writer of an app_settings row: inserts the key or updates its value in place, inside the
    // caller's transaction (never INSERT OR REPLACE, which deletes and re-inserts the row).
    static void write_with_cursor(Cursor& cursor, const QString& key, const QString& value);
};

}  // namespace talvor
