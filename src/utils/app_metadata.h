#pragma once

#include <QString>

namespace talvor {

// Release metadata, fixed at build time and shared by the shell and the update check.
inline const QString PRODUCT_NAME = QStringLiteral("TALVOR POS");
inline const QString PRODUCT_VERSION = QStringLiteral("1.0.0-rc3");
inline const QString RELEASE_CHANNEL = QStringLiteral("Release Candidate");
inline const QString PUBLISHER = QStringLiteral("TALVOR Systems");
inline constexpr int MIN_SCHEMA_VERSION = 24;
inline constexpr int MAX_SCHEMA_VERSION = 25;

// The build number compiled in with -DTALVOR_BUILD_NUMBER=..., else the environment variable
// TALVOR_BUILD_NUMBER, else "dev"; surrounding blanks removed.
QString build_number();

// "1.0.0-rc3 (build 20260811.1)".
QString display_version();

}  // namespace talvor
