/*
 * Keeps carts parked ("held") during a cashier's open shift. create_hold normalizes and checks the
 * lines and checks their totals against ManualDiscountModel::resolve. In one write transaction it
 * then inserts the header, each line with optional member-price and promotion snapshots, an
 * optional discount summary and an audit row. resume_hold checks owner, status, shift, product
 * state and stock, hands the rebuilt cart to the caller's load callback, and marks the hold
 * RESUMED only after load returns; any failure rolls back and calls the rollback callback.
 * cancel_hold marks a held cart CANCELLED with a reason. read_record and list_held read holds back
 * with their items and discount.
 */
#include "models/held_cart_model.h"

#include <QJsonObject>
#include <QSet>
#include <map>

#include "access/audit_log_service.h"
#include "access/permission_service.h"
#include "database/optional_columns.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/manual_discount_model.h"
#include "models/member_model.h"
#include "models/product_member_price_model.h"
#include "models/product_model.h"
#include "models/refusals.h"
#include "models/shift_model.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Raised for any line whose snapshot contradicts itself: a blank name or unit, a base quantity
// that does not match, or a member rule with no member.
const QString kSnapshotMessage = u"Snapshot item hold tidak valid."_s;

// Nullable columns go through the optional_ helpers so NULL stays distinct from zero or an empty
// string.
HeldCart hold_from_row(const Row& row) {
    HeldCart hold;
    hold.id = row.integer(u"id"_s);
    hold.shift_id = row.integer(u"shift_id"_s);
    hold.user_id = row.integer(u"user_id"_s);
    hold.label = row.text(u"label"_s);
    hold.member_id = optional_integer(row, u"member_id"_s);
    hold.customer_name_snapshot = optional_text(row, u"customer_name_snapshot"_s);
    hold.status = row.text(u"status"_s);
    hold.total_item_snapshot = row.integer(u"total_item_snapshot"_s);
    hold.total_snapshot = row.money(u"total_snapshot"_s);
    hold.created_at = row.text(u"created_at"_s);
    hold.resumed_at = optional_text(row, u"resumed_at"_s);
    hold.cancelled_at = optional_text(row, u"cancelled_at"_s);
    hold.cancellation_reason = optional_text(row, u"cancellation_reason"_s);
    return hold;
}

// The caller as every hold operation needs one: an active session of a known role.
std::int64_t actor_id(const UserRef& actor) {
    // The session check runs first; dereferencing the normalized id relies on it having refused a
    // session without one.
    require_valid_shift_session(actor);
    return *PermissionService::normalize_user(actor).id;
}

// The bound is inclusive: a value equal to the minimum passes, so a price of 0 is accepted where
// the minimum is 0.
void check_minimum(std::int64_t value, std::int64_t minimum, const QString& name) {
    if (value < minimum) throw ValueError(name + u" tidak valid."_s);
}

// The hold of `hold_id`, whoever owns it.
std::optional<HeldCart> any_hold(Cursor& cursor, std::int64_t hold_id) {
    // No owner filter; cancel_hold uses this only when any_owner is set.
    std::optional<Row> row =
        cursor.execute(u"SELECT * FROM held_carts WHERE id = ?"_s, hold_id).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    return hold_from_row(*row);
}

// The hold of `hold_id` if the caller owns it.
std::optional<HeldCart> owned_hold(Cursor& cursor, std::int64_t hold_id, std::int64_t user_id) {
    // A hold owned by another user gives nullopt, the same as a missing one, so callers cannot
    // tell the two apart.
    std::optional<Row> row =
        cursor.execute(u"SELECT * FROM held_carts WHERE id = ? AND user_id = ?"_s, hold_id, user_id)
            .fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    return hold_from_row(*row);
}

// Checks the shift recorded on the hold against the hold's owner, not the caller, so an admin
// cancelling another user's hold is checked against that owner's shift.
bool shift_open_for(Cursor& cursor, const HeldCart& hold) {
    return cursor
               .scalar(
                   u"SELECT COUNT(*) FROM cashier_shifts WHERE id = ? AND user_id = ? AND status = 'OPEN'"_s,
                   hold.shift_id, hold.user_id)
               .toLongLong() > 0;
}

// Counts item rows, that is distinct lines, not quantities.
std::int64_t item_count(Cursor& cursor, std::int64_t hold_id) {
    return cursor.scalar(u"SELECT COUNT(*) FROM held_cart_items WHERE held_cart_id = ?"_s, hold_id)
        .toLongLong();
}

