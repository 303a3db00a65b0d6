/*
 * Member points live in an append-only ledger, and a member's balance is the sum of that member's
 * points_delta rows. At checkout, policy() works out the points a sale earns and how many may be
 * redeemed from its profit, total and balance. record_sale then writes one sale summary and up to
 * two ledger rows inside the caller's transaction. For a return, calculate_return finds the sale's
 * summary, which is either stored or derived from an older sale's point columns. It sets targets
 * from the cumulative figures of all returns of that sale and takes off what earlier return
 * summaries already did; record_return writes that result. history replays the ledger to give
 * running balances, and reconcile runs checks and collects anomalies without writing anything.
 */
#include "models/member_point_model.h"

#include <QDateTime>
#include <algorithm>

#include "access/permission_service.h"
#include "database/request_key.h"
#include "database/statement.h"
#include "database/write_transaction.h"
#include "models/pricing_stack_model.h"
#include "utils/errors.h"
#include "utils/money.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// The table and columns that record_sale passes to RequestKey::refuse_replay before it writes a
// sale summary.
constexpr RequestKeyColumn kSaleSummaryKey{"transaction_point_summaries", "request_key", "transaction_id"};

// Ledger rows and summaries store the normalized user's id, which may be absent.
std::optional<std::int64_t> actor_id(const UserRef& actor) {
    return PermissionService::normalize_user(actor).id;
}

// Each ledger row is stamped with the current kPointsPolicyVersion. Callers give each event its
// own request key: point_redemption or point_earning of the checkout key, or
// "RETURN_<id>:<event>". reconcile reports any key that appears more than once.
void insert_ledger_row(Cursor& cursor, std::int64_t member_id, const QString& event_type, std::int64_t delta,
                       std::optional<std::int64_t> transaction_id, std::optional<std::int64_t> return_id,
                       const QString& source_type, std::int64_t source_id, const QString& request_key,
                       const QString& description, std::optional<std::int64_t> created_by,
                       const QString& created_at) {
    cursor.execute(
        u"INSERT INTO member_point_ledger (member_id, event_type, points_delta, transaction_id, return_id, "
        u"source_type, source_id, policy_version, request_key, description, created_by, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        member_id, event_type, delta, transaction_id, return_id, source_type, source_id,
        kPointsPolicyVersion.toString(), request_key, description, created_by, created_at);
}

// policy_version is taken from the current constant and not from summary.policy. A summary that is
// read back and inserted again, as persist_legacy_summary does, is therefore stamped with the
// current version.
void insert_summary(Cursor& cursor, const SalePointSummary& summary) {
    const PointPolicy& policy = summary.policy;
    cursor.execute(
        u"INSERT INTO transaction_point_summaries (transaction_id, member_id, balance_before, "
        u"redeemed_points, "
        u"gross_profit_before_points, redeem_limit_snapshot, eligible_profit_snapshot, earned_points, "
        u"balance_after, policy_version, request_key, evidence_status, created_at) "
        u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        summary.transaction_id, summary.member_id, policy.balance_before, policy.redeemed_points,
        policy.gross_profit_before_points, policy.redeem_limit_snapshot, policy.eligible_profit_snapshot,
        policy.earned_points, policy.balance_after, kPointsPolicyVersion.toString(), summary.request_key,
        summary.evidence_status, summary.created_at);
}

// A whole number stored as INTEGER or as a REAL without fraction; absent otherwise.
std::optional<std::int64_t> whole(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    bool ok = false;
    const double real = value.toDouble(&ok);
    // A cast round trip rejects a fraction. For example, 12.0 gives 12, while 12.5 or text that
    // does not convert gives no value.
    if (!ok || real != static_cast<double>(static_cast<std::int64_t>(real))) return std::nullopt;
    return static_cast<std::int64_t>(real);
}

// Rounded toward minus infinity, so a loss rounds away from zero.
std::int64_t floor_div(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    // C++ division truncates toward zero, so the quotient is lowered by one when there is a
    // remainder and the signs differ. For example, -7/2 gives -3, which becomes -4; 7/2 stays 3.
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return quotient;
}

