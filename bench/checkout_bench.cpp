// Checkout of a 20-line sale with a member, a member price, a promotion and a split payment, on the
// seeded shop (its catalogue and, with --days/--sales-per-day, its sales history). "checkout/talvor"
// goes through the cart and the sales ledger; "checkout/bare" writes the same rows with SQLite's C API,
// statements prepared once, one transaction per sale. Each variant reports the median and the 95th
// percentile of its sales besides the mean.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "database/sqlite_copy.h"
#include "models/product.h"
#include "services/cashier_service.h"
#include "services/member_service.h"
#include "services/product_member_price_service.h"
#include "services/product_promotion_service.h"
#include "services/shift_service.h"
#include "services/transaction_service.h"
#include "services/user_management_service.h"
#include "support/bare_sqlite.h"
#include "support/bench_shop.h"
#include "support/registration.h"
#include "utils/clock.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::bench {
namespace {

// Builds one prepared shop on first use and times 400 checkouts of the same 20-line cart on it,
// once through the app's services and once through hand-written SQLite statements. setup() pins
// the clock after the seeded history, adds a cashier and a shift, stocks twenty products, gives
// one a member price and one a promotion, prices the cart, and finally copies the database file,
// so each variant writes to its own file. checkout_talvor replays the cart through
// CashierService::checkout, while BareSale::sell writes the matching rows itself. Both advance the
// pinned clock outside the timed span and pass their per-sale timings to report_percentiles.
constexpr std::size_t kLines = 20;
// Fixed iteration count for both variants, so each run writes the same number of sales and both
// sets of percentiles come from the same number of samples.
constexpr std::int64_t kSalesPerRun = 400;
// Each run moves the clock 400 × 15,000 ms = 6,000,000 ms, that is 100 minutes, and the step is
// taken before the timer starts.
constexpr qint64 kMsBetweenSales = 15'000;  // on the pinned clock: a few runs stay within one shop day

// The shop both variants start from: a cashier with an open shift, twenty well-stocked articles (one
// with a member price, one with a promotion), a member, and the cart as the page prices it.
struct CheckoutSetup {
    QString talvor_path;
    QString bare_path;
    // Id of the cashier account created in setup; both variants write it as the acting user.
    std::int64_t cashier_id = 0;
    QString cashier_name = u"kasir.bench"_s;
    std::int64_t shift_id = 0;
    Member member;
    CartItems items;
    // Cart total after member pricing and promotion; both variants charge exactly this amount.
    Rupiah total = 0;
    // Cash share of the split payment. QRIS pays total minus this.
    Rupiah cash_part = 0;
    // Index-aligned with items: BareSale reads products[i] as the state of items[i], so both
    // vectors must keep the cart's order.
    std::vector<SaleProductState> products;  // as loaded before the first sale
};

// Aborts instead of throwing, so a fixture that cannot be built stops the whole bench rather than
// timing the wrong shop.
void fail(const char* what) {
    std::fprintf(stderr, "checkout bench: %s\n", what);
    std::abort();
}

// Returns the shared fixture, building it on the first call only.
const CheckoutSetup& setup() {
    // The function-local static runs the lambda once per process, so whichever variant runs first
    // pays for the setup, and both then share the same cashier, shift, member and cart.
    static const CheckoutSetup prepared = [] {
        CheckoutSetup s;
        const BenchShop& shop = BenchShop::instance();
        s.talvor_path = shop.fresh_copy(u"checkout_talvor.db"_s);
        // Points the app's Database at the fresh copy before any service touches it.
        Database::configure_path(s.talvor_path, std::nullopt);
        // Sales go on from 09:00 WIB of the shop day after its history: the seeder dates the history from
        // a fixed opening day, which can put it ahead of the real clock, and a shop sells after its past.
        const QVariant last_sale = Database().cursor().scalar(u"SELECT MAX(created_at) FROM transactions"_s);
        // With no sales history the clock is left as it is.
        if (!last_sale.isNull()) {
            const QDate day = local_date_of(parse_db_datetime(last_sale).value()).addDays(1);
            Clock::pin(QDateTime(day, QTime(2, 0), Qt::UTC));
        }
        const UserRef& admin = shop.admin();
        s.cashier_id =
            UserManagementService(admin).create_user(s.cashier_name, u"Kasir Bench"_s, u"kasir"_s,
                                                     u"kasir-bench-2026"_s, u"kasir-bench-2026"_s, false);
        // A session for the new cashier, used to open the shift and to reprice the cart. It is
        // revoked at the end of setup.
        const UserRef kasir = SessionRegistry::issue({s.cashier_id, s.cashier_name, u"kasir"_s, false});
        const ProductService products(admin);
        // Any shift still open is closed at its expected cash, so the shift opened next for the
        // bench cashier is the active one.
        if (const std::optional<Shift> open = ShiftService(admin).get_active_shift())
            ShiftService(admin).close_shift(ShiftService(admin).get_active_summary().expected_cash,
                                            u"Tutup untuk bench"_s, open->id);
        // Opening float of 500000; the shift id is written on every sale row of both variants.
        s.shift_id = ShiftService(kasir).open_shift(500000).id;

        std::vector<Product> chosen;
        for (const Product& product : products.get_all(true)) {
            // Takes the first twenty products, in get_all order, that cost at least 2000 and sell
            // above their whole unit cost. Each line then has a positive margin, and a 500 member
            // or promo cut still leaves at least 1500.
            if (product.price >= 2000 && product.whole_unit_cost() < product.price) chosen.push_back(product);
            if (chosen.size() == kLines) break;
        }
        // Without twenty such products the cart could not have kLines lines.
        if (chosen.size() < kLines) fail("the shop has too few products");
        for (Product& product : chosen) {
            // Ten million extra units, so hundreds of sales per run over repeated runs never run a
            // product out of stock.
            products.add_stock(product.id, 10'000'000, std::nullopt, 0, u"Stok bench"_s);
            // Keeps the copy handed to the cart in step with the stock the database now holds.
            product.stock += 10'000'000;
        }
        // Member price of 500 below the regular price on the second product; for example, 2500
        // becomes 2000.
        ProductMemberPriceService(admin).save(chosen[1].id, u"BASE"_s,
                                              QVariant::fromValue<qint64>(chosen[1].price - 500));
        // Automatic nominal promotion of 500 per base unit on the first product, for any customer,
        // from a quantity of 1.
        PromotionRuleValues rule;
        rule.promo_code = u"BENCH-PROMO"_s;
        rule.name = u"Promo bench"_s;
        rule.product_id = QVariant::fromValue(chosen[0].id);
        rule.sale_unit = u"BASE"_s;
        rule.customer_scope = u"ALL"_s;
        rule.discount_mode = u"NOMINAL"_s;
        rule.requested_value = QVariant::fromValue<qint64>(500);
        rule.minimum_qty = QVariant::fromValue<qint64>(1);
        // The window runs from a day before to thirty days after the now of the pinned clock, so
        // the minutes each run adds stay inside it.
        rule.starts_at = to_db_string(utc_now().addDays(-1));
        rule.ends_at = to_db_string(utc_now().addDays(30));
        rule.priority = QVariant::fromValue<qint64>(0);
        ProductPromotionService(admin).save(rule);

        // Reuses the first active member if there is one; otherwise it inserts one and reads it
        // back by its new id.
        std::vector<Member> members = MemberService(admin).get_all();
        const auto active =
            std::find_if(members.begin(), members.end(), [](const Member& m) { return m.is_active; });
        if (active != members.end()) {
            s.member = *active;
        } else {
            MemberFields fields;
            fields.name = u"Member Bench"_s;
            s.member = MemberService(admin).get_by_id(MemberService(admin).insert(fields)).value();
        }

        CashierService cart;
        for (const Product& product : chosen) {
            if (!cart.add_product(product).ok) fail("a chosen product does not go into the cart");
        }
        // Member prices first, then promotions, the order the cashier page uses. Both run with the
        // cashier's session.
        ProductMemberPriceService(kasir).reprice_items(cart.get_items(), s.member);
        ProductPromotionService(kasir).reprice_items(cart.get_items(), s.member);
        s.items = cart.get_items();
        s.total = cart.get_total();
        // Half the total, rounded down to whole thousands: a total of 123,456 gives 61,728, then
        // 61,000 in cash and 62,456 by QRIS.
        s.cash_part = s.total / 2 / 1000 * 1000;
        // Product state is loaded once, before any sale; the bare variant reuses these unit costs
        // for every sale, even as stock falls.
        const auto state = TransactionModel().load_product_state(s.items);
        for (const CartItem& item : s.items)
            s.products.push_back(state.at(item.id));
        // The setup session is no longer needed; each talvor run issues its own.
        SessionRegistry::revoke(kasir);

        // Closes the app's connection before the file copy, so no app connection is open on the
        // file while it is copied.
        Database::close_connection();
        s.bare_path = shop.scratch_path(u"checkout_bare.db"_s);
        // QFile::copy does not overwrite an existing file, so database files left by an earlier
        // run are removed first.
        remove_database_files(s.bare_path);
        if (!QFile::copy(s.talvor_path, s.bare_path)) fail("cannot copy the prepared shop");
        return s;
    }();
    return prepared;
}

// Median and 95th percentile of the sales, in milliseconds, as counters beside the mean.
void report_percentiles(benchmark::State& state, std::vector<double> ms) {
    // A run without samples sets no counters.
    if (ms.empty()) return;
    // ms is taken by value, so sorting it changes only this copy.
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double q) {
        // Picks the element at floor(q × n), clamped to the last one. With 400 samples, p50 is
        // index 200 and p95 is index 380; with a single sample, both are index 0.
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

void checkout_talvor(benchmark::State& state) {
    const CheckoutSetup& s = setup();
    // Points the Database at the talvor copy again, since setup closes its connection at the end
    // and the bare variant may have run in between.
    Database::configure_path(s.talvor_path, std::nullopt);
    const UserRef kasir = SessionRegistry::issue({s.cashier_id, s.cashier_name, u"kasir"_s, false});
    const TransactionService sales(kasir);
    const ProductService counter(kasir);
    CashierService cart;
    CheckoutPayment payment;
    payment.member = s.member;
    payment.customer_name = s.member.name;
    // Same split as the prepared total: cash_part in cash, the rest by QRIS with a fixed
    // reference.
    payment.payments = std::vector<PaymentRow>{{u"Cash"_s, s.cash_part, std::nullopt},
                                               {u"QRIS"_s, s.total - s.cash_part, u"QR-BENCH"_s}};
    // Tender is 5000 above the cash share, so every sale gives 5000 change, the same amount the
    // bare rows record.
    payment.cash = QVariant::fromValue<qint64>(s.cash_part + 5000);
    std::vector<double> ms;
    for (auto _ : state) {
        // Restores the prepared 20 lines before each sale, so every sale starts from the same cart
        // whatever checkout leaves in it.
        cart.get_items() = s.items;
        // The clock moves before the timer starts, so the step costs nothing in the measure.
        Clock::advance_ms(kMsBetweenSales);
        const auto start = std::chrono::steady_clock::now();
        const CheckoutOutcome outcome = cart.checkout(payment, sales, counter);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // On failure the run is marked with the checkout's message and stops. The failed sale's
        // time has already been recorded.
        if (!outcome.ok) {
            state.SkipWithError(outcome.message.value_or(QString()).toStdString().c_str());
            break;
        }
    }
    report_percentiles(state, std::move(ms));
    SessionRegistry::revoke(kasir);
    // Closes the app's connection, leaving the file free for the next benchmark.
    Database::close_connection();
}

// The same rows with nothing in between.
class BareSale {
  public:
    // Opens the bare copy and prepares every statement once; sell only binds and runs them. db_ is
    // declared before the statements, and members are built in declaration order, so the database
    // is open before anything is prepared on it.
    explicit BareSale(const CheckoutSetup& s)
        : s_(s),
          db_(s.bare_path),
          begin_(db_, "BEGIN IMMEDIATE"),
          commit_(db_, "COMMIT"),
          stock_(db_, "SELECT stock FROM products WHERE id = ?"),
          header_(
              db_,
              "INSERT INTO transactions (invoice, total, cash, change_amount, payment_method, paid_amount, "
              "customer_name, debt_amount, payment_status, member_id, member_name, member_points_before, "
              "member_points_earned, member_points_after, gross_profit, total_item, created_at, shift_id) "
              "VALUES (?, ?, ?, ?, 'Split', ?, ?, 0, 'PAID', ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
          point_summary_(
              db_,
              "INSERT INTO transaction_point_summaries (transaction_id, member_id, balance_before, "
              "redeemed_points, gross_profit_before_points, redeem_limit_snapshot, "
              "eligible_profit_snapshot, earned_points, balance_after, policy_version, request_key, "
              "evidence_status, created_at) VALUES (?, ?, 0, 0, ?, 0, ?, ?, ?, 'POINTS_POLICY_V1', ?, "
              "'COMPLETE', ?)"),
          point_row_(
              db_,
              "INSERT INTO member_point_ledger (member_id, event_type, points_delta, transaction_id, "
              "source_type, source_id, policy_version, request_key, description, created_by, created_at) "
              "VALUES (?, 'SALE_EARN', ?, ?, 'transaction', ?, 'POINTS_POLICY_V1', ?, 'Poin hasil "
              "transaksi', "
              "?, ?)"),
          payment_(
              db_,
              "INSERT INTO transaction_payments (transaction_id, payment_method, amount, reference_number, "
              "created_at) VALUES (?, ?, ?, ?, ?)"),
          member_totals_(db_,
                         "UPDATE members SET total_spent = COALESCE(total_spent, 0) + ?, "
                         "total_profit = COALESCE(total_profit, 0) + ? WHERE id = ?"),
          line_(db_,
                "INSERT INTO transaction_items (transaction_id, product_id, product_name, cost_price, price, "
                "qty, "
                "sale_unit, qty_base, unit_price, purchase_price_base_snapshot, subtotal, profit) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          member_price_(
              db_,
              "INSERT INTO transaction_item_member_price_snapshots (transaction_item_id, transaction_id, "
              "member_id, member_price_rule_id, sale_unit, regular_unit_price_snapshot, "
              "effective_member_unit_price, unit_saving, qty, total_member_saving, policy_version, "
              "created_at) VALUES (?, ?, ?, ?, 'BASE', ?, ?, ?, ?, ?, 'MEMBER_PRICE_POLICY_V1', ?)"),
          promotion_(
              db_,
              "INSERT INTO transaction_item_promotion_snapshots (transaction_item_id, transaction_id, "
              "promotion_rule_id, promo_code_snapshot, promo_name_snapshot, customer_scope, sale_unit, "
              "priority_snapshot, discount_mode, requested_value, minimum_qty_snapshot, "
              "effective_unit_price_before_promo, unit_promo_discount, qty, total_promo_discount, "
              "unit_price_after_promo, policy_version, created_at) VALUES (?, ?, ?, ?, ?, 'ALL', 'BASE', 0, "
              "'NOMINAL', ?, 1, ?, ?, ?, ?, ?, 'AUTOMATIC_PROMOTION_POLICY_V1', ?)"),
          decrement_(db_, "UPDATE products SET stock = ?, updated_at = ? WHERE id = ? AND stock = ?"),
          movement_(
              db_,
              "INSERT INTO inventory_movements (product_id, movement_type, qty_display, unit, qty_base, "
              "purchase_price, unit_cost_snapshot, supplier, note, created_at, user_id, username_snapshot, "
              "reference_type, reference_id, qty_before, qty_after, value_delta, direction, request_key) "
              "VALUES (?, 'SALE_OUT', ?, ?, ?, ?, ?, '', ?, ?, ?, ?, 'transaction', ?, ?, ?, ?, 'OUT', ?)"),
          cash_(db_,
                "INSERT INTO cash_movements (shift_id, user_id, movement_type, direction, amount, "
                "reference_type, "
                "reference_id, created_at) VALUES (?, ?, 'SALE_CASH', 'IN', ?, 'transaction', ?, ?)"),
          audit_(db_,
                 "INSERT INTO audit_logs (user_id, username_snapshot, role_snapshot, action, module, "
                 "record_type, "
                 "record_id, new_value, created_at) VALUES (?, ?, 'kasir', ?, ?, ?, ?, ?, ?)") {}

    // Writes one sale as a single transaction: the header, the point summary and ledger row, two
    // payments, member totals, the lines with their price snapshots, a stock decrement with a
    // movement per line, the cash movement and three audit rows. n makes the invoice and the
    // request keys unique.
    void sell(std::int64_t n) {
        // One timestamp for every row of the sale.
        const std::string now = utc_now_string().toStdString();
        const std::string key = "bare-" + std::to_string(n);
        const std::string user = s_.cashier_name.toStdString();
        const std::string member_name = s_.member.name.toStdString();
        Rupiah profit = 0;
        // Profit uses the price after promotion times qty, minus unit cost times base qty. For
        // example, 2 × 4500 − 2 × 3200 = 2600.
        for (std::size_t i = 0; i < s_.items.size(); ++i) {
            const CartItem& item = s_.items[i];
            profit += item.price_after_promotion() * item.qty - s_.products[i].unit_cost * item.qty_base;
        }
        // One point per 10 of profit, rounded down, and none on a loss: a profit of 45,678 earns
        // 4,567 points.
        const std::int64_t earned = std::max<Rupiah>(profit, 0) / 10;
        // BEGIN IMMEDIATE takes SQLite's write lock when the transaction starts, so the stock
        // reads below run under it.
        begin_.run();
        // Binds, in order: invoice, total, cash tendered and change (5000, as in the talvor
        // payment), then the paid amount.
        header_.bind(1, "BENCH-" + std::to_string(n))
            .bind(2, s_.total)
            .bind(3, s_.cash_part + 5000)
            .bind(4, std::int64_t{5000});
        header_.bind(5, s_.total)
            .bind(6, member_name)
            .bind(7, s_.member.id)
            .bind(8, member_name)
            .bind(9, earned);
        // Points after equal the earned points, because the SQL fixes the points before at 0; then
        // profit, line count, time and shift.
        header_.bind(10, earned)
            .bind(11, profit)
            .bind(12, std::int64_t(kLines))
            .bind(13, now)
            .bind(14, s_.shift_id);
        header_.run();
        // Read right after the header insert, before any other insert replaces the last rowid.
        const std::int64_t sale = sqlite3_last_insert_rowid(db_.handle());
        point_summary_.bind(1, sale)
            .bind(2, s_.member.id)
            .bind(3, profit)
            .bind(4, std::max<Rupiah>(profit, 0));
        // Both snapshots bind earned, and the balance after equals earned, matching the zero
        // balance before.
        point_summary_.bind(5, earned).bind(6, earned).bind(7, key).bind(8, now).run();
        // The ledger row uses the sale id both as the transaction and as its source, and the key
        // is suffixed ":EARN".
        point_row_.bind(1, s_.member.id).bind(2, earned).bind(3, sale).bind(4, sale).bind(5, key + ":EARN");
        point_row_.bind(6, s_.cashier_id).bind(7, now).run();
        // Two payment rows from one prepared statement: cash with no reference, then QRIS for the
        // remainder.
        payment_.bind(1, sale)
            .bind(2, std::string("Cash"))
            .bind(3, s_.cash_part)
            .bind_null(4)
            .bind(5, now)
            .run();
        payment_.bind(1, sale).bind(2, std::string("QRIS")).bind(3, s_.total - s_.cash_part);
        payment_.bind(4, std::string("QR-BENCH")).bind(5, now).run();
        // Adds the sale's total and profit to the member, with COALESCE treating a missing total
        // as 0.
        member_totals_.bind(1, s_.total).bind(2, profit).bind(3, s_.member.id).run();
        for (std::size_t i = 0; i < s_.items.size(); ++i) {
            const CartItem& item = s_.items[i];
            const Rupiah cost = s_.products[i].unit_cost;
            // Line profit is price × qty − cost × qty_base.
            line_.bind(1, sale)
                .bind(2, item.id)
                .bind(3, item.name.toStdString())
                .bind(4, cost)
                .bind(5, item.price);
            line_.bind(6, item.qty)
                .bind(7, item.sale_unit.toStdString())
                .bind(8, item.qty_base)
                .bind(9, item.price);
            line_.bind(10, cost)
                .bind(11, item.price * item.qty)
                .bind(12, item.price * item.qty - cost * item.qty_base);
            line_.run();
            // Read straight after the line insert, because the snapshots below must point at this
            // line.
            const std::int64_t line_id = sqlite3_last_insert_rowid(db_.handle());
            // A member price snapshot is written only for lines that carry a member price rule.
            // The saving is per unit, times qty.
            if (item.member_price_rule_id) {
                member_price_.bind(1, line_id)
                    .bind(2, sale)
                    .bind(3, s_.member.id)
                    .bind(4, *item.member_price_rule_id);
                member_price_.bind(5, item.regular_price)
                    .bind(6, item.price)
                    .bind(7, item.unit_member_saving);
                member_price_.bind(8, item.qty)
                    .bind(9, item.unit_member_saving * item.qty)
                    .bind(10, now)
                    .run();
            }
            // A promotion snapshot is written only for promoted lines. Missing code or name texts
            // are bound as empty strings, and a missing requested value as 0.
            if (item.promotion_rule_id) {
                promotion_.bind(1, line_id).bind(2, sale).bind(3, *item.promotion_rule_id);
                promotion_.bind(4, item.promo_code.value_or(QString()).toStdString());
                promotion_.bind(5, item.promo_name.value_or(QString()).toStdString());
                promotion_.bind(6, item.promo_requested_value.value_or(0)).bind(7, item.price);
                promotion_.bind(8, item.unit_promo_discount)
                    .bind(9, item.qty)
                    .bind(10, item.total_promo_discount);
                promotion_.bind(11, item.price_after_promotion()).bind(12, now).run();
            }
        }
        // Stock runs as a second pass over the same lines, in cart order, after all line rows have
        // been written.
        for (std::size_t i = 0; i < s_.items.size(); ++i) {
            const CartItem& item = s_.items[i];
            const SaleProductState& product = s_.products[i];
            stock_.bind(1, item.id);
            // A product row that cannot be read is handed to bare_failure.
            if (!stock_.step()) bare_failure(db_.handle(), "stock");
            const std::int64_t before = sqlite3_column_int64(stock_.handle(), 0);
            // Resets the read before the update, so the statement is not left mid-step.
            stock_.reset();
            // The update only applies while stock still equals the value just read, and it writes
            // before − qty_base.
            decrement_.bind(1, before - item.qty_base).bind(2, now).bind(3, item.id).bind(4, before).run();
            movement_.bind(1, item.id).bind(2, item.qty_base).bind(3, product.base_unit.toStdString());
            movement_.bind(4, item.qty_base).bind(5, product.unit_cost).bind(6, product.unit_cost);
            movement_.bind(7, "Penjualan BENCH-" + std::to_string(n)).bind(8, now).bind(9, s_.cashier_id);
            movement_.bind(10, user).bind(11, sale).bind(12, before).bind(13, before - item.qty_base);
            // Value delta is negative: 3 base units at a cost of 4,200 give −12,600.
            movement_.bind(14, -item.qty_base * product.unit_cost);
            // The request key is unique per sale and product, for example "bare-7:SALE:42".
            movement_.bind(15, key + ":SALE:" + std::to_string(item.id)).run();
        }
        cash_.bind(1, s_.shift_id)
            .bind(2, s_.cashier_id)
            .bind(3, s_.cash_part)
            .bind(4, sale)
            .bind(5, now)
            .run();
        // The id of the cash movement, needed by its audit row.
        const std::int64_t cash_id = sqlite3_last_insert_rowid(db_.handle());
        const std::string sale_text = std::to_string(sale);
        // Three audit rows, each with a small JSON value built by hand from integers only.
        audit("CASH_MOVEMENT_CREATE", "cash", "cash_movement", std::to_string(cash_id),
              R"({"amount":)" + std::to_string(s_.cash_part) +
                  R"(,"direction":"IN","movement_type":"SALE_CASH"})");
        audit("POINTS_EARN", "member_points", "transaction", sale_text,
              R"({"member_id":)" + std::to_string(s_.member.id) + R"(,"points_delta":)" +
                  std::to_string(earned) + "}");
        audit("TRANSACTION_SUCCESS", "cashier", "transaction", sale_text,
              R"({"total":)" + std::to_string(s_.total) + R"(,"transaction_id":)" + sale_text + "}");
        // Commits the whole sale at once, so each timed sale includes its commit.
        commit_.run();
    }

  private:
    // Writes one audit row as the bench cashier; every row gets a fresh timestamp.
    void audit(const char* action, const char* module, const char* type, const std::string& id,
               const std::string& value) {
        audit_.bind(1, s_.cashier_id).bind(2, s_.cashier_name.toStdString()).bind(3, std::string(action));
        audit_.bind(4, std::string(module)).bind(5, std::string(type)).bind(6, id).bind(7, value);
        audit_.bind(8, utc_now_string().toStdString()).run();
    }

    // A reference to the fixture, which outlives BareSale because setup returns a function-local
    // static.
    const CheckoutSetup& s_;
    BareDatabase db_;
    BareStatement begin_, commit_, stock_, header_, point_summary_, point_row_, payment_, member_totals_,
        line_, member_price_, promotion_, decrement_, movement_, cash_, audit_;
};

void checkout_bare(benchmark::State& state) {
    const CheckoutSetup& s = setup();
    BareSale sale(s);
    std::vector<double> ms;
    // Static, so repeated runs on the same bare file keep producing new invoice numbers and
    // request keys.
    static std::int64_t n = 0;  // invoice numbers go on across repetitions
    for (auto _ : state) {
        Clock::advance_ms(kMsBetweenSales);
        const auto start = std::chrono::steady_clock::now();
        sale.sell(++n);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    report_percentiles(state, std::move(ms));
}

// Runs during static initialisation, so both variants are registered before the benchmark library
// lists them.
const bool registered = [] {
    register_real_time("checkout/talvor", benchmark::kMillisecond, checkout_talvor)->Iterations(kSalesPerRun);
    register_real_time("checkout/bare", benchmark::kMillisecond, checkout_bare)->Iterations(kSalesPerRun);
    return true;
}();

}  // namespace
}  // namespace talvor::bench
