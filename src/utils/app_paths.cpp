/*
 * Holds the folders and files the program reads and writes, passing every path through
 * normalise_path at construction. with_layout derives the standard subfolders from a data root,
 * and default_paths fills them from the user's environment and the executable's folder. One
 * process-wide record, guarded by a mutex, is built lazily by current(), replaced by configure()
 * and cleared by reset(). Member functions then derive marker and backup paths, create the
 * writable folders, keep resource lookups inside the resource folder and list older database files
 * that may be adopted.
 */
#include "utils/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "utils/errors.h"

namespace talvor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Guards every read and write of g_current; current() and configure() hand out copies, so no
// caller keeps a reference into the shared record.
std::mutex g_current_mutex;
std::optional<AppPaths> g_current;

// Goes through QFile::encodeName so std::filesystem receives the same encoded byte form that QFile
// uses for the name.
std::filesystem::path fs_path(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

// Plain text comparison: a '/' is added to base first, so "/res" does not count "/resources" as
// inside it. An empty base contains nothing.
bool is_within(const QString& path, const QString& base) {
    if (base.isEmpty()) return false;
    if (path == base) return true;
    return path.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

// Equal text counts as the same file without touching the disk. Otherwise the file system decides,
// and a missing file or any error gives false.
bool same_file(const QString& a, const QString& b) {
    if (a == b) return true;
    std::error_code ec;
    const bool equivalent = std::filesystem::equivalent(fs_path(a), fs_path(b), ec);
    return !ec && equivalent;
}

// Without an application object, falls back to the resolved /proc/self/exe link, and then to the
// working directory when that link cannot be read.
QString executable_dir() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    const QString executable = QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    if (executable.isEmpty()) return QDir::currentPath();
    return QFileInfo(executable).absolutePath();
}

// An empty variable counts as unset.
QString env_or(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

}  // namespace

QString normalise_path(const QString& path) {
    if (path.isEmpty()) return {};
    QString absolute = QDir::fromNativeSeparators(path);
    // Relative paths are taken from the current working directory.
    if (QDir::isRelativePath(absolute)) absolute = QDir::currentPath() + u'/' + absolute;

    // Walk the components like realpath(): existing prefixes are resolved by the file system (so a
    // ".." after a symbolic link means the link target's parent), the part that does not exist yet
    // is cleaned lexically.
    QString resolved = u"/"_s;
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u".") continue;
        if (part == u"..") {
            resolved = QDir::cleanPath(resolved + u"/.."_s);
            continue;
        }
        const QString next = resolved.endsWith(u'/') ? resolved + part : resolved + u'/' + part;
        const QFileInfo info(next);
        const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
        // An existing component is replaced by its canonical path, so later components build on
        // the real location. Example: with /a an existing plain folder and /a/new missing,
        // "/a/new/../f" becomes "/a", then "/a/new", then "/a" after the "..", then "/a/f".
        resolved = canonical.isEmpty() ? next : canonical;
    }
    return QDir::cleanPath(resolved);
}

// Because every field is normalised here, two records for the same layout that were spelled
// differently still compare equal with the defaulted operator==.
AppPaths::AppPaths(const Fields& fields)
    : install_dir_(normalise_path(fields.install_dir)),
      resource_dir_(normalise_path(fields.resource_dir)),
      data_root_(normalise_path(fields.data_root)),
      data_dir_(normalise_path(fields.data_dir)),
      database_path_(normalise_path(fields.database_path)),
      backups_dir_(normalise_path(fields.backups_dir)),
      logs_dir_(normalise_path(fields.logs_dir)),
      config_dir_(normalise_path(fields.config_dir)),
      locks_dir_(normalise_path(fields.locks_dir)),
      updates_dir_(normalise_path(fields.updates_dir)),
      exports_dir_(normalise_path(fields.exports_dir)) {}

AppPaths AppPaths::with_layout(const QString& install_dir, const QString& resource_dir,
                               const QString& data_root, const QString& exports_dir) {
    // Raw joins only; the constructor normalises them. Example: data root "/srv/pos" gives
    // database "/srv/pos/data/pos.db" and backups "/srv/pos/backups".
    const QString data_dir = data_root + u"/data"_s;
    return AppPaths(Fields{
        .install_dir = install_dir,
        .resource_dir = resource_dir,
        .data_root = data_root,
        .data_dir = data_dir,
        .database_path = data_dir + u"/pos.db"_s,
        .backups_dir = data_root + u"/backups"_s,
        .logs_dir = data_root + u"/logs"_s,
        .config_dir = data_root + u"/config"_s,
        .locks_dir = data_root + u"/locks"_s,
        .updates_dir = data_root + u"/updates"_s,
        .exports_dir = exports_dir,
    });
}