// The figures the resume and cancel audit rows share.
QJsonObject status_audit_value(const HeldCart& hold, std::int64_t item_types) {
    // Uses the hold's total_snapshot, which read_record replaces with the discount summary's net
    // total when one exists.
    return QJsonObject{{u"hold_id"_s, static_cast<qint64>(hold.id)},
                       {u"shift_id"_s, static_cast<qint64>(hold.shift_id)},
                       {u"label"_s, hold.label},
                       {u"item_types"_s, static_cast<qint64>(item_types)},
                       {u"total_item"_s, static_cast<qint64>(hold.total_item_snapshot)},
                       {u"total_snapshot"_s, static_cast<qint64>(hold.total_snapshot)}};
}

// The audit entity id is the hold id; the reason is set only for cancellations.
void record_audit(Cursor& cursor, const UserRef& actor, const QString& action, const HeldCart& hold,
                  QJsonObject value, std::optional<QString> reason = std::nullopt) {
    AuditEntry entry = AuditEntry::about(action, u"hold"_s, u"held_cart"_s, QString::number(hold.id));
    entry.new_value = std::move(value);
    entry.reason = std::move(reason);
    AuditLogService::record_with_cursor(cursor, entry, actor);
}

// Only HELD holds in the shift count, so the label of a resumed or cancelled hold can be used
// again.
bool label_in_use(Cursor& cursor, std::int64_t shift_id, const QString& label) {
    // LOWER() here matches the unique index exactly (SQLite folds ASCII only).
    return cursor
               .scalar(
                   u"SELECT COUNT(*) FROM held_carts WHERE shift_id = ? AND status = 'HELD' "
                   u"AND LOWER(label) = LOWER(?)"_s,
                   shift_id, label)
               .toLongLong() > 0;
}

// Feeds queue_label so that a generated label never collides with one still held in the shift.
QStringList held_labels(Cursor& cursor, std::int64_t shift_id) {
    QStringList labels;
    for (const Row& row :
         cursor.execute(u"SELECT label FROM held_carts WHERE shift_id = ? AND status = 'HELD'"_s, shift_id)
             .fetchall())
        labels << row.text(u"label"_s);
    return labels;
}

void insert_line(Cursor& cursor, std::int64_t hold_id, const CartItem& line,
                 const std::optional<Member>& member, const QString& now) {
    // The stored subtotal is the member-adjusted unit price times qty, before any promotion
    // discount.
    cursor.execute(
        u"INSERT INTO held_cart_items (held_cart_id, product_id, product_name_snapshot, sale_unit, "
        u"conversion_qty, qty, qty_base, unit_price_snapshot, subtotal_snapshot) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        hold_id, line.id, line.name, line.sale_unit, line.unit_multiplier, line.qty, line.qty_base,
        line.price, checked_mul(line.price, line.qty));
    // The new item id must be read before any other insert, because both snapshot tables key on
    // it.
    const std::int64_t item_id = cursor.lastrowid();

    // The member comes from the line if it carries one, otherwise from the hold's member; a member
    // rule with neither throws, and the whole hold is abandoned because nothing is committed yet.
    if (line.member_price_rule_id) {
        const std::optional<std::int64_t> member_id =
            line.member_price_member_id ? line.member_price_member_id
                                        : (member ? std::optional(member->id) : std::nullopt);
        if (!member_id) throw ValueError(kSnapshotMessage);
        // Unit saving is regular minus member price, e.g. 12000 − 10000 = 2000, and the stored
        // total for qty 3 is 6000.
        const Rupiah saving = checked_sub(line.regular_price, line.price);
        cursor.execute(
            u"INSERT INTO held_cart_item_member_price_snapshots (held_cart_item_id, held_cart_id, member_id, "
            u"member_price_rule_id, sale_unit, regular_unit_price_snapshot, effective_member_unit_price, "
            u"unit_saving, qty, total_member_saving, policy_version, created_at) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            item_id, hold_id, *member_id, *line.member_price_rule_id, line.member_price_unit,
            line.regular_price, line.price, saving, line.qty, checked_mul(saving, line.qty),
            kMemberPricePolicyVersion.toString(), now);
    }
    // price_after_promo is dereferenced because normalize_lines always fills it; the price before
    // promotion recorded here is the member-adjusted price, e.g. a 500 discount on qty 4 stores a
    // total of 2000.
    if (line.promotion_rule_id) {
        // The total follows from the unit discount so a quantity changed after the last repricing
        // cannot leave a snapshot that contradicts itself.
        cursor.execute(
            u"INSERT INTO held_cart_item_promotion_snapshots (held_cart_item_id, held_cart_id, "
            u"promotion_rule_id, promo_code_snapshot, promo_name_snapshot, "
            u"effective_unit_price_before_promo, "
            u"unit_promo_discount, qty, total_promo_discount, unit_price_after_promo, eligibility_snapshot, "
            u"policy_version, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'ELIGIBLE_AT_HOLD', ?, ?)"_s,
            item_id, hold_id, *line.promotion_rule_id, line.promo_code, line.promo_name, line.price,
            line.unit_promo_discount, line.qty, checked_mul(line.unit_promo_discount, line.qty),
            *line.price_after_promo, kPromotionPolicyVersion.toString(), now);
    }
}

