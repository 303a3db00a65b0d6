#include <QStringList>

#include "database/migrations/migrations.h"
#include "database/schema_utils.h"
#include "utils/errors.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

namespace {

// Each guard names its session by the status='DRAFT' test (the text the verification below looks for);
// a line whose session is missing counts as not in a draft. The line id is guarded with the session
// and product: a correction changes the counted figures, never which line it is.
const QString kTriggers =
    uR"sql(
DROP TRIGGER IF EXISTS validate_stock_count_item_insert;
DROP TRIGGER IF EXISTS validate_stock_count_item_update;
DROP TRIGGER IF EXISTS prevent_stock_count_item_delete;

CREATE TRIGGER validate_stock_count_item_insert
BEFORE INSERT ON stock_count_items
WHEN NOT EXISTS (SELECT 1 FROM stock_counts WHERE id = NEW.stock_count_id AND status='DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Sesi opname tidak aktif');
END;

CREATE TRIGGER validate_stock_count_item_update
BEFORE UPDATE ON stock_count_items
WHEN NEW.id IS NOT OLD.id
  OR NEW.stock_count_id IS NOT OLD.stock_count_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NOT EXISTS (SELECT 1 FROM stock_counts WHERE id = OLD.stock_count_id AND status='DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item opname tidak dapat diubah');
END;

CREATE TRIGGER prevent_stock_count_item_delete
BEFORE DELETE ON stock_count_items
WHEN NOT EXISTS (SELECT 1 FROM stock_counts WHERE id = OLD.stock_count_id AND status='DRAFT')
BEGIN
    SELECT RAISE(ABORT, 'Item opname tidak dapat dihapus');
END;
)sql"_s;

}  // namespace

// Lines of a draft count may now be corrected and removed; once the count is posted or cancelled
// they are frozen as before.
void m25_allow_draft_stock_count_item_correction(Cursor& cursor) {
    cursor.executescript(kTriggers);

    const QStringList guards{u"validate_stock_count_item_insert"_s, u"validate_stock_count_item_update"_s,
                             u"prevent_stock_count_item_delete"_s};
    for (const QString& guard : guards) {
        const QString definition =
            cursor
                .scalar(
                    u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ? AND tbl_name = ?"_s,
                    {guard, u"stock_count_items"_s})
                .toString();
        if (!definition.contains(u"status='DRAFT'"_s)) {
            throw IntegrityError(u"Guard koreksi DRAFT stok opname tidak lengkap."_s);
        }
    }

    schema::require_no_foreign_key_violations(cursor,
                                              u"Foreign key tidak valid setelah migration koreksi DRAFT."_s);
}

}  // namespace talvor::migrations