template <SqlBindable... Args>
std::int64_t scalar_integer(Cursor& cursor, const QString& sql, const Args&... params) {
    // A NULL result reads as 0; the sums passed here are also wrapped in COALESCE, so an empty set
    // gives 0.
    return cursor.scalar(sql, params...).toLongLong();
}

}  // namespace

std::int64_t MemberPointModel::balance(std::int64_t member_id) const {
    return balance_with_cursor(cursor(), member_id);
}

std::int64_t MemberPointModel::balance_with_cursor(Cursor& cursor, std::int64_t member_id) {
    // The balance is always summed from the ledger, never read from a stored column; a member with
    // no rows gets 0 from COALESCE.
    Statement statement(
        cursor, u"SELECT COALESCE(SUM(points_delta), 0) FROM member_point_ledger WHERE member_id = ?1"_s);
    statement.bind(1, member_id);
    return statement.step() ? statement.integer(0) : 0;
}

PointPolicy MemberPointModel::policy(std::int64_t gross_profit, std::int64_t total, std::int64_t balance,
                                     std::int64_t redeemed_points) {
    // A negative redemption is refused before any limit is checked.
    if (redeemed_points < 0) throw ValueError(kInvalidPointsMessage);
    const std::int64_t positive_profit = std::max<std::int64_t>(0, gross_profit);
    // The limit is the lowest of the balance (never below 0), the sale total, and half the
    // positive profit. Example: balance 5000, total 30000 and profit 8000 give min(5000, 30000,
    // 4000) = 4000.
    const std::int64_t redeem_limit =
        std::min({std::max<std::int64_t>(0, balance), total, positive_profit / 2});
    // A redemption of zero skips every check. The order of checks decides the message: 500 points
    // against a zero balance gets the minimum message, not the insufficient one.
    if (redeemed_points > 0) {
        if (redeemed_points < kMinimumRedemption) throw ValueError(kMinimumMessage);
        if (balance <= 0 || redeemed_points > balance) throw ValueError(kInsufficientMessage);
        if (redeemed_points > redeem_limit) throw ValueError(kProfitLimitMessage);
        if (redeemed_points > total) throw ValueError(kTotalLimitMessage);
    }
    PointPolicy result;
    result.gross_profit_before_points = gross_profit;
    // The limit is negative only when the total is negative; the snapshot then stores 0.
    result.redeem_limit_snapshot = std::max<std::int64_t>(0, redeem_limit);
    result.eligible_profit_snapshot = std::max<std::int64_t>(0, positive_profit - redeemed_points);
    // One point per 10 of eligible profit, rounded down. Continuing the example with 3000
    // redeemed: eligible profit 5000 earns 500 points, and balance_after is 5000 - 3000 + 500 =
    // 2500.
    result.earned_points = result.eligible_profit_snapshot / 10;
    result.redeemed_points = redeemed_points;
    result.balance_before = balance;
    result.balance_after = balance - redeemed_points + result.earned_points;
    return result;
}

void MemberPointModel::record_sale(Cursor& cursor, std::int64_t transaction_id, std::int64_t member_id,
                                   const PointPolicy& policy, const UserRef& actor,
                                   const QString& request_key, const std::optional<QString>& created_at) {
    // The caller must already hold an open transaction; nothing here commits.
    require_transaction(cursor, "MemberPointModel::record_sale");
    const QString key = request_key.trimmed();
    // The key is trimmed before both the replay check and storage, so " K1 " and "K1" count as the
    // same checkout.
    if (key.isEmpty()) throw ValueError(kRequestKeyMessage);
    RequestKey::refuse_replay(cursor, kSaleSummaryKey, key, u"Poin transaksi ini sudah dicatat."_s);
    // A caller-given time lets the summary and its ledger rows share the sale's timestamp;
    // otherwise the current UTC time is used.
    const QString now = created_at.value_or(utc_now_string());
    SalePointSummary summary;
    summary.transaction_id = transaction_id;
    summary.member_id = member_id;
    summary.policy = policy;
    summary.request_key = key;
    summary.created_at = now;
    // The summary is written even when nothing is earned or redeemed, so a later return still
    // finds point evidence for the sale.
    insert_summary(cursor, summary);
    const std::optional<std::int64_t> by = actor_id(actor);
    // A zero amount writes no ledger row; a redemption is stored as a negative delta.
    if (policy.redeemed_points > 0) {
        insert_ledger_row(cursor, member_id, u"SALE_REDEEM"_s, -policy.redeemed_points, transaction_id,
                          std::nullopt, u"transaction"_s, transaction_id, RequestKey::point_redemption(key),
                          u"Poin digunakan pada transaksi"_s, by, now);
    }
    if (policy.earned_points > 0) {
        insert_ledger_row(cursor, member_id, u"SALE_EARN"_s, policy.earned_points, transaction_id,
                          std::nullopt, u"transaction"_s, transaction_id, RequestKey::point_earning(key),
                          u"Poin hasil transaksi"_s, by, now);
    }
}

