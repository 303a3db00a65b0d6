/*
 * Works out what the cashier's payment rail shows from one draft: the payment target (the total
 * less redeemed points), which single method or confirmed split shares cover it, the cash handed
 * over, and from these the checkout rows, the change and the debt. Once add_allocation has
 * confirmed a share, the allocation list rather than the chosen method drives rows, change,
 * debt_remaining, cash_due, cash_needed and change_line. Choosing another single method or
 * redeeming points clears the allocations, because they were made for the old method or target.
 * The text methods only format these figures for the rail.
 */
#include "ui/pages/cashier/payment_draft.h"

#include <QStringList>
#include <algorithm>

#include "utils/labels.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// Yields the prefix, one space, then number(amount), for labels whose prefix already ends in "Rp".
QString amount_after_rp(const QString& prefix, Rupiah amount) {
    return prefix + u" "_s + number(amount);
}

}  // namespace

// The clamp matters when the total falls below points already redeemed: a total of 800 with 1000
// points redeemed gives 0, not -200.
Rupiah PaymentDraft::payment_target() const {
    return std::max<Rupiah>(0, figures_.total - redeemed_points_);
}

bool PaymentDraft::select_method(const QString& method) {
    // An empty code falls back to the current method, so select_method("") only checks it again
    // and returns true.
    QString code = method == u"Tunai"_s ? kCash : method;
    if (code.isEmpty()) code = method_;
    if (code != kCash && code != kQris && code != kTransfer && code != kHutang && code != kSplit)
        return false;
    // A split made earlier would otherwise still be booked under the single method chosen now.
    if (code != method_ && code != kSplit) reset_allocations();
    method_ = code;
    return true;
}

std::optional<QString> PaymentDraft::add_allocation(const QString& method, Rupiah amount) {
    if (amount <= 0) return u"Isi nominal lebih dari nol, lalu konfirmasi dengan Tambah."_s;
    // An existing share for the method is replaced in place, so the list never gains a second
    // entry for one method and keeps its order.
    const auto found = std::find_if(allocations_.begin(), allocations_.end(),
                                    [&](const auto& entry) { return entry.first == method; });
    if (found != allocations_.end())
        found->second = amount;
    else
        allocations_.emplace_back(method, amount);
    // Any confirmed share makes the allocation list decide the rows, change and debt, even when
    // the method is not Split.
    explicit_split_ = true;
    // The cash handed over covers at least the cash share.
    if (method == kCash && cash_ < amount) cash_ = amount;
    return std::nullopt;
}

bool PaymentDraft::remove_allocation(const QString& method) {
    const auto found = std::find_if(allocations_.begin(), allocations_.end(),
                                    [&](const auto& entry) { return entry.first == method; });
    if (found == allocations_.end()) return false;
    allocations_.erase(found);
    // Removing the last share ends the explicit split, so allocated() goes back to the whole
    // target unless the method is Split.
    explicit_split_ = !allocations_.empty();
    return true;
}

void PaymentDraft::reset_allocations() {
    allocations_.clear();
    explicit_split_ = false;
}

Rupiah PaymentDraft::allocation(const QString& method) const {
    for (const auto& [code, amount] : allocations_)
        if (code == method) return amount;
    return 0;
}

Rupiah PaymentDraft::allocated_sum() const {
    Rupiah sum = 0;
    for (const auto& entry : allocations_)
        sum = checked_add(sum, entry.second);
    return sum;
}

Rupiah PaymentDraft::allocated() const {
    // A single method takes the whole target; a split has what was confirmed, and nothing at first.
    return explicit_split_ || method_ == kSplit ? allocated_sum() : payment_target();
}

Rupiah PaymentDraft::offered_allocation() const {
    // Example: target 40000 with 25000 confirmed offers 15000; with 50000 confirmed it offers 0.
    return std::max<Rupiah>(0, payment_target() - allocated_sum());
}

void PaymentDraft::set_member_points(std::int64_t balance, std::int64_t redeem_limit) {
    point_balance_ = std::max<std::int64_t>(0, balance);
    redeem_limit_ = std::max<std::int64_t>(0, redeem_limit);
    member_present_ = true;
    // Only the redemption is dropped here; the allocations stay as they were.
    if (redeemed_points_ > redeem_limit_) redeemed_points_ = 0;
}

