/*
 * Tests the settings service against a temporary database. It covers the defaults, which keys a
 * save accepts, rollback of a failed save, read and save rights for each kind of session, how a
 * chosen receipt logo is copied into the config folder, and how stored logo values resolve to
 * files. Each test builds its service from the fixture, which points every path into the test
 * database's temporary root.
 */
#include "services/settings_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/test_database.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

class SettingsServiceTest : public ::testing::Test {
  protected:
    // Sessions live in a process-wide registry. Clearing it here keeps a session issued or revoked
    // in one test from being seen by the next.
    void TearDown() override { SessionRegistry::clear(); }

    QString root() { return db_.environment().root(); }
    // Lays the install, resource, data and export folders under the test root. config_dir is
    // derived from this layout, so logo copies land inside the temporary tree.
    AppPaths paths() {
        return AppPaths::with_layout(root() + u"/install"_s, root() + u"/install/resources"_s,
                                     root() + u"/TALVOR"_s, root() + u"/exports"_s);
    }
    // Issues a new session for user 1 with the admin role on each call, so two calls give two
    // services with separate sessions.
    SettingsService admin() {
        return SettingsService(SessionRegistry::issue(UserRecord{1, u"admin"_s, u"admin"_s, false}), paths());
    }
    QString config_dir() { return paths().config_dir(); }
    // Creates the parent folders first. A failed or short write is reported as a test failure
    // without aborting, and the absolute path that the service will receive is returned.
    QString write_file(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
        }
        return QFileInfo(path).absoluteFilePath();
    }
    // Returns an empty array when the file cannot be opened, so a missing logo compares unequal to
    // any expected content.
    QByteArray read_file(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Counts raw rows in app_settings. With nothing saved the count is 0 even though reads return
    // defaults, and each saved key adds one row.
    std::int64_t stored_rows() {
        return db_.cursor().scalar(u"SELECT COUNT(*) FROM app_settings"_s).toLongLong();
    }

    testing::TestDatabase db_;
};

// With nothing stored, a read returns the full default map. A value stored as an empty string
// comes back empty and is not replaced by its default. get falls back to its second argument only
// for an absent key.
TEST_F(SettingsServiceTest, ReadsDefaultsAndKeepsStoredEmptyText) {
    SettingsService service = admin();
    const SettingsMap fresh = service.get_settings();
    EXPECT_EQ(fresh, SettingsModel::default_settings());
    EXPECT_EQ(fresh.size(), 11);
    EXPECT_EQ(fresh.value(u"store_name"_s), u"TALVOR STORE"_s);
    EXPECT_EQ(fresh.value(u"theme_mode"_s), u"emerald"_s);
    EXPECT_EQ(fresh.value(u"receipt_header"_s), u"TALVOR STORE\nTasikmalaya, Jawa Barat"_s);

    // The model writes straight to the same database without any session, to set up stored values
    // for the service to read.
    SettingsModel model;
    model.set(u"store_address"_s, QString());
    model.set(u"receipt_width"_s, u"40"_s);
    const SettingsMap stored = service.get_receipt_settings();
    EXPECT_EQ(stored.value(u"store_address"_s), QString());  // not the default
    EXPECT_EQ(stored.value(u"receipt_width"_s), u"40"_s);
    EXPECT_EQ(model.get(u"no_such_key"_s, u"cadangan"_s), u"cadangan"_s);
}

// Only known setting keys are saved. A profile-like key and an unknown key are dropped, and the
// returned map holds exactly what was written.
TEST_F(SettingsServiceTest, SavesKnownKeysOnlyAndIgnoresOthers) {
    const SettingsMap saved = admin().save_settings(
        {{u"store_name"_s, u"Toko Makmur"_s}, {u"user.profile.1"_s, u"{}"_s}, {u"bogus"_s, u"x"_s}});
    EXPECT_EQ(saved, (SettingsMap{{u"store_name"_s, u"Toko Makmur"_s}}));
    EXPECT_EQ(stored_rows(), 1);
    EXPECT_EQ(admin().get_settings().value(u"store_name"_s), u"Toko Makmur"_s);
}

// The trigger aborts the second insert. Zero rows and no open transaction afterwards show that the
// whole save ran in one transaction that was rolled back, not committed key by key.
TEST_F(SettingsServiceTest, FailingSaveLeavesNothingHalfSaved) {
    // Keys are written in key order, so store_name goes in before theme_mode fails.
    db_.cursor().execute(
        u"CREATE TRIGGER refuse_theme BEFORE INSERT ON app_settings WHEN NEW.key = 'theme_mode' "
        u"BEGIN SELECT RAISE(ABORT, 'tema ditolak'); END"_s);
    EXPECT_THROW(
        admin().save_settings({{u"store_name"_s, u"Toko Baru"_s}, {u"theme_mode"_s, u"talvor_dark"_s}}),
        IntegrityError);
    EXPECT_EQ(stored_rows(), 0);
    EXPECT_FALSE(db_.cursor().in_transaction());
}