AppPaths AppPaths::default_paths() {
    const QString home = QDir::homePath();
    // When LOCALAPPDATA or USERPROFILE is unset or empty, paths below the home folder are used
    // instead, so the layout still resolves.
    const QString local_app_data = env_or("LOCALAPPDATA", home + u"/AppData/Local"_s);
    const QString user_profile = env_or("USERPROFILE", home);
    const QString install_dir = executable_dir();
    // The build copies "resources" beside the executable, so the install folder doubles as resource folder.
    return with_layout(install_dir, install_dir, local_app_data + u"/TALVOR POS"_s,
                       user_profile + u"/Documents/TALVOR POS/Exports"_s);
}

AppPaths AppPaths::current() {
    std::lock_guard lock(g_current_mutex);
    // The default record is built while the lock is held, so concurrent first calls build it only
    // once.
    if (!g_current) g_current = default_paths();
    return *g_current;
}

AppPaths AppPaths::configure(const AppPaths& paths) {
    // Only these two fields are checked; every other field may be empty.
    if (paths.data_root_.isEmpty() || paths.database_path_.isEmpty() ||
        QDir::isRelativePath(paths.data_root_) || QDir::isRelativePath(paths.database_path_)) {
        throw ValueError(u"Konfigurasi path aplikasi tidak valid."_s);
    }
    std::lock_guard lock(g_current_mutex);
    g_current = paths;
    return *g_current;
}

void AppPaths::reset() {
    std::lock_guard lock(g_current_mutex);
    g_current.reset();
}

QString AppPaths::adoption_marker() const {
    return config_dir_ + u"/database_adoption.json"_s;
}

QString AppPaths::migration_backups_dir() const {
    return backups_dir_ + u"/migrations"_s;
}

QString AppPaths::restore_backups_dir() const {
    return backups_dir_ + u"/restore"_s;
}

const AppPaths& AppPaths::ensure_writable_directories() const {
    // Only the writable folders are created; the install and resource folders are never touched.
    for (const QString* dir :
         {&data_dir_, &backups_dir_, &logs_dir_, &config_dir_, &locks_dir_, &exports_dir_, &updates_dir_}) {
        std::error_code ec;
        std::filesystem::create_directories(fs_path(*dir), ec);
        // An existing non-folder at the path is not reliably reported by create_directories, so
        // the result is checked and reported as not_a_directory.
        if (!ec && !QFileInfo(*dir).isDir()) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            // Produces text such as "[Errno 20] Not a directory: '/path'", with the system's code
            // and reason.
            throw OSError(
                u"[Errno %1] %2: '%3'"_s.arg(ec.value()).arg(QString::fromStdString(ec.message()), *dir));
        }
    }
    return *this;
}

// Joins the parts under resource_dir and normalises the result, so ".." parts or a link leading
// out are resolved before the check. Example: {"..", "x"} resolves to the resource folder's
// sibling "x" and is refused.
QString AppPaths::resource(const QStringList& parts) const {
    QString joined = resource_dir_;
    for (const QString& part : parts)
        joined += u'/' + part;
    const QString result = normalise_path(joined);
    if (!is_within(result, resource_dir_)) throw ValueError(u"Path resource aplikasi tidak valid."_s);
    return result;
}

QStringList AppPaths::legacy_database_candidates() const {
    QStringList candidates;
    for (const QString* folder : {&install_dir_, &resource_dir_}) {
        if (folder->isEmpty()) continue;
        const QString candidate = normalise_path(*folder + u"/pos.db"_s);
        // Skips duplicates (install and resource folder are the same in default_paths) and
        // anything that is not a regular file.
        if (candidates.contains(candidate) || !QFileInfo(candidate).isFile()) continue;
        // The configured database itself, whether matched by its path or as the same file, is not
        // a legacy copy.
        if (same_file(candidate, database_path_)) continue;
        candidates.append(candidate);
    }
    return candidates;
}

}  // namespace talvor
