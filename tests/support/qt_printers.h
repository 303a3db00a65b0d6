#pragma once

// Readable GoogleTest output for Qt values; force-included into every test file by tests/CMakeLists.txt.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QByteArray& value, std::ostream* os) {
    *os << "QByteArray(" << value.toHex().toStdString() << ')';
}

inline void PrintTo(const QVariant& value, std::ostream* os) {
    if (value.isNull()) {
        *os << "QVariant(null)";
    } else {
        *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ')';
    }
}
