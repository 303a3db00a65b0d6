/*
 * Keeps one process per database file by holding a QLockFile in the locks folder, named after a
 * hash of the database path. acquire takes the lock without waiting. release gives it up and also
 * runs from the destructor.
 */
#include "services/single_instance_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {

QString SingleInstanceGuard::lock_file_name(const QString& database_path) {
    // Case folding makes paths that differ only in case share one lock, so "C:/Data/pos.db" and
    // "c:/data/pos.db" collide.
    const QByteArray digest = QCryptographicHash::hash(normalise_path(database_path).toCaseFolded().toUtf8(),
                                                       QCryptographicHash::Sha256);
    return u"talvor-pos-"_s + QString::fromLatin1(digest.toHex().left(20)) + u".lock"_s;
}

SingleInstanceGuard::SingleInstanceGuard(const AppPaths& paths, const QString& database_path)
    : locks_dir_(paths.locks_dir()),
      lock_path_(
          QDir(paths.locks_dir())
              .filePath(lock_file_name(database_path.isEmpty() ? paths.database_path() : database_path))) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

bool SingleInstanceGuard::acquire() {
    // Already held, so nothing is reopened.
    if (lock_) return true;
    if (!QDir().mkpath(locks_dir_)) {
        throw OSError(u"Folder lock tidak dapat dibuat: %1"_s.arg(locks_dir_));
    }
    auto lock = std::make_unique<QLockFile>(lock_path_);
    lock->setStaleLockTime(kStaleLockTimeMs);
    // A timeout of 0 means the attempt returns at once instead of waiting for the holder.
    if (!lock->tryLock(0)) {
        // A lock held by a live process survives removeStaleLockFile(); only a leftover goes.
        lock->removeStaleLockFile();
        // The second attempt fails only when the lock is still held after stale-lock removal.
        if (!lock->tryLock(0)) throw SingleInstanceError(kRunningMessage);
    }
    lock_ = std::move(lock);
    return true;
}

bool SingleInstanceGuard::release() {
    if (!lock_) return false;
    // unlock removes the lock file before the QLockFile object is destroyed.
    lock_->unlock();
    lock_.reset();
    return true;
}

}  // namespace talvor