void PaymentDraft::clear_member_points() {
    point_balance_ = 0;
    redeem_limit_ = 0;
    redeemed_points_ = 0;
    member_present_ = false;
}

std::optional<QString> PaymentDraft::redeem_points(std::int64_t points) {
    // Zero or less removes the redemption and leaves the allocations untouched.
    if (points <= 0) {
        redeemed_points_ = 0;
        return std::nullopt;
    }
    // A refused amount leaves the redemption and the allocations unchanged.
    if (points < kMinimumRedemption) return u"Minimal penggunaan poin adalah 1.000 poin."_s;
    if (points > point_balance_ || points > redeem_limit_)
        return u"Nominal poin melebihi saldo atau batas transaksi."_s;
    redeemed_points_ = points;
    // The target has changed, so shares made for the old one are dropped.
    reset_allocations();
    return std::nullopt;
}

std::vector<PaymentRow> PaymentDraft::rows() const {
    std::vector<PaymentRow> rows;
    const Rupiah target = payment_target();
    // Shares go out in the order they were confirmed; the cash row carries the cash share, not the
    // cash handed over.
    if (explicit_split_) {
        for (const auto& [code, amount] : allocations_)
            rows.push_back({code, amount, std::nullopt});
        return rows;
    }
    // Split with no confirmed share yet gives no rows.
    if (method_ == kSplit) return rows;
    if (method_ == kHutang) {
        // Example: target 100000 and cash 30000 give Cash 30000 and Hutang 70000; cash 120000
        // gives a single Cash row of 100000.
        const Rupiah paid = std::min(cash_, target);
        if (paid > 0) rows.push_back({kCash, paid, std::nullopt});
        if (target - paid > 0) rows.push_back({kHutang, target - paid, std::nullopt});
        return rows;
    }
    // Nothing is left to pay, for instance when points cover the whole total, so no row is sent.
    if (target == 0) return rows;
    rows.push_back({method_, target, std::nullopt});
    return rows;
}

Rupiah PaymentDraft::change() const {
    if (explicit_split_) {
        const Rupiah cash_share = allocation(kCash);
        // Example: cash share 30000 with 50000 handed over gives 20000; with 20000 handed over it
        // gives -10000. A split without a cash share gives 0.
        return cash_share > 0 ? cash_ - cash_share : 0;
    }
    if (method_ == kQris || method_ == kTransfer || method_ == kSplit) return 0;
    // Under Hutang a shortfall goes into debt, so only a surplus over the target comes back.
    if (method_ == kHutang) return std::max<Rupiah>(0, cash_ - payment_target());
    // Cash: negative when the cash handed over is short of the target.
    return cash_ - payment_target();
}

Rupiah PaymentDraft::debt_remaining() const {
    if (explicit_split_) return allocation(kHutang);
    // The debt is the part of the target the cash handed over does not cover.
    if (method_ == kHutang) return std::max<Rupiah>(0, payment_target() - cash_);
    return 0;
}

Rupiah PaymentDraft::cash_due() const {
    if (explicit_split_) return allocation(kCash);
    if (method_ == kCash) return payment_target();
    // Under Hutang only the cash up to the target counts as paid in cash.
    if (method_ == kHutang) return std::min(cash_, payment_target());
    return 0;
}

bool PaymentDraft::debt_requested() const {
    return method_ == kHutang || (explicit_split_ && allocation(kHutang) > 0);
}

bool PaymentDraft::cash_needed() const {
    if (explicit_split_) return allocation(kCash) > 0;
    return method_ == kCash || method_ == kHutang;
}

QString PaymentDraft::total_text() const {
    // Once points pay part of it, the big figure is what the customer still hands over.
    if (redeemed_points_ > 0) return u"BAYAR Rp "_s + number(payment_target());
    return u"TOTAL Rp "_s + number(figures_.total);
}

QString PaymentDraft::pay_text() const {
    return u"SELESAIKAN "_s + rupiah(redeemed_points_ > 0 ? payment_target() : figures_.total);
}

