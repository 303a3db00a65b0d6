#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "database/row.h"

namespace talvor {

// Nullable columns read as optionals: a null value is absent.
inline std::optional<QString> optional_text(const Row& row, const QString& name) {
    if (row.is_null(name)) return std::nullopt;
    return row.text(name);
}

inline std::optional<std::int64_t> optional_integer(const Row& row, const QString& name) {
    if (row.is_null(name)) return std::nullopt;
    return row.integer(name);
}

}  // namespace talvor
