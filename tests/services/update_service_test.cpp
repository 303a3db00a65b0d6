/*
 * Drives the update service end to end against an HTTPS server on loopback. It checks a signed
 * manifest, downloads and verifies the installer into the updates folder, prepares the install
 * with a backup and hands it to a launcher script. The fixture builds a fresh install layout and
 * database for each test, writes the public key and the manifest address as resources, and routes
 * the installer; each test then chooses what the manifest route serves. Calls follow the service's
 * order: check, download, prepare_install, hand_over. Refusals are compared by exact message, and
 * a last test calls the manifest validator directly for version and build ordering and canonical
 * JSON.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>

#include "database/database.h"
#include "services/release_manifest.h"
#include "services/shift_service.h"
#include "services/update_service.h"
#include "support/builders.h"
#include "support/https_test_server.h"
#include "support/test_database.h"
#include "utils/app_metadata.h"
#include "utils/errors.h"

// The signed update against a real HTTPS server on the loopback interface, with a certificate from an
// authority made for the test and a manifest signed for it with a key made by OpenSSL.
namespace talvor::testing {
namespace {

using namespace Qt::Literals::StringLiterals;
using release::BuildIdentity;

// Has to agree in the release config, the build identity and the signed payload; the wrong key id
// case changes only the payload.
const QString kKeyId = QStringLiteral("talvor-test-2026");

class UpdateServiceTest : public ::testing::Test {
  protected:
    // Order matters: the paths are configured before the database path is set and sessions are
    // opened, and the manifest address is written last because it needs the server's port.
    void SetUp() override {
        ensure_core_application();
        database_ = std::make_unique<TestDatabase>(false);
        const QString root = database_->environment().root();
        resources_ = QDir(root).filePath(QStringLiteral("install/resources"));
        QDir().mkpath(resources_);
        AppPaths::reset();
        paths_ = AppPaths::configure(AppPaths::with_layout(QDir(root).filePath(QStringLiteral("install")), resources_,
                                                           QDir(root).filePath(QStringLiteral("data")),
                                                           QDir(root).filePath(QStringLiteral("exports"))));
        Database::configure_path(paths_.database_path(), paths_);
        admin_ = session_for(users_.admin());
        kasir_ = session_for(users_.kasir());
        // 33 bytes repeated 1000 times gives 33000 bytes; the payload announces this size and its
        // SHA-256.
        installer_ = QByteArray("MZ installer of the test release\n").repeated(1000);
        server_.route(QStringLiteral("/setup.exe"), {200, installer_, {}, false});
        // The key file starts with a UTF-8 byte order mark and ends with blank lines; a successful
        // check shows the loader accepts both.
        write_resource(QStringLiteral("release_public_key.pem"), QByteArray("\xEF\xBB\xBF") + key_.public_pem() + "\n\n");
        set_manifest_url(server_.url(QStringLiteral("/manifest.json")));
    }
    // Undoes SetUp in reverse, so sessions and the connection are gone before the temporary
    // database they point into is removed.
    void TearDown() override {
        SessionRegistry::clear();
        Database::close_connection();
        AppPaths::reset();
        database_.reset();
    }

    void write_resource(const QString& name, const QByteArray& bytes) const {
        QFile file(QDir(resources_).filePath(name));
        // ASSERT in a void helper returns only from the helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void set_manifest_url(const QString& url) const {
        write_resource(QStringLiteral("release-config.json"),
                       QStringLiteral(R"({"manifest_url": "%1", "key_id": "%2"})").arg(url, kKeyId).toUtf8());
    }
    // The valid manifest every test starts from. Version 1.0.0 is newer than the build's
    // 1.0.0-rc3, and the schema cases show that 26 lies above and 23 below what this build
    // supports.
    QJsonObject payload() const {
        return QJsonObject{
            {QStringLiteral("product"), PRODUCT_NAME},
            {QStringLiteral("version"), QStringLiteral("1.0.0")},
            {QStringLiteral("build"), QStringLiteral("20260901.1")},
            {QStringLiteral("channel"), RELEASE_CHANNEL},
            {QStringLiteral("key_id"), kKeyId},
            {QStringLiteral("published"), true},
            {QStringLiteral("published_at"), QStringLiteral("2026-09-01T08:00:00+07:00")},
            {QStringLiteral("download_url"), server_.url(QStringLiteral("/setup.exe"))},
            {QStringLiteral("size"), installer_.size()},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(installer_, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("minimum_schema"), 24},
            {QStringLiteral("maximum_schema"), 25},
            {QStringLiteral("release_notes"), QStringLiteral("Perbaikan struk — lebih cepat.")},
        };
    }
    // Signs the canonical form of signed_payload but may serve a different body, so a case can
    // make the served fields disagree with what the signature covers.
    void serve_manifest(const QJsonObject& signed_payload, std::optional<QJsonObject> served = std::nullopt) {
        server_.route(QStringLiteral("/manifest.json"),
                      {200, key_.envelope(served.value_or(signed_payload), release::canonical_json(signed_payload)),
                       {}, false});
    }
    // Adds the test authority as a trusted certificate and presents the running build as 1.0.0-rc3
    // with build dev; the timeout is shortened only for the hanging-server case.
    UpdateOptions options(int timeout_ms = 10000) const {
        UpdateOptions options;
        options.extra_ca_certificates = {authority_.ca};
        options.manifest_timeout_ms = timeout_ms;
        options.download_timeout_ms = timeout_ms;
        options.build = BuildIdentity{PRODUCT_NAME, QStringLiteral("1.0.0-rc3"), QStringLiteral("dev"),
                                      RELEASE_CHANNEL, kKeyId, MIN_SCHEMA_VERSION, MAX_SCHEMA_VERSION};
        options.launcher = launcher_;
        return options;
    }
    // Each step makes its own service, so check, download and prepare share no object; only the
    // manifest value and the files on disk link them.
    UpdateService service(int timeout_ms = 10000) const { return UpdateService(paths_, options(timeout_ms)); }
    QStringList updates_files() const { return QDir(paths_.updates_dir()).entryList(QDir::Files); }
    // A stand-in for the launcher that writes its arguments down.
    void make_launcher() {
        // The script writes its first two arguments into a file beside it; the hand-over test
        // reads that file to see what the launcher received.
        launcher_ = QDir(database_->environment().root()).filePath(QStringLiteral("launcher.sh"));
        started_ = launcher_ + QStringLiteral(".started");
        QFile file(launcher_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((u"#!/bin/sh\necho \"$1 $2\" > '"_s + started_ + u"'\n"_s).toUtf8());
        file.close();
        // Owner read, write and execute, so the service can start the script as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Returns the UpdateError message, or a marker text on success, so an unexpected success shows
    // up as a mismatched message; other exception types propagate.
    static QString refusal(const std::function<void()>& action) {
        try {
            action();
        } catch (const UpdateError& error) {
            return error.message();
        }
        return QStringLiteral("(accepted)");
    }

    // Declared first so the Qt core application exists before the authority and server below are
    // constructed, since members initialise in declaration order.
    bool application_ = (ensure_core_application(), true);
    TestAuthority authority_ = TestAuthority::make();
    // Serves a certificate issued by authority_, which options() lists as an extra trusted
    // certificate.
    HttpsTestServer server_{authority_};
    // Its public half is written as a resource in SetUp, and it signs every served manifest.
    ReleaseKey key_;
    std::unique_ptr<TestDatabase> database_;
    QString resources_;
    AppPaths paths_;
    UserBuilder users_;
    UserRef admin_;
    UserRef kasir_;
    QByteArray installer_;
    QString launcher_;
    QString started_;
};

TEST_F(UpdateServiceTest, TheSignedReleaseIsDownloadedVerifiedAndHandedOverAfterABackup) {
    make_launcher();
    serve_manifest(payload());
    // 1.0.0 is a release while the build runs the 1.0.0-rc3 pre-release, so an update is offered.
    const ReleaseManifest manifest = service().check();
    EXPECT_TRUE(manifest.update_available);
    EXPECT_EQ(manifest.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(manifest.release_notes, QStringLiteral("Perbaikan struk — lebih cepat."));

    std::int64_t seen = 0;
    // The callback gets received and total bytes; only the last received count is kept, and it has
    // to reach the full 33000.
    const QString installer =
        service().download(manifest, [&seen](std::int64_t received, std::int64_t) { seen = received; });
    // The name is made from version, build and architecture, and it is the only file in the
    // updates folder.
    EXPECT_EQ(QFileInfo(installer).fileName(), QStringLiteral("TALVOR-POS-Setup-1.0.0-20260901.1-x64.exe"));
    EXPECT_EQ(updates_files(), QStringList{QFileInfo(installer).fileName()});
    EXPECT_EQ(seen, installer_.size());

    // No shift is passed; the backup is made under the backups folder before anything is launched.
    const InstallPreparation prepared = service().prepare_install(installer, manifest, std::nullopt);
    EXPECT_TRUE(QFileInfo(prepared.backup_path).isFile());
    EXPECT_TRUE(prepared.backup_path.startsWith(paths_.backups_dir()));
    // The launcher runs on its own after hand_over returns, so the test polls for its output
    // below.
    ASSERT_TRUE(service().hand_over(prepared));
    QFile started(started_);
    // Up to 100 waits of 20 ms, about two seconds.
    for (int i = 0; i < 100 && !started.exists(); ++i) QThread::msleep(20);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The launcher got the installer path and its checksum as its two arguments.
    EXPECT_EQ(started.readAll().trimmed(), (prepared.installer_path + u' ' + prepared.sha256).toUtf8());
}

TEST_F(UpdateServiceTest, EveryBadManifestIsRefusedWithItsSentence) {
    struct Case {
        const char* name;
        // Gets the payload to be signed and an overlay of fields served on top of it. Most cases
        // edit only the signed payload, so the signature still matches and the refusal comes from
        // validation.
        std::function<void(QJsonObject& signed_payload, QJsonObject& served)> change;
        QString message;
    };
    // The shared message for a manifest that cannot be fetched or authenticated: a bad signature,
    // an oversize body, a timeout and an untrusted certificate all end here.
    const QString unchecked = QStringLiteral("Informasi update belum dapat diperiksa.");
    // rc2 is older than the running rc3, hence a downgrade. A size of "33000" has the right value
    // in the wrong JSON type and counts as incomplete, like a missing field. A version with a
    // trailing space and a build with letters are rejected, not trimmed.
    const std::vector<Case> cases{
        {"edited after signing", [](QJsonObject&, QJsonObject& s) { s[QStringLiteral("size")] = 1; }, unchecked},
        {"downgrade", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("version")] = QStringLiteral("1.0.0-rc2"); },
         QStringLiteral("Downgrade aplikasi ditolak.")},
        {"schema above this build",
         [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("minimum_schema")] = 26; },
         QStringLiteral("Update membutuhkan schema yang belum didukung.")},
        {"schema below this build",
         [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("maximum_schema")] = 23; },
         QStringLiteral("Update tidak mendukung database aplikasi ini.")},
        {"wrong key id", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("key_id")] = QStringLiteral("other"); },
         QStringLiteral("Key ID release tidak sesuai build aplikasi.")},
        {"wrong channel", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("channel")] = QStringLiteral("Stable"); },
         QStringLiteral("Channel update tidak sesuai.")},
        {"wrong product", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("product")] = QStringLiteral("Other"); },
         QStringLiteral("Manifest bukan untuk TALVOR POS.")},
        {"not published", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("published")] = false; },
         QStringLiteral("Release belum dipublikasikan.")},
        {"plain http installer",
         [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("download_url")] = QStringLiteral("http://127.0.0.1/x.exe"); },
         QStringLiteral("Download update HTTPS belum dikonfigurasi.")},
        {"size as a string", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("size")] = QStringLiteral("33000"); },
         QStringLiteral("Manifest release tidak lengkap.")},
        {"missing notes", [](QJsonObject& p, QJsonObject&) { p.remove(QStringLiteral("release_notes")); },
         QStringLiteral("Manifest release tidak lengkap.")},
        {"version with a tail", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("version")] = QStringLiteral("1.0.1 "); },
         QStringLiteral("Versi release tidak valid.")},
        {"build with letters", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("build")] = QStringLiteral("2026a"); },
         QStringLiteral("Build release tidak valid.")},
        {"short checksum", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("sha256")] = QStringLiteral("abc"); },
         QStringLiteral("Checksum release tidak valid.")},
        {"empty installer", [](QJsonObject& p, QJsonObject&) { p[QStringLiteral("size")] = 0; },
         QStringLiteral("Ukuran installer tidak valid.")},
    };
    for (const Case& c : cases) {
        QJsonObject signed_payload = payload();
        QJsonObject served;
        c.change(signed_payload, served);
        // The served body is the signed payload with the overlay written over it; with an empty
        // overlay the two are identical.
        QJsonObject shown = signed_payload;
        for (auto it = served.begin(); it != served.end(); ++it) shown[it.key()] = it.value();
        serve_manifest(signed_payload, shown);
        EXPECT_EQ(refusal([this] { service().check(); }), c.message) << c.name;
    }
    // One flipped bit of the signature.
    QByteArray document = key_.envelope(payload(), release::canonical_json(payload()));
    // The marker text is 14 characters long, so adding 20 lands 6 characters into the signature
    // value; swapping A and B there always changes it.
    const qsizetype at = document.indexOf("\"signature\": \"") + 20;
    document[at] = document[at] == 'A' ? 'B' : 'A';
    server_.route(QStringLiteral("/manifest.json"), {200, document, {}, false});
    EXPECT_EQ(refusal([this] { service().check(); }), unchecked) << "flipped signature";
    // Over the size limit: a valid envelope padded past 1 MiB.
    QJsonObject big = payload();
    // Notes as long as the limit push the whole body past it, even though the signature and fields
    // are valid.
    big[QStringLiteral("release_notes")] = QString(UpdateService::MAX_MANIFEST_BYTES, u'x');
    serve_manifest(big);
    EXPECT_EQ(refusal([this] { service().check(); }), unchecked) << "too large";
    // A server that takes the request and never answers.
    server_.route(QStringLiteral("/manifest.json"), {200, {}, {}, true});
    EXPECT_EQ(refusal([this] { service(800).check(); }), unchecked) << "timeout";
    // A plain manifest address.
    set_manifest_url(QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(server_.port()));
    EXPECT_EQ(refusal([this] { service().check(); }), QStringLiteral("Manifest update HTTPS belum dikonfigurasi."));
    // A server certificate nobody trusts: verification stays on.
    set_manifest_url(server_.url(QStringLiteral("/manifest.json")));
    serve_manifest(payload());
    UpdateOptions untrusted = options();
    // Without the test authority the server's certificate cannot be verified, and the check fails
    // instead of going on without verification.
    untrusted.extra_ca_certificates.clear();
    EXPECT_EQ(refusal([&] { UpdateService(paths_, untrusted).check(); }), unchecked) << "untrusted server";
}

TEST_F(UpdateServiceTest, ABadInstallerLeavesNoFileBehind) {
    struct Case {
        const char* name;
        // Edits a copy of a manifest that passed check, so each refusal comes from download
        // itself.
        std::function<void(ReleaseManifest&)> change;
        QString message;
    };
    // Lowering the announced size by one makes the real installer one byte longer than announced,
    // and raising it makes it one shorter. The older release case shows that download repeats the
    // version check.
    const std::vector<Case> cases{
        {"one byte more than announced", [](ReleaseManifest& m) { m.size -= 1; },
         QStringLiteral("Ukuran installer tidak sesuai manifest.")},
        {"one byte less than announced", [](ReleaseManifest& m) { m.size += 1; },
         QStringLiteral("Ukuran installer tidak sesuai manifest.")},
        {"another hash", [](ReleaseManifest& m) { m.sha256 = QString(64, u'A'); },
         QStringLiteral("Checksum installer tidak sesuai manifest.")},
        {"redirect to plain http",
         [this](ReleaseManifest& m) { m.download_url = server_.url(QStringLiteral("/moved")); },
         QStringLiteral("Installer belum dapat diunduh.")},
        {"missing on the server",
         [this](ReleaseManifest& m) { m.download_url = server_.url(QStringLiteral("/none.exe")); },
         QStringLiteral("Installer belum dapat diunduh.")},
        {"older release", [](ReleaseManifest& m) { m.version = QStringLiteral("1.0.0-rc2"); },
         QStringLiteral("Downgrade aplikasi ditolak.")},
    };
    // A 302 to the same installer over plain HTTP; following it would leave TLS, so the download
    // is refused.
    server_.route(QStringLiteral("/moved"),
                  {302, {}, QStringLiteral("http://127.0.0.1:%1/setup.exe").arg(server_.port()).toUtf8(), false});
    serve_manifest(payload());
    const ReleaseManifest manifest = service().check();
    for (const Case& c : cases) {
        ReleaseManifest changed = manifest;
        c.change(changed);
        EXPECT_EQ(refusal([&] { service().download(changed); }), c.message) << c.name;
        // Each refusal leaves the updates folder empty, so no partial or unverified installer is
        // left to be picked up.
        EXPECT_TRUE(updates_files().isEmpty()) << c.name << " " << updates_files().join(u',').toStdString();
    }
    // Stopped halfway: nothing stays either.
    std::atomic<bool> stop{true};
    EXPECT_EQ(refusal([&] { service().download(manifest, {}, &stop); }), QStringLiteral("Installer belum dapat diunduh."));
    EXPECT_TRUE(updates_files().isEmpty());
}

TEST_F(UpdateServiceTest, InstallIsRefusedWhileAnyShiftIsOpenOrTheInstallerIsNotTheVerifiedOne) {
    make_launcher();
    serve_manifest(payload());
    const ReleaseManifest manifest = service().check();
    const QString installer = service().download(manifest);

    // A cashier's shift is open; the administrator has none of his own.
    const Shift shift = ShiftService(kasir_).open_shift(100000);
    EXPECT_EQ(refusal([&] { service().prepare_install(installer, manifest, std::nullopt); }),
              QStringLiteral("Update ditunda sampai shift aktif ditutup."));
    EXPECT_EQ(refusal([&] { service().prepare_install(installer, manifest, shift); }),
              QStringLiteral("Update ditunda sampai shift aktif ditutup."));
    // Closed so the later steps get past the shift check.
    ShiftService(kasir_).close_shift(100000);

    // Three paths to a valid installer: a copy outside the updates folder, a symbolic link inside
    // the folder that points out, and a path that climbs out through ..; each is refused for its
    // location.
    const QString outside = QDir(database_->environment().root()).filePath(QStringLiteral("setup.exe"));
    QFile::copy(installer, outside);
    const QString link = QDir(paths_.updates_dir()).filePath(QStringLiteral("link.exe"));
    QFile::link(outside, link);
    const QString sneaky = paths_.updates_dir() + QStringLiteral("/../setup.exe");
    for (const QString& path : {outside, link, sneaky}) {
        EXPECT_EQ(refusal([&] { service().prepare_install(path, manifest, std::nullopt); }),
                  QStringLiteral("Lokasi installer update tidak valid."))
            << path.toStdString();
    }
    // A path inside the folder that does not exist gets a different refusal.
    EXPECT_EQ(refusal([&] {
                  service().prepare_install(QDir(paths_.updates_dir()).filePath(QStringLiteral("gone.exe")), manifest,
                                            std::nullopt);
              }),
              QStringLiteral("Installer update tidak ditemukan."));

    // Changed after it was prepared: checked again right before the hand-over, and not started.
    const InstallPreparation prepared = service().prepare_install(installer, manifest, std::nullopt);
    // Overwrites the byte at offset 10 after preparing, so the file no longer matches the prepared
    // checksum.
    QFile file(installer);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(10);
    file.write("X");
    file.close();
    // hand_over hashes the file again and refuses, so the launcher never writes its file.
    EXPECT_EQ(refusal([&] { service().hand_over(prepared); }), QStringLiteral("Checksum installer tidak sesuai manifest."));
    EXPECT_FALSE(QFileInfo::exists(started_));
}

TEST(ReleaseOrderTest, VersionsAndBuildsCompareAsTheyAreWritten) {
    struct Case {
        QString offered;
        QString offered_build;
        QString current;
        QString current_build;
        std::optional<bool> available;  // absent: refused as a downgrade
    };
    // A release beats its own pre-release whatever the builds, here build 5 over 9. With equal
    // versions a higher numeric build is offered and an equal one is not. A numeric build is newer
    // than dev.
    const std::vector<Case> cases{
        {u"1.0.0"_s, u"5"_s, u"1.0.0-rc3"_s, u"9"_s, true},
        {u"1.0.0-rc2"_s, u"9"_s, u"1.0.0-rc3"_s, u"1"_s, std::nullopt},
        {u"1.0.0-rc3"_s, u"10"_s, u"1.0.0-rc3"_s, u"9"_s, true},
        {u"1.0.0-rc3"_s, u"9"_s, u"1.0.0-rc3"_s, u"9"_s, false},
        {u"1.0.1-alpha1"_s, u"1"_s, u"1.0.0"_s, u"9"_s, true},
        {u"1.0.0-rc3"_s, u"1"_s, u"1.0.0-rc3"_s, u"dev"_s, true},
        {u"1.0.10"_s, u"1"_s, u"1.0.9"_s, u"1"_s, true},
        {u"1.0.0"_s, u"20260901.2"_s, u"1.0.0"_s, u"20260901.10"_s, false},
        {u"99999999999999999999.0.0"_s, u"1"_s, u"1.0.0"_s, u"1"_s, true},
    };
    // A lower build of the same version is reported as unavailable, not refused: build parts
    // compare as numbers, 2 below 10. 1.0.10 beats 1.0.9 the same way, and a version part beyond
    // the 64-bit range still counts as newer.
    for (const Case& c : cases) {
        QJsonObject payload{
            {u"product"_s, PRODUCT_NAME},          {u"version"_s, c.offered},
            {u"build"_s, c.offered_build},         {u"channel"_s, RELEASE_CHANNEL},
            {u"key_id"_s, kKeyId},                 {u"published"_s, true},
            {u"published_at"_s, u"2026"_s},       {u"download_url"_s, u"https://example.invalid/x.exe"_s},
            {u"size"_s, 1},                        {u"sha256"_s, QString(64, u'a')},
            {u"minimum_schema"_s, 24},             {u"maximum_schema"_s, 25},
            {u"release_notes"_s, QString()},
        };
        // Its schema range of 24 to 25 matches the payload, so only version and build decide.
        const BuildIdentity build{PRODUCT_NAME, c.current, c.current_build, RELEASE_CHANNEL, kKeyId, 24, 25};
        const std::string name = (c.offered + u' ' + c.offered_build + u" over "_s + c.current + u' ' + c.current_build).toStdString();
        if (!c.available) {
            EXPECT_THROW(release::validate_manifest(payload, build), UpdateError) << name;
        } else {
            EXPECT_EQ(release::validate_manifest(payload, build).update_available, *c.available) << name;
        }
    }
    // Numbers are JSON whole numbers: a fraction is no schema version.
    QJsonObject fraction{
        {u"product"_s, PRODUCT_NAME},    {u"version"_s, u"1.0.0"_s},       {u"build"_s, u"1"_s},
        {u"channel"_s, RELEASE_CHANNEL}, {u"key_id"_s, kKeyId},           {u"published"_s, true},
        {u"published_at"_s, u"2026"_s},  {u"download_url"_s, u"https://example.invalid/x.exe"_s},
        {u"size"_s, 1},                  {u"sha256"_s, QString(64, u'a')}, {u"minimum_schema"_s, 24.5},
        {u"maximum_schema"_s, 25},       {u"release_notes"_s, QString()},
    };
    // A schema bound of 24.5 fails as incomplete, the same as a wrong type.
    const BuildIdentity build{PRODUCT_NAME, u"1.0.0-rc3"_s, u"dev"_s, RELEASE_CHANNEL, kKeyId, 24, 25};
    try {
        release::validate_manifest(fraction, build);
        ADD_FAILURE() << "a fraction passed";
    } catch (const UpdateError& error) {
        EXPECT_EQ(error.message(), u"Manifest release tidak lengkap."_s);
    }
    // The canonical form sorts keys at every level, drops whitespace, writes é as raw UTF-8 bytes,
    // escapes the newline and the quote, and keeps null. serve_manifest signs exactly these bytes.
    EXPECT_EQ(release::canonical_json(QJsonObject{{u"b"_s, 1}, {u"a"_s, u"é\n\""_s}, {u"c"_s, QJsonObject{{u"z"_s, true}, {u"y"_s, QJsonValue()}}}}),
              QByteArray("{\"a\":\"\xC3\xA9\\n\\\"\",\"b\":1,\"c\":{\"y\":null,\"z\":true}}"));
}

}  // namespace
}  // namespace talvor::testing
