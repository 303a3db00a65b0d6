#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "access/user_session.h"
#include "database/base_model.h"

namespace talvor {

inline constexpr QStringView kPointsPolicyVersion = u"POINTS_POLICY_V1";

// The figures of the earning and redemption policy for one sale.
struct PointPolicy {
    QString policy_version = kPointsPolicyVersion.toString();
    std::int64_t gross_profit_before_points = 0;
    std::int64_t redeem_limit_snapshot = 0;
    std::int64_t eligible_profit_snapshot = 0;
    std::int64_t earned_points = 0;
    std::int64_t redeemed_points = 0;
    std::int64_t balance_before = 0;
    std::int64_t balance_after = 0;
};

// A sale's point summary, stored at checkout or derived from an older sale's point columns.
struct SalePointSummary {
    std::int64_t transaction_id = 0;
    std::int64_t member_id = 0;
    PointPolicy policy;
    QString request_key;
    QString evidence_status = QStringLiteral("COMPLETE");
    QString created_at;
};

// What a return does to the member's points. Computed by the return, written by record_return.
struct ReturnPointEffect {
    std::optional<SalePointSummary> summary;
    bool derived = false;
    QString evidence_status = QStringLiteral("LEGACY_POINT_EVIDENCE_INCOMPLETE");
    std::int64_t reversed_earned_points = 0;
    std::int64_t restored_redeemed_points = 0;
    std::int64_t return_value_before_points = 0;
    std::int64_t monetary_return_after_points = 0;
    std::int64_t cumulative_return_value = 0;
    std::int64_t cumulative_return_gross_profit = 0;
    std::int64_t balance_before = 0;
    std::int64_t balance_after = 0;
};

// A returned sale line as the return asks for it. Without a net value the value is price × qty.
struct ReturnedItem {
    std::int64_t transaction_item_id = 0;
    std::int64_t qty = 0;  // in sale units
    std::int64_t price = 0;
    std::optional<std::int64_t> net_return_value_before_points;
};

// One line of the sale as the pricing stack sees it: sold quantity and its gross profit after member
// price, promotion and manual discount.
struct SaleLineProfit {
    std::int64_t transaction_item_id = 0;
    std::int64_t qty = 0;
    std::int64_t gross_profit = 0;
};

// One ledger row as the history shows it.
struct PointHistoryEntry {
    std::int64_t id = 0;
    std::int64_t member_id = 0;
    QString event_type;
    std::int64_t points_delta = 0;
    std::optional<std::int64_t> transaction_id;
    std::optional<std::int64_t> return_id;
    QString source_type;
    QString policy_version;
    QString request_key;
    QString description;
    std::optional<std::int64_t> created_by;
    QString created_at;
    QString invoice;
    QString return_number;
    QString user_name;  // empty for the system
    std::int64_t running_balance = 0;
    QString reference;  // return number, else invoice, else "Data Lama"
};

struct PointAnomaly {
    QString code;
    QString record_id;
    QString detail;
};

struct PointIntegrityReport {
    bool ok = true;
    std::int64_t anomaly_count = 0;
    std::vector<PointAnomaly> anomalies;
    bool read_only = true;
};

// The append-only point ledger and the sale and return point summaries. A balance is always the sum
// of the ledger; the writers run inside the checkout's or the return's transaction and never commit.
class MemberPointModel : public BaseModel {
  public:
    using BaseModel::BaseModel;

    static inline const QString kInvalidPointsMessage = QStringLiteral("Nominal poin tidak valid.");
    static inline const QString kMinimumMessage =
        QStringLiteral("Minimal penggunaan poin adalah 1.000 poin.");
    static inline const QString kInsufficientMessage = QStringLiteral("Saldo poin tidak mencukupi.");
    static inline const QString kProfitLimitMessage =
        QStringLiteral("Poin melebihi batas 50% laba kotor transaksi.");
    static inline const QString kTotalLimitMessage = QStringLiteral("Poin melebihi total transaksi.");
    static inline const QString kRequestKeyMessage = QStringLiteral("Identitas checkout poin wajib diisi.");

    static constexpr std::int64_t kMinimumRedemption = 1000;

    std::int64_t balance(std::int64_t member_id) const;
    static std::int64_t balance_with_cursor(Cursor& cursor, std::int64_t member_id);

    // The earning and redemption policy; ValueError for a refused redemption.
    static PointPolicy policy(std::int64_t gross_profit, std::int64_t total, std::int64_t balance,
                              std::int64_t redeemed_points);

    // The sale's summary and its SALE_REDEEM / SALE_EARN rows.
    static void record_sale(Cursor& cursor, std::int64_t transaction_id, std::int64_t member_id,
                            const PointPolicy& policy, const UserRef& actor, const QString& request_key,
                            const std::optional<QString>& created_at = std::nullopt);

    // The stored summary of a sale, else one derived from an older sale's point columns when they are
    // complete and consistent; the flag says it was derived.
    static std::pair<std::optional<SalePointSummary>, bool> get_or_derive_summary(
        Cursor& cursor, std::int64_t transaction_id);
    static void persist_legacy_summary(Cursor& cursor, const SalePointSummary& summary);

    // The point effect of returning `items` of a sale, its line profits rebuilt by the pricing stack
    // from the sale's snapshots. Worked on cumulative figures over all returns of the sale, so several
    // partial returns add up to one full return.
    static ReturnPointEffect calculate_return(Cursor& cursor, std::int64_t transaction_id,
                                              const std::vector<ReturnedItem>& items);
    // The same with the sale's line profits given.
    static ReturnPointEffect calculate_return(Cursor& cursor, std::int64_t transaction_id,
                                              const std::vector<ReturnedItem>& items,
                                              const std::vector<SaleLineProfit>& lines);

    // The return's summary and its reversal / restoration rows; nothing without point evidence.
    static void record_return(Cursor& cursor, std::int64_t return_id, std::int64_t transaction_id,
                              const ReturnPointEffect& effect, const UserRef& actor,
                              const std::optional<QString>& created_at = std::nullopt);

    // Newest first, with the running balance in ledger order (time, then id).
    std::vector<PointHistoryEntry> history(std::int64_t member_id) const;

    PointIntegrityReport reconcile() const;

  private:
    // The sale's lines are read only when the sale has point evidence.
    static ReturnPointEffect calculate_return_with(Cursor& cursor, std::int64_t transaction_id,
                                                   const std::vector<ReturnedItem>& items,
                                                   const std::function<std::vector<SaleLineProfit>()>& lines);
    void check_pricing_profits(PointIntegrityReport& report) const;
};

}  // namespace talvor