// A held line with the evidence of its prices, as one joined row.
const QString kResumeLinesSql =
    uR"sql(
SELECT i.product_id, i.product_name_snapshot, i.sale_unit, i.conversion_qty, i.qty, i.qty_base,
       i.unit_price_snapshot,
       m.held_cart_item_id AS m_item, m.member_id AS m_member, m.member_price_rule_id AS m_rule,
       m.sale_unit AS m_unit, m.regular_unit_price_snapshot AS m_regular, m.unit_saving AS m_saving,
       p.held_cart_item_id AS p_item, p.promotion_rule_id AS p_rule, p.promo_code_snapshot AS p_code,
       p.promo_name_snapshot AS p_name, p.effective_unit_price_before_promo AS p_before,
       p.unit_promo_discount AS p_unit, p.total_promo_discount AS p_total,
       p.unit_price_after_promo AS p_after,
       r.customer_scope AS r_scope, r.priority AS r_priority, r.discount_mode AS r_mode,
       r.requested_value AS r_value, r.minimum_qty AS r_minimum
FROM held_cart_items i
LEFT JOIN held_cart_item_member_price_snapshots m ON m.held_cart_item_id = i.id
LEFT JOIN held_cart_item_promotion_snapshots p ON p.held_cart_item_id = i.id
LEFT JOIN product_promotion_rules r ON r.id = p.promotion_rule_id
WHERE i.held_cart_id = ?
ORDER BY i.id)sql"_s;

// Units and stock come from the current product, while name, quantities and prices come from the
// held snapshot, so resuming keeps the prices as they were held.
CartItem line_from_row(const Row& row, const Product& product) {
    CartItem item;
    item.id = product.id;
    item.name = row.text(u"product_name_snapshot"_s);
    item.base_unit = product.base_unit;
    item.pack_unit = product.pack_unit;
    item.pack_qty = product.pack_qty;
    item.stock = product.stock;
    item.sale_unit = row.text(u"sale_unit"_s);
    item.unit_multiplier = row.integer(u"conversion_qty"_s);
    item.qty = row.integer(u"qty"_s);
    item.qty_base = row.integer(u"qty_base"_s);
    // The snapshot unit price becomes both price and unit_price of the rebuilt line.
    const Rupiah unit_price = row.integer(u"unit_price_snapshot"_s);
    item.price = unit_price;
    item.unit_price = unit_price;

    // Without a member snapshot the regular price equals the held price and the unit key is
    // derived from the product and sale unit; a non-null m_item means the LEFT JOIN found a member
    // snapshot, which then overrides these.
    item.member_price_policy_version = kMemberPricePolicyVersion.toString();
    item.member_price_unit = ProductMemberPriceModel::unit_key(product, item.sale_unit);
    item.regular_price = unit_price;
    if (!row.is_null(u"m_item"_s)) {
        item.regular_price = row.integer(u"m_regular"_s);
        item.member_price_rule_id = optional_integer(row, u"m_rule"_s);
        // Applied only when the snapshot has a rule id.
        item.member_price_applied = item.member_price_rule_id.has_value();
        item.member_price_member_id = row.integer(u"m_member"_s);
        item.member_price_unit = row.text(u"m_unit"_s);
        item.unit_member_saving = row.integer(u"m_saving"_s);
    }

    // Without a promotion snapshot the price after promotion equals the held unit price, meaning
    // no discount.
    item.promotion_policy_version = kPromotionPolicyVersion.toString();
    item.price_after_promo = unit_price;
    item.unit_price_after_promo = unit_price;
    if (!row.is_null(u"p_item"_s)) {
        item.promotion_rule_id = optional_integer(row, u"p_rule"_s);
        item.promo_code = optional_text(row, u"p_code"_s);
        item.promo_name = optional_text(row, u"p_name"_s);
        item.effective_unit_price_before_promo = row.integer(u"p_before"_s);
        item.unit_promo_discount = row.integer(u"p_unit"_s);
        item.total_promo_discount = row.integer(u"p_total"_s);
        item.price_after_promo = row.integer(u"p_after"_s);
        item.unit_price_after_promo = item.price_after_promo;
        // The snapshot keeps what the price needs; the rule's description comes from the rule itself,
        // which is never deleted. Checkout resolves the promotion again in any case.
        if (!row.is_null(u"r_mode"_s)) {
            // These rule fields are filled only when the join still finds the promotion rule;
            // otherwise they keep their defaults.
            item.promo_customer_scope = row.text(u"r_scope"_s);
            item.promo_priority = row.integer(u"r_priority"_s);
            item.promo_discount_mode = row.text(u"r_mode"_s);
            item.promo_requested_value = row.integer(u"r_value"_s);
            item.promo_minimum_qty = row.integer(u"r_minimum"_s);
        }
    }
    return item;
}

}  // namespace

