#pragma once

#include <QString>
#include <QStringList>

namespace talvor {

// Absolute, normalised path (symbolic links and ".." resolved as far as the path exists; the
// missing rest is cleaned lexically). An empty path stays empty.
QString normalise_path(const QString& path);

// Where the program reads its resources and writes its state. Immutable once built: every path is
// absolute and normalised at construction, so a record can be copied and shared between threads.
class AppPaths {
  public:
    // The raw values a record is built from; the constructor normalises each of them. Fields left out
    // stay empty.
    struct Fields {
        QString install_dir{};
        QString resource_dir{};
        QString data_root{};
        QString data_dir{};
        QString database_path{};
        QString backups_dir{};
        QString logs_dir{};
        QString config_dir{};
        QString locks_dir{};
        QString updates_dir{};
        QString exports_dir{};
    };

    // An empty record; configure() refuses it.
    AppPaths() = default;
    explicit AppPaths(const Fields& fields);

    // The standard layout below a data root ("data/pos.db", "backups", "logs", ...).
    static AppPaths with_layout(const QString& install_dir, const QString& resource_dir,
                                const QString& data_root, const QString& exports_dir);

    // The record for this machine and user (LOCALAPPDATA, USERPROFILE, home folder).
    static AppPaths default_paths();
    // The process-wide record, built with default_paths() on first use when nobody configured one.
    static AppPaths current();
    // Installs the process-wide record; refuses a record without an absolute data root or database path.
    static AppPaths configure(const AppPaths& paths);
    // Forgets the process-wide record.
    static void reset();

    const QString& install_dir() const { return install_dir_; }
    const QString& resource_dir() const { return resource_dir_; }
    const QString& data_root() const { return data_root_; }
    const QString& data_dir() const { return data_dir_; }
    const QString& database_path() const { return database_path_; }
    const QString& backups_dir() const { return backups_dir_; }
    const QString& logs_dir() const { return logs_dir_; }
    const QString& config_dir() const { return config_dir_; }
    const QString& locks_dir() const { return locks_dir_; }
    const QString& updates_dir() const { return updates_dir_; }
    const QString& exports_dir() const { return exports_dir_; }

    QString adoption_marker() const;
    QString migration_backups_dir() const;
    QString restore_backups_dir() const;

    // Creates the writable folders with their parents; fails with OSError carrying the system's reason.
    const AppPaths& ensure_writable_directories() const;
    // A path below resource_dir; anything that escapes it fails with ValueError. The file need not exist.
    QString resource(const QStringList& parts) const;
    // Earlier "pos.db" files that may be adopted: install folder first, then resource folder.
    QStringList legacy_database_candidates() const;

    bool operator==(const AppPaths&) const = default;

  private:
    QString install_dir_;
    QString resource_dir_;
    QString data_root_;
    QString data_dir_;
    QString database_path_;
    QString backups_dir_;
    QString logs_dir_;
    QString config_dir_;
    QString locks_dir_;
    QString updates_dir_;
    QString exports_dir_;
};

}  // namespace talvor
