/*
 * Runs the built program as a child process whose LOCALAPPDATA and USERPROFILE point into a
 * temporary environment, then judges each start by its exit code, the files left in the data
 * folders and the lines in startup.log, crash.log and talvor_pos.log. The fixture builds any
 * database in-process through Database and the test builders, and closes that connection before
 * the child is launched. `run` waits for the child to exit by itself. `run_until` polls
 * startup.log and kills the child once a marker appears, for starts that end at an open login
 * window. Each test skips itself when no executable is found.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <functional>

#include "database/connection.h"
#include "database/database.h"
#include "services/single_instance_guard.h"
#include "services/startup_database_coordinator.h"
#include "support/builders.h"
#include "support/damaged_database.h"
#include "support/temp_environment.h"
#include "utils/app_paths.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

// The build passes the program's path; a local run may name it in the environment instead.
QString program_path() {
#ifdef TALVOR_POS_EXECUTABLE
    // The build supplies the path as a string macro; fromUtf8 turns it into the path that SetUp
    // checks with QFileInfo.
    return QString::fromUtf8(TALVOR_POS_EXECUTABLE);
#else
    // An unset variable yields an empty path, and SetUp's isExecutable check turns that into a
    // skipped test rather than a failed one.
    return qEnvironmentVariable("TALVOR_POS_EXECUTABLE");
#endif
}

// A log that was never written reads as empty text, so the tests' `contains` checks fail normally
// instead of raising an error.
QString read_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Runs one statement on its own connection and closes both the cursor and the connection, so
// nothing in this process holds the file when the child opens it.
void execute(const QString& path, const QString& sql) {
    OpenOptions options;
    // With apply_settings off, the statement runs on a bare connection, which lets the test write
    // a row the program itself never would.
    options.apply_settings = false;
    auto connection = Connection::open(path, options);
    Cursor cursor(connection);
    cursor.execute(sql);
    cursor.close();
    connection->close();
}

// The program run as a separate process against a temporary LOCALAPPDATA and USERPROFILE.
class StartupProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The check runs for every test, so an unbuilt program skips the whole suite instead of
        // failing it.
        if (!QFileInfo(program_path()).isExecutable()) {
            GTEST_SKIP() << "program not found; set TALVOR_POS_EXECUTABLE to the built talvor_pos";
        }
    }
    void TearDown() override {
        // Drops the in-process connection and the configured paths, so the next test's
        // create_database configures its own temporary location.
        Database::close_connection();
        AppPaths::reset();
    }

    // Starts from the system environment and overrides only the two folder variables, so every
    // path the child derives lands inside env_. QT_QPA_PLATFORM selects the Qt platform plugin,
    // and "offscreen" lets windows be built without a display. TALVOR_NONINTERACTIVE is set on
    // every run, and the tests expect prompts such as the new-database question and the first-run
    // form to end as declined.
    QProcessEnvironment environment(const QString& platform = u"offscreen"_s) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LOCALAPPDATA"_s, env_.local_app_data());
        env.insert(u"USERPROFILE"_s, env_.user_profile());
        env.insert(u"QT_QPA_PLATFORM"_s, platform);
        env.insert(u"TALVOR_NONINTERACTIVE"_s, u"1"_s);
        return env;
    }

    // Runs the program to its end and returns its exit code (-1 when it crashed or hung).
    int run(const QStringList& arguments = {}, const QString& platform = u"offscreen"_s) {
        QProcess process;
        process.setProcessEnvironment(environment(platform));
        process.start(program_path(), arguments);
        // Sixty seconds is the limit. On timeout the child is killed and reaped, so no process
        // outlives the test.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "program did not finish";
            return -1;
        }
        output_ = QString::fromLocal8Bit(process.readAllStandardError());
        // A crash (CrashExit) maps to -1, so it can never be mistaken for the program's own exit
        // codes 1 or 2.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Starts the program, waits until "startup.log" holds `marker`, then stops it. True when it was
    // still running at that point.
    bool run_until(const QString& marker) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program_path(), {});
        // If the child never starts, this returns false and output_ still holds the previous run's
        // text.
        if (!process.waitForStarted()) return false;
        // The loop polls every 50 ms and ends on the marker, on the deadline, or when the child
        // exits by itself. In the last case still_running comes out false and the caller reports
        // "ended early".
        QDeadlineTimer deadline(60000);
        while (!log("startup.log").contains(marker) && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            QThread::msleep(50);
        }
        // The state is sampled before kill(), because after the kill it would always read as not
        // running.
        const bool still_running = process.state() == QProcess::Running;
        // The tests that use this wait for a window that stays open, so the child is stopped here
        // rather than waited for.
        process.kill();
        process.waitForFinished();
        output_ = QString::fromLocal8Bit(process.readAllStandardError());
        return still_running;
    }

    // A database of the current version with one user of that role (none without), closed again.
    void create_database(const std::optional<QString>& role = u"admin"_s) {
        // Points Database at the same file the child will open (paths_ resolves inside env_), with
        // a scratch folder under the environment root as the second argument.
        Database::configure_path(paths_.database_path(), std::optional<QString>(env_.root() + u"/scratch"_s));
        {
            // The inner scope ends the Database handle before close_connection runs.
            Database db;
            if (role == u"admin"_s) {
                talvor::testing::UserBuilder().admin(u"pemilik"_s);
            } else if (role) {
                // Users without any administrator only come from hand edits; the program never makes them.
                db.cursor().execute(
                    u"INSERT INTO users (username, password_hash, role) VALUES ('pemilik', 'x', ?)"_s,
                    {*role});
            }
        }
        // Releases the file so the child finds it unlocked, and so a SHA-256 taken next matches
        // what is on disk.
        Database::close_connection();
    }

    // Reads the file fresh on every call, so repeated calls inside run_until's loop see whatever
    // the child has written so far.
    QString log(const char* name) const { return read_text(paths_.logs_dir() + u'/' + QLatin1String(name)); }
    QStringList files_in(const QString& dir, const QString& pattern = u"*"_s) const {
        // Includes hidden files, so a dot-named leftover still makes the `isEmpty` checks fail.
        return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden);
    }

    talvor::testing::TemporaryEnvironment env_;
    // Members are built in declaration order, so paths_ is taken after env_ exists. The tests rely
    // on paths_ naming the same folders the child resolves.
    const AppPaths paths_ = AppPaths::default_paths();
    // Holds the last child's standard error, used only in failure messages.
    QString output_;
};

TEST_F(StartupProcessTest, DecliningANewDatabaseEndsCalmlyWithZero) {
    // With no database file and no one to answer, creation is declined and the program still exits
    // 0.
    EXPECT_EQ(run(), 0) << output_.toStdString();
    EXPECT_FALSE(QFile::exists(paths_.database_path()));
    // The data folder must hold no file at all, not even a partial database or journal.
    EXPECT_TRUE(files_in(paths_.data_dir()).isEmpty());
    const QString startup = log("startup.log");
    EXPECT_TRUE(startup.contains(u"stage=startup_splash_hidden"_s) &&
                startup.contains(u"target=database_prompt"_s));
    EXPECT_TRUE(startup.contains(u"startup cancelled reason=database_not_created"_s));
    EXPECT_TRUE(startup.contains(u"shutdown completed during startup path"_s));
}

TEST_F(StartupProcessTest, SecondInstanceEndsWithTwoAndLeavesTheFirstAlone) {
    create_database();
    const QString before = StartupDatabaseCoordinator::file_sha256(paths_.database_path());
    // This test process takes the single-instance lock itself, so the child is the second
    // instance.
    SingleInstanceGuard running(paths_);
    ASSERT_TRUE(running.acquire());

    EXPECT_EQ(run(), 2) << output_.toStdString();
    EXPECT_TRUE(running.acquired());
    QFile lock(running.lock_path());
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    // The lock file's first line is the holder's pid. It must still be this process, so the child
    // neither rewrote nor removed it.
    EXPECT_EQ(lock.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    // Same SHA-256 before and after: the refused instance never wrote to the database.
    EXPECT_EQ(StartupDatabaseCoordinator::file_sha256(paths_.database_path()), before);
    EXPECT_FALSE(log("startup.log").contains(u"startup_post_database_enter"_s));
}

TEST_F(StartupProcessTest, DatabasesThatCannotBeStartedEndWithOne) {
    // Each case prepares one kind of database the program cannot start with, then expects exit
    // code 1 and its own log line.
    const struct {
        const char* name;
        std::function<void()> setup;
        const char* log_file;
        QString logged;
        // When true, the program must refuse before writing anything, which is checked below by
        // checksum and by empty backup folders.
        bool refused_before_writing;
        // A failure found beside the login window ends the program all the same.
        bool login_window_shown = false;
    } cases[] = {
        {"schema newer than the program",
         [this] {
             // Version 26 is one above the schema the program writes (the normal start logs
             // schema=25), so the file looks newer than the program.
             create_database();
             execute(
                 paths_.database_path(),
                 u"INSERT INTO schema_migrations (version, name, applied_at) VALUES (26, 'x', '2030-01-01')"_s);
         },
         "crash.log",
         u"context=application_startup error_type=StartupError message=Schema database lebih baru daripada "
         u"versi "
         u"aplikasi ini."_s,
         true},
        {"users but no administrator", [this] { create_database(u"kasir"_s); }, "crash.log",
         u"context=application_startup error_type=RuntimeError message=Database memiliki pengguna tetapi "
         u"tidak "
         u"memiliki ADMIN yang valid."_s,
         false},
        // Nobody can fill in the first-run form unattended; that is the owner giving up.
        {"first administrator not created", [this] { create_database(std::nullopt); }, "startup.log",
         u"WARNING talvor.startup first-run setup cancelled"_s, false},
        {"damaged page in a current database",
         [this] {
             create_database();
             // Filler rows give the file more pages before the last one is damaged. The case
             // expects the login window to be shown, so the damage is caught only by the check
             // that runs beside it.
             talvor::testing::append_filler_rows(paths_.database_path());
             talvor::testing::damage_last_page(paths_.database_path());
         },
         "crash.log",
         u"context=application_startup error_type=StartupError message=Database gagal pemeriksaan setelah "
         u"startup."_s,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, so each case starts with no database and no backups
        // of its own.
        QDir(paths_.data_root()).removeRecursively();
        c.setup();
        // Taken after setup, so refused_before_writing compares against the prepared file exactly.
        const QString before = StartupDatabaseCoordinator::file_sha256(paths_.database_path());

        EXPECT_EQ(run(), 1) << output_.toStdString();
        EXPECT_TRUE(log(c.log_file).contains(c.logged)) << log(c.log_file).toStdString();
        // The login-window stage must appear exactly for the cases that set login_window_shown,
        // and for no other case.
        EXPECT_EQ(log("startup.log").contains(u"stage=target_window_visible"_s), c.login_window_shown);
        if (c.login_window_shown) {
            // The copy of a damaged file is never kept as a backup.
            EXPECT_TRUE(files_in(paths_.backups_dir(), u"pos_auto_backup_*"_s).isEmpty());
            EXPECT_TRUE(log("talvor_pos.log").contains(u"lifecycle event=clean_shutdown_completed"_s));
        }
        if (c.refused_before_writing) {
            // No backup of any kind, and the file exactly as it was.
            EXPECT_EQ(StartupDatabaseCoordinator::file_sha256(paths_.database_path()), before);
            EXPECT_TRUE(files_in(paths_.migration_backups_dir()).isEmpty());
            EXPECT_TRUE(files_in(paths_.backups_dir()).isEmpty());
        }
        // The lock was given back on the way out.
        SingleInstanceGuard after(paths_);
        // Taking the lock in this process succeeds only if the child gave it back, including on
        // its failure path.
        EXPECT_TRUE(after.acquire());
    }
}

TEST_F(StartupProcessTest, AFailedDailyBackupWarnsAndTheLoginWindowStays) {
    create_database();
    // A volume with no free space at all: the backup is refused before it writes anything.
    ASSERT_TRUE(QDir(paths_.backups_dir()).removeRecursively());
    // QFile::link makes a symbolic link in place of the folder. The ASSERT stops the test where
    // the platform cannot make one.
    ASSERT_TRUE(QFile::link(u"/proc"_s, paths_.backups_dir()));

    // True only if the child was still running when the warning was logged, which shows that a
    // failed daily backup does not end the program.
    ASSERT_TRUE(run_until(u"stage=background_backup_warning"_s)) << "ended early: " << output_.toStdString();
    const QString startup = log("startup.log");
    EXPECT_TRUE(startup.contains(u"stage=background_backup_warning"_s)) << startup.toStdString();
    // The backup failed while the database check still passed ("result=sound").
    EXPECT_TRUE(startup.contains(u"backup=failed result=sound"_s)) << startup.toStdString();
    EXPECT_TRUE(log("crash.log").contains(u"context=startup_auto_backup error_type=OSError message=Ruang "
                                          u"penyimpanan hampir habis."_s))
        << log("crash.log").toStdString();
    // Removes the link itself and leaves its target alone.
    QFile::remove(paths_.backups_dir());
}

TEST_F(StartupProcessTest, UninstallBackupWithoutAnyWindow) {
    create_database();
    // A platform that does not exist: creating any Qt application object would end the process.
    const QString no_display = u"talvor-no-display"_s;
    {
        SingleInstanceGuard running(paths_);
        ASSERT_TRUE(running.acquire());
        // With the lock held elsewhere, the backup refuses with exit 1, writes no .db file and
        // logs SingleInstanceError.
        EXPECT_EQ(run({u"--backup-before-uninstall"_s}, no_display), 1) << output_.toStdString();
        EXPECT_TRUE(files_in(paths_.backups_dir(), u"*.db"_s).isEmpty());
        EXPECT_TRUE(log("crash.log")
                        .contains(u"ERROR talvor.crash pre-uninstall backup failed "
                                  u"error_type=SingleInstanceError"_s));
    }
    EXPECT_EQ(run({u"--backup-before-uninstall"_s}, no_display), 0) << output_.toStdString();
    const QStringList backups = files_in(paths_.backups_dir(), u"*.db"_s);
    ASSERT_EQ(backups.size(), 1);
    // The manual backup name is "pos_backup_", then eight digits, an underscore and six digits.
    // This keeps it distinct from the daily "pos_auto_backup_" copies.
    EXPECT_TRUE(QRegularExpression(uR"(^pos_backup_\d{8}_\d{6}\.db$)"_s).match(backups[0]).hasMatch());
    EXPECT_TRUE(log("startup.log").contains(u"pre-uninstall backup completed"_s));
    // No startup_marker at all means the normal start path was never entered.
    EXPECT_FALSE(log("startup.log").contains(u"startup_marker"_s));
}

TEST_F(StartupProcessTest, CurrentDatabaseReachesTheLoginWindow) {
    create_database();
    // Stops once background verification has finished, so both the route stages and the daily
    // backup have been logged.
    ASSERT_TRUE(run_until(u"stage=background_verification_completed"_s)) << "ended early: " << output_.toStdString();

    // The stages of a normal start, in order.
    const QString startup = log("startup.log");
    const QStringList stages{
        u"stage=startup_post_database_enter"_s,    u"stage=theme_apply_started"_s,
        u"stage=theme_apply_completed"_s,          u"stage=startup_route_selected"_s,
        u"stage=login_window_construct_started"_s, u"stage=target_window_visible"_s,
        u"stage=startup_splash_closed"_s,
    };
    EXPECT_TRUE(startup.contains(u"stage=background_verification_started"_s));
    // One verification reports success, no error id, a backup made and a sound result.
    EXPECT_TRUE(startup.contains(u"success=true safe_error_id=- backup=made result=sound"_s)) << startup.toStdString();
    // `at` moves to each stage found, so the next search starts there. If theme_apply_completed
    // were logged before theme_apply_started, searching from started's position would return -1
    // and fail. A missing stage leaves `at` unchanged, so later stages are still checked.
    qsizetype at = 0;
    for (const QString& stage : stages) {
        const qsizetype found = startup.indexOf(stage, at);
        EXPECT_GE(found, 0) << stage.toStdString() << " missing or out of order";
        if (found >= 0) at = found;
    }
    // schema=25 with pre_backup=False: the file was already current, so nothing was copied before
    // opening it.
    EXPECT_TRUE(startup.contains(u"database ready mode=existing schema=25 pre_backup=False"_s));
    EXPECT_TRUE(startup.contains(u"route=login"_s));
    // Already current: neither a startup nor a migration copy; the daily backup is taken beside the login window.
    EXPECT_TRUE(files_in(paths_.migration_backups_dir()).isEmpty());
    // Exactly one daily copy, from the verification that runs beside the login window.
    EXPECT_EQ(files_in(paths_.backups_dir(), u"pos_auto_backup_*.db"_s).size(), 1);
}

}  // namespace