std::pair<std::optional<SalePointSummary>, bool> MemberPointModel::get_or_derive_summary(
    Cursor& cursor, std::int64_t transaction_id) {
    // A stored summary wins over any derivation.
    std::optional<Row> stored =
        cursor
            .execute(
                u"SELECT member_id, balance_before, redeemed_points, gross_profit_before_points, "
                u"redeem_limit_snapshot, eligible_profit_snapshot, earned_points, balance_after, "
                u"policy_version, request_key, evidence_status, created_at "
                u"FROM transaction_point_summaries WHERE transaction_id = ?"_s,
                transaction_id)
            .fetchone();
    cursor.reset();
    if (stored) {
        SalePointSummary summary;
        summary.transaction_id = transaction_id;
        summary.member_id = stored->at(0).toLongLong();
        summary.policy.balance_before = stored->at(1).toLongLong();
        summary.policy.redeemed_points = stored->at(2).toLongLong();
        summary.policy.gross_profit_before_points = stored->at(3).toLongLong();
        summary.policy.redeem_limit_snapshot = stored->at(4).toLongLong();
        summary.policy.eligible_profit_snapshot = stored->at(5).toLongLong();
        summary.policy.earned_points = stored->at(6).toLongLong();
        summary.policy.balance_after = stored->at(7).toLongLong();
        summary.policy.policy_version = stored->at(8).toString();
        summary.request_key = stored->at(9).toString();
        summary.evidence_status = stored->at(10).toString();
        summary.created_at = stored->at(11).toString();
        // false: the summary was read back, not derived.
        return {summary, false};
    }
    // Fallback for older sales: reads their point columns and counts their returns.
    const std::optional<Row> sale =
        cursor
            .execute(
                u"SELECT member_id, member_points_before, member_points_earned, member_points_after, "
                u"gross_profit, total, created_at, "
                u"(SELECT COUNT(*) FROM returns r WHERE r.transaction_id = t.id) "
                u"FROM transactions t WHERE id = ?"_s,
                transaction_id)
            .fetchone();
    cursor.reset();
    // There is no summary when the sale is missing, has no member, or already has returns. A
    // summary is therefore derived only before a sale's first return; record_return then stores
    // it.
    if (!sale || sale->at(0).isNull() || sale->at(7).toLongLong() != 0) return {std::nullopt, false};
    const auto before = whole(sale->at(1));
    const auto earned = whole(sale->at(2));
    const auto after = whole(sale->at(3));
    const auto profit = whole(sale->at(4));
    const auto total = whole(sale->at(5));
    // Any column that is NULL or not a whole number leaves the sale without evidence.
    if (!before || !earned || !after || !profit || !total) return {std::nullopt, false};
    const std::int64_t positive_profit = std::max<std::int64_t>(0, *profit);
    // The old columns must agree with the current earning rule. Example: before 200, profit 5300
    // and earned 530 require after = 730; an after of 700 is refused. These columns hold no
    // redemption, so a derived summary always has redeemed 0.
    if (*earned < 0 || *after != *before + *earned || *earned != positive_profit / 10)
        return {std::nullopt, false};
    SalePointSummary summary;
    summary.transaction_id = transaction_id;
    summary.member_id = sale->at(0).toLongLong();
    summary.policy.balance_before = *before;
    summary.policy.redeemed_points = 0;
    summary.policy.gross_profit_before_points = *profit;
    // Same limit formula as policy(). With before 200, total 20000 and profit 5300, the limit is
    // min(200, 20000, 2650) = 200.
    summary.policy.redeem_limit_snapshot = std::max<std::int64_t>(
        0, std::min({std::max<std::int64_t>(0, *before), *total, positive_profit / 2}));
    summary.policy.eligible_profit_snapshot = positive_profit;
    summary.policy.earned_points = *earned;
    summary.policy.balance_after = *after;
    // One fixed key per transaction, the same one that persist_legacy_summary writes.
    summary.request_key = u"LEGACY_RETURN_TX_"_s + QString::number(transaction_id);
    summary.evidence_status = u"LEGACY_COMPLETE"_s;
    summary.created_at = sale->at(6).toString();
    return {summary, true};
}