// Each problem appears on its own line in the message, prefixed with "- ", and the list is also
// kept for callers that show the problems separately.
HeldCartStockError::HeldCartStockError(QStringList problems)
    : ValueError(u"Stok tidak mencukupi untuk melanjutkan hold:\n- "_s + problems.join(u"\n- "_s)),
      problems_(std::move(problems)) {}

// Works on copies and returns them in input order. It refuses an empty cart and checks every
// numeric field against its bound. It fills the regular price and the price after promotion, and
// requires qty_base = qty × unit_multiplier, e.g. qty 2 of a 12-piece unit needs qty_base 24.
CartItems HeldCartModel::normalize_lines(const CartItems& items) {
    if (items.empty()) throw ValueError(refusals::kEmptyCart);
    CartItems lines;
    lines.reserve(items.size());
    QSet<QString> keys;
    for (const CartItem& source : items) {
        CartItem line = source;
        check_minimum(line.id, 1, u"Produk"_s);
        check_minimum(line.unit_multiplier, 1, u"Konversi unit"_s);
        check_minimum(line.qty, 1, u"Qty"_s);
        check_minimum(line.qty_base, 1, u"Qty dasar"_s);
        check_minimum(line.price, 0, u"Harga"_s);
        // A line never repriced for members has no regular price of its own yet.
        if (line.regular_price == 0) line.regular_price = line.price;
        check_minimum(line.regular_price, 0, u"Harga reguler"_s);
        check_minimum(line.unit_promo_discount, 0, u"Potongan promo"_s);
        // Stored so that every later total and snapshot uses the same figure.
        line.price_after_promo = line.price_after_promotion();
        check_minimum(*line.price_after_promo, 0, u"Harga setelah promo"_s);
        line.name = line.name.trimmed();
        line.sale_unit = line.sale_unit.trimmed();
        if (line.name.isEmpty() || line.sale_unit.isEmpty() ||
            line.qty_base != checked_mul(line.qty, line.unit_multiplier))
            throw ValueError(kSnapshotMessage);
        // The key folds case, so product 7 sold as "Box" and as "box" both give "7:box" and are
        // refused as duplicates.
        const QString key = QString::number(line.id) + u':' + line.sale_unit.toLower();
        if (keys.contains(key)) throw ValueError(u"Item hold duplikat."_s);
        keys.insert(key);
        lines.push_back(std::move(line));
    }
    return lines;
}

// Starts at max(start, 1) and zero-pads to at least three digits, skipping labels already taken
// without regard to case. For example, start 2 with "Antrean #002" taken returns "Antrean #003";
// numbers above 999 simply get more digits.
QString HeldCartModel::queue_label(std::int64_t start, const QStringList& taken) {
    QSet<QString> used;
    for (const QString& label : taken)
        used.insert(label.toLower());
    for (std::int64_t number = std::max<std::int64_t>(start, 1);; ++number) {
        const QString label = u"Antrean #%1"_s.arg(number, 3, 10, QChar(u'0'));
        if (!used.contains(label.toLower())) return label;
    }
}

