#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <memory>

namespace talvor {

// One result row, readable by position and by column name. Values are QVariant:
// INTEGER -> qlonglong, REAL -> double, TEXT -> QString, BLOB -> QByteArray, NULL -> null QVariant.
class Row {
  public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QVariantList values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    int size() const { return static_cast<int>(values_.size()); }
    const QStringList& columns() const;
    bool has(const QString& name) const { return index_of(name) >= 0; }

    // Throws DatabaseError for an unknown column or position.
    const QVariant& at(int index) const;
    const QVariant& at(const QString& name) const;
    const QVariant& operator[](int index) const { return at(index); }
    const QVariant& operator[](const QString& name) const { return at(name); }

    bool is_null(const QString& name) const { return at(name).isNull(); }
    // Typed readers; a null value gives the fallback.
    std::int64_t integer(const QString& name, std::int64_t fallback = 0) const;
    double real(const QString& name, double fallback = 0.0) const;
    QString text(const QString& name, const QString& fallback = {}) const;
    // Whole rupiah by money_from_db: REAL rounded half to even, anything unreadable as 0.
    std::int64_t money(const QString& name) const;

    QVariantMap to_map() const;

  private:
    int index_of(const QString& name) const;

    std::shared_ptr<const QStringList> columns_;
    QVariantList values_;
};

}  // namespace talvor