void MemberPointModel::persist_legacy_summary(Cursor& cursor, const SalePointSummary& summary) {
    // Whatever the input carries, the stored legacy summary has zero redemption, the fixed legacy
    // key and LEGACY_COMPLETE status.
    require_transaction(cursor, "MemberPointModel::persist_legacy_summary");
    SalePointSummary legacy = summary;
    legacy.policy.redeemed_points = 0;
    legacy.request_key = u"LEGACY_RETURN_TX_"_s + QString::number(summary.transaction_id);
    legacy.evidence_status = u"LEGACY_COMPLETE"_s;
    insert_summary(cursor, legacy);
}

ReturnPointEffect MemberPointModel::calculate_return(Cursor& cursor, std::int64_t transaction_id,
                                                     const std::vector<ReturnedItem>& items) {
    // The lambda runs only inside calculate_return_with after a summary is found, so a sale
    // without evidence never has its lines rebuilt.
    return calculate_return_with(cursor, transaction_id, items, [&] {
        std::vector<SaleLineProfit> lines;
        for (const StoredPricingRow& row : PricingStackModel::transaction_items(cursor, transaction_id))
            lines.push_back({row.transaction_item_id, row.qty, row.gross_profit_after_pricing});
        return lines;
    });
}

ReturnPointEffect MemberPointModel::calculate_return(Cursor& cursor, std::int64_t transaction_id,
                                                     const std::vector<ReturnedItem>& items,
                                                     const std::vector<SaleLineProfit>& lines) {
    // Each call returns a copy of the caller's lines.
    return calculate_return_with(cursor, transaction_id, items, [&] { return lines; });
}