HeldCartRecord HeldCartModel::create_hold(const UserRef& actor, const HoldRequest& request) const {
    const std::int64_t user_id = actor_id(actor);
    const CartItems lines = normalize_lines(request.items);
    // The member, when given, must have a positive id.
    if (request.member) check_minimum(request.member->id, 1, u"Member"_s);

    // Four sums over the normalized lines. For one line with regular 12000, member price 10000,
    // after promotion 9500 and qty 2: catalog 24000, member 20000, gross 19000. The audit row then
    // records a member saving of 4000 and a promotion discount of 1000.
    std::int64_t total_item = 0;
    Rupiah gross = 0;
    Rupiah catalog_subtotal = 0;
    Rupiah member_subtotal = 0;
    for (const CartItem& line : lines) {
        total_item = checked_add(total_item, line.qty_base);
        gross = checked_add(gross, checked_mul(*line.price_after_promo, line.qty));
        catalog_subtotal = checked_add(catalog_subtotal, checked_mul(line.regular_price, line.qty));
        member_subtotal = checked_add(member_subtotal, checked_mul(line.price, line.qty));
    }
    const DiscountResolution resolution = ManualDiscountModel::resolve(lines, request.discount);
    // resolve computes its own gross from the same lines; a mismatch means the line snapshots and
    // the discount disagree, so the hold is refused.
    if (resolution.gross_subtotal != gross) throw ValueError(u"Snapshot total hold tidak sesuai diskon."_s);
    const QString customer_name = request.customer_name.trimmed();

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The active shift is read inside the transaction, on the same cursor that writes the hold.
    const std::optional<Row> shift = ShiftModel::get_active_shift(user_id, cursor);
    if (!shift) throw ValueError(kNeedsShiftMessage);
    const std::int64_t shift_id = shift->integer(u"id"_s);

    QString label = request.label.trimmed();
    // The counter counts every hold ever made in the shift, resumed and cancelled included, so
    // after three holds the next label starts at number 4 and skips any label still held.
    if (label.isEmpty()) {
        const std::int64_t made =
            cursor.scalar(u"SELECT COUNT(*) FROM held_carts WHERE shift_id = ?"_s, shift_id).toLongLong();
        label = queue_label(made + 1, held_labels(cursor, shift_id));
    } else if (label_in_use(cursor, shift_id, label)) {
        // A label typed by the user is checked without regard to case, against HELD holds in the
        // shift only.
        throw ValueError(kLabelTakenMessage);
    }

    const QString now = utc_now_string();
    try {
        // No member and a blank customer name are stored as NULL; the total stored is the net
        // after the manual discount.
        cursor.execute(
            u"INSERT INTO held_carts (shift_id, user_id, label, member_id, customer_name_snapshot, status, "
            u"total_item_snapshot, total_snapshot, created_at) VALUES (?, ?, ?, ?, ?, 'HELD', ?, ?, ?)"_s,
            shift_id, user_id, label, request.member ? std::optional(request.member->id) : std::nullopt,
            null_if_empty(customer_name), total_item, resolution.net_total, now);
    } catch (const IntegrityError& error) {
        // The unique index backs up the check above against a writer racing it.
        if (error.message().contains(u"uq_held_carts_active_label"_s) ||
            error.message().contains(u"UNIQUE constraint"_s))
            throw ValueError(kLabelTakenMessage);
        // Any other integrity error is rethrown unchanged.
        throw;
    }
    const std::int64_t hold_id = cursor.lastrowid();
    for (const CartItem& line : lines)
        insert_line(cursor, hold_id, line, request.member, now);

    // A summary row is written only when the resolution has a discount mode.
    if (resolution.discount_mode) {
        cursor.execute(
            u"INSERT INTO held_cart_discount_summaries (held_cart_id, discount_mode, requested_value, "
            u"resolved_discount_amount, gross_subtotal, net_total, reason, policy_version, created_at) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            hold_id, *resolution.discount_mode, resolution.requested_value,
            resolution.resolved_discount_amount, resolution.gross_subtotal, resolution.net_total,
            resolution.reason, resolution.policy_version, now);
    }

    // Dereferenced because the hold was inserted in this transaction; the audit row and the return
    // value both use the stored record.
    HeldCartRecord record = *read_record(cursor, hold_id);
    record_audit(
        cursor, actor, u"HOLD_CREATE"_s, record,
        QJsonObject{{u"hold_id"_s, static_cast<qint64>(hold_id)},
                    {u"shift_id"_s, static_cast<qint64>(shift_id)},
                    {u"label"_s, label},
                    {u"item_types"_s, static_cast<qint64>(lines.size())},
                    {u"total_item"_s, static_cast<qint64>(total_item)},
                    {u"total_snapshot"_s, static_cast<qint64>(resolution.net_total)},
                    {u"catalog_subtotal"_s, static_cast<qint64>(catalog_subtotal)},
                    {u"member_saving"_s, static_cast<qint64>(catalog_subtotal - member_subtotal)},
                    {u"promotion_discount"_s, static_cast<qint64>(member_subtotal - gross)},
                    {u"manual_discount"_s, static_cast<qint64>(resolution.resolved_discount_amount)}});
    transaction.commit();
    return record;
}

