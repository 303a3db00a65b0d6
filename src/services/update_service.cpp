/*
 * Drives the self-update: reads the provisioned config and public key, fetches and
 * signature-checks the manifest, downloads the installer to a partial file, then verifies and
 * renames it. Before installing it refuses while a shift is open, re-checks the file's location,
 * size and SHA-256, and takes a backup. hand_over checks the file once more just before starting
 * it. Network and parsing failures are logged in detail and rethrown as one generic UpdateError,
 * so the interface only ever shows fixed messages.
 */
#include "services/update_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <cstdio>

#include "models/shift_model.h"
#include "services/backup_service.h"
#include "services/https_fetch.h"
#include "utils/app_metadata.h"
#include "utils/errors.h"
#include "utils/file_digest.h"
#include "utils/logging.h"

namespace talvor {
namespace {

using namespace Qt::Literals::StringLiterals;

// Every message from this file is logged under one logger name.
Logger& logger() {
    return get_logger(u"talvor.update"_s);
}

// Drops a leading UTF-8 byte order mark so the JSON parser and the key trimming see the text
// itself.
QByteArray without_bom(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

std::optional<QByteArray> read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Deployment data of a few hundred bytes; anything far larger is not one of these files.
    const QByteArray bytes = file.read(65536);
    return without_bom(bytes);
}

bool is_inside(const QString& path, const QString& folder) {
    // The trailing slash keeps a sibling such as updates-old/x from counting as inside updates,
    // and the folder itself is never inside.
    return path.startsWith(folder + u'/');
}

// A path with every link resolved where it exists, else cleaned.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is made absolute
    // and cleaned instead.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

UpdateService::UpdateService(std::optional<AppPaths> paths, UpdateOptions options)
    : paths_(paths.value_or(AppPaths::current())), options_(std::move(options)) {}

ReleaseConfig UpdateService::config() const {
    ReleaseConfig config;
    const std::optional<QByteArray> bytes = read_file(paths_.resource({u"release-config.json"_s}));
    if (!bytes) return config;
    const QJsonDocument json = QJsonDocument::fromJson(*bytes);
    if (!json.isObject()) return config;
    // A missing or non-string field gives an empty string.
    config.manifest_url = json.object().value(u"manifest_url"_s).toString();
    config.key_id = json.object().value(u"key_id"_s).toString();
    return config;
}

QByteArray UpdateService::public_key() const {
    const std::optional<QByteArray> bytes = read_file(paths_.resource({u"release_public_key.pem"_s}));
    if (!bytes) return {};
    const QByteArray text = bytes->trimmed();
    // A file holding only whitespace counts as no key; otherwise the text ends in exactly one
    // newline.
    return text.isEmpty() ? QByteArray() : text + '\n';
}

release::BuildIdentity UpdateService::build_identity() const {
    if (options_.build) return *options_.build;
    // The key id is read from the config file on every call unless a build identity was injected.
    return {PRODUCT_NAME, PRODUCT_VERSION, build_number(), RELEASE_CHANNEL, config().key_id,
            MIN_SCHEMA_VERSION, MAX_SCHEMA_VERSION};
}

ReleaseManifest UpdateService::check() const {
    const ReleaseConfig release_config = config();
    // The URL is checked before any key lookup or network work.
    release::require_https(release_config.manifest_url, u"Manifest update"_s);
    const QByteArray key = public_key();
    if (key.isEmpty()) throw UpdateError(u"Public key release belum diprovisikan."_s);
    release::Envelope envelope;
    try {
        HttpsRequest request;
        request.url = QUrl(release_config.manifest_url, QUrl::StrictMode);
        request.accept = "application/json";
        request.timeout_ms = options_.manifest_timeout_ms;
        request.max_bytes = MAX_MANIFEST_BYTES;
        request.extra_ca_certificates = options_.extra_ca_certificates;
        QByteArray document;
        // The response is collected in memory, limited by MAX_MANIFEST_BYTES.
        https_get(request, [&document](const QByteArray& piece) { document += piece; });
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Decoded only to set the decoder's error flag; the decoded text is discarded.
        static_cast<void>(QString(utf8(document)));
        if (utf8.hasError()) throw UpdateError(u"manifest is not UTF-8"_s);
        envelope = release::read_envelope(document);
        release::verify_signature(envelope, key);
    } catch (const std::exception& error) {
        logger().warning(u"update manifest refused error=%1"_s.arg(QString::fromUtf8(error.what())));
        // Network, encoding, envelope and signature failures all reach the caller as this one
        // message.
        throw UpdateError(u"Informasi update belum dapat diperiksa."_s);
    }
    // Kept outside the try, so validation errors reach the caller with their own message.
    return release::validate_manifest(envelope.payload, build_identity());
}

QString UpdateService::download(const ReleaseManifest& manifest, const Progress& progress,
                                const std::atomic<bool>* cancel) const {
    // The caller's manifest is validated again against this build, so a changed object cannot
    // redirect the download.
    const ReleaseManifest checked = release::validate_manifest(release::payload_of(manifest), build_identity());
    if (!checked.update_available) throw UpdateError(u"Tidak ada update yang lebih baru."_s);
    const QString folder = paths_.updates_dir();
    if (!QDir().mkpath(folder)) throw UpdateError(u"Installer belum dapat diunduh."_s);
    const QString target = QDir(folder).filePath(release::installer_name(checked.version, checked.build));
    // Written under a separate name and renamed only after verification, so the target name only
    // ever holds a checked file.
    const QString partial = QDir(folder).filePath(release::download_name(checked.version, checked.build));
    try {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw UpdateError(u"cannot write"_s);
        HttpsRequest request;
        request.url = QUrl(checked.download_url, QUrl::StrictMode);
        request.timeout_ms = options_.download_timeout_ms;
        // One byte beyond the declared size, so a longer body cannot pass as exactly `size` bytes.
        request.max_bytes = checked.size + 1;
        request.extra_ca_certificates = options_.extra_ca_certificates;
        request.cancel = cancel;
        request.progress = progress;
        https_get(request, [&file](const QByteArray& piece) {
            // A short write throws inside the callback and unwinds through https_get into the
            // catch below.
            if (file.write(piece) != piece.size()) throw UpdateError(u"write failed"_s);
        });
        if (!file.flush()) throw UpdateError(u"write failed"_s);
        file.close();
    } catch (const std::exception& error) {
        // The QFile has already gone out of scope and closed, so the partial file can be deleted
        // here.
        QFile::remove(partial);
        logger().warning(u"update download failed error=%1"_s.arg(QString::fromUtf8(error.what())));
        throw UpdateError(u"Installer belum dapat diunduh."_s);
    }
    // true: a mismatching download is deleted before the error is thrown.
    require_matches(partial, checked.size, checked.sha256, true);
    // Whether an existing installer of the same name is replaced depends on the platform's rename;
    // a failure deletes the partial file.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        throw UpdateError(u"Installer belum dapat diunduh."_s);
    }
    logger().info(u"update installer verified name=%1"_s.arg(QFileInfo(target).fileName()));
    return target;
}

void UpdateService::require_matches(const QString& path, std::int64_t size, const QString& sha256,
                                    bool remove_on_mismatch) {
    // Always throws, so nothing after a refuse call runs for that check.
    const auto refuse = [&](const QString& message) {
        if (remove_on_mismatch) QFile::remove(path);
        throw UpdateError(message);
    };
    if (QFileInfo(path).size() != size) refuse(u"Ukuran installer tidak sesuai manifest."_s);
    QString digest;
    try {
        // Both digests are upper-cased, so lower-case and upper-case hex of the same hash compare
        // equal.
        digest = file_sha256_hex(path).toUpper();
    } catch (const std::exception&) {
        // A file that cannot be read counts as a checksum mismatch.
        refuse(u"Checksum installer tidak sesuai manifest."_s);
    }
    if (digest != sha256.toUpper()) refuse(u"Checksum installer tidak sesuai manifest."_s);
}

QString UpdateService::verified_installer_path(const QString& installer_path) const {
    // Both sides are resolved, so a link inside the updates folder that points elsewhere resolves
    // outside it and is refused.
    const QString folder = resolved(paths_.updates_dir());
    const QString path = resolved(installer_path);
    // An empty argument is refused explicitly rather than resolved against the working directory.
    if (installer_path.isEmpty() || !is_inside(path, folder)) {
        throw UpdateError(u"Lokasi installer update tidak valid."_s);
    }
    if (!QFileInfo(path).isFile()) throw UpdateError(u"Installer update tidak ditemukan."_s);
    return path;
}

InstallPreparation UpdateService::prepare_install(const QString& installer_path, const ReleaseManifest& manifest,
                                                  const std::optional<Shift>& active_shift) const {
    // No shift anywhere may be open: the drawer is counted at its close, and the update must not
    // interrupt anyone's sales.
    if ((active_shift && active_shift->is_open()) || ShiftModel().get_active_shift(std::nullopt)) {
        throw UpdateError(u"Update ditunda sampai shift aktif ditutup."_s);
    }
    const QString path = verified_installer_path(installer_path);
    // false: a file the user chose is never deleted here, only refused.
    require_matches(path, manifest.size, manifest.sha256, false);
    InstallPreparation preparation;
    preparation.installer_path = path;
    preparation.size = manifest.size;
    // Stored upper-cased so hand_over and the launcher compare against one form.
    preparation.sha256 = manifest.sha256.toUpper();
    // The backup is made only after every check above has passed, so a refused install leaves no
    // backup behind.
    preparation.backup_path = BackupService(std::nullopt, nullptr, true, paths_).backup(paths_.backups_dir());
    return preparation;
}

bool UpdateService::hand_over(const InstallPreparation& preparation) const {
    // The file may have changed since it was prepared: checked again right before it is started.
    const QString path = verified_installer_path(preparation.installer_path);
    // Refused here if the file changed; nothing is started then.
    require_matches(path, preparation.size, preparation.sha256, false);
#ifdef Q_OS_WIN
    // startDetached reports false when the process could not be started; the installer runs
    // independently of this program.
    const bool started = QProcess::startDetached(path, {});
#else
    // An empty option means the launcher beside the executable.
    const QString launcher = options_.launcher.isEmpty()
                                 ? QDir(QCoreApplication::applicationDirPath()).filePath(u"talvor-update-launcher"_s)
                                 : options_.launcher;
    // The launcher checks the digest once more itself and starts the installer after the program quit.
    const bool started = QProcess::startDetached(
        launcher, {path, preparation.sha256, QString::number(QCoreApplication::applicationPid())});
#endif
    logger().info(u"update installer handed over started=%1 name=%2"_s.arg(started ? u"yes"_s : u"no"_s,
                                                                           QFileInfo(path).fileName()));
    // The result is logged before it is returned, whether or not the start succeeded.
    return started;
}

}  // namespace talvor
