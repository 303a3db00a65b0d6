#pragma once

#include <QString>
#include <optional>

#include "access/user_session.h"
#include "database/models/settings_model.h"
#include "utils/app_paths.h"

namespace talvor {

// Shop-wide settings for the settings screen (a signed-in administrator) and, with system rights,
// for the startup sequence and receipt printing, which read them before or without a session.
class SettingsService {
  public:
    static inline const QString kLogoScheme = QStringLiteral("config://");

    // For a signed-in user; a null or ended session holds no rights at all.
    explicit SettingsService(UserRef current_user, std::optional<AppPaths> paths = std::nullopt,
                             std::optional<Database> db = std::nullopt);
    // Reads need no permission; saving still does.
    static SettingsService with_system_rights(std::optional<AppPaths> paths = std::nullopt,
                                              std::optional<Database> db = std::nullopt);

    bool has_system_rights() const { return system_rights_; }

    // The complete set: every known key, stored value or default. Needs "settings.manage"
    // unless created with system rights.
    SettingsMap get_settings() const;
    SettingsMap get_receipt_settings() const;

    // Always needs "settings.manage". A chosen logo file is first copied into the managed logo
    // folder and the setting pointed at the copy; then every known key is written in one
    // transaction. Returns the settings as saved (known keys only).
    SettingsMap save_settings(const SettingsMap& settings) const;

    // The file a stored logo path designates: "config://" paths inside the configuration folder
    // (anything escaping it becomes the non-existent "invalid-logo" there), other relative paths
    // below the resource folder. Empty for an empty path.
    QString resolve_logo_path(const QString& path) const;

    // The folder of the managed logo copy, "logos" in the configuration folder.
    QString logo_dir() const;

  private:
    SettingsService(UserRef current_user, bool system_rights, std::optional<AppPaths> paths,
                    std::optional<Database> db);

    // Copies the chosen file to the managed name (via a temporary file and an atomic rename) and
    // returns the stored form of the copy's path.
    QString copy_logo(const QString& source) const;

    UserRef current_user_;
    bool system_rights_ = false;
    AppPaths paths_;
    SettingsModel model_;
};

}  // namespace talvor
