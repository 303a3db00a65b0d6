/*
 * Tests the folder layout record. Default folders come from LOCALAPPDATA and USERPROFILE, with
 * HOME as the fallback, and fixed subfolders sit under the data root. Path normalisation resolves
 * links before '..'. The process-wide current record stays the lazy default until configured and
 * is forgotten on reset. Writable folders are created in a fixed order, resource lookups are
 * confined to the install folder, and older database files are found. Each test runs in a
 * temporary environment, and TearDown resets the shared current record so a configure call in one
 * test cannot reach the next.
 */
#include "utils/app_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_environment.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Converts to std::string so gtest prints paths readably in failure messages.
std::string u8(const QString& text) {
    return text.toStdString();
}

// QFileInfo::canonicalFilePath returns an empty string for a path that does not exist, so this is
// only applied to folders already present.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// A fatal ASSERT inside a void helper returns only from this helper, not from the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening for writing creates the empty file; closing happens when the QFile goes out of
    // scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << u8(path);
}

class AppPathsTest : public ::testing::Test {
  protected:
    // AppPaths::current is process-wide state, and resetting after each test keeps a configured
    // record out of the tests that follow.
    void TearDown() override { AppPaths::reset(); }

    testing::TemporaryEnvironment env_;
    // Declared after env_, so the temporary environment exists when this is computed. It is
    // canonical so that expectations match normalised results even if the temporary folder is
    // reached through a link.
    const QString root_ = canonical(env_.root());
};

// nullopt unsets the variable, while an empty string sets it to blank; the cases expect both to
// take the HOME fallback.
struct EnvironmentCase {
    const char* name;
    std::optional<QString> local_app_data;  // nullopt: unset
    std::optional<QString> user_profile;
    QString expected_data_root;  // relative to the temporary root
    QString expected_exports;
};

TEST_F(AppPathsTest, DefaultFoldersFollowTheEnvironmentWithHomeFallbacks) {
    // HOME must exist because it is the fallback whenever either variable is unset or empty.
    QDir(root_).mkpath(u"home"_s);
    env_.set("HOME", root_ + u"/home"_s);
    // The last case shows each variable falls back on its own: the data root still follows
    // LOCALAPPDATA, while exports move under HOME/Documents.
    const std::vector<EnvironmentCase> cases = {
        {"both set", root_ + u"/la"_s, root_ + u"/up"_s, u"la/TALVOR POS"_s,
         u"up/Documents/TALVOR POS/Exports"_s},
        {"both unset", std::nullopt, std::nullopt, u"home/AppData/Local/TALVOR POS"_s,
         u"home/Documents/TALVOR POS/Exports"_s},
        {"both empty", u""_s, u""_s, u"home/AppData/Local/TALVOR POS"_s,
         u"home/Documents/TALVOR POS/Exports"_s},
        {"only profile unset", root_ + u"/la"_s, std::nullopt, u"la/TALVOR POS"_s,
         u"home/Documents/TALVOR POS/Exports"_s},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        env_.set("LOCALAPPDATA", c.local_app_data);
        env_.set("USERPROFILE", c.user_profile);
        // The record is rebuilt after each change to the environment, so default_paths reads the
        // variables at call time.
        const AppPaths paths = AppPaths::default_paths();
        EXPECT_EQ(u8(paths.data_root()), u8(root_ + u'/' + c.expected_data_root));
        EXPECT_EQ(u8(paths.exports_dir()), u8(root_ + u'/' + c.expected_exports));
    }
}

TEST_F(AppPathsTest, DefaultLayoutPlacesEveryFolderUnderTheDataRoot) {
    const AppPaths paths = AppPaths::default_paths();
    // The temporary environment supplies its own LOCALAPPDATA; the data root is the program folder
    // inside it, and every other folder hangs below that root.
    const QString data_root = canonical(env_.local_app_data()) + u"/TALVOR POS"_s;
    const std::vector<std::pair<QString, QString>> expected = {
        {paths.data_root(), data_root},
        {paths.data_dir(), data_root + u"/data"_s},
        {paths.database_path(), data_root + u"/data/pos.db"_s},
        {paths.backups_dir(), data_root + u"/backups"_s},
        {paths.logs_dir(), data_root + u"/logs"_s},
        {paths.config_dir(), data_root + u"/config"_s},
        {paths.locks_dir(), data_root + u"/locks"_s},
        {paths.updates_dir(), data_root + u"/updates"_s},
        {paths.adoption_marker(), data_root + u"/config/database_adoption.json"_s},
        {paths.migration_backups_dir(), data_root + u"/backups/migrations"_s},
        {paths.restore_backups_dir(), data_root + u"/backups/restore"_s},
        // Without an application object the executable's own folder is the install folder.
        {paths.install_dir(), QFileInfo(canonical(u"/proc/self/exe"_s)).absolutePath()},
        {paths.resource_dir(), paths.install_dir()},
    };
    // Both sides are compared as text, so a trailing slash or an unresolved link would show up as
    // a mismatch.
    for (const auto& [actual, wanted] : expected)
        EXPECT_EQ(u8(actual), u8(wanted));
}

