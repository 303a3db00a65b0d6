#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <concepts>
#include <cstdint>
#include <optional>

struct sqlite3_stmt;

namespace talvor {

// One bound parameter, typed: whole numbers (every integer kind), bool (stored as 0 or 1), double, text,
// bytes, and an absent optional or std::nullopt as NULL. A QVariant is taken too, for the callers that
// still build QVariantList parameters.
//
// It is a view for the length of one call: text, bytes and variants are referred to, not copied, so
// build it in the call's argument list (`cursor.execute(sql, id, name, note)`), never keep one.
class SqlValue {
  public:
    template <std::integral T>
    requires(!std::same_as<T, bool>) SqlValue(T value)
        : kind_(Kind::Integer), integer_(static_cast<std::int64_t>(value)) {}
    SqlValue(bool value) : kind_(Kind::Integer), integer_(value ? 1 : 0) {}
    SqlValue(double value) : kind_(Kind::Real), real_(value) {}
    SqlValue(const QString& text) : kind_(Kind::Text), text_(&text) {}
    SqlValue(const QByteArray& bytes) : kind_(Kind::Blob), bytes_(&bytes) {}
    SqlValue(std::nullopt_t) : kind_(Kind::Null) {}
    SqlValue(const QVariant& value) : kind_(Kind::Variant), variant_(&value) {}
    template <typename T>
    SqlValue(const std::optional<T>& value) : SqlValue(value ? SqlValue(*value) : SqlValue(std::nullopt)) {}

    // Binds the value to the statement's parameter `index` (from 1); returns SQLite's result code.
    int bind(sqlite3_stmt* statement, int index) const;

  private:
    enum class Kind { Null, Integer, Real, Text, Blob, Variant };
    Kind kind_;
    union {
        std::int64_t integer_;
        double real_;
        const QString* text_;
        const QByteArray* bytes_;
        const QVariant* variant_;
    };
};

// Text stored as NULL when empty (optional notes, references, barcodes).
inline std::optional<QString> null_if_empty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

template <typename T>
concept SqlBindable = std::convertible_to<const T&, SqlValue>;

}  // namespace talvor