ReturnPointEffect MemberPointModel::calculate_return_with(
    Cursor& cursor, std::int64_t transaction_id, const std::vector<ReturnedItem>& items,
    const std::function<std::vector<SaleLineProfit>()>& sale_lines) {
    ReturnPointEffect effect;
    for (const ReturnedItem& item : items)
        effect.return_value_before_points +=
            item.net_return_value_before_points.value_or(item.price * item.qty);
    auto [summary, derived] = get_or_derive_summary(cursor, transaction_id);
    // Without point evidence, the full value is paid back in money. The cumulative value then
    // covers only this request, and no points change.
    if (!summary) {
        effect.monetary_return_after_points = effect.return_value_before_points;
        effect.cumulative_return_value = effect.return_value_before_points;
        return effect;
    }
    effect.summary = summary;
    effect.derived = derived;
    effect.evidence_status = summary->evidence_status;
    const std::int64_t sale = transaction_id;

    bool fully_returned = true;
    std::int64_t cumulative_profit = 0;
    // The quantity returned on each line is earlier returns plus this request's items for that
    // line.
    for (const SaleLineProfit& line : sale_lines()) {
        std::int64_t returned = scalar_integer(
            cursor,
            u"SELECT COALESCE(SUM(ri.qty), 0) FROM return_items ri JOIN returns r ON r.id = ri.return_id "
            u"WHERE r.transaction_id = ? AND ri.transaction_item_id = ?"_s,
            sale, line.transaction_item_id);
        for (const ReturnedItem& item : items) {
            if (item.transaction_item_id == line.transaction_item_id) returned += item.qty;
        }
        // The sale counts as fully returned only when every line reached its sold quantity. With
        // no lines at all, it stays true and the targets are the whole of the earned and redeemed
        // points.
        if (returned < line.qty) fully_returned = false;
        if (line.qty > 0)
            cumulative_profit += floor_div(line.gross_profit * std::min(returned, line.qty), line.qty);
    }
    // Earlier returns' stored amounts, to which this request's value is added below.
    const std::int64_t earlier_value = scalar_integer(
        cursor, u"SELECT COALESCE(SUM(total_return_amount), 0) FROM returns WHERE transaction_id = ?"_s,
        sale);
    const std::int64_t sale_total =
        money_from_db(cursor.scalar(u"SELECT total FROM transactions WHERE id = ?"_s, sale));
    effect.cumulative_return_value = earlier_value + effect.return_value_before_points;
    effect.cumulative_return_gross_profit = cumulative_profit;

    const std::int64_t earned = summary->policy.earned_points;
    const std::int64_t redeemed = summary->policy.redeemed_points;
    const std::int64_t profit = summary->policy.gross_profit_before_points;
    std::int64_t target_reversal = earned;
    std::int64_t target_restoration = redeemed;
    if (!fully_returned) {
        // Targets are cumulative over all returns. Example: earned 500 on profit 8000 with a
        // cumulative returned profit of 6000 reverses 375. Redeemed 3000 on a sale total of 30000
        // with 10000 returned restores 1000. A full return takes both whole.
        target_reversal = profit > 0 ? earned * std::max<std::int64_t>(0, cumulative_profit) / profit : 0;
        target_restoration = sale_total > 0 ? redeemed * effect.cumulative_return_value / sale_total : 0;
    }
    // Clamping keeps each target within the original points, even when cumulative values exceed
    // the sale.
    target_reversal = std::clamp<std::int64_t>(target_reversal, 0, earned);
    target_restoration = std::clamp<std::int64_t>(target_restoration, 0, redeemed);

    const std::optional<Row> earlier = cursor
                                           .execute(
                                               u"SELECT COALESCE(SUM(reversed_earned_points), 0), "
                                               u"COALESCE(SUM(restored_redeemed_points), 0) "
                                               u"FROM return_point_summaries WHERE transaction_id = ?"_s,
                                               sale)
                                           .fetchone();
    cursor.reset();
    // Only the part earlier return summaries have not yet done is applied. If 200 were already
    // reversed against a target of 375, this return reverses 175; it never goes below 0.
    effect.reversed_earned_points = std::max<std::int64_t>(0, target_reversal - earlier->at(0).toLongLong());
    effect.restored_redeemed_points =
        std::max<std::int64_t>(0, target_restoration - earlier->at(1).toLongLong());
    // Restored points are taken off the money paid back: a value of 10000 with 1000 restored pays
    // 9000.
    effect.monetary_return_after_points = effect.return_value_before_points - effect.restored_redeemed_points;
    // The balance is read from the ledger at calculation time; balance_after is the projection
    // after this return's rows.
    effect.balance_before = balance_with_cursor(cursor, summary->member_id);
    effect.balance_after =
        effect.balance_before - effect.reversed_earned_points + effect.restored_redeemed_points;
    return effect;
}