TEST_F(AppPathsTest, NormalisationResolvesLinksAndDotDotAsTheFileSystemDoes) {
    ASSERT_TRUE(QDir(root_).mkpath(u"real/inner"_s));
    ASSERT_TRUE(QDir(root_).mkpath(u"a"_s));
    // a/link points at real/inner, so cleaning the path as text and resolving it on the file
    // system disagree about a '..' that follows the link.
    ASSERT_TRUE(QFile::link(root_ + u"/real/inner"_s, root_ + u"/a/link"_s));
    // A missing tail after a link is kept while the link itself is resolved, and a missing folder
    // followed by '..' does not fail. A relative path is made absolute against the canonical
    // current folder, and an empty input stays empty.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        // ".." after a link leads to the parent of the link's target, not back to "a".
        {root_ + u"/a/link/.."_s, root_ + u"/real"_s},
        {root_ + u"/a/link/missing/file.db"_s, root_ + u"/real/inner/missing/file.db"_s},
        {root_ + u"/missing/../a/link"_s, root_ + u"/real/inner"_s},
        {root_ + u"/./real//inner/"_s, root_ + u"/real/inner"_s},
        {u"relative/x"_s, QDir::cleanPath(canonical(QDir::currentPath()) + u"/relative/x"_s)},
        {u""_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(normalise_path(c.input)), u8(c.expected)) << u8(c.input);

    // The default layout normalises LOCALAPPDATA too, so a data root reached through the link
    // lands under real/inner.
    env_.set("LOCALAPPDATA", root_ + u"/a/link"_s);
    EXPECT_EQ(u8(AppPaths::default_paths().database_path()),
              u8(root_ + u"/real/inner/TALVOR POS/data/pos.db"_s));
}

TEST_F(AppPathsTest, CurrentIsLazyDefaultUntilConfiguredAndResetForgetsIt) {
    // Before anything is configured, current() equals a freshly computed default.
    EXPECT_EQ(AppPaths::current(), AppPaths::default_paths());

    const AppPaths custom = AppPaths::with_layout(root_, root_, root_ + u"/custom"_s, root_ + u"/exports"_s);
    EXPECT_EQ(AppPaths::configure(custom), custom);
    // Once a record is configured, changing the environment no longer affects current().
    env_.set("LOCALAPPDATA", root_ + u"/elsewhere"_s);
    EXPECT_EQ(AppPaths::current(), custom);

    AppPaths::reset();
    // After reset, current() is computed again and picks up the changed LOCALAPPDATA.
    EXPECT_EQ(u8(AppPaths::current().data_root()), u8(root_ + u"/elsewhere/TALVOR POS"_s));
}

TEST_F(AppPathsTest, ConfigureRefusesARecordWithoutDataRootOrDatabase) {
    // A valid record is configured first, so the refused records below can be shown to leave it in
    // place.
    const AppPaths configured = AppPaths::configure(AppPaths::default_paths());
    // This record has a data root but no database path; the default-constructed AppPaths in the
    // loop lacks the data root as well.
    AppPaths::Fields no_database{.install_dir = root_, .resource_dir = root_, .data_root = root_};
    for (const AppPaths& invalid : {AppPaths(), AppPaths(no_database)}) {
        try {
            AppPaths::configure(invalid);
            ADD_FAILURE() << "invalid record accepted";
        } catch (const ValueError& error) {
            EXPECT_EQ(u8(error.message()), "Konfigurasi path aplikasi tidak valid.");
        }
    }
    // A configure call that throws keeps the record configured before it.
    EXPECT_EQ(AppPaths::current(), configured);
}

TEST_F(AppPathsTest, EnsureWritableDirectoriesCreatesAllFoldersAndIsRepeatable) {
    const AppPaths paths = AppPaths::default_paths();
    // The call returns the same object, which allows chaining; the second call meets existing
    // folders and must not throw.
    EXPECT_EQ(&paths.ensure_writable_directories(), &paths);
    paths.ensure_writable_directories();
    for (const QString& dir : {paths.data_dir(), paths.backups_dir(), paths.logs_dir(), paths.config_dir(),
                               paths.locks_dir(), paths.exports_dir(), paths.updates_dir()}) {
        EXPECT_TRUE(QFileInfo(dir).isDir()) << u8(dir);
    }
    // Created on demand by their owners, not here.
    EXPECT_FALSE(QFileInfo::exists(paths.migration_backups_dir()));
    EXPECT_FALSE(QFileInfo::exists(paths.restore_backups_dir()));
}

