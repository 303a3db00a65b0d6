#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <functional>

#include "support/catalogue_test_fixture.h"
#include "database/database.h"
#include "services/product_import.h"
#include "services/product_service.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// A VFS over the default one that refuses writes to "-wal" files on demand: a commit then fails with
// SQLite's I/O error, which always takes the whole transaction with it.
namespace faulty_vfs {

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
// WAL writes still to refuse; a negative value refuses every one.
std::atomic<int> g_failures{0};

struct File {
    sqlite3_file base;  // first, as SQLite expects
    sqlite3_io_methods methods;
    bool wal;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real();
}

int x_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (reinterpret_cast<File*>(file)->wal) {
        int left = g_failures.load();
        while (left != 0) {
            if (left < 0 || g_failures.compare_exchange_weak(left, left - 1)) return SQLITE_IOERR_WRITE;
        }
    }
    return real(file)->pMethods->xWrite(real(file), data, amount, offset);
}

int x_open(sqlite3_vfs*, const char* name, sqlite3_file* handle, int flags, int* out_flags) {
    File* file = reinterpret_cast<File*>(handle);
    file->wal = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = g_base->xOpen(g_base, name, file->real(), flags, out_flags);
    const sqlite3_io_methods* inner = file->real()->pMethods;
    if (!inner) {
        file->base.pMethods = nullptr;
        return rc;
    }
    // Everything but xWrite goes straight to the real file.
    file->methods = sqlite3_io_methods{
        inner->iVersion,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), b, n, o);
        },
        x_write,
        [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return real(f)->pMethods->xFetch(real(f), o, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };
    file->base.pMethods = &file->methods;
    return rc;
}

// The faulty VFS as the default while it lives; connections opened meanwhile must be closed before it ends.
class Scope {
  public:
    Scope() {
        g_base = sqlite3_vfs_find(nullptr);
        g_vfs = *g_base;
        g_vfs.zName = "talvor-faulty-wal";
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_base->szOsFile;
        g_vfs.xOpen = x_open;
        sqlite3_vfs_register(&g_vfs, 1);
    }
    ~Scope() {
        g_failures = 0;
        sqlite3_vfs_unregister(&g_vfs);
        sqlite3_vfs_register(g_base, 1);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace faulty_vfs

// Rows "<prefix><i>" with long names, so that a few hundred of them fill a good number of pages.
ImportTable table_of(const QString& prefix, int rows) {
    ImportTable table{{u"barcode"_s, u"nama"_s, u"stok"_s}, {}};
    for (int i = 0; i < rows; ++i)
        table.rows.push_back(
            {prefix + QString::number(i), u"Barang %1 "_s.arg(i) + QString(300, u'x'), u"3"_s});
    return table;
}

std::int64_t scalar_of(Cursor& cursor, const QString& sql, const QVariantList& params = {}) {
    return cursor.scalar(sql, params).toLongLong();
}

struct FaultCase {
    const char* description;
    QString prefix;
    // Sets the fault up on the program's connection once the first batch is committed.
    std::function<void(Cursor&)> strike;
    bool all_rows_stored;  // whether retrying the lost batch row by row brings every row in
    QString error;         // what the report says of a row that could not be stored
};

// A database fault mid-import, while batches are being committed: the report must claim exactly the rows
// that are in the database, and a batch that SQLite lost as a whole is tried again row by row.
TEST_F(CatalogueTest, ImportReportsOnlyRowsThatAreInTheDatabaseAfterADatabaseFault) {
    constexpr int kRows = 1500;
    const std::vector<FaultCase> cases{
        {"one failed write takes a whole batch",
         u"T"_s,
         [](Cursor&) { faulty_vfs::g_failures = 1; },
         true,
         {}},
        {"every write fails from then on", u"W"_s, [](Cursor&) { faulty_vfs::g_failures = -1; }, false,
         u"disk I/O error"_s},
        {"the file reaches its size limit", u"F"_s,
         [](Cursor& cursor) {
             const std::int64_t pages = scalar_of(cursor, u"PRAGMA page_count"_s);
             cursor.execute(u"PRAGMA max_page_count = %1"_s.arg(pages + 200)).fetchall();
         },
         false, u"database or disk is full"_s},
    };
    Database::close_connection();
    faulty_vfs::Scope vfs;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.description);
        Database db;
        Cursor& cursor = db.cursor();
        const std::int64_t audits_before =
            scalar_of(cursor, u"SELECT COUNT(*) FROM audit_logs WHERE action = 'PRODUCT_IMPORT_CREATE'"_s);
        bool struck = false;
        const ProductImportResult result =
            ProductService(admin_).import_rows(table_of(c.prefix, kRows), [&](int done, int) {
                if (!struck && done < kRows) c.strike(cursor);
                struck = true;
            });
        faulty_vfs::g_failures = 0;
        cursor.execute(u"PRAGMA max_page_count = 1073741823"_s).fetchall();

        const QString mine = c.prefix + u"%"_s;
        const std::int64_t stored =
            scalar_of(cursor, u"SELECT COUNT(*) FROM products WHERE barcode LIKE ?"_s, {mine});
        ASSERT_TRUE(struck);
        EXPECT_EQ(result.total, kRows);
        EXPECT_EQ(result.inserted, stored);
        EXPECT_EQ(
            result.opening_stock,
            scalar_of(cursor,
                      u"SELECT COUNT(*) FROM inventory_movements m JOIN products p ON p.id = m.product_id "
                      u"WHERE m.movement_type = 'OPENING_STOCK' AND p.barcode LIKE ?"_s,
                      {mine}));
        EXPECT_EQ(
            scalar_of(cursor, u"SELECT COUNT(*) FROM audit_logs WHERE action = 'PRODUCT_IMPORT_CREATE'"_s) -
                audits_before,
            stored);
        EXPECT_EQ(result.updated, 0);
        EXPECT_EQ(result.inserted + result.skipped, kRows);
        EXPECT_EQ(result.invalid, result.skipped);
        if (c.all_rows_stored) {
            EXPECT_EQ(stored, kRows);
        } else {
            EXPECT_GT(stored, 0);
            EXPECT_LT(stored, kRows);
        }

        // Each row is either in the database or named in the report with the error, never both.
        QSet<int> reported;
        static const QRegularExpression detail(u"^Baris (\\d+): (.+)$"_s);
        for (const QString& line : result.details) {
            const QRegularExpressionMatch match = detail.match(line);
            ASSERT_TRUE(match.hasMatch()) << line.toStdString();
            EXPECT_EQ(match.captured(2), c.error);
            reported.insert(match.captured(1).toInt());
        }
        EXPECT_EQ(reported.size(), result.details.size()) << "a row reported twice";
        // The report names rows until its list is full and counts the rest.
        int missing = 0;
        for (int i = 0; i < kRows; ++i) {
            const bool in_database = scalar_of(cursor, u"SELECT COUNT(*) FROM products WHERE barcode = ?"_s,
                                               {c.prefix + QString::number(i)}) == 1;
            if (in_database) {
                EXPECT_FALSE(reported.contains(i + 2)) << "row " << i + 2;
            } else if (++missing <= product_import::kMaxDetails) {
                EXPECT_TRUE(reported.contains(i + 2)) << "row " << i + 2;
            }
        }
        EXPECT_EQ(missing, result.details.size() + result.details_omitted);
        Database::close_connection();
    }
}

}  // namespace
}  // namespace talvor::testing