std::optional<HeldCartRecord> HeldCartModel::get_by_id(std::int64_t hold_id) const {
    return read_record(cursor(), hold_id);
}

// Static so it can run on a caller's cursor inside a transaction. It returns nullopt when there is
// no header, and otherwise reads the items in insertion order and then the optional discount
// summary.
std::optional<HeldCartRecord> HeldCartModel::read_record(Cursor& cursor, std::int64_t hold_id) {
    std::optional<Row> header =
        cursor.execute(u"SELECT * FROM held_carts WHERE id = ?"_s, hold_id).fetchone();
    cursor.reset();
    if (!header) return std::nullopt;
    HeldCartRecord record;
    // Only the HeldCart part of the record is assigned; items and discount are filled below.
    static_cast<HeldCart&>(record) = hold_from_row(*header);

    Statement lines(
        cursor,
        u"SELECT id, held_cart_id, product_id, product_name_snapshot, sale_unit, conversion_qty, qty, "
        u"qty_base, unit_price_snapshot, subtotal_snapshot FROM held_cart_items "
        u"WHERE held_cart_id = ? ORDER BY id"_s);
    lines.bind(1, hold_id);
    while (lines.step()) {
        HeldCartItem item;
        item.id = lines.integer(0);
        item.held_cart_id = lines.integer(1);
        // product_id is nullable, so it is read as optional.
        item.product_id = lines.optional_integer(2);
        item.product_name_snapshot = lines.text(3);
        item.sale_unit = lines.text(4);
        item.conversion_qty = lines.integer(5);
        item.qty = lines.integer(6);
        item.qty_base = lines.integer(7);
        item.unit_price_snapshot = lines.money(8);
        item.subtotal_snapshot = lines.money(9);
        record.items.push_back(std::move(item));
    }

    std::optional<Row> discount =
        cursor.execute(u"SELECT * FROM held_cart_discount_summaries WHERE held_cart_id = ?"_s, hold_id)
            .fetchone();
    cursor.reset();
    if (discount) {
        HeldCartDiscount summary;
        summary.discount_mode = discount->text(u"discount_mode"_s);
        summary.requested_value = discount->integer(u"requested_value"_s);
        summary.resolved_discount_amount = discount->money(u"resolved_discount_amount"_s);
        summary.gross_subtotal = discount->money(u"gross_subtotal"_s);
        summary.net_total = discount->money(u"net_total"_s);
        summary.reason = discount->text(u"reason"_s);
        summary.policy_version = discount->text(u"policy_version"_s);
        summary.created_at = discount->text(u"created_at"_s);
        // When a discount summary exists its net total overrides the header's total snapshot in
        // the returned record.
        record.total_snapshot = summary.net_total;
        record.discount = std::move(summary);
    }
    return record;
}

// Limited to the caller's own holds in the caller's active shift; having no active shift throws.
std::vector<ActiveHeldCart> HeldCartModel::list_active(const UserRef& actor) const {
    const std::int64_t user_id = actor_id(actor);
    const std::optional<Row> shift = ShiftModel::get_active_shift(user_id, cursor());
    if (!shift) throw ValueError(kNeedsShiftMessage);
    return list_held(shift->integer(u"id"_s), user_id);
}