// Checks each kind of caller against both operations. A cashier gets the denial text, a revoked or
// absent session gets the inactive text, and system rights may read but not save.
TEST_F(SettingsServiceTest, RightsToReadAndSave) {
    const QString denied = u"Akses ditolak. Akun Anda tidak memiliki izin untuk melakukan tindakan ini."_s;
    const QString inactive = u"Session sudah tidak aktif. Silakan masuk kembali."_s;
    const UserRef revoked_admin = SessionRegistry::issue(UserRecord{1, u"admin"_s, u"admin"_s, false});
    SessionRegistry::revoke(revoked_admin);

    const struct {
        const char* name;
        SettingsService service;
        std::optional<QString> read_error;  // absent: reading is allowed
        QString save_error;
    } cases[] = {
        {"cashier",
         SettingsService(SessionRegistry::issue(UserRecord{2, u"kasir"_s, u"kasir"_s, false}), paths()),
         denied, denied},
        {"ended administrator session", SettingsService(revoked_admin, paths()), inactive, inactive},
        {"nobody", SettingsService(nullptr, paths()), inactive, inactive},
        {"system rights read but never save", SettingsService::with_system_rights(paths()), {}, inactive},
    };
    // A read either succeeds, which is correct only when read_error is absent, or it throws
    // PermissionError whose text must match. value_or supplies a placeholder that no real message
    // equals, so an unexpected throw fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(c.service.get_settings().value(u"store_name"_s), u"TALVOR STORE"_s);
            EXPECT_FALSE(c.read_error.has_value()) << "read was allowed";
        } catch (const PermissionError& error) {
            EXPECT_EQ(error.message(), c.read_error.value_or(u"(allowed)"_s));
        }
        // Every case expects the save to throw, so reaching the next line is itself the failure.
        try {
            c.service.save_settings({{u"store_name"_s, u"Diretas"_s}});
            ADD_FAILURE() << "save was allowed";
        } catch (const PermissionError& error) {
            EXPECT_EQ(error.message(), c.save_error);
        }
    }
    // No case, including the system-rights one, wrote anything.
    EXPECT_EQ(stored_rows(), 0);
}

TEST_F(SettingsServiceTest, ChosenLogoIsCopiedIntoTheManagedFolder) {
    const QString chosen = write_file(root() + u"/Pictures/Logo.PNG"_s, "first logo");
    const QDateTime chosen_time = QFileInfo(chosen).lastModified();
    const QString managed = config_dir() + u"/logos/store_logo.png"_s;

    SettingsService service = admin();
    const SettingsMap saved = service.save_settings({{u"receipt_logo_path"_s, u"  "_s + chosen + u" "_s}});
    EXPECT_EQ(saved.value(u"receipt_logo_path"_s), u"config://logos/store_logo.png"_s);
    EXPECT_EQ(service.get_settings().value(u"receipt_logo_path"_s), u"config://logos/store_logo.png"_s);
    EXPECT_EQ(read_file(managed), "first logo");
    EXPECT_EQ(QFileInfo(managed).lastModified(), chosen_time);
    // Exactly one file is in the folder, so no temporary copy is left behind.
    EXPECT_EQ(QDir(config_dir() + u"/logos"_s).entryList(QDir::Files), QStringList{u"store_logo.png"_s});
    EXPECT_EQ(service.resolve_logo_path(saved.value(u"receipt_logo_path"_s)), managed);

    // Saving the managed path again keeps it; a new logo of the same type replaces the copy.
    EXPECT_EQ(service.save_settings(saved), saved);
    EXPECT_EQ(read_file(managed), "first logo");
    // The new file has a different name but the same .png suffix, so it overwrites store_logo.png
    // instead of adding a second file.
    const QString second = write_file(root() + u"/Pictures/baru.png"_s, "second logo");
    EXPECT_EQ(service.save_settings({{u"receipt_logo_path"_s, second}}).value(u"receipt_logo_path"_s),
              u"config://logos/store_logo.png"_s);
    EXPECT_EQ(read_file(managed), "second logo");
    EXPECT_EQ(QDir(config_dir() + u"/logos"_s).entryList(QDir::Files), QStringList{u"store_logo.png"_s});
}

