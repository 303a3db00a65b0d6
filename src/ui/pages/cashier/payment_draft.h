#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "utils/money.h"
#include "utils/payments.h"

namespace talvor::ui {

// How the sale's total was reached, as the cart computed it.
struct PaymentFigures {
    Rupiah total = 0;
    std::optional<Rupiah> gross_subtotal;  // after member prices and promotions; absent: the total
    Rupiah discount_amount = 0;
    std::optional<Rupiah> catalog_subtotal;  // at regular prices; absent: the gross subtotal
    Rupiah member_saving = 0;
    Rupiah automatic_promo_discount = 0;
    std::optional<Rupiah> subtotal_after_promo;  // absent: the gross subtotal
};

// One line of the rail that has a tone: the change, what is short, what goes into debt.
struct ToneLine {
    QString text;
    bool danger = false;
};

// What the customer is going to pay and how: the method, the split allocations, the redeemed points and
// the cash handed over, and everything that follows from them (the rows checkout receives, the change,
// the debt). No widgets: the payment panel shows it, the tests read it directly.
class PaymentDraft {
  public:
    using Allocations = std::vector<std::pair<QString, Rupiah>>;
    static inline const QString kCash = PAYMENT_METHOD_CASH.toString();
    static inline const QString kQris = PAYMENT_METHOD_QRIS.toString();
    static inline const QString kTransfer = PAYMENT_METHOD_TRANSFER.toString();
    static inline const QString kHutang = PAYMENT_METHOD_HUTANG.toString();
    static inline const QString kSplit = PAYMENT_METHOD_SPLIT.toString();
    static constexpr std::int64_t kMinimumRedemption = 1000;

    // The figures. A new total keeps the method and the allocations.
    void set_figures(const PaymentFigures& figures) { figures_ = figures; }
    const PaymentFigures& figures() const { return figures_; }
    Rupiah total() const { return figures_.total; }
    Rupiah gross_subtotal() const { return figures_.gross_subtotal.value_or(figures_.total); }
    Rupiah regular_subtotal() const { return figures_.catalog_subtotal.value_or(gross_subtotal()); }
    // Items are in the cart but their prices leave nothing to pay.
    bool nothing_to_pay() const { return figures_.total <= 0 && gross_subtotal() > 0; }
    // What the methods must cover: the total less the redeemed points, never below 0.
    Rupiah payment_target() const;

    // The method: "Cash", "QRIS", "Transfer", "Hutang" or "Split" ("Tunai" reads as "Cash", an empty
    // code keeps the current one). Choosing another single method drops the split allocations, so
    // what is booked is what the rail shows. False for an unknown code.
    bool select_method(const QString& method);
    const QString& method() const { return method_; }

    void set_cash(Rupiah cash) { cash_ = cash; }
    Rupiah cash() const { return cash_; }

    // Sets `method`'s share (replacing an earlier one in place); the refusal when the amount is not
    // above 0. Starts an explicit split.
    std::optional<QString> add_allocation(const QString& method, Rupiah amount);
    bool remove_allocation(const QString& method);
    void reset_allocations();
    const Allocations& allocations() const { return allocations_; }
    bool explicit_split() const { return explicit_split_; }
    Rupiah allocation(const QString& method) const;
    Rupiah allocated_sum() const;
    // The split's figures: what is allocated so far and what is left of the target.
    Rupiah allocated() const;
    Rupiah remaining() const { return payment_target() - allocated(); }
    // The amount the split editor offers next: what is left, when anything is.
    Rupiah offered_allocation() const;

    // Points of the attached member (negative figures read as 0). Redemption above the new limit goes.
    void set_member_points(std::int64_t balance, std::int64_t redeem_limit);
    void clear_member_points();
    void set_member_present(bool present) { member_present_ = present; }
    bool member_present() const { return member_present_; }
    bool points_usable() const { return point_balance_ > 0 && redeem_limit_ >= kMinimumRedemption; }
    std::int64_t point_balance() const { return point_balance_; }
    std::int64_t redeem_limit() const { return redeem_limit_; }
    std::int64_t redeemed_points() const { return redeemed_points_; }
    // Redeems `points` (0 or less removes the redemption) and drops the allocations, which were made
    // for the old target; the refusal when the points cannot be used.
    std::optional<QString> redeem_points(std::int64_t points);
    void clear_redeemed_points() { redeemed_points_ = 0; }

    // The payment rows checkout receives.
    std::vector<PaymentRow> rows() const;
    // Cash handed back: negative when the cash is short of what is due in cash.
    Rupiah change() const;
    Rupiah debt_remaining() const;
    Rupiah cash_due() const;
    // A debt is asked for: the method, or a debt share in the split.
    bool debt_requested() const;
    bool debt_warning() const { return debt_requested() && !member_present_; }
    // The cash field is needed: cash, debt with a part paid now, or a cash share of a split.
    bool cash_needed() const;

    // Texts of the rail.
    QString total_text() const;
    QString pay_text() const;
    QString breakdown(const QString& separator) const;
    QString promo_detail() const;
    QString method_status() const;
    ToneLine change_line(bool panel_shown) const;
    QString split_summary() const;
    QString split_status() const;
    QString points_line() const;

  private:
    PaymentFigures figures_;
    QString method_ = PAYMENT_METHOD_CASH.toString();
    Rupiah cash_ = 0;
    Allocations allocations_;
    bool explicit_split_ = false;
    bool member_present_ = false;
    std::int64_t point_balance_ = 0;
    std::int64_t redeem_limit_ = 0;
    std::int64_t redeemed_points_ = 0;
};

}  // namespace talvor::ui
