#include "database/sqlite_copy.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

namespace talvor {
namespace {

void fsync_path(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void remove_database_files(const QString& path) {
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(path + suffix);
    }
}

void copy_database(Connection& source, Connection& target) {
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) target.raise_last_error(sqlite3_errcode(target.handle()));
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) target.raise_last_error(step);
    if (finish != SQLITE_OK) target.raise_last_error(finish);
}

QString backup_timestamp() {
    const QDateTime utc = Clock::utc_now();
    const QDateTime local = now_local();
    // Qt keeps milliseconds only; the microsecond digits come from the system clock when it runs.
    qint64 micros = utc.time().msec() * 1000;
    if (!Clock::pinned()) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
    }
    return local.toString(QStringLiteral("yyyyMMdd_HHmmss_")) +
           QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
}

void verified_sqlite_copy(Connection& source, const QString& target, const QString& invalid_message) {
    const QString staging = target + QStringLiteral(".tmp");
    remove_database_files(staging);
    try {
        {
            OpenOptions options;
            options.apply_settings = false;
            auto copy = Connection::open(staging, options);
            copy_database(source, *copy);
            Cursor check(copy);
            const QString verdict = check.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (verdict != QStringLiteral("ok")) throw DatabaseError(invalid_message);
            check.close();
            copy->close();
        }
        fsync_path(staging);
        if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
            throw OSError(QStringLiteral("Tidak dapat menamai file backup: %1").arg(target));
        }
        fsync_path(QFileInfo(target).absolutePath());
    } catch (...) {
        remove_database_files(staging);
        throw;
    }
    remove_database_files(staging);
}

}  // namespace talvor
