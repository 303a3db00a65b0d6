#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "utils/app_paths.h"

namespace talvor {

class Connection;
class StartupDiagnostics;

// A read-only connection of its own to the database file, for reads on a thread beside the interface:
// WAL lets it read while the program's own connection writes, and it never takes the write lock, so it
// never holds up a sale.
std::shared_ptr<Connection> open_reading_connection(const QString& db_path);

// What the work beside the start found.
struct StartupVerificationResult {
    // Stopped on request before it could decide; neither a pass nor a failure.
    bool cancelled = false;
    // Why the database may not be used: a StartupError "Database gagal pemeriksaan setelah startup."
    // (the details are in the log). Empty when the database is sound.
    std::exception_ptr check_error;
    // Today's automatic backup, made now or found from an earlier start of the day.
    std::optional<QString> backup;
    bool backup_made = false;
    // Why today's automatic backup could not be made; the start goes on without it.
    std::exception_ptr backup_error;

    bool sound() const { return !cancelled && !check_error; }
};

// The full check of the started database (integrity and foreign keys) and the daily automatic backup,
// run on a thread of their own through read-only connections of their own while the login window and
// then the cashier's work go on; the program's own connection writes meanwhile (WAL). When today's backup is
// due, its copy is taken first and checked in place of the live file: the copy is the database page for page,
// so one full scan serves both. Only when the copy fails its check is the live file checked to tell a damaged
// database from a damaged copy.
class StartupVerification {
  public:
    using Finished = std::function<void(const StartupVerificationResult&)>;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    static inline const QString kFailedMessage =
        QStringLiteral("Database gagal pemeriksaan setelah startup.");

    // `daily_backup`: also take today's automatic backup (system rights) into its default folder.
    StartupVerification(QString db_path, AppPaths paths, bool daily_backup,
                        StartupDiagnostics* diagnostics = nullptr);
    // Stops and waits for the thread.
    ~StartupVerification();
    StartupVerification(const StartupVerification&) = delete;
    StartupVerification& operator=(const StartupVerification&) = delete;

    // Runs the work on a new thread; `finished` is called on that thread once it ends, stopped or not.
    // `progress` reports the pages of the backup copy, also on that thread.
    void start(Finished finished, Progress progress = {});
    // The same work on the calling thread.
    StartupVerificationResult run(const Progress& progress = {});
    // Asks the work to stop and waits until its thread has ended. Safe to call more than once.
    void stop();
    bool running() const { return thread_.joinable() && !done_.load(); }
    bool stop_requested() const { return cancel_.load(); }

    // Stops every verification still running in the process: before the database file is swapped
    // underneath them (restore).
    static void stop_all();

  private:
    // Today's backup, with the check done on its copy when `checked` comes back true.
    void take_backup(StartupVerificationResult& result, bool& checked, const Progress& progress);
    void check_live(StartupVerificationResult& result);
    void check_failed(StartupVerificationResult& result, const QString& details);

    QString db_path_;
    AppPaths paths_;
    bool daily_backup_;
    StartupDiagnostics* diagnostics_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace talvor