void MemberPointModel::record_return(Cursor& cursor, std::int64_t return_id, std::int64_t transaction_id,
                                     const ReturnPointEffect& effect, const UserRef& actor,
                                     const std::optional<QString>& created_at) {
    require_transaction(cursor, "MemberPointModel::record_return");
    // A return on a sale without point evidence writes neither a summary nor ledger rows.
    if (!effect.summary) return;
    const SalePointSummary& summary = *effect.summary;
    // The derived summary is stored before the return summary, so later returns of this sale find
    // a stored summary.
    if (effect.derived) persist_legacy_summary(cursor, summary);
    const QString now = created_at.value_or(utc_now_string());
    cursor.execute(
        u"INSERT INTO return_point_summaries (return_id, transaction_id, member_id, reversed_earned_points, "
        u"restored_redeemed_points, return_value_before_points, monetary_return_after_points, "
        u"cumulative_return_value, cumulative_return_gross_profit, balance_before, balance_after, "
        u"policy_version, evidence_status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        return_id, transaction_id, summary.member_id, effect.reversed_earned_points,
        effect.restored_redeemed_points, effect.return_value_before_points,
        effect.monetary_return_after_points, effect.cumulative_return_value,
        effect.cumulative_return_gross_profit, effect.balance_before, effect.balance_after,
        kPointsPolicyVersion.toString(), summary.evidence_status, now);
    const std::optional<std::int64_t> by = actor_id(actor);
    // Keys are "RETURN_<id>:" followed by the event type, which is distinct per return and per
    // event.
    const QString key = u"RETURN_"_s + QString::number(return_id) + u":"_s;
    // Zero amounts write no row. A reversal is negative and a restoration is positive.
    if (effect.reversed_earned_points > 0) {
        insert_ledger_row(cursor, summary.member_id, u"RETURN_EARN_REVERSAL"_s,
                          -effect.reversed_earned_points, transaction_id, return_id, u"return"_s, return_id,
                          key + u"RETURN_EARN_REVERSAL"_s, u"Poin hasil transaksi dibalik"_s, by, now);
    }
    if (effect.restored_redeemed_points > 0) {
        insert_ledger_row(cursor, summary.member_id, u"RETURN_REDEEM_RESTORE"_s,
                          effect.restored_redeemed_points, transaction_id, return_id, u"return"_s, return_id,
                          key + u"RETURN_REDEEM_RESTORE"_s, u"Poin terpakai dikembalikan"_s, by, now);
    }
}

std::vector<PointHistoryEntry> MemberPointModel::history(std::int64_t member_id) const {
    // LEFT JOINs keep rows whose transaction, return or user is absent; those texts come back
    // empty.
    Statement statement(cursor(),
                        u"SELECT l.id, l.member_id, l.event_type, l.points_delta, l.transaction_id, "
                        u"l.return_id, l.source_type, "
                        u"l.policy_version, l.request_key, l.description, l.created_by, l.created_at, "
                        u"t.invoice, r.return_number, "
                        u"u.username FROM member_point_ledger l "
                        u"LEFT JOIN transactions t ON t.id = l.transaction_id "
                        u"LEFT JOIN returns r ON r.id = l.return_id "
                        u"LEFT JOIN users u ON u.id = l.created_by WHERE l.member_id = ?1"_s);
    statement.bind(1, member_id);
    struct Keyed {
        QDateTime at;
        PointHistoryEntry entry;
    };
    std::vector<Keyed> rows;
    while (statement.step()) {
        PointHistoryEntry entry;
        entry.id = statement.integer(0);
        entry.member_id = statement.integer(1);
        entry.event_type = statement.text(2);
        entry.points_delta = statement.integer(3);
        entry.transaction_id = statement.optional_integer(4);
        entry.return_id = statement.optional_integer(5);
        entry.source_type = statement.text(6);
        entry.policy_version = statement.text(7);
        entry.request_key = statement.text(8);
        entry.description = statement.text(9);
        entry.created_by = statement.optional_integer(10);
        entry.created_at = statement.text(11);
        entry.invoice = statement.text(12);
        entry.return_number = statement.text(13);
        entry.user_name = statement.text(14);
        // Whitespace-only numbers count as absent.
        entry.reference = !entry.return_number.trimmed().isEmpty() ? entry.return_number
                          : !entry.invoice.trimmed().isEmpty()     ? entry.invoice
                                                                   : u"Data Lama"_s;
        // The opening rows of the ledger's migration carry an ISO form ("…T…Z") that sorts after every
        // stored time of the same day as text; compare instants instead.
        QDateTime at = parse_db_datetime(entry.created_at).value_or(QDateTime());
        // An unreadable time becomes an invalid QDateTime, which the sort places first.
        rows.push_back({std::move(at), std::move(entry)});
    }
    // The stable sort orders by instant, with ties broken by ledger id, giving the oldest row
    // first.
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
        if (a.at != b.at) {
            if (!a.at.isValid()) return true;  // unreadable times first, as the oldest
            if (!b.at.isValid()) return false;
            return a.at < b.at;
        }
        return a.entry.id < b.entry.id;
    });
    std::vector<PointHistoryEntry> history;
    history.reserve(rows.size());
    // The running balance is summed oldest to newest, then the list is reversed. Deltas +5000,
    // -3000 and +500 give balances 5000, 2000 and 2500, shown as 2500, 2000, 5000.
    std::int64_t running = 0;
    for (Keyed& row : rows) {
        running += row.entry.points_delta;
        row.entry.running_balance = running;
        history.push_back(std::move(row.entry));
    }
    std::reverse(history.begin(), history.end());
    return history;
}