TEST_F(AppPathsTest, EnsureWritableDirectoriesStopsInOrderWithTheSystemReason) {
    const AppPaths paths = AppPaths::default_paths();
    // A plain file where the export folder's parent should be: folders before it exist, updates does not.
    touch(canonical(env_.user_profile()) + u"/Documents"_s);
    // The failure is an OSError whose message carries both the system's reason and the folder it
    // could not create.
    try {
        paths.ensure_writable_directories();
        FAIL() << "a blocked folder was accepted";
    } catch (const OSError& error) {
        EXPECT_TRUE(error.message().contains(u"Not a directory"_s)) << u8(error.message());
        EXPECT_TRUE(error.message().contains(paths.exports_dir())) << u8(error.message());
    }
    // The folders created before exports still exist and updates does not. This shows the order is
    // data, backups, logs, config, locks, exports, updates, and that the first failure stops the
    // run.
    for (const QString& dir :
         {paths.data_dir(), paths.backups_dir(), paths.logs_dir(), paths.config_dir(), paths.locks_dir()}) {
        EXPECT_TRUE(QFileInfo(dir).isDir()) << u8(dir);
    }
    EXPECT_FALSE(QFileInfo::exists(paths.updates_dir()));
}

TEST_F(AppPathsTest, ResourceStaysInsideTheResourceFolder) {
    ASSERT_TRUE(QDir(root_).mkpath(u"install/resources"_s));
    ASSERT_TRUE(QDir(root_).mkpath(u"outside"_s));
    // This link sits inside the resource folder but points outside the install folder. Going
    // through it must be refused even though the path text stays inside.
    ASSERT_TRUE(QFile::link(root_ + u"/outside"_s, root_ + u"/install/resources/escape"_s));
    const QString install = root_ + u"/install"_s;
    const AppPaths paths = AppPaths::with_layout(install, install, root_ + u"/data"_s, root_ + u"/exports"_s);

    // Parts are joined and normalised before the containment check: x/.. collapses, and no parts
    // at all give the install folder itself. '..' past the install root is refused, and so is a
    // sibling whose name merely begins with the install folder's name, so the check is not a plain
    // text prefix test.
    const struct {
        QStringList parts;
        std::optional<QString> expected;  // nullopt: refused
    } cases[] = {
        {{u"resources"_s, u"app_icon.svg"_s}, install + u"/resources/app_icon.svg"_s},
        {{u"resources/x/../release-config.json"_s}, install + u"/resources/release-config.json"_s},
        {{}, install},
        {{u".."_s, u"x"_s}, std::nullopt},
        {{u"resources"_s, u".."_s, u".."_s, u"install2"_s}, std::nullopt},
        {{u"resources"_s, u"escape"_s, u"secret.txt"_s}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.parts.join(u'|')));
        // Accepted cases compare the returned path; refused ones must throw ValueError with its
        // fixed message.
        if (c.expected) {
            EXPECT_EQ(u8(paths.resource(c.parts)), u8(*c.expected));
            continue;
        }
        try {
            paths.resource(c.parts);
            ADD_FAILURE() << "escaping resource path accepted";
        } catch (const ValueError& error) {
            EXPECT_EQ(u8(error.message()), "Path resource aplikasi tidak valid.");
        }
    }
}

TEST_F(AppPathsTest, LegacyCandidatesAreExistingDistinctFilesInstallFolderFirst) {
    const QString install = root_ + u"/install"_s;
    const QString resources = root_ + u"/unpacked"_s;
    QDir(root_).mkpath(u"install"_s);
    QDir(root_).mkpath(u"unpacked"_s);
    const QString data = root_ + u"/data"_s;
    const QString exports = root_ + u"/exports"_s;

    // With no pos.db in either folder the list is empty.
    EXPECT_TRUE(
        AppPaths::with_layout(install, resources, data, exports).legacy_database_candidates().isEmpty());

    touch(install + u"/pos.db"_s);
    // When the install and resource folders are the same, the file is listed once.
    EXPECT_EQ(AppPaths::with_layout(install, install, data, exports).legacy_database_candidates(),
              QStringList{install + u"/pos.db"_s});

    touch(resources + u"/pos.db"_s);
    // The copy in the install folder comes before the copy in the resource folder.
    EXPECT_EQ(AppPaths::with_layout(install, resources, data, exports).legacy_database_candidates(),
              (QStringList{install + u"/pos.db"_s, resources + u"/pos.db"_s}));

    // The live database itself is never a candidate, nor is a folder that happens to be called pos.db.
    const AppPaths::Fields own{.install_dir = install,
                               .resource_dir = resources,
                               .data_root = root_,
                               .data_dir = install,
                               .database_path = install + u"/pos.db"_s};
    // The file equal to database_path is dropped, which leaves only the resource folder's copy.
    EXPECT_EQ(AppPaths(own).legacy_database_candidates(), QStringList{resources + u"/pos.db"_s});
    QFile::remove(resources + u"/pos.db"_s);
    QDir(resources).mkpath(u"pos.db"_s);
    // A folder named pos.db is not a file and is skipped, so the list is empty again.
    EXPECT_TRUE(AppPaths(own).legacy_database_candidates().isEmpty());
}

}  // namespace
}  // namespace talvor