// A path to a file that does not exist is stored as typed, and no logos folder is created. When a
// later copy fails, the save throws OSError and neither the file nor any setting in that call
// changes.
TEST_F(SettingsServiceTest, MissingLogoIsStoredAsTypedAndAFailedCopyChangesNothing) {
    SettingsService service = admin();
    const QString missing = root() + u"/Pictures/hilang.png"_s;
    EXPECT_EQ(service.save_settings({{u"receipt_logo_path"_s, missing}}).value(u"receipt_logo_path"_s),
              missing);
    EXPECT_FALSE(QFileInfo::exists(config_dir() + u"/logos"_s));

    const QString managed = write_file(config_dir() + u"/logos/store_logo.png"_s, "current logo");
    const QString chosen = write_file(root() + u"/Pictures/baru.png"_s, "new logo");
    // A folder in the way of the temporary copy makes the copy fail.
    QDir().mkpath(managed + u".tmp/blocked"_s);
    // store_name in the same call is not saved either, so the failed copy stops the whole save.
    EXPECT_THROW(service.save_settings({{u"receipt_logo_path"_s, chosen}, {u"store_name"_s, u"Toko Baru"_s}}),
                 OSError);
    EXPECT_EQ(read_file(managed), "current logo");
    EXPECT_EQ(service.get_settings().value(u"store_name"_s), u"TALVOR STORE"_s);
    // Still the missing path saved in the first step.
    EXPECT_EQ(service.get_settings().value(u"receipt_logo_path"_s), missing);
}

// When the database write fails after the logo was handled, the managed file keeps its old
// content. Only a save that commits replaces it, so the file changes together with the setting
// that points at it.
TEST_F(SettingsServiceTest, TheLogoChangesOnlyWithTheSettingsThatPointAtIt) {
    SettingsService service = admin();
    const QString managed = config_dir() + u"/logos/store_logo.png"_s;
    const QString first = write_file(root() + u"/Pictures/lama.png"_s, "current logo");
    service.save_settings({{u"receipt_logo_path"_s, first}});
    ASSERT_EQ(read_file(managed), "current logo");

    const QString chosen = write_file(root() + u"/Pictures/baru.png"_s, "new logo");
    // Same trigger as in the rollback test: theme_mode is refused after receipt_logo_path and
    // store_name were already handled in key order.
    db_.cursor().execute(
        u"CREATE TRIGGER refuse_theme BEFORE INSERT ON app_settings WHEN NEW.key = 'theme_mode' "
        u"BEGIN SELECT RAISE(ABORT, 'tema ditolak'); END"_s);
    EXPECT_THROW(service.save_settings({{u"receipt_logo_path"_s, chosen},
                                        {u"store_name"_s, u"Toko Baru"_s},
                                        {u"theme_mode"_s, u"talvor_dark"_s}}),
                 IntegrityError);
    EXPECT_EQ(read_file(managed), "current logo");
    // No staged copy is left beside the managed file after the failure.
    EXPECT_EQ(QDir(config_dir() + u"/logos"_s).entryList(QDir::Files), QStringList{u"store_logo.png"_s});
    EXPECT_EQ(service.get_settings().value(u"store_name"_s), u"TALVOR STORE"_s);

    // With the trigger gone, the same logo goes through and replaces the managed copy.
    db_.cursor().execute(u"DROP TRIGGER refuse_theme"_s);
    service.save_settings({{u"receipt_logo_path"_s, chosen}, {u"theme_mode"_s, u"talvor_dark"_s}});
    EXPECT_EQ(read_file(managed), "new logo");
    EXPECT_EQ(QDir(config_dir() + u"/logos"_s).entryList(QDir::Files), QStringList{u"store_logo.png"_s});
}

TEST_F(SettingsServiceTest, LogoPathsResolveInsideTheirFolders) {
    const AppPaths where = paths();
    const QString config = where.config_dir();
    const QString invalid = config + u"/invalid-logo"_s;
    QDir().mkpath(config);
    QDir().mkpath(root() + u"/outside"_s);
    // A symlink inside the config folder that leads out, for the escape case.
    ASSERT_TRUE(QFile::link(root() + u"/outside"_s, config + u"/escape"_s));

    const SettingsService service = SettingsService::with_system_rights(where);
    const struct {
        QString stored;
        QString resolved;
    } cases[] = {
        {u"config://logos/store_logo.png"_s, config + u"/logos/store_logo.png"_s},
        {u"  config://logos/../logos/a.png "_s, config + u"/logos/a.png"_s},
        {u"config://../x.png"_s, invalid},
        {u"config://logos/../../TALVOR/x.png"_s, invalid},
        {u"config:///etc/passwd"_s, invalid},
        {u"config://"_s, invalid},
        {u"config://escape/x.png"_s, invalid},  // a link inside that points outside
        {u"images/logo.png"_s, where.resource_dir() + u"/images/logo.png"_s},
        {u"../logo.png"_s, root() + u"/install/logo.png"_s},
        {root() + u"/Pictures/./logo.png"_s, root() + u"/Pictures/logo.png"_s},
        {u"   "_s, QString()},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with its stored value.
        EXPECT_EQ(service.resolve_logo_path(c.stored), c.resolved) << c.stored.toStdString();
    }
    // invalid-logo is only a path that gets returned; resolving never creates that file.
    EXPECT_FALSE(QFileInfo::exists(invalid));
}

}  // namespace
}  // namespace talvor
