#pragma once

#include <QString>
#include <optional>

#include "access/user_session.h"
#include "models/settings_model.h"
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

    // Always needs "settings.manage". Every known key is written in one transaction; a chosen logo
    // file is copied beside the managed logo first and swapped in only after that commit, so a
    // failed save changes neither the settings nor the logo. Returns the settings as saved (known
    // keys only).
    SettingsMap save_settings(const SettingsMap& settings) const;

    // The file a stored logo path designates: "config://" paths inside the configuration folder
    // (anything escaping it becomes the non-existent "invalid-logo" there), other relative paths
    // below the resource folder. Empty for an empty path.
    QString resolve_logo_path(const QString& path) const;

    // The folder of the managed logo copy, "logos" in the configuration folder.
    QString logo_dir() const;
    const AppPaths& paths() const { return paths_; }

    // The schema version of the open database, for the about section. Needs no permission.
    int active_schema_version() const;

  private:
    SettingsService(UserRef current_user, bool system_rights, std::optional<AppPaths> paths,
                    std::optional<Database> db);

    // A chosen logo copied beside the managed name, waiting for the settings to commit.
    struct StagedLogo {
        QString temporary;
        QString target;
        QString stored_path;  // "config://logos/store_logo.<ext>"
    };
    StagedLogo stage_logo(const QString& source) const;
    // Atomically replaces the managed logo by the staged copy.
    void swap_in(const StagedLogo& logo) const;
    static void discard(const QString& temporary);

    UserRef current_user_;
    bool system_rights_ = false;
    AppPaths paths_;
    SettingsModel model_;
};

}  // namespace talvor
