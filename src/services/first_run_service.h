#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "database/database.h"
#include "models/refusals.h"

namespace talvor {

// The one way to create the first administrator of a fresh database. There is no default user and
// no default password anywhere: the owner chooses both here.
class FirstRunService {
  public:
    static inline const QString kUsernameMessage =
        QStringLiteral("Username harus 3-50 karakter: huruf, angka, titik, garis bawah, atau strip.");
    static inline const QString kConfirmationMessage = refusals::kPasswordConfirmation;
    static inline const QString kUnavailableMessage = QStringLiteral("First-run setup tidak lagi tersedia.");
    static inline const QString kNoAdminMessage =
        QStringLiteral("Database memiliki pengguna tetapi tidak memiliki ADMIN yang valid.");

    explicit FirstRunService(std::optional<Database> db = std::nullopt);

    // True when the users table is empty. Users without any administrator make the database
    // unusable: RuntimeError(kNoAdminMessage).
    bool needs_setup() const;
    // Whether some user's role, trimmed and lower-cased, is "admin".
    bool has_admin() const;
    // Validates, then inserts the administrator and its audit record in one transaction; returns
    // the new id. ValueError with the rule's sentence for bad input or once any user exists.
    std::int64_t create_admin(const QString& username, const QString& password,
                              const QString& confirmation) const;

  private:
    Database db_;
};

}  // namespace talvor
