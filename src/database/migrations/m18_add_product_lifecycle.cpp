/*
 * Gives products an active flag with deactivation and reactivation stamps, then installs an index
 * and three triggers in one script. Each column goes through add_column_if_missing and each object
 * uses IF NOT EXISTS, so a rerun changes nothing. The checks fire only when is_active actually
 * flips. Going from 1 to 0 needs a non-blank deactivated_at, a deactivated_by, a reason that is
 * not blank after trimming spaces and control whitespace, and a new deactivated_at. Going from 0
 * to 1 needs the matching reactivation stamps but no reason. Deleting a product aborts once any
 * sales, return, stock, cart or purchase row refers to it.
 */
#include "database/migrations/migrations.h"
#include "database/schema_utils.h"

namespace talvor::migrations {

using namespace Qt::Literals::StringLiterals;

// Products are never deleted: they are deactivated with a reason and may be reactivated later.
void m18_add_product_lifecycle(Cursor& cursor) {
    const QString table = u"products"_s;
    // DEFAULT 1 marks every existing product as active, so the migration hides none of them.
    schema::add_column_if_missing(cursor, table, u"is_active"_s,
                                  u"INTEGER NOT NULL DEFAULT 1 CHECK(is_active IN (0, 1))"_s);
    schema::add_column_if_missing(cursor, table, u"deactivated_at"_s, u"TEXT NULL"_s);
    // deactivated_by and reactivated_by point at users and stay null until their transition first
    // happens.
    schema::add_column_if_missing(cursor, table, u"deactivated_by"_s, u"INTEGER NULL REFERENCES users(id)"_s);
    schema::add_column_if_missing(cursor, table, u"deactivation_reason"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, table, u"reactivated_at"_s, u"TEXT NULL"_s);
    schema::add_column_if_missing(cursor, table, u"reactivated_by"_s, u"INTEGER NULL REFERENCES users(id)"_s);

    // Each transition must stamp itself afresh: the stamps of an earlier cycle stay on the row, so an
    // unchanged stamp would let a bare flag flip pass as a complete transition.
    cursor.executescript(
        uR"sql(
CREATE INDEX IF NOT EXISTS idx_products_active_name ON products(is_active, name);

CREATE TRIGGER IF NOT EXISTS validate_product_deactivation
BEFORE UPDATE OF is_active ON products
WHEN OLD.is_active = 1 AND NEW.is_active = 0
 AND (NEW.deactivated_at IS NULL OR TRIM(NEW.deactivated_at) = ''
      OR NEW.deactivated_by IS NULL
      OR TRIM(COALESCE(NEW.deactivation_reason, ''), ' ' || char(9, 10, 11, 12, 13)) = ''
      OR NEW.deactivated_at IS OLD.deactivated_at)
BEGIN
    SELECT RAISE(ABORT, 'Data penonaktifan produk tidak lengkap');
END;

CREATE TRIGGER IF NOT EXISTS validate_product_reactivation
BEFORE UPDATE OF is_active ON products
WHEN OLD.is_active = 0 AND NEW.is_active = 1
 AND (NEW.reactivated_at IS NULL OR TRIM(NEW.reactivated_at) = ''
      OR NEW.reactivated_by IS NULL
      OR NEW.reactivated_at IS OLD.reactivated_at)
BEGIN
    SELECT RAISE(ABORT, 'Data aktivasi produk tidak lengkap');
END;

CREATE TRIGGER IF NOT EXISTS prevent_referenced_product_delete
BEFORE DELETE ON products
WHEN EXISTS (SELECT 1 FROM transaction_items WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM return_items WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM inventory_movements WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM held_cart_items WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM stock_count_items WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM stock_adjustments WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM purchase_order_items WHERE product_id = OLD.id)
  OR EXISTS (SELECT 1 FROM purchase_receipt_items WHERE product_id = OLD.id)
BEGIN
    SELECT RAISE(ABORT, 'Produk bereferensi tidak boleh dihapus');
END;
)sql"_s);
}

}  // namespace talvor::migrations
