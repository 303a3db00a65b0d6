#pragma once

#include <QString>

namespace talvor {

// Lower-case hex SHA-256 of a file's bytes, read in blocks so large files need little memory.
// Throws OSError when the file cannot be read.
QString file_sha256_hex(const QString& path);

}  // namespace talvor
