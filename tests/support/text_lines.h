#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace talvor::testing {

// The non-empty lines of a UTF-8 text file such as a log; none when it cannot be read.
inline QStringList read_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace talvor::testing