// Every user's held carts in the shift, with no session or role check.
std::vector<ActiveHeldCart> HeldCartModel::list_held_in_shift(std::int64_t shift_id) const {
    return list_held(shift_id, std::nullopt);
}

std::vector<ActiveHeldCart> HeldCartModel::list_held(std::int64_t shift_id,
                                                     std::optional<std::int64_t> user_id) const {
    // The display total falls back to the header total when there is no discount summary. A NULL
    // ?2 disables the owner filter, and holds come in creation order with id breaking ties.
    Cursor& reader = cursor();
    std::vector<ActiveHeldCart> rows;
    for (const Row& row : reader
                              .execute(uR"sql(
SELECT h.*, COALESCE(d.net_total, h.total_snapshot) AS display_total_snapshot, u.username AS cashier_name,
       m.name AS member_name,
       (SELECT COUNT(*) FROM held_cart_items i WHERE i.held_cart_id = h.id) AS item_types
FROM held_carts h
LEFT JOIN held_cart_discount_summaries d ON d.held_cart_id = h.id
LEFT JOIN users u ON u.id = h.user_id
LEFT JOIN members m ON m.id = h.member_id
WHERE h.shift_id = ?1 AND (?2 IS NULL OR h.user_id = ?2) AND h.status = 'HELD'
ORDER BY h.created_at, h.id)sql"_s,
                                       shift_id, user_id)
                              .fetchall()) {
        ActiveHeldCart active;
        static_cast<HeldCart&>(active) = hold_from_row(row);
        active.display_total_snapshot = row.money(u"display_total_snapshot"_s);
        active.cashier_name = row.text(u"cashier_name"_s);
        active.member_name = optional_text(row, u"member_name"_s);
        active.item_types = row.integer(u"item_types"_s);
        rows.push_back(std::move(active));
    }
    return rows;
}

HeldCartResume HeldCartModel::resume_hold(const UserRef& actor, std::int64_t hold_id, const LoadAction& load,
                                          const RollbackAction& rollback) const {
    // Both callbacks are required before anything else is checked.
    if (!load || !rollback) throw ValueError(kCallbackMessage);
    const std::int64_t user_id = actor_id(actor);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // A missing hold and another user's hold both give the same PermissionError.
    const std::optional<HeldCart> hold = owned_hold(cursor, hold_id, user_id);
    if (!hold) throw PermissionError(kNotAccessibleMessage);
    if (hold->status != kHoldStatusHeld) throw ValueError(kNotResumableMessage);
    if (!shift_open_for(cursor, *hold)) throw ValueError(kShiftClosedMessage);

    // The rows are fetched once and used both for the stock check and to rebuild the lines.
    const std::vector<Row> rows = cursor.execute(kResumeLinesSql, hold_id).fetchall();
    std::map<std::int64_t, std::optional<Product>> products;
    std::map<std::int64_t, std::int64_t> required;
    for (const Row& row : rows) {
        const std::int64_t product_id = row.integer(u"product_id"_s);
        // Each product is read once, however many lines name it; a line with a NULL product id is
        // recorded as no product.
        if (!products.contains(product_id))
            products.emplace(product_id, row.is_null(u"product_id"_s)
                                             ? std::nullopt
                                             : ProductModel::read_by_id(cursor, product_id));
        // Base quantities add up across lines of the same product, e.g. 3 pieces plus one box of
        // 12 need 15 against the stock.
        required[product_id] = checked_add(required[product_id], row.integer(u"qty_base"_s));
    }
    QStringList problems;
    // A product on several lines is reported once.
    const auto add_problem = [&problems](const QString& text) {
        if (!problems.contains(text)) problems << text;
    };
    for (const Row& row : rows) {
        const std::int64_t product_id = row.integer(u"product_id"_s);
        const std::optional<Product>& product = products.at(product_id);
        const QString name = row.text(u"product_name_snapshot"_s);
        if (!product) {
            add_problem(name + u": produk tidak tersedia"_s);
            continue;
        }
        if (!product->is_active) add_problem(name + u": produk sedang nonaktif"_s);
        // Stock is compared with the combined requirement, not with each line's own quantity.
        if (product->stock < required.at(product_id)) {
            add_problem(u"%1: perlu %2, tersedia %3"_s.arg(name, QString::number(required.at(product_id)),
                                                           QString::number(product->stock)));
        }
    }
    // Every problem is gathered before throwing, so the caller sees all of them at once; nothing
    // has been written at this point.
    if (!problems.isEmpty()) throw HeldCartStockError(problems);

    HeldCartResume snapshot;
    if (hold->member_id) {
        snapshot.member = MemberModel::read_by_id(cursor, *hold->member_id);
        // The hold's member must still exist and be active.
        if (!snapshot.member || !snapshot.member->is_active) throw ValueError(kMemberGoneMessage);
    }
    // Dereferenced because any line without a product was already refused above.
    for (const Row& row : rows)
        snapshot.cart_items.push_back(line_from_row(row, *products.at(row.integer(u"product_id"_s))));
    snapshot.customer_name = hold->customer_name_snapshot.value_or(QString());
    // Only the request (mode, value, reason) is passed on, so the page resolves the discount
    // again.
    if (const std::optional<HeldCartRecord> record = read_record(cursor, hold_id);
        record && record->discount) {
        snapshot.discount = ManualDiscountRequest{
            record->discount->discount_mode, record->discount->requested_value, record->discount->reason};
    }
    snapshot.hold = *hold;

    // From here on the page holds the cart: any failure empties it again.
    try {
        // load runs before the status changes; if it throws, the catch below rolls back the
        // transaction and calls rollback.
        load(snapshot);
        const QString now = utc_now_string();
        cursor.execute(
            u"UPDATE held_carts SET status = 'RESUMED', resumed_at = ? WHERE id = ? AND status = 'HELD'"_s,
            now, hold_id);
        // The status guard makes a hold already resumed elsewhere fail with a row count of 0.
        if (cursor.rowcount() != 1) throw ValueError(kNotResumableMessage);
        snapshot.hold.status = kHoldStatusResumed.toString();
        snapshot.hold.resumed_at = now;
        record_audit(cursor, actor, u"HOLD_RESUME"_s, snapshot.hold,
                     status_audit_value(snapshot.hold, static_cast<std::int64_t>(rows.size())));
        transaction.commit();
    } catch (...) {
        // Both the database and the page are undone before the error is rethrown.
        transaction.rollback();
        rollback();
        throw;
    }
    return snapshot;
}

