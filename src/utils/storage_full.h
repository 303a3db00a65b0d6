#pragma once

#include <QString>
#include <exception>

#include "utils/errors.h"

namespace talvor {

// SQLite could not write because the disk (or the database's size limit) is full: the one failure
// the owner can mend himself, so it is named plainly beside the error code.
TALVOR_DECLARE_ERROR(StorageFullError, DatabaseError);

inline const QString kStorageFullSentence =
    QStringLiteral("Penyimpanan penuh. Kosongkan ruang disk komputer ini, lalu coba lagi.");

inline bool is_storage_full(const std::exception& error) {
    return dynamic_cast<const StorageFullError*>(&error) != nullptr;
}

}  // namespace talvor
