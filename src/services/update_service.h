#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "models/shift.h"
#include "services/release_manifest.h"
#include "utils/app_paths.h"

namespace talvor {

using release::ReleaseManifest;

// Where the release manifest lies and which signing key this build accepts: "release-config.json"
// in the resources folder; an unreadable or missing file counts as empty.
struct ReleaseConfig {
    QString manifest_url;
    QString key_id;
};

// What install needs once everything is checked: the verified installer and the backup made first.
struct InstallPreparation {
    QString installer_path;
    QString backup_path;
    std::int64_t size = 0;
    QString sha256;
};

struct UpdateOptions {
    // Authorities trusted besides the system's for the release server (a private server, a test); the
    // server's certificate is always checked.
    QList<QSslCertificate> extra_ca_certificates;
    int manifest_timeout_ms = 10000;
    int download_timeout_ms = 30000;
    // This build; by default the compiled-in release metadata and the provisioned key id.
    std::optional<release::BuildIdentity> build;
    // The program that takes over the verified installer where it is not started directly (Linux):
    // by default "talvor-update-launcher" beside the executable.
    QString launcher;
};

// Checks for a newer release, downloads its installer and prepares the hand-over. Nothing it trusts
// about a release comes from anywhere but a manifest signed with the release key shipped beside the
// program. check and download do network and file work only (any thread); prepare_install makes a
// backup through the database (interface thread).
class UpdateService {
  public:
    static constexpr std::int64_t MAX_MANIFEST_BYTES = 1048576;

    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    explicit UpdateService(std::optional<AppPaths> paths = std::nullopt, UpdateOptions options = {});

    ReleaseConfig config() const;
    // The PEM text of the release public key, empty when none was provisioned.
    QByteArray public_key() const;
    release::BuildIdentity build_identity() const;

    // The verified manifest with update_available.
    ReleaseManifest check() const;
    // The verified installer's path. A failed or stopped download leaves no file behind.
    QString download(const ReleaseManifest& manifest, const Progress& progress = {},
                     const std::atomic<bool>* cancel = nullptr) const;
    // Refused while any shift is open; the installer must lie in the updates folder and still match the
    // manifest; then a full backup is made into the backups folder.
    InstallPreparation prepare_install(const QString& installer_path, const ReleaseManifest& manifest,
                                       const std::optional<Shift>& active_shift) const;
    // Checks the installer once more and starts it (Windows) or hands it to the launcher (elsewhere) as
    // an independent process; false when it could not be started.
    bool hand_over(const InstallPreparation& preparation) const;

  private:
    // The installer at `path` has exactly the manifest's size and SHA-256; else UpdateError(message)
    // (the file is deleted when `remove_on_mismatch`).
    static void require_matches(const QString& path, std::int64_t size, const QString& sha256, bool remove_on_mismatch);
    QString verified_installer_path(const QString& installer_path) const;

    AppPaths paths_;
    UpdateOptions options_;
};

}  // namespace talvor