HeldCartRecord HeldCartModel::cancel_hold(const UserRef& actor, std::int64_t hold_id, const QString& reason,
                                          bool any_owner) const {
    // The reason is trimmed and must be non-empty and no longer than kMaxReasonLength.
    const std::int64_t user_id = actor_id(actor);
    const QString text = reason.trimmed();
    if (text.isEmpty()) throw ValueError(kReasonRequiredMessage);
    if (text.size() > kMaxReasonLength) throw ValueError(kReasonTooLongMessage);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // An administrator may cancel another user's hold so that an absent cashier's shift can be closed;
    // the audit row then names the owner.
    const std::optional<HeldCart> hold =
        any_owner ? any_hold(cursor, hold_id) : owned_hold(cursor, hold_id, user_id);
    // A missing hold and a closed shift give the same PermissionError, and both are checked before
    // the status.
    if (!hold || !shift_open_for(cursor, *hold)) throw PermissionError(kNotAccessibleMessage);
    if (hold->status != kHoldStatusHeld) throw ValueError(kNotCancellableMessage);

    cursor.execute(
        u"UPDATE held_carts SET status = 'CANCELLED', cancelled_at = ?, cancellation_reason = ? "
        u"WHERE id = ? AND status = 'HELD'"_s,
        utc_now_string(), text, hold_id);
    // A concurrent resume or cancel leaves zero rows updated, so this throws instead of recording
    // a second audit row.
    if (cursor.rowcount() != 1) throw ValueError(kNotCancellableMessage);
    HeldCartRecord record = *read_record(cursor, hold_id);
    // Counted after the update; this is the number of distinct lines on the hold.
    QJsonObject value = status_audit_value(record, item_count(cursor, hold_id));
    // The owner is added only when the actor is someone else, as in an admin cancellation.
    if (record.user_id != user_id) value.insert(u"owner_user_id"_s, static_cast<qint64>(record.user_id));
    record_audit(cursor, actor, u"HOLD_CANCEL"_s, record, std::move(value), text);
    transaction.commit();
    return record;
}

}  // namespace talvor
