/*
 * Computes the SHA-256 of a file's bytes, reading 1 MiB blocks, and returns lower-case hex. It
 * throws OSError naming only the file's base name when the file cannot be opened or read.
 */
#include "utils/file_digest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

constexpr qint64 kBlockBytes = 1'048'576;

}  // namespace

QString file_sha256_hex(const QString& path) {
    const auto unreadable = [&path] {
        return OSError(u"File tidak dapat dibaca: %1"_s.arg(QFileInfo(path).fileName()));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw unreadable();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kBlockBytes);
        // An empty read before atEnd() is either a read error, which throws, or the end of the
        // data.
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) throw unreadable();
            break;
        }
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace talvor
