/*
 * Drives the update section through a full check, download and install, and through a failed
 * check. SetUp builds a fresh install layout under the temporary root, points the app paths and
 * database at it, and writes the public key and the config that names the manifest URL. The
 * section runs each check or download as a background task that ends with task_finished, and the
 * tests wait for it before reading labels and buttons. Installing is expected to ask for
 * confirmation after a backup, request quit once, and start the launcher script with the
 * installer.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include "database/database.h"
#include "services/release_manifest.h"
#include "support/builders.h"
#include "support/https_test_server.h"
#include "support/test_database.h"
#include "support/ui_application.h"
#include "ui/pages/settings/update_section.h"
#include "ui/utils/dialog_seam.h"
#include "ui/widgets/base_button.h"
#include "utils/app_metadata.h"

// "Bantuan & Update" against a real HTTPS server on the loopback interface: check, release notes,
// download with its progress, and the hand-over after a backup.
namespace talvor::testing {
namespace {

using namespace Qt::Literals::StringLiterals;
using ui::UpdateSection;

class SettingsUpdateTest : public ApplicationFirst, public ::testing::Test {
  protected:
    void SetUp() override {
        const QString root = database_.environment().root();
        const QString resources = QDir(root).filePath(u"install/resources"_s);
        QDir().mkpath(resources);
        // Paths are reset before they are configured, so nothing from an earlier test carries
        // over; TearDown resets them again.
        AppPaths::reset();
        paths_ = AppPaths::configure(AppPaths::with_layout(QDir(root).filePath(u"install"_s), resources,
                                                           QDir(root).filePath(u"data"_s),
                                                           QDir(root).filePath(u"exports"_s)));
        Database::configure_path(paths_.database_path(), paths_);
        admin_ = session_for(users_.admin());
        write(QDir(resources).filePath(u"release_public_key.pem"_s), key_.public_pem());
        write(QDir(resources).filePath(u"release-config.json"_s),
              uR"({"manifest_url": "%1", "key_id": "uji"})"_s.arg(server_.url(u"/manifest.json"_s)).toUtf8());
        // The installer is 4000 copies of one line. Its size and SHA-256 go into the manifest, so
        // the download must match byte for byte to verify.
        const QByteArray installer = QByteArray("installer of the test release\n").repeated(4000);
        server_.route(u"/setup.exe"_s, {200, installer, {}, false});
        const QJsonObject payload{
            {u"product"_s, PRODUCT_NAME},
            {u"version"_s, u"1.0.0"_s},
            {u"build"_s, u"20260901.1"_s},
            {u"channel"_s, RELEASE_CHANNEL},
            {u"key_id"_s, u"uji"_s},
            {u"published"_s, true},
            {u"published_at"_s, u"2026-09-01T08:00:00+07:00"_s},
            {u"download_url"_s, server_.url(u"/setup.exe"_s)},
            {u"size"_s, installer.size()},
            {u"sha256"_s, QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())},
            {u"minimum_schema"_s, 24},
            {u"maximum_schema"_s, 25},
            {u"release_notes"_s, u"Struk lebih cepat."_s},
        };
        // The manifest is served as an envelope signed by key_ over the payload's canonical JSON,
        // matching the public key written above.
        server_.route(u"/manifest.json"_s, {200, key_.envelope(payload, release::canonical_json(payload)), {}, false});
        launcher_ = QDir(root).filePath(u"launcher.sh"_s);
        // The script only writes its first argument to a ".started" file beside itself, which the
        // install test reads to see what was handed over.
        write(launcher_, (u"#!/bin/sh\necho \"$1\" > '"_s + launcher_ + u".started'\n"_s).toUtf8());
        QFile(launcher_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        SessionRegistry::clear();
        Database::close_connection();
        AppPaths::reset();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    UpdateOptions options() const {
        UpdateOptions options;
        // The test authority's CA is added so that the server's certificate is accepted.
        options.extra_ca_certificates = {authority_.ca};
        // Runs as a 1.0.0-rc3 build, which the expectations below treat as older than the
        // manifest's 1.0.0.
        options.build = release::BuildIdentity{PRODUCT_NAME, u"1.0.0-rc3"_s, u"dev"_s, RELEASE_CHANNEL, u"uji"_s,
                                               MIN_SCHEMA_VERSION, MAX_SCHEMA_VERSION};
        options.launcher = launcher_;
        return options;
    }
    static void wait_for_task(UpdateSection& section, QSignalSpy& finished) {
        // Checking busy first catches a task that never started or that finished before returning;
        // the wait allows up to 20 seconds.
        ASSERT_TRUE(section.busy());
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_FALSE(section.busy());
    }

    TestDatabase database_{false};
    TestAuthority authority_ = TestAuthority::make();
    // Declared after authority_ because members are built in declaration order and the server
    // needs the authority.
    HttpsTestServer server_{authority_};
    ReleaseKey key_;
    AppPaths paths_;
    UserBuilder users_;
    UserRef admin_;
    QString launcher_;
};

TEST_F(SettingsUpdateTest, CheckDownloadAndInstallHandOverAfterABackup) {
    UpdateSection section(admin_, paths_, options());
    QSignalSpy finished(&section, &UpdateSection::task_finished);
    QSignalSpy quit(&section, &UpdateSection::quit_requested);
    EXPECT_EQ(section.status_label()->text(), u"Update belum diperiksa."_s);
    EXPECT_FALSE(section.download_button()->isEnabled());
    EXPECT_FALSE(section.install_button()->isEnabled());

    QTest::mouseClick(section.check_button(), Qt::LeftButton);
    EXPECT_EQ(section.check_button()->text(), u"Sedang memeriksa…"_s);
    EXPECT_FALSE(section.check_button()->isEnabled());
    wait_for_task(section, finished);
    // The status combines the manifest's version, build and release notes.
    EXPECT_EQ(section.status_label()->text(), u"Update 1.0.0 build 20260901.1 tersedia.\nStruk lebih cepat."_s);
    EXPECT_EQ(section.check_button()->text(), u"Periksa Update"_s);
    EXPECT_TRUE(section.download_button()->isEnabled());
    EXPECT_FALSE(section.install_button()->isEnabled());

    QTest::mouseClick(section.download_button(), Qt::LeftButton);
    // While downloading, the check button shows the download state and the progress bar appears.
    EXPECT_EQ(section.check_button()->text(), u"Sedang mengunduh…"_s);
    EXPECT_FALSE(section.progress_bar()->isHidden());
    wait_for_task(section, finished);
    EXPECT_EQ(section.status_label()->text(),
              u"Installer selesai diunduh dan diverifikasi. Tutup shift aktif sebelum memasang update."_s);
    EXPECT_FALSE(section.download_button()->isEnabled());
    EXPECT_TRUE(section.install_button()->isEnabled());

    ui::ScopedDialogResponder dialogs({ui::DialogAnswer::standard(QMessageBox::Yes)});
    QTest::mouseClick(section.install_button(), Qt::LeftButton);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Pasang Update"_s);
    // The confirmation names the backup made in the backups folder before the hand-over.
    EXPECT_TRUE(dialogs.last().text.startsWith(u"Backup telah dibuat di:\n"_s + paths_.backups_dir()))
        << dialogs.last().text.toStdString();
    EXPECT_EQ(dialogs.last().default_button, QMessageBox::No);
    EXPECT_EQ(quit.count(), 1);
    QFile started(launcher_ + u".started"_s);
    // The launcher runs as a separate process, so its marker file is polled for up to 2 seconds
    // (100 × 20 ms).
    for (int i = 0; i < 100 && !started.exists(); ++i) QTest::qWait(20);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The argument passed is the downloaded installer's path, whose file name is built from the
    // version and build.
    EXPECT_TRUE(started.readAll().trimmed().endsWith("TALVOR-POS-Setup-1.0.0-20260901.1-x64.exe"));
}

TEST_F(SettingsUpdateTest, AFailedCheckShowsItsSentenceAndCode) {
    // An envelope with an empty payload and a signature that cannot verify, so the check must fail
    // with a sentence and an error code.
    server_.route(u"/manifest.json"_s, {200, "{\"payload\": {}, \"signature\": \"AA\"}", {}, false});
    UpdateSection section(admin_, paths_, options());
    QSignalSpy finished(&section, &UpdateSection::task_finished);
    section.check_for_update();
    wait_for_task(section, finished);
    EXPECT_TRUE(section.status_label()->text().startsWith(u"Informasi update belum dapat diperiksa.\nKode error: "_s))
        << section.status_label()->text().toStdString();
    // After a failure the check can be retried, but nothing can be downloaded.
    EXPECT_TRUE(section.check_button()->isEnabled());
    EXPECT_FALSE(section.download_button()->isEnabled());
}

}  // namespace
}  // namespace talvor::testing
