/*
 * Reads members, with each point balance summed from the point ledger, searches them, and creates,
 * updates and deletes them with an audit entry. Each write opens its own cursor and write
 * transaction and makes its checks and change on that cursor. It records the audit entry through
 * the same cursor and commits only afterwards. Reads share one SELECT and one row mapper, and the
 * Column enum mirrors that SELECT's column order. A blank member code is replaced by a generated
 * MBR- code, moved past any code another member already holds.
 */
#include "models/member_model.h"

#include <QJsonObject>
#include <algorithm>

#include "access/audit_log_service.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// These are column positions in kSelect, so the two must be reordered together.
enum Column { kId, kName, kPhone, kEmail, kAddress, kBarcode, kBalance, kSpent, kProfit, kActive, kCreated };

// The balance is summed per member through idx_point_ledger_member_time, so a list of every member
// costs one index probe each instead of a pass over the whole ledger.
const QString kSelect =
    u"SELECT m.id, m.name, m.phone, m.email, m.address, m.barcode, "
    u"(SELECT COALESCE(SUM(l.points_delta), 0) FROM member_point_ledger l WHERE l.member_id = m.id), "
    u"m.total_spent, m.total_profit, m.is_active, m.created_at FROM members m"_s;

// One parameter serves all four columns, and a backslash escapes LIKE wildcards in the pattern.
const QString kSearchWhere =
    u" WHERE m.name LIKE ?1 ESCAPE '\\' OR m.phone LIKE ?1 ESCAPE '\\' OR m.barcode LIKE ?1 ESCAPE '\\' "
    u"OR m.email LIKE ?1 ESCAPE '\\'"_s;

Member member_from(const Statement& row) {
    Member member;
    member.id = row.integer(kId);
    member.name = row.text(kName);
    member.phone = row.text(kPhone);
    member.email = row.text(kEmail);
    member.address = row.text(kAddress);
    member.barcode = row.text(kBarcode);
    // A null balance reads as 0 and a null active flag reads as active.
    member.points_balance = row.optional_integer(kBalance).value_or(0);
    member.total_spent = row.money(kSpent);
    member.total_profit = row.money(kProfit);
    member.is_active = row.optional_integer(kActive).value_or(1) != 0;
    member.created_at = row.text(kCreated);
    return member;
}

// Only the form fields are audited; balance, totals and creation time are left out of old and new
// values.
QJsonObject audit_value(const Member& member) {
    return QJsonObject{{u"name"_s, member.name},       {u"phone"_s, member.phone},
                       {u"email"_s, member.email},     {u"address"_s, member.address},
                       {u"barcode"_s, member.barcode}, {u"is_active"_s, member.is_active}};
}

// The name is simplified, so inner runs of whitespace collapse to one space and a whitespace-only
// name is refused. The other texts are only trimmed and may end up empty.
MemberFields trimmed(const MemberFields& fields) {
    MemberFields clean = fields;
    clean.name = fields.name.simplified();
    clean.phone = fields.phone.trimmed();
    clean.email = fields.email.trimmed();
    clean.address = fields.address.trimmed();
    clean.barcode = fields.barcode.trimmed();
    if (clean.name.isEmpty()) throw ValueError(MemberModel::kNameRequiredMessage);
    return clean;
}

// The generated code of `from`, or of the next id whose code nobody has typed: a generated code must
// never attach the counter to another member.
QString first_free_code(Cursor& cursor, std::int64_t from, std::int64_t member_id) {
    // Codes are tried upward from `from`, skipping any held by a member other than `member_id`.
    // Worked example: member 42, whose code MBR-000042 was typed on another member, receives
    // MBR-000043 if that code is free.
    for (std::int64_t number = from;; ++number) {
        const QString code = MemberModel::generate_barcode(number);
        if (!MemberModel::barcode_exists_with_cursor(cursor, code, member_id)) return code;
    }
}

}  // namespace

QString MemberModel::generate_barcode(std::int64_t member_id) {
    // Ids are zero-padded to six digits, so 42 gives MBR-000042. Longer ids are not cut: 1234567
    // gives MBR-1234567.
    return u"MBR-"_s + QString::number(member_id).rightJustified(6, u'0');
}

std::vector<Member> MemberModel::read_members(const QString& where, const QString& bind_text,
                                              std::size_t expected) const {
    Statement statement(cursor(), kSelect + where + u" ORDER BY m.id DESC"_s);
    // A null bind_text means the query has no parameter, which is the case for get_all.
    if (!bind_text.isNull()) statement.bind(1, bind_text);
    std::vector<Member> members;
    // Sized up front: a list of every member otherwise moves each record a few times while it grows.
    members.reserve(expected);
    while (statement.step())
        members.push_back(member_from(statement));
    return members;
}

