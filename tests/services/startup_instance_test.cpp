/*
 * Tests SingleInstanceGuard. It checks how the lock file name is derived from the database path,
 * that a second guard on the same database is refused while another database gets its own lock,
 * and how release() reports its result. It also checks that a lock file naming a process that has
 * already exited is taken over and rewritten with the current process id.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>

#include "services/single_instance_guard.h"
#include "support/temp_environment.h"
#include "utils/app_paths.h"
#include "utils/errors.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SingleInstanceLockName, DerivedFromTheCaseFoldedDatabasePath) {
    // First 20 hex digits of SHA-256("/talvor-nowhere/data/pos.db").
    EXPECT_EQ(SingleInstanceGuard::lock_file_name(u"/talvor-nowhere/data/pos.db"_s),
              u"talvor-pos-33ed2c7c6d97391fbbdc.lock"_s);
    // Upper case and a ".." segment resolve to the same name as the plain path, while a different
    // directory gives a different name.
    EXPECT_EQ(SingleInstanceGuard::lock_file_name(u"/TALVOR-nowhere/Data/../Data/POS.db"_s),
              u"talvor-pos-33ed2c7c6d97391fbbdc.lock"_s);
    EXPECT_NE(SingleInstanceGuard::lock_file_name(u"/talvor-nowhere/other/pos.db"_s),
              u"talvor-pos-33ed2c7c6d97391fbbdc.lock"_s);
}

class SingleInstanceGuardTest : public ::testing::Test {
  protected:
    // Only AppPaths needs resetting here, because this fixture never configures logging.
    void TearDown() override { AppPaths::reset(); }
    talvor::testing::TemporaryEnvironment env_;
    const AppPaths paths_ = AppPaths::default_paths();
};

TEST_F(SingleInstanceGuardTest, SecondHolderOfTheSameDatabaseIsRefused) {
    SingleInstanceGuard first(paths_);
    EXPECT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire());  // again: harmless
    EXPECT_TRUE(QFile::exists(first.lock_path()));
    EXPECT_EQ(QFileInfo(first.lock_path()).absolutePath(), paths_.locks_dir());

    SingleInstanceGuard second(paths_);
    try {
        second.acquire();
        FAIL() << "second instance was let in";
    } catch (const SingleInstanceError& error) {
        EXPECT_EQ(error.message(), u"TALVOR POS sudah berjalan."_s);
    }
    EXPECT_FALSE(second.acquired());
    EXPECT_TRUE(first.acquired());
    EXPECT_TRUE(QFile::exists(first.lock_path()));

    // Another database is another lock.
    SingleInstanceGuard elsewhere(paths_, QDir(env_.root()).filePath(u"other/pos.db"_s));
    EXPECT_TRUE(elsewhere.acquire());

    // release() returns true only while the guard holds the lock, so a second release gives false.
    // After that the refused guard can acquire.
    EXPECT_TRUE(first.release());
    EXPECT_FALSE(first.release());
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleInstanceGuardTest, LockLeftByAProcessThatIsGoneIsTakenOver) {
    // The "true" command exits at once, so its recorded pid names a process that is no longer
    // running.
    QProcess gone;
    gone.start(u"true"_s, QStringList{});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 dead_pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    SingleInstanceGuard guard(paths_);
    // The locks directory is created by hand because the guard has not acquired anything yet.
    ASSERT_TRUE(QDir().mkpath(paths_.locks_dir()));
    QFile leftover(guard.lock_path());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    // The leftover file is written line by line: pid, application name, host name and machine id.
    leftover.write(QByteArray::number(dead_pid) + "\ntalvor_pos\n" + QSysInfo::machineHostName().toUtf8() +
                   '\n' + QSysInfo::machineUniqueId() + '\n');
    leftover.close();

    EXPECT_TRUE(guard.acquire());
    QFile held(guard.lock_path());
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    // After takeover, the first line of the lock file holds this process's pid.
    EXPECT_EQ(held.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
}

}  // namespace