void MemberPointModel::check_pricing_profits(PointIntegrityReport& report) const {
    // Summaries recorded at sale time must match the profit the pricing stack rebuilds from the sale's
    // own snapshots; a derived legacy summary has no such evidence to compare with.
    Statement statement(cursor(),
                        u"SELECT s.transaction_id, s.gross_profit_before_points, s.redeemed_points, "
                        u"s.eligible_profit_snapshot, s.earned_points, t.gross_profit "
                        u"FROM transaction_point_summaries s JOIN transactions t ON t.id = s.transaction_id "
                        u"WHERE s.evidence_status = 'COMPLETE' ORDER BY s.transaction_id"_s);
    struct Stored {
        std::int64_t transaction_id, profit, redeemed, eligible, earned;
        Rupiah sale_profit;
    };
    // All COMPLETE summaries are read in full before each one is rebuilt with further queries.
    std::vector<Stored> summaries;
    while (statement.step()) {
        summaries.push_back({statement.integer(0), statement.integer(1), statement.integer(2),
                             statement.integer(3), statement.integer(4), statement.money(5)});
    }
    for (const Stored& stored : summaries) {
        const QString id = QString::number(stored.transaction_id);
        std::int64_t profit = 0;
        try {
            const std::vector<StoredPricingRow> rows =
                PricingStackModel::transaction_items(cursor(), stored.transaction_id);
            // A sale row without lines leaves nothing to rebuild; the payment check still covers it.
            if (rows.empty()) continue;
            for (const StoredPricingRow& row : rows)
                profit = checked_add(profit, row.gross_profit_after_pricing);
        } catch (const ValueError& error) {
            report.anomalies.push_back({u"POINT_PRICING_PROFIT_MISMATCH"_s, id, error.message()});
            continue;
        }
        // Eligible profit is recomputed as policy() does: positive profit less the redemption,
        // never below 0.
        const std::int64_t eligible =
            std::max<std::int64_t>(0, std::max<std::int64_t>(0, profit) - stored.redeemed);
        // The rebuilt profit must match both the summary and the sale's stored gross profit, and
        // the summary's eligible profit and earned points must follow from it.
        if (profit != stored.profit || eligible != stored.eligible || eligible / 10 != stored.earned ||
            profit != stored.sale_profit) {
            report.anomalies.push_back(
                {u"POINT_PRICING_PROFIT_MISMATCH"_s, id,
                 u"laba ringkasan %1, laba transaksi %2, laba pricing %3, poin %4/%5"_s.arg(stored.profit)
                     .arg(stored.sale_profit)
                     .arg(profit)
                     .arg(stored.earned)
                     .arg(eligible / 10)});
        }
    }
}

