/*
 * Books the back office for each day that has a cashier shift: debt payments and running expenses,
 * each in an administrator shift of its own. The days come from shift open times. For each day the
 * clock is pinned to 21:30 WIB and then moved 20 seconds before every booking, so entries get
 * distinct, ordered times. Debts still active from earlier days may receive a payment, and each
 * expense is drafted and then posted, cancelled or left as a draft. The shift closes against the
 * service's own expected cash. All random choices come from one stream derived from the seed.
 */
#include "demo_seed/demo_debt_expense_seeder.h"

#include <QDateTime>
#include <set>
#include <vector>

#include "demo_seed/seed_random.h"
#include "services/cash_book_service.h"
#include "services/debt_service.h"
#include "services/operating_expense_service.h"
#include "services/shift_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::demo_seed {
namespace {

// Base float of the administrator's evening shift. run adds 100_000 for each planned expense.
constexpr Rupiah kOpeningCash = 1'000'000;
// 21:30 WIB, after the cashier's shift (08:00 to 21:00 WIB) has closed.
constexpr int kEveningHourUtc = 14;
constexpr int kEveningMinuteUtc = 30;
// Gap between consecutive bookings, which keeps their timestamps distinct and ordered.
constexpr qint64 kStepMs = 20'000;

const char* const kExpenseTexts[] = {"Token listrik", "Air galon kantor", "Paket internet", "Ongkos kirim",
                                     "Servis timbangan", "Sabun dan pel", "Konsumsi karyawan", "Kertas struk",
                                     "Retribusi kebersihan", "Bensin motor antar"};

Rupiah round_thousand(Rupiah amount) {
    // Floors to whole thousands with a minimum of 1000. For example, 22_750 becomes 22_000 and 800
    // becomes 1000.
    return std::max<Rupiah>(1000, amount / 1000 * 1000);
}

}  // namespace

DemoDebtExpenseSeeder::DemoDebtExpenseSeeder(DemoDebtExpenseOptions options, UserRef admin)
    : options_(options), admin_(std::move(admin)) {}

DemoDebtExpenseReport DemoDebtExpenseSeeder::run() {
    DemoDebtExpenseReport report;
    // The days of the sales history, from the cashier shifts written for them.
    std::set<QDate> days;
    for (const Shift& shift : CashBookService(admin_).shifts()) {
        if (const std::optional<QDateTime> opened = parse_db_datetime(shift.opened_at))
            days.insert(local_date_of(*opened));
    }
    // Without shifts there is no sales history, so nothing is booked and no clock is pinned.
    if (days.empty()) return report;

    // Gives this seeder its own random stream from the shared seed.
    SeedRandom random(options_.seed ^ 0x6465627473ULL);
    const ShiftService shifts(admin_);
    const DebtService debts(admin_);
    const OperatingExpenseService expenses(admin_);
    std::vector<std::int64_t> categories;
    for (const ExpenseCategory& category : ExpenseCategoryService(admin_).list_all(true))
        categories.push_back(category.id);

    for (const QDate& day : days) {
        QDateTime now(day, QTime(kEveningHourUtc, kEveningMinuteUtc), Qt::UTC);
        const auto tick = [&now] {
            now = now.addMSecs(kStepMs);
            Clock::pin(now);
        };
        // The shift has to open at the pinned evening time, before any payment or expense is
        // booked in it.
        Clock::pin(now);
        // Enough in the drawer for the day's cash expenses (each at most 100.000).
        shifts.open_shift(kOpeningCash + options_.expenses_per_day * 100'000);
        ++report.shifts;

        // Debts of earlier days: about half of them see a payment today; from the third day on a debt is
        // paid off, before that in part.
        for (const DebtRow& debt : debts.get_debts({}, u"active"_s)) {
            const std::optional<QDateTime> sold = parse_db_datetime(debt.created_at);
            if (!sold) continue;
            const std::int64_t age = local_date_of(*sold).daysTo(day);
            // Skips debts created on this day or later (age below 1). The coin flip below(2) keeps
            // about half of the rest.
            if (age < 1 || random.below(2) != 0) continue;
            tick();
            DebtPaymentRequest payment;
            payment.transaction_id = debt.id;
            // A debt of 45_500 at age 1 or 2 receives round_thousand(22_750) = 22_000. From age 3
            // the whole remaining amount is paid.
            payment.amount = age >= 3 ? debt.debt_amount : std::min(debt.debt_amount, round_thousand(debt.debt_amount / 2));
            const std::uint64_t method = random.below(5);
            // Three in five payments are cash, one QRIS and one transfer. Non-cash payments get a
            // reference built from the date and the debt id.
            payment.payment_method = method < 3 ? u"Cash"_s : method == 3 ? u"QRIS"_s : u"Transfer"_s;
            if (payment.payment_method != u"Cash") {
                payment.reference_number = u"REF-%1-%2"_s.arg(day.toString(u"yyyyMMdd"_s)).arg(debt.id);
                payment.note = *payment.reference_number;
            }
            const DebtPaymentOutcome outcome = debts.record_payment(payment);
            // A refused payment stops the whole run with the service's message.
            if (!outcome.ok) throw ValueError(outcome.message.value_or(u"Pembayaran hutang gagal."_s));
            ++report.payments;
            report.cash_payments += payment.payment_method == u"Cash" ? 1 : 0;
            // A payment counts as settling the debt when the returned debt amount is zero.
            report.settled += outcome.result->debt_amount == 0 ? 1 : 0;
        }

        // With no expense categories, no expenses are booked.
        for (std::int64_t n = 0; n < options_.expenses_per_day && !categories.empty(); ++n) {
            tick();
            ExpenseFields fields;
            fields.category_id = categories[random.below(categories.size())];
            fields.expense_date = day.toString(u"yyyy-MM-dd"_s);
            fields.description = QString::fromUtf8(kExpenseTexts[random.below(std::size(kExpenseTexts))]);
            // 5_000 to 99_000 in steps of 1000.
            fields.amount = round_thousand(5000 + static_cast<Rupiah>(random.below(95)) * 1000);
            const std::uint64_t method = random.below(6);
            // Four in six expenses are paid in cash.
            fields.payment_method = method < 4 ? u"Cash"_s : method == 4 ? u"QRIS"_s : u"Transfer"_s;
            if (fields.payment_method != u"Cash")
                fields.reference_number = u"EXP-REF-%1-%2"_s.arg(day.toString(u"yyyyMMdd"_s)).arg(n + 1);
            const OperatingExpense draft = expenses.create_draft(fields);
            // Out of 20 expenses, one is cancelled, one is left as a draft and 18 are posted.
            const std::uint64_t fate = random.below(20);
            if (fate == 0) {
                expenses.cancel(draft.id, u"Salah catat"_s);
                ++report.expenses_cancelled;
            } else if (fate == 1) {
                ++report.expenses_draft;
            } else {
                expenses.post(draft.id);
                ++report.expenses_posted;
            }
        }

        tick();
        // Closing with exactly the expected cash leaves no shortage or surplus in the shift.
        shifts.close_shift(shifts.get_active_summary().expected_cash);
    }
    // Releases the pinned time once all days are done.
    Clock::unpin();
    return report;
}

}  // namespace talvor::demo_seed
