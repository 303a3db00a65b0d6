#pragma once

#include <QString>
#include <memory>

#include "utils/app_paths.h"

class QLockFile;

namespace talvor {

// One running instance per database file. The lock is bound to the database path, not to the
// program, so two installations sharing one data folder exclude each other too.
class SingleInstanceGuard {
  public:
    static constexpr int kStaleLockTimeMs = 30000;
    static inline const QString kRunningMessage = QStringLiteral("TALVOR POS sudah berjalan.");

    // Bound to `database_path`, or to the paths' database when none is given. Nothing is taken yet.
    explicit SingleInstanceGuard(const AppPaths& paths, const QString& database_path = {});
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Takes the lock without waiting; a lock left by a process that is gone is removed and taken.
    // Throws SingleInstanceError while another instance holds it. Harmless when already held.
    bool acquire();
    // Returns whether a held lock was released.
    bool release();
    bool acquired() const { return lock_ != nullptr; }

    const QString& lock_path() const { return lock_path_; }
    // "talvor-pos-" + the first 20 lower-case hex digits of the SHA-256 of the absolute, normalised,
    // case-folded database path + ".lock".
    static QString lock_file_name(const QString& database_path);

  private:
    QString locks_dir_;
    QString lock_path_;
    std::unique_ptr<QLockFile> lock_;  // null while not held
};

}  // namespace talvor