PointIntegrityReport MemberPointModel::reconcile() const {
    PointIntegrityReport report;
    // Each query's first column becomes the record id and its second the detail text.
    const auto collect = [&](const QString& code, const QString& sql) {
        for (const Row& row : fetch_all(sql))
            report.anomalies.push_back({code, row.at(0).toString(), row.at(1).toString()});
    };
    // Every ledger event is written with its own key, so a repeated key means a row was written
    // twice.
    collect(u"DUPLICATE_POINT_REQUEST"_s,
            u"SELECT request_key, COUNT(*) || ' baris' FROM member_point_ledger GROUP BY request_key "
            u"HAVING COUNT(*) > 1"_s);
    // A sale has at most one redeem row and one earn row.
    collect(u"DUPLICATE_SALE_POINT_EVENT"_s,
            u"SELECT transaction_id, event_type || ' ' || COUNT(*) || ' kali' FROM member_point_ledger "
            u"WHERE event_type IN ('SALE_REDEEM', 'SALE_EARN') AND transaction_id IS NOT NULL "
            u"GROUP BY transaction_id, event_type HAVING COUNT(*) > 1"_s);
    // For COMPLETE summaries, payments plus redeemed points must equal the total: a total of 30000
    // with 3000 redeemed needs 27000 paid. Redemption must stay within the balance and the limit,
    // and earned must equal eligible / 10.
    collect(
        u"POINT_SALE_RECONCILIATION"_s,
        u"SELECT s.transaction_id, 'pembayaran ' || COALESCE(p.paid, 0) || ', poin ' || s.redeemed_points || "
        u"', total ' || t.total FROM transaction_point_summaries s "
        u"JOIN transactions t ON t.id = s.transaction_id "
        u"LEFT JOIN (SELECT transaction_id, SUM(amount) AS paid FROM transaction_payments "
        u"GROUP BY transaction_id) p ON p.transaction_id = s.transaction_id "
        u"WHERE s.evidence_status = 'COMPLETE' AND (COALESCE(p.paid, 0) + s.redeemed_points <> t.total "
        u"OR s.redeemed_points > s.balance_before OR s.redeemed_points > s.redeem_limit_snapshot "
        u"OR s.earned_points <> s.eligible_profit_snapshot / 10)"_s);
    // Runs between the SQL checks, so its anomalies appear at that point in the report.
    check_pricing_profits(report);
    // Summed over every return of a sale, reversed and restored points may not exceed the sale's
    // earned and redeemed points.
    collect(
        u"POINT_RETURN_EXCEEDS_ORIGINAL"_s,
        u"SELECT s.transaction_id, 'dibalik ' || SUM(r.reversed_earned_points) || '/' || s.earned_points || "
        u"', dikembalikan ' || SUM(r.restored_redeemed_points) || '/' || s.redeemed_points "
        u"FROM return_point_summaries r JOIN transaction_point_summaries s ON s.transaction_id = "
        u"r.transaction_id GROUP BY s.transaction_id HAVING SUM(r.reversed_earned_points) > s.earned_points "
        u"OR SUM(r.restored_redeemed_points) > s.redeemed_points"_s);
    // Ledger rows pointing at a member, sale or return that no longer exists.
    collect(u"ORPHAN_POINT_MEMBER"_s,
            u"SELECT l.id, 'member ' || l.member_id FROM member_point_ledger l "
            u"WHERE NOT EXISTS (SELECT 1 FROM members m WHERE m.id = l.member_id)"_s);
    collect(u"ORPHAN_POINT_TRANSACTION"_s,
            u"SELECT l.id, 'transaksi ' || l.transaction_id FROM member_point_ledger l "
            u"WHERE l.transaction_id IS NOT NULL "
            u"AND NOT EXISTS (SELECT 1 FROM transactions t WHERE t.id = l.transaction_id)"_s);
    collect(u"ORPHAN_POINT_RETURN"_s,
            u"SELECT l.id, 'retur ' || l.return_id FROM member_point_ledger l WHERE l.return_id IS NOT NULL "
            u"AND NOT EXISTS (SELECT 1 FROM returns r WHERE r.id = l.return_id)"_s);
    // The frozen balance column of older versions must reappear in the ledger as the member's one
    // opening row, no more and no less.
    collect(
        u"LEGACY_BALANCE_MISMATCH"_s,
        u"SELECT m.id, 'saldo lama ' || CAST(m.points_balance AS INTEGER) || ', saldo pembuka ' || "
        u"COALESCE(o.opening, 0) FROM members m LEFT JOIN (SELECT member_id, SUM(points_delta) AS opening "
        u"FROM member_point_ledger WHERE event_type = 'OPENING_BALANCE' GROUP BY member_id) o "
        u"ON o.member_id = m.id WHERE CAST(COALESCE(m.points_balance, 0) AS INTEGER) <> COALESCE(o.opening, 0)"_s);
    // The count and ok flag are derived from the collected list; read_only keeps its default.
    report.anomaly_count = std::int64_t(report.anomalies.size());
    report.ok = report.anomalies.empty();
    return report;
}

}  // namespace talvor
