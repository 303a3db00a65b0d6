/*
 * Checks the sales history against three sales made in one open shift: one paid in cash, one split
 * between cash and QRIS, and one partly on debt with a customer name. Each read goes through a
 * fresh listing on the admin session, so every status seen reflects the returns made just before
 * it. Returns move the cash sale from completed to partial and then full return, and they turn the
 * debt sale paid. A table of filters then checks payment method, status, keyword, paging and
 * local-day ranges against those final statuses, and a cashier is refused the listing.
 */
#include <gtest/gtest.h>

#include "services/transaction_history_service.h"
#include "support/return_fixtures.h"
#include "utils/periods.h"

using namespace Qt::Literals::StringLiterals;

// The sales history lists a page of sales with statuses computed from the ledgers, filtered by the
// query itself.
namespace talvor::testing {
namespace {

class TransactionHistoryTest : public ReturnTest {
  protected:
    // The default filter lists everything; a new service on the admin session is built for each
    // call and reads whatever the ledgers hold at that moment.
    std::vector<SaleHistoryRow> list(const SaleHistoryFilter& filter = {}) const {
        return TransactionHistoryService(admin_).list_filtered(filter);
    }
    // Keeps the listing order, so the comparisons check ordering as well as membership.
    static std::vector<std::int64_t> ids(const std::vector<SaleHistoryRow>& rows) {
        std::vector<std::int64_t> found;
        for (const SaleHistoryRow& row : rows)
            found.push_back(row.id);
        return found;
    }
};

TEST_F(TransactionHistoryTest, StatusesFollowReturnsAndDebtAndFiltersMatchThem) {
    open_shift(admin_);
    const std::int64_t three = sell(admin_, {{beras_, 3}}, cash(60000));
    CheckoutPayment split = cash(5000);
    split.payments = std::vector<PaymentRow>{{u"Cash"_s, 5000, std::nullopt}, {u"QRIS"_s, 5000, std::nullopt}};
    const std::int64_t both = sell(admin_, {{minyak_, 1}}, split);
    CheckoutPayment debt = cash(10000);
    debt.customer_name = u"Bu Ani"_s;
    debt.payments = std::vector<PaymentRow>{{u"Cash"_s, 10000, std::nullopt}, {u"Hutang"_s, 20000, std::nullopt}};
    const std::int64_t on_debt = sell(admin_, {{beras_, 1}, {minyak_, 1}}, debt);

    // Scans a full unfiltered listing on every call, so a status read after a return shows that
    // return. A missing sale is recorded as a failure and an empty row is returned, so later
    // expectations still run.
    const auto row_of = [&](std::int64_t id) {
        for (const SaleHistoryRow& row : list())
            if (row.id == id) return row;
        ADD_FAILURE() << "sale " << id << " not listed";
        return SaleHistoryRow{};
    };
    // Newest first: the debt sale, made last, leads and the first cash sale comes last.
    EXPECT_EQ(ids(list()), (std::vector<std::int64_t>{on_debt, both, three}));
    EXPECT_EQ(row_of(both).payment_method, u"Cash + QRIS"_s);
    // Ten thousand in cash against twenty thousand on the debt row leaves the sale only partly
    // paid.
    EXPECT_EQ(row_of(on_debt).payment_status, u"PARTIAL"_s);
    EXPECT_EQ(row_of(three).transaction_status, u"COMPLETED"_s);

    ReturnService returns(admin_);
    const std::int64_t line = line_ids(three).at(beras_.id);
    // One of the three units returned is a partial return; the next return of the other two covers
    // all three, which makes it a full return.
    ASSERT_TRUE(returns.process_return(request(three, {{line, 1}}, u"Cash"_s)).ok());
    EXPECT_EQ(row_of(three).transaction_status, u"PARTIAL_RETURN"_s);
    ASSERT_TRUE(returns.process_return(request(three, {{line, 2}}, u"Cash"_s)).ok());
    EXPECT_EQ(row_of(three).transaction_status, u"FULL_RETURN"_s);
    // The debt sale's return clears its debt: paid.
    const auto debt_lines = line_ids(on_debt);
    ASSERT_TRUE(returns.process_return(request(on_debt, {{debt_lines.at(beras_.id), 1}}, u"Cash"_s)).ok());
    EXPECT_EQ(row_of(on_debt).payment_status, u"PAID"_s);

    struct Case {
        const char* name;
        SaleHistoryFilter filter;
        std::vector<std::int64_t> expected;
    };
    SaleHistoryFilter cash_filter;
    cash_filter.payment_method = u"Cash"_s;
    SaleHistoryFilter qris;
    qris.payment_method = u"QRIS"_s;
    SaleHistoryFilter hutang;
    hutang.payment_method = u"Hutang"_s;
    SaleHistoryFilter full;
    full.transaction_status = u"FULL_RETURN"_s;
    SaleHistoryFilter completed;
    completed.transaction_status = u"COMPLETED"_s;
    SaleHistoryFilter digits;
    digits.keyword = u"000"_s;  // part of every total
    SaleHistoryFilter total;
    total.keyword = u"60000"_s;
    SaleHistoryFilter customer;
    customer.keyword = u"ani"_s;
    SaleHistoryFilter percent;
    percent.keyword = u"%"_s;  // taken literally
    SaleHistoryFilter paged;
    // Skips the newest sale and takes the next two, so the page holds both and three.
    paged.limit = 2;
    paged.offset = 1;
    // A custom period over 5 May alone; the check below shows its stored start seven hours
    // earlier, at 17:00 on 4 May.
    const auto [today_start, today_end] = resolve_period(kPeriodCustom, QDate(2025, 5, 5), QDate(2025, 5, 5));
    SaleHistoryFilter today;
    today.created_from = today_start;
    today.created_until = today_end;
    // Dates are given backwards, from 7 to 6 May; the end still resolves to 17:00 on 7 May as
    // checked below, and no sale falls in this range.
    const auto [next_start, next_end] = resolve_period(kPeriodCustom, QDate(2025, 5, 7), QDate(2025, 5, 6));
    SaleHistoryFilter later;
    later.created_from = next_start;
    later.created_until = next_end;
    // Cash matches all three because each sale has a cash payment row; the keyword 60000 picks out
    // only the first sale's amount, and a percent sign finds nothing because it is not a wildcard.
    const std::vector<Case> cases = {
        {"cash", cash_filter, {on_debt, both, three}},
        {"qris of a split payment", qris, {both}},
        {"debt row", hutang, {on_debt}},
        {"fully returned", full, {three}},
        {"nothing returned", completed, {both}},
        {"digits of totals", digits, {on_debt, both, three}},
        {"a whole total", total, {three}},
        {"customer name", customer, {on_debt}},
        {"percent sign", percent, {}},
        {"second page", paged, {both, three}},
        {"the local day", today, {on_debt, both, three}},
        {"other days", later, {}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the failure output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(list(c.filter)), c.expected);
    }
    EXPECT_EQ(today_start, u"2025-05-04 17:00:00"_s);
    EXPECT_EQ(next_end, u"2025-05-07 17:00:00"_s);

    // The cashier lacks the listing permission, so get_all is refused with the standard denial
    // message.
    EXPECT_EQ(refusal_message<PermissionError>([&] { TransactionHistoryService(kasir_).get_all(); }),
              PermissionService::kDeniedMessage);
}

}  // namespace
}  // namespace talvor::testing
