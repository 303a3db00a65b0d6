/*
 * Grows a closed SQLite file with filler rows, then overwrites its final page in place. The size
 * check keeps that page away from the header the page size is read from.
 */
#include "support/damaged_database.h"

#include <gtest/gtest.h>

#include <QFile>

#include "database/connection.h"

namespace talvor::testing {

void append_filler_rows(const QString& path, int rows) {
    OpenOptions options;
    options.apply_settings = false;
    auto connection = Connection::open(path, options);
    Cursor cursor(connection);
    cursor.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS filler (id INTEGER PRIMARY KEY, text TEXT)"));
    for (int i = 0; i < rows; ++i) {
        cursor.execute(QStringLiteral("INSERT INTO filler (text) VALUES (?)"),
                       {QString(200, QLatin1Char('a' + i % 26))});
    }
    cursor.close();
    connection->close();
}

void damage_last_page(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray header = file.read(100);
    ASSERT_EQ(header.size(), 100);
    // Bytes 16 and 17 hold the page size, big-endian; 1 stands for 65536.
    int page_size = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    if (page_size == 1) page_size = 65536;
    // At least two pages are needed so the overwritten page is never page 1. With 4096-byte pages
    // the file must be 8192 bytes or more.
    ASSERT_GE(file.size(), 2 * page_size);
    ASSERT_TRUE(file.seek(file.size() - page_size));
    // Every byte of the last page becomes 0xFF.
    ASSERT_EQ(file.write(QByteArray(page_size, '\xFF')), page_size);
}

}  // namespace talvor::testing