QString PaymentDraft::breakdown(const QString& separator) const {
    // From the regular prices down to the total, so the parts add up to what is shown.
    QStringList parts{u"Subtotal "_s + rupiah(regular_subtotal())};
    const std::pair<QString, Rupiah> reductions[] = {{u"Hemat Member -"_s, figures_.member_saving},
                                                     {u"Promo -"_s, figures_.automatic_promo_discount},
                                                     {u"Diskon Manual -"_s, figures_.discount_amount}};
    for (const auto& [label, amount] : reductions)
        if (amount != 0) parts << label + rupiah(amount);
    if (redeemed_points_ != 0) {
        parts << u"Total "_s + rupiah(figures_.total);
        parts << u"Poin -"_s + rupiah(redeemed_points_);
    }
    return parts.join(separator);
}

QString PaymentDraft::promo_detail() const {
    QStringList promo;
    if (figures_.member_saving != 0) promo << u"Harga member menghemat "_s + rupiah(figures_.member_saving);
    if (figures_.automatic_promo_discount != 0)
        promo << u"Promo otomatis "_s + rupiah(figures_.automatic_promo_discount);
    return promo.isEmpty() ? u"Tidak ada harga member atau promo aktif."_s : promo.join(u" · "_s);
}

QString PaymentDraft::method_status() const {
    // The debt amount is named only for a single Hutang method with debt left and a positive
    // total; otherwise just the method's label.
    if (!explicit_split_ && method_ == kHutang && debt_remaining() > 0 && figures_.total > 0)
        return u"Metode aktif: Hutang · Masuk hutang "_s + rupiah(debt_remaining());
    return u"Metode aktif: "_s + payment_method_label(method_);
}

ToneLine PaymentDraft::change_line(bool panel_shown) const {
    const Rupiah change_amount = change();
    ToneLine line;
    // Red when Hutang leaves debt, or when the cash falls short of what is due in cash.
    line.danger = (method_ == kHutang && debt_remaining() > 0) || change_amount < 0;
    if (figures_.total <= 0 && payment_target() <= 0) {
        line.text = panel_shown ? u"Transaksi Rp0 siap diproses"_s : u"Keranjang kosong"_s;
    } else if (explicit_split_) {
        // Only the size of the gap is shown: target 100000 with 70000 confirmed shows 30000, and
        // with 110000 confirmed it shows 10000 under the same label.
        const Rupiah difference = allocated_sum() - payment_target();
        if (difference != 0)
            line.text = u"Sisa Alokasi: "_s + rupiah(difference < 0 ? -difference : difference);
        else if (allocation(kHutang) > 0)
            line.text = amount_after_rp(u"Sisa Hutang: Rp"_s, allocation(kHutang));
        else if (change_amount < 0)
            line.text = amount_after_rp(u"Kurang Bayar: Rp"_s, -change_amount);
        else
            line.text = amount_after_rp(u"Kembalian: Rp"_s, change_amount);
    } else if (method_ == kQris || method_ == kTransfer) {
        // QRIS and Transfer cover the whole target, so nothing is owed back or short.
        line.text = u"Status Pembayaran: Lunas"_s;
    } else if (method_ == kHutang && debt_remaining() > 0) {
        line.text = amount_after_rp(u"Sisa Hutang: Rp"_s, debt_remaining());
    } else if (change_amount < 0) {
        line.text = amount_after_rp(u"Kurang Bayar: Rp"_s, -change_amount);
    } else {
        line.text = amount_after_rp(u"Kembalian: Rp"_s, change_amount);
    }
    return line;
}

QString PaymentDraft::split_summary() const {
    const Rupiah due = cash_due();
    // Counts only cash above the cash due and never goes below 0; with nothing due in cash it is
    // 0.
    const Rupiah cash_change = due > 0 ? std::max<Rupiah>(0, cash_ - due) : 0;
    return u"Total %1 · Dialokasikan %2 · Sisa %3 · Kembalian Cash %4"_s.arg(
        rupiah(payment_target()), rupiah(allocated()), rupiah(remaining()), rupiah(cash_change));
}

QString PaymentDraft::split_status() const {
    return u"Dialokasikan %1 · Sisa %2"_s.arg(rupiah(allocated()), rupiah(remaining()));
}

QString PaymentDraft::points_line() const {
    // A balance of 0 or less reads as not yet usable; otherwise the minimum and this member's
    // limit are shown.
    if (point_balance_ <= 0)
        return u"Saldo %1 · Saldo poin belum dapat digunakan."_s.arg(number(point_balance_));
    return u"Saldo %1 · Minimal 1.000 · Maksimal %2"_s.arg(number(point_balance_), number(redeem_limit_));
}

}  // namespace talvor::ui
