/*
 * Drives StartupVerification in-process against a test database. One run checks the live database
 * and makes the day's automatic backup, and the tests read its result together with the startup
 * markers it logs. CapturedMarkers listens on the "talvor.startup" logger and keeps every message,
 * so a test can list the stages reached. Before each run the fixture stores a 'marker' setting of
 * "live", so reading that setting from a backup shows which moment of the database the copy holds.
 * Tests that must pause the work block inside the progress callback passed to start().
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "database/connection.h"
#include "database/database.h"
#include "services/backup_service.h"
#include "services/startup_verification.h"
#include "support/damaged_database.h"
#include "support/test_database.h"
#include "utils/app_paths.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/startup_diagnostics.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps every message it receives. The mutex guards lines_ because write() and stages() may run on
// different threads.
class CapturedMarkers final : public LogHandler {
  public:
    // Debug level, so the handler itself never drops a record.
    CapturedMarkers() : LogHandler(LogLevel::Debug) {}
    QStringList stages() const {
        std::lock_guard lock(mutex_);
        QStringList found;
        for (const QString& line : lines_) {
            // Takes the second space-separated field and drops its first six characters, "stage=".
            // For example, "startup_marker stage=background_check_completed" yields
            // "background_check_completed".
            if (line.startsWith(u"startup_marker stage="_s)) found.append(line.section(u' ', 1, 1).mid(6));
        }
        return found;
    }

  protected:
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex_);
        // Only the message text is kept; level and logger name are dropped.
        lines_.append(record.message);
    }

  private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// Reduces a result's error to "TypeName: message" so tests compare plain strings. No error gives
// "(none)", and anything other than a TalvorError gives "(unknown)".
QString message_of(const std::exception_ptr& error) {
    if (!error) return u"(none)"_s;
    try {
        std::rethrow_exception(error);
    } catch (const TalvorError& e) {
        return QString::fromLatin1(e.type_name()) + u": "_s + e.message();
    } catch (...) {
        return u"(unknown)"_s;
    }
}

class StartupVerificationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        database_ = std::make_unique<talvor::testing::TestDatabase>(false);
        AppPaths::reset();
        // Resets before configuring, so every SetUp, including the repeats inside a case loop,
        // starts from default paths. Database then opens that path.
        paths_ = AppPaths::configure(AppPaths::default_paths());
        Database::configure_path(paths_.database_path(), paths_);
        // The seed value every backup is later compared with.
        set_marker(u"live"_s);
        Logger& startup = get_logger(u"talvor.startup"_s);
        // Keeps the earlier level so TearDown can restore it. Setting Info lets Info-level markers
        // through to the handler.
        level_ = startup.effective_level();
        startup.set_level(LogLevel::Info);
        startup.add_handler(markers_);
    }
    void TearDown() override {
        Logger& startup = get_logger(u"talvor.startup"_s);
        // Undoes SetUp in reverse, so the handler never outlives the test and the logger is left
        // as it was found.
        startup.remove_handler(markers_);
        startup.set_level(level_);
        Database::close_connection();
        AppPaths::reset();
        database_.reset();
    }

    static void set_marker(const QString& value) {
        // Writes through the program's own connection, the same one a running program would use.
        Database db;
        db.cursor().execute(u"INSERT OR REPLACE INTO app_settings (key, value) VALUES ('marker', ?)"_s,
                            {value});
    }
    static QString marker_of(const QString& path) {
        OpenOptions options;
        // Opens read-only, so inspecting a backup cannot alter the file that checksum_state
        // examines afterwards.
        options.read_only = true;
        auto connection = Connection::open(path, options);
        Cursor cursor(connection);
        return cursor.scalar(u"SELECT value FROM app_settings WHERE key = 'marker'"_s).toString();
    }
    QString backups() const { return paths_.backups_dir(); }
    // Includes hidden files, so a leftover temporary copy under a dot name still counts.
    QStringList backup_files() const { return QDir(backups()).entryList(QDir::Files | QDir::Hidden); }
    std::unique_ptr<StartupVerification> verification() {
        // Returns a new verification for the currently configured database path, reporting into
        // diagnostics_.
        return std::make_unique<StartupVerification>(Database::database_path(), paths_, true, &diagnostics_);
    }

    std::unique_ptr<talvor::testing::TestDatabase> database_;
    AppPaths paths_;
    // Shared with the logger it is attached to, and replaced for each case so earlier stages do
    // not carry over.
    std::shared_ptr<CapturedMarkers> markers_ = std::make_shared<CapturedMarkers>();
    LogLevel level_ = LogLevel::Warning;
    // Built on the same logger the handler listens to, so the verification's markers reach
    // markers_.
    StartupDiagnostics diagnostics_{get_logger(u"talvor.startup"_s)};
};

TEST_F(StartupVerificationTest, OneFullScanServesTheCheckAndTheDailyBackup) {
    // The formatted error expected whenever the check itself fails.
    const QString failed = u"StartupError: "_s + StartupVerification::kFailedMessage;
    const struct {
        const char* name;
        std::function<void()> setup;
        QString check_error;
        bool backup_error;
        bool backup_made;
        // The live file is scanned only when no fresh copy could stand in for it.
        bool live_scanned;
    } cases[] = {
        {"sound, backup due", [] {}, u"(none)"_s, false, true, false},
        {"sound, today's backup already made",
         [this] { BackupService(std::nullopt, nullptr, true, paths_).auto_backup_once_today(); }, u"(none)"_s,
         false, false, true},
        // A copy with intact pages counts as a backup; the broken references still stop the start.
        {"broken references",
         [] {
             // Only an outside tool writes such rows: the program's own connection enforces the keys.
             Database::close_connection();
             // The fixture's connection is closed first, so the write below goes through a bare
             // connection with apply_settings off.
             OpenOptions options;
             options.apply_settings = false;
             auto connection = Connection::open(Database::database_path(), options);
             Cursor cursor(connection);
             // Ids 77 and 78 are not meant to exist, so the row breaks references while every page
             // stays intact.
             cursor.execute(
                 u"INSERT INTO return_items (return_id, product_id, qty, qty_base, subtotal) VALUES (77, 78, 1, 1, 0)"_s);
         },
         failed, false, true, false},
        {"damaged page",
         [] {
             // The connection is closed first, so no open handle holds the file while its last
             // page is damaged.
             Database::close_connection();
             talvor::testing::append_filler_rows(Database::database_path());
             talvor::testing::damage_last_page(Database::database_path());
         },
         failed, true, false, true},
        {"backup folder cannot be made",
         [this] {
             // A plain file takes the backups folder's name, so the folder cannot be created. The
             // parent is made first so the file can be opened.
             QDir(backups()).removeRecursively();
             QDir().mkpath(QFileInfo(backups()).absolutePath());
             QFile blocker(backups());
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         u"(none)"_s, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Running TearDown and SetUp again gives each case a fresh database and paths. markers_ is
        // replaced in between, so SetUp attaches the new handler.
        TearDown();
        markers_ = std::make_shared<CapturedMarkers>();
        SetUp();
        c.setup();
        // The folder listing is kept so the branches below can compare against it.
        const QStringList before = backup_files();

        const StartupVerificationResult result = verification()->run();

        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(message_of(result.check_error), c.check_error);
        EXPECT_EQ(result.backup_error != nullptr, c.backup_error)
            << message_of(result.backup_error).toStdString();
        EXPECT_EQ(result.backup_made, c.backup_made);
        const QStringList stages = markers_->stages();
        EXPECT_EQ(stages.contains(u"background_check_completed"_s), c.live_scanned)
            << stages.join(u" ").toStdString();
        ASSERT_FALSE(stages.isEmpty());
        // Completion is the last marker in every case, including failed checks and failed backups.
        EXPECT_EQ(stages.last(), u"background_verification_completed"_s);
        if (c.backup_made) {
            ASSERT_TRUE(result.backup);
            EXPECT_TRUE(QFileInfo(*result.backup).fileName().startsWith(u"pos_auto_backup_"_s));
            // "live" proves the backup is a copy of this test's database.
            EXPECT_EQ(marker_of(*result.backup), u"live"_s);
            // The background copy vouches for itself like any other verified backup.
            EXPECT_EQ(BackupService::checksum_state(*result.backup), ChecksumState::Matches);
        } else if (!c.backup_error) {
            // The earlier backup of the day is reported and nothing new is written.
            ASSERT_TRUE(result.backup);
            EXPECT_EQ(backup_files(), before);
        } else {
            // An unverified copy never stays behind, under any name.
            EXPECT_EQ(backup_files(), before);
        }
    }
}

TEST_F(StartupVerificationTest, TheProgramWritesOnWhileTheCopyHoldsItsSnapshot) {
    std::promise<void> copying;
    std::promise<void> written;
    std::shared_future<void> written_future = written.get_future().share();
    // Only the first progress report signals and blocks. Later reports pass straight through, and
    // setting a promise twice would throw.
    std::once_flag once;
    std::promise<StartupVerificationResult> finished;
    auto work = verification();
    // The completion callback hands the result to the test thread through `finished`.
    work->start([&](const StartupVerificationResult& result) { finished.set_value(result); },
                [&](std::int64_t, std::int64_t) {
                    std::call_once(once, [&] {
                        copying.set_value();
                        // Blocks the worker inside its first progress report until the test has
                        // written.
                        written_future.wait();
                    });
                });

    // The test thread continues only after the copy has started.
    copying.get_future().wait();
    // The copy's read transaction is open right now; the program's own connection still writes.
    set_marker(u"written during the copy"_s);
    written.set_value();
    auto result_future = finished.get_future();
    // A hang fails the test after sixty seconds instead of blocking it forever.
    ASSERT_EQ(result_future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const StartupVerificationResult result = result_future.get();

    EXPECT_TRUE(result.sound());
    ASSERT_TRUE(result.backup_made);
    // The backup is the database as it was when the copy began.
    EXPECT_EQ(marker_of(*result.backup), u"live"_s);
    // The live database holds the new value, so the write during the copy was kept.
    Database db;
    EXPECT_EQ(db.cursor().scalar(u"SELECT value FROM app_settings WHERE key = 'marker'"_s).toString(),
              u"written during the copy"_s);
}

TEST_F(StartupVerificationTest, StoppingEndsTheWorkAndLeavesNoCopyBehind) {
    const struct {
        // Each case uses a different way to ask for a stop, and both must end the same way.
        const char* name;
        std::function<void(StartupVerification&)> stop;
    } cases[] = {
        {"stop at shutdown", [](StartupVerification& work) { work.stop(); }},
        {"every verification before a restore",
         [](StartupVerification&) { StartupVerification::stop_all(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> copying;
        std::once_flag once;
        std::optional<StartupVerificationResult> seen;
        auto work = verification();
        // Raw pointer for the progress lambda, which polls stop_requested() on the object `work`
        // owns.
        StartupVerification* running = work.get();
        // The copy stays in its first step until the stop is asked for.
        work->start([&](const StartupVerificationResult& result) { seen = result; },
                    [&](std::int64_t, std::int64_t) {
                        std::call_once(once, [&] { copying.set_value(); });
                        // Spins in one-millisecond steps, so the copy cannot finish before the
                        // stop arrives.
                        while (!running->stop_requested())
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    });
        copying.get_future().wait();
        c.stop(*work);

        // Joined: the result is already there, and it is neither a pass nor a failure.
        ASSERT_TRUE(seen);
        // Cancelled is its own outcome: not sound, and with no check error.
        EXPECT_TRUE(seen->cancelled);
        EXPECT_FALSE(seen->sound());
        EXPECT_FALSE(seen->check_error);
        EXPECT_FALSE(work->running());
        // The partly written copy was removed from the backups folder.
        EXPECT_TRUE(backup_files().isEmpty()) << backup_files().join(u", "_s).toStdString();
    }
}

}  // namespace
