#include "services/settings_service.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "access/permission_service.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

const QString kManagePermission = u"settings.manage"_s;
const QString kLogoKey = u"receipt_logo_path"_s;

// Built from the UTF-16 text, so the path's characters reach std::filesystem without a
// narrow-encoding step.
std::filesystem::path fs_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// Strictly below `folder`: the folder itself is not a file it contains.
bool lies_inside(const QString& path, const QString& folder) {
#ifdef Q_OS_WIN
    // On Windows, "C:/Config/logos/a.png" still counts as inside "c:/config/logos".
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    // Without this check the prefix would be "/", and every absolute path would match.
    if (folder.isEmpty()) return false;
    // The separator is appended so that "/cfg/logos2/x" is not taken as inside "/cfg/logos".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // Strictly longer, so "/cfg/logos/" itself gives false.
    return path.size() > prefix.size() && path.startsWith(prefix, kCase);
}

// The extension the way the managed copy is named: lower case, ".png" when there is none.
// A leading dot (".logo") starts a hidden name, not an extension.
QString logo_extension(const QString& source) {
    const QString name = QFileInfo(source).fileName();
    qsizetype start = 0;
    // Leading dots are skipped: for ".logo", start becomes 1 and the only dot lies before it.
    while (start < name.size() && name.at(start) == u'.')
        ++start;
    const qsizetype dot = name.lastIndexOf(u'.');
    // For example, "shop.PNG" gives ".png", "a.b.JPG" gives ".jpg", and both "shop." and ".logo"
    // fall back to ".png".
    if (dot < start || dot == name.size() - 1) return u".png"_s;
    return name.mid(dot).toLower();
}

}  // namespace

SettingsService::SettingsService(UserRef current_user, std::optional<AppPaths> paths,
                                 std::optional<Database> db)
    : SettingsService(std::move(current_user), false, std::move(paths), std::move(db)) {}

// With no AppPaths given, AppPaths::current() is taken once, at construction.
SettingsService::SettingsService(UserRef current_user, bool system_rights, std::optional<AppPaths> paths,
                                 std::optional<Database> db)
    : current_user_(std::move(current_user)),
      system_rights_(system_rights),
      paths_(paths ? std::move(*paths) : AppPaths::current()),
      model_(std::move(db)) {}

SettingsService SettingsService::with_system_rights(std::optional<AppPaths> paths,
                                                    std::optional<Database> db) {
    // With no user, save_settings on such an instance still checks settings.manage against a null
    // user.
    return SettingsService(nullptr, true, std::move(paths), std::move(db));
}

SettingsMap SettingsService::get_settings() const {
    if (!system_rights_) PermissionService::require(current_user_, kManagePermission);
    return model_.get_receipt_settings();
}

SettingsMap SettingsService::get_receipt_settings() const {
    return get_settings();
}

SettingsMap SettingsService::save_settings(const SettingsMap& settings) const {
    // Checked even with system rights, unlike get_settings.
    PermissionService::require(current_user_, kManagePermission);
    SettingsMap saved;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        // Unknown keys are dropped without error, and the returned map shows only what was kept.
        if (SettingsModel::is_settings_key(it.key())) saved.insert(it.key(), it.value());
    }
    std::optional<StagedLogo> logo;
    if (saved.contains(kLogoKey)) {
        // Written back trimmed even when nothing is staged, so a path that names no file is saved
        // as typed, minus surrounding whitespace.
        const QString path = saved.value(kLogoKey).trimmed();
        saved.insert(kLogoKey, path);
        if (!path.isEmpty()) {
            const QString source = resolve_logo_path(path);
            // A source already inside the logo folder, such as the managed copy itself, is not
            // copied onto itself.
            if (QFileInfo(source).isFile() && !lies_inside(source, normalise_path(logo_dir()))) {
                // Staging can throw OSError before anything reaches the database.
                logo = stage_logo(source);
                saved.insert(kLogoKey, logo->stored_path);
            }
        }
    }
    try {
        // On any failure of this write, the staged copy is removed and the error rethrown, so the
        // previous managed logo is left in place.
        model_.save_settings(saved);
    } catch (...) {
        if (logo) discard(logo->temporary);
        throw;
    }
    // The managed logo changes only once the settings that point at it are committed.
    if (logo) swap_in(*logo);
    return saved;
}

QString SettingsService::resolve_logo_path(const QString& path) const {
    const QString text = path.trimmed();
    if (text.isEmpty()) return {};
    if (text.startsWith(kLogoScheme)) {
        const QString config_dir = normalise_path(paths_.config_dir());
        const QString resolved = normalise_path(QDir(config_dir).filePath(text.mid(kLogoScheme.size())));
        if (!lies_inside(resolved, config_dir)) return QDir(config_dir).filePath(u"invalid-logo"_s);
        return resolved;
    }
    // Absolute paths are only normalised; relative ones are taken from the resource folder, not
    // from the working directory.
    return normalise_path(QDir::isRelativePath(text) ? QDir(paths_.resource_dir()).filePath(text) : text);
}

int SettingsService::active_schema_version() const {
    return model_.db().schema_version();
}

QString SettingsService::logo_dir() const {
    return QDir(paths_.config_dir()).filePath(u"logos"_s);
}

SettingsService::StagedLogo SettingsService::stage_logo(const QString& source) const {
    const QString folder = logo_dir();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) throw OSError(u"Folder logo tidak dapat dibuat: %1"_s.arg(folder));
    // Every logo gets the same base name, so a new logo with the same extension replaces the old
    // one, while one with another extension lands beside it.
    const QString name = u"store_logo"_s + logo_extension(source);
    const QString target = QDir(folder).filePath(name);
    // The temporary lies in the target's folder, so the later rename stays within one directory.
    StagedLogo staged{target + u".tmp"_s, target, kLogoScheme + u"logos/"_s + name};

    std::error_code error;
    std::filesystem::copy_file(fs_path(source), fs_path(staged.temporary),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (!error) {
        // The source's modification time is carried over, and a failure here counts as a copy
        // failure as well.
        const auto modified = std::filesystem::last_write_time(fs_path(source), error);
        if (!error) std::filesystem::last_write_time(fs_path(staged.temporary), modified, error);
    }
    if (error) {
        discard(staged.temporary);
        throw OSError(u"Logo tidak dapat disalin: %1"_s.arg(QString::fromStdString(error.message())));
    }
    return staged;
}

void SettingsService::swap_in(const StagedLogo& logo) const {
    std::error_code error;
    // std::filesystem::rename replaces an existing target, which installs the new logo over the
    // old one.
    std::filesystem::rename(fs_path(logo.temporary), fs_path(logo.target), error);
    if (error) {
        discard(logo.temporary);
        throw OSError(u"Logo tidak dapat dipasang: %1"_s.arg(QString::fromStdString(error.message())));
    }
}

// Errors are ignored because the file may not exist and the caller is already handling a failure.
void SettingsService::discard(const QString& temporary) {
    std::error_code ignored;
    std::filesystem::remove(fs_path(temporary), ignored);
}

}  // namespace talvor