std::vector<Member> MemberModel::get_all() const {
    const std::optional<Row> count = fetch_one(u"SELECT COUNT(*) FROM members"_s);
    // The count only sizes the vector; a missing or negative count reserves nothing, and the rows
    // come from a separate statement.
    return read_members({}, {}, count ? std::size_t(std::max<qlonglong>(0, count->at(0).toLongLong())) : 0);
}

std::vector<Member> MemberModel::search(const QString& keyword) const {
    return read_members(kSearchWhere, like_contains(keyword));
}

std::optional<Member> MemberModel::get_by_id(std::int64_t member_id) const {
    return read_by_id(cursor(), member_id);
}

std::optional<Member> MemberModel::read_by_id(Cursor& cursor, std::int64_t member_id) {
    Statement statement(cursor, kSelect + u" WHERE m.id = ?1"_s);
    statement.bind(1, member_id);
    if (!statement.step()) return std::nullopt;
    return member_from(statement);
}

std::optional<Member> MemberModel::find_for_cashier(const QString& keyword) const {
    const QString key = keyword.trimmed();
    // A blank keyword finds nobody rather than matching everyone.
    if (key.isEmpty()) return std::nullopt;
    // The exact step is one look-up on the code and phone indexes.
    {
        Statement exact(cursor(),
                        kSelect + u" WHERE m.barcode = ?1 OR m.phone = ?1 ORDER BY m.id DESC LIMIT 1"_s);
        exact.bind(1, key);
        if (exact.step()) return member_from(exact);
    }
    // The fallback substring match covers name, phone and code but not email, unlike search. The
    // newest id wins when several members match.
    Statement partial(cursor(), kSelect +
                                    u" WHERE m.name LIKE ?1 ESCAPE '\\' OR m.phone LIKE ?1 ESCAPE '\\' "
                                    u"OR m.barcode LIKE ?1 ESCAPE '\\' ORDER BY m.id DESC LIMIT 1"_s);
    partial.bind(1, like_contains(key));
    if (partial.step()) return member_from(partial);
    return std::nullopt;
}

bool MemberModel::barcode_exists(const QString& barcode, std::optional<std::int64_t> exclude_id) const {
    return barcode_exists_with_cursor(cursor(), barcode, exclude_id);
}

bool MemberModel::barcode_exists_with_cursor(Cursor& cursor, const QString& barcode,
                                             std::optional<std::int64_t> exclude_id) {
    const QString code = barcode.trimmed();
    // A blank code never counts as taken, so a member can be written without a typed code.
    if (code.isEmpty()) return false;
    Statement statement(cursor, u"SELECT 1 FROM members WHERE barcode = ?1 AND id <> ?2 LIMIT 1"_s);
    // When exclude_id is absent, -1 is bound in its place, so the query then applies no exclusion.
    statement.bind_all(code, exclude_id.value_or(-1));
    return statement.step();
}

std::int64_t MemberModel::insert(const MemberFields& fields, std::int64_t points_balance,
                                 const UserRef& current_user) const {
    const MemberFields clean = trimmed(fields);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // The duplicate check runs inside the write transaction, on the same cursor as the insert.
    if (barcode_exists_with_cursor(cursor, clean.barcode, std::nullopt))
        throw ValueError(kDuplicateCodeMessage);
    // A new member cannot start with points. The stored column is written as 0, and the balance
    // comes only from the ledger.
    if (points_balance != 0) throw ValueError(kNewBalanceMessage);
    cursor.execute(
        u"INSERT INTO members (name, phone, email, address, barcode, points_balance, is_active, created_at) "
        u"VALUES (?, ?, ?, ?, ?, 0, ?, ?)"_s,
        clean.name, clean.phone, clean.email, clean.address, clean.barcode, clean.is_active ? 1 : 0,
        utc_now_string());
    const std::int64_t id = cursor.lastrowid();
    // Without a typed code, the member gets one generated from its new id, which exists only after
    // the insert.
    if (clean.barcode.isEmpty()) {
        cursor.execute(u"UPDATE members SET barcode = ? WHERE id = ?"_s, first_free_code(cursor, id, id), id);
    }
    // The member is re-read so the audit records what was stored, including a generated code.
    const Member stored = read_by_id(cursor, id).value();
    AuditEntry entry = AuditEntry::about(u"MEMBER_CREATE"_s, u"member"_s, u"member"_s, QString::number(id));
    entry.new_value = audit_value(stored);
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    return id;
}

