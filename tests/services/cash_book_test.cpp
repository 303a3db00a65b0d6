/*
 * Tests the cash book through the ShiftTest fixture: movements are created at pinned instants or
 * inside shifts, then read back with filters, compared as id lists in the order returned. The
 * tests cover date filters bounded by the shop day, what a cashier may see compared with an
 * administrator, invalid filter values and their messages, and whether the active cash position is
 * shown.
 */
#include "support/shift_test_fixture.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Reduces rows to their ids while keeping the order, so both the membership and the ordering are
// compared.
std::vector<std::int64_t> ids(const std::vector<CashBookRow>& rows) {
    std::vector<std::int64_t> result;
    for (const CashBookRow& row : rows)
        result.push_back(row.id);
    return result;
}

// The local shop day runs from 17:00 UTC of the day before to 17:00 UTC, whatever the computer's zone.
TEST_F(ShiftTest, DateFiltersFollowTheShopDayAtSeventeenHundredUtc) {
    // The shift is opened at 16:00 UTC, before all four movements below, so each of them falls
    // inside it.
    Clock::pin(utc(2024, 4, 30, 16, 0, 0));
    shifts(kasir_).open_shift(0);
    // Each movement is stamped at the pinned instant: 16:59:59 UTC on 30 April is 23:59:59 local
    // on 30 April, and 17:00:00 UTC is already 1 May.
    const auto at = [&](const QDateTime& instant, Rupiah amount) {
        Clock::pin(instant);
        return cash(kasir_).create_manual(u"CASH_IN_MANUAL"_s, amount, u"uji"_s);
    };
    const std::int64_t before = at(utc(2024, 4, 30, 16, 59, 59), 1);
    const std::int64_t first = at(utc(2024, 4, 30, 17, 0, 0), 2);
    const std::int64_t last = at(utc(2024, 5, 1, 16, 59, 59), 3);
    const std::int64_t next = at(utc(2024, 5, 1, 17, 0, 0), 4);

    // Expected ids run newest first; empty strings act like absent bounds, and a single date
    // covers one whole local day.
    const struct {
        const char* name;
        std::optional<QString> from;
        std::optional<QString> to;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"one local day", u"2024-05-01"_s, u"2024-05-01"_s, {last, first}},
        {"from the day before", u"2024-04-30"_s, u"2024-04-30"_s, {before}},
        {"open end", u"2024-05-02"_s, std::nullopt, {next}},
        {"empty dates", u""_s, u""_s, {next, last, first, before}},
        {"open start", std::nullopt, u"2024-05-01"_s, {last, first, before}},
    };
    for (const auto& filter : cases) {
        SCOPED_TRACE(filter.name);
        CashBookFilter query;
        query.date_from = filter.from;
        query.date_to = filter.to;
        EXPECT_EQ(ids(book(kasir_).movements(query)), filter.expected);
    }
    // A date in day-month-year order is rejected with a message instead of matching nothing.
    EXPECT_EQ(refusal_message([&] {
                  CashBookFilter query;
                  query.date_from = u"01-05-2024"_s;
                  book(kasir_).movements(query);
              }),
              u"Tanggal filter tidak valid."_s);
}

// Closing at 16000 matches 0 opening + 18000 cash sale − 2000 parking.
TEST_F(ShiftTest, CashiersSeeOnlyTheirOwnShiftsWhoeverRecordedTheMovement) {
    const Shift own = shifts(kasir_).open_shift(0);
    const std::int64_t sale_id = sale(own.id, u"Cash"_s, 18000, u"INV-20250505-0007"_s);
    // Checkout writes the cash under the cashier; here an administrator's id stands for another recorder.
    const std::int64_t by_admin =
        automatic(own.id, admin_user_.id, u"SALE_CASH"_s, 18000, u"transaction"_s, sale_id);
    const std::int64_t own_out = cash(kasir_).create_manual(u"CASH_OUT_MANUAL"_s, 2000, u"Parkir"_s);
    shifts(kasir_).close_shift(16000);

    const Shift other = shifts(kasir2_).open_shift(0);
    const std::int64_t colleague = cash(kasir2_).create_manual(u"CASH_IN_MANUAL"_s, 500, u"Receh"_s);

    // The cashier sees both movements of their own shift, including the one recorded under the
    // administrator's id, but not the colleague's 500.
    const std::vector<CashBookRow> rows = book(kasir_).movements();
    EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{own_out, by_admin}));
    // The oldest row is last: it carries the invoice number, the recorder's username and the shift
    // owner's username separately.
    EXPECT_EQ(rows.back().reference_label, u"INV-20250505-0007"_s);
    EXPECT_EQ(rows.back().username, u"admin"_s);
    EXPECT_EQ(rows.back().shift_username, u"kasir"_s);
    EXPECT_EQ(rows.front().reason, u"Parkir"_s);
    EXPECT_FALSE(rows.front().reference_label);

    // The cashier sees only their own shift; the administrator sees both.
    EXPECT_EQ(book(kasir_).shifts().size(), 1u);
    EXPECT_EQ(book(admin_).shifts().size(), 2u);
    EXPECT_EQ(ids(book(admin_).movements()), (std::vector<std::int64_t>{colleague, own_out, by_admin}));

    CashBookFilter filters;
    filters.direction = u"OUT"_s;
    EXPECT_EQ(ids(book(admin_).movements(filters)), (std::vector<std::int64_t>{own_out}));
    filters = {};
    filters.movement_type = u"SALE_CASH"_s;
    EXPECT_EQ(ids(book(admin_).movements(filters)), (std::vector<std::int64_t>{by_admin}));
    filters = {};
    filters.shift_id = other.id;
    EXPECT_EQ(ids(book(admin_).movements(filters)), (std::vector<std::int64_t>{colleague}));
    EXPECT_EQ(book(admin_).movement_types(),
              (QStringList{u"CASH_IN_MANUAL"_s, u"CASH_OUT_MANUAL"_s, u"SALE_CASH"_s}));

    // A cashier filtering on a colleague's shift gets PermissionError, not an empty list.
    EXPECT_EQ(refusal_message<PermissionError>([&] { book(kasir_).movements(filters); }),
              u"Anda tidak berhak melihat shift ini."_s);
    filters = {};
    // Only upper-case directions pass, as "OUT" did above; "in" is refused.
    filters.direction = u"in"_s;
    EXPECT_EQ(refusal_message([&] { book(kasir_).movements(filters); }), u"Arah movement tidak valid."_s);
}

// The shift the administrator opened with 75000 is hidden from the cashier: no shift, and every
// total is zero.
TEST_F(ShiftTest, TheCashPositionShowsOnlyAShiftTheCallerMaySee) {
    shifts(admin_).open_shift(75000);
    const CashPosition hidden = book(kasir_).active_summary();
    EXPECT_FALSE(hidden.shift);
    EXPECT_EQ(hidden.summary.opening_cash, 0);
    EXPECT_EQ(hidden.summary.expected_cash, 0);
    EXPECT_EQ(hidden.net, 0);

    const CashPosition shown = book(admin_).active_summary();
    ASSERT_TRUE(shown.shift);
    EXPECT_EQ(shown.summary.expected_cash, 75000);
    EXPECT_EQ(shown.shift->username_snapshot, u"admin"_s);
}

}  // namespace
}  // namespace talvor::testing