void MemberModel::update(std::int64_t member_id, const MemberFields& fields,
                         std::optional<std::int64_t> points_balance, const UserRef& current_user) const {
    MemberFields clean = trimmed(fields);
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    // A blank code is regenerated from the member id, which keeps the member's own generated code
    // when nobody else holds it.
    if (clean.barcode.isEmpty()) {
        clean.barcode = first_free_code(cursor, member_id, member_id);
    } else if (barcode_exists_with_cursor(cursor, clean.barcode, member_id)) {
        throw ValueError(kDuplicateCodeMessage);
    }
    const std::optional<Member> before = read_by_id(cursor, member_id);
    // The balance cannot be edited here: a passed balance must equal the ledger sum, or the update
    // is refused.
    if (!before) throw ValueError(points_balance ? kBalanceLockedMessage : kNotFoundMessage);
    if (points_balance && *points_balance != before->points_balance) throw ValueError(kBalanceLockedMessage);
    cursor.execute(
        u"UPDATE members SET name = ?, phone = ?, email = ?, address = ?, barcode = ?, is_active = ? "
        u"WHERE id = ?"_s,
        clean.name, clean.phone, clean.email, clean.address, clean.barcode, clean.is_active ? 1 : 0,
        member_id);
    const Member after = read_by_id(cursor, member_id).value();
    QString action = u"MEMBER_UPDATE"_s;
    // A change of the active flag is audited as an activation or deactivation instead of a plain
    // update.
    if (before->is_active != after.is_active)
        action = after.is_active ? u"MEMBER_ACTIVATE"_s : u"MEMBER_DEACTIVATE"_s;
    AuditEntry entry = AuditEntry::about(action, u"member"_s, u"member"_s, QString::number(member_id));
    entry.old_value = audit_value(*before);
    entry.new_value = audit_value(after);
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
}

void MemberModel::remove(std::int64_t member_id, const UserRef& current_user) const {
    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<Member> member = read_by_id(cursor, member_id);
    if (!member) throw ValueError(kNotFoundMessage);
    // Sales and held carts keep the member's id without a foreign key, so the database alone would
    // let them dangle; the point rows and price snapshots are also held back by their keys.
    const std::optional<Row> linked =
        cursor
            .execute(
                u"SELECT EXISTS (SELECT 1 FROM transactions WHERE member_id = ?1)"
                u" OR EXISTS (SELECT 1 FROM held_carts WHERE member_id = ?1)"
                u" OR EXISTS (SELECT 1 FROM member_point_ledger WHERE member_id = ?1)"
                u" OR EXISTS (SELECT 1 FROM transaction_point_summaries WHERE member_id = ?1)"
                u" OR EXISTS (SELECT 1 FROM return_point_summaries WHERE member_id = ?1)"
                u" OR EXISTS (SELECT 1 FROM transaction_item_member_price_snapshots "
                u"WHERE member_id = ?1)"
                u" OR EXISTS (SELECT 1 FROM held_cart_item_member_price_snapshots "
                u"WHERE member_id = ?1)"_s,
                member_id)
            .fetchone();
    // The cursor is reset after the check's row is read and before the same cursor runs the
    // DELETE.
    cursor.reset();
    if (linked && linked->at(0).toLongLong() != 0) throw ValueError(kDeleteRefusedMessage);
    // A link that the check above missed but a foreign key catches is reported with the same
    // refusal.
    try {
        cursor.execute(u"DELETE FROM members WHERE id = ?"_s, member_id);
    } catch (const IntegrityError&) {
        throw ValueError(kDeleteRefusedMessage);
    }
    AuditEntry entry =
        AuditEntry::about(u"MEMBER_DELETE"_s, u"member"_s, u"member"_s, QString::number(member_id));
    entry.old_value = audit_value(*member);
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
}

MemberSummary MemberModel::get_summary() const {
    // COUNT always yields a row, while SUM over no rows is null, which leaves active_members
    // absent for an empty table.
    const std::optional<Row> row =
        fetch_one(u"SELECT COUNT(*), SUM(CASE WHEN is_active = 1 THEN 1 ELSE 0 END) FROM members"_s);
    MemberSummary summary;
    if (!row) return summary;
    summary.total_members = row->at(0).toLongLong();
    if (!row->at(1).isNull()) summary.active_members = row->at(1).toLongLong();
    return summary;
}

std::optional<MemberActivity> MemberModel::get_activity_summary(std::int64_t member_id) const {
    const std::optional<Member> member = get_by_id(member_id);
    // A missing member gives nullopt, while a member without sales gets zero counts and totals.
    if (!member) return std::nullopt;
    // Only positive debt amounts are added, and negative debt_amount values are ignored.
    const std::optional<Row> row = fetch_one(
        u"SELECT COUNT(*), COALESCE(SUM(total), 0), COALESCE(SUM(CASE WHEN debt_amount > 0 THEN debt_amount "
        u"ELSE 0 END), 0) FROM transactions WHERE member_id = ?"_s,
        member_id);
    MemberActivity activity;
    activity.id = member->id;
    activity.name = member->name;
    activity.points_balance = member->points_balance;
    activity.is_active = member->is_active;
    if (row) {
        activity.transaction_count = row->at(0).toLongLong();
        activity.total_transactions = money_from_db(row->at(1));
        activity.active_debt = money_from_db(row->at(2));
    }
    return activity;
}

}  // namespace talvor
