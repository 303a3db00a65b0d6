/*
 * Exercises the supplier payables and returns services end to end on the purchasing fixture:
 * receipts of one ordered product are returned, billed, paid and credited, and each step is
 * checked against the rows it leaves in stock, inventory and cash movements, credits, invoices and
 * audit logs. The fixture builds both services for the administrator before each test and seeds a
 * product with a 12-piece carton and a ten-carton order that every test receives from. Refusal
 * cases snapshot table counts and sums and require each refused call to leave them unchanged. The
 * ledger check runs last to confirm the books still agree.
 */
#include <functional>

#include "models/ledger_check_model.h"
#include "models/supplier_payable_model.h"
#include "services/shift_service.h"
#include "services/supplier_ledger_service.h"
#include "support/purchasing_fixture.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::testing {
namespace {

// Adds the two services under test, one product and its order to the purchasing fixture. The
// services are held in std::optional so they can be built in SetUp rather than at construction.
class SupplierLedgerTest : public PurchasingTest {
  protected:
    // The base SetUp must run first, since the services, the product builder and ordered() all use
    // the fixture's admin_.
    void SetUp() override {
        PurchasingTest::SetUp();
        payables_.emplace(admin_);
        returns_.emplace(admin_);
        // Carton of 12 base pieces; the stock of 120 after ten cartons shows the product starts
        // with no stock.
        product_ = ProductBuilder(admin_).add_with_pack(u"Kopi Sachet"_s, u"dus"_s, 12, 12000, 1500);
        // Ten cartons at 12,000 each, the order every test receives against.
        po_ = ordered({line(product_.id, 10, 12000, u"dus"_s)});
    }

    // Drafts a return of qty cartons from the receipt's first line. With complete false the draft
    // is handed back unfinished, which the refusal test needs for its cancellation and
    // keyed-completion cases.
    SupplierReturn returned(const PurchaseReceipt& receipt, std::int64_t qty, bool complete = true) {
        SupplierReturnDraft draft;
        draft.supplier_id = supplier_.id;
        draft.receipt_id = receipt.id;
        draft.lines = {{receipt.lines.front().id, qty}};
        draft.return_date = u"2025-05-05"_s;
        draft.reason = u"Kemasan penyok"_s;
        const SupplierReturn made = returns_->create_draft(draft);
        return complete ? returns_->complete_return(made.id) : made;
    }

    // Bills the given receipts of the fixture's supplier on one invoice; an empty due leaves the
    // request's due date empty.
    SupplierInvoice billed(const std::vector<std::int64_t>& receipt_ids, const QString& due = {}) {
        SupplierInvoiceRequest request;
        request.supplier_id = supplier_.id;
        request.receipt_ids = receipt_ids;
        request.invoice_date = u"2025-05-05"_s;
        request.due_date = due;
        return payables_->create_invoice(request);
    }

    // Pays by the given method, Cash unless told otherwise; key is the request key, so a second
    // call with the same key is refused as already processed.
    SupplierPayment paid(std::int64_t invoice_id, Rupiah amount, const QString& method = u"Cash"_s,
                         std::optional<QString> key = {}) {
        return payables_->pay_invoice({invoice_id, method, amount, {}, {}, std::move(key)});
    }

    std::optional<SupplierPayableService> payables_;
    std::optional<SupplierReturnService> returns_;
    Product product_;
    PurchaseOrder po_;
};

// Two receipts, a return before billing, the invoice, a partial cash payment from the shift's drawer, and
// a return after billing whose credit settles the rest.
TEST_F(SupplierLedgerTest, OneSupplierCycleAddsUpRowByRow) {
    const PurchaseReceipt first = receive(po_, {arrival(po_.lines[0], 4, 12000)});
    const PurchaseReceipt second = receive(orders_->get_by_id(po_.id).value(), {arrival(po_.lines[0], 6, 12000)});
    // 10 cartons × 12 pieces = 120 base pieces.
    EXPECT_EQ(raw_product(product_.id).integer(u"stock"_s), 120);

    // Before billing: the credit becomes an offset on the first receipt.
    const SupplierReturn early = returned(first, 1);
    EXPECT_EQ(early.status, return_status::kCompleted);
    // Returned before any invoice exists, the credit is held against the unbilled receipt instead
    // of being available for allocation.
    EXPECT_EQ(early.financial_status, u"UNBILLED_OFFSET"_s);
    EXPECT_EQ(early.return_number, u"RS-20250505-0001"_s);
    ASSERT_TRUE(early.credit);
    EXPECT_EQ(early.credit->credit_number, u"NC-20250505-0001"_s);
    // One carton at the received price of 12,000; stock drops by its 12 pieces, from 120 to 108.
    EXPECT_EQ(early.credit->amount, 12000);
    EXPECT_EQ(early.credit->status, credit_status::kUnbilledOffset);
    EXPECT_EQ(raw_product(product_.id).integer(u"stock"_s), 108);
    const Row out = cursor()
                        .execute(u"SELECT * FROM inventory_movements WHERE reference_type = 'supplier_return' "
                                 u"AND reference_id = ?"_s,
                                 {QVariant::fromValue(early.id)})
                        .fetchall()
                        .at(0);
    EXPECT_EQ(out.text(u"movement_type"_s), u"SUPPLIER_RETURN"_s);
    // The movement is negative both in base pieces (-12) and in display cartons (-1).
    EXPECT_EQ(out.integer(u"qty_base"_s), -12);
    EXPECT_EQ(out.integer(u"qty_display"_s), -1);
    // Valued at the base unit cost, 12,000 / 12 = 1,000 a piece.
    EXPECT_EQ(out.integer(u"value_delta"_s), -12 * 1000);
    EXPECT_EQ(out.integer(u"qty_before"_s), 120);
    EXPECT_EQ(out.integer(u"qty_after"_s), 108);
    EXPECT_EQ(out.text(u"direction"_s), u"OUT"_s);
    EXPECT_EQ(out.integer(u"supplier_return_item_id"_s), early.lines[0].id);

    const std::vector<BillableReceipt> unbilled = payables_->list_unbilled_receipts(supplier_.id);
    ASSERT_EQ(unbilled.size(), 2u);
    // The newer receipt is listed first, so the first receipt sits at index 1.
    EXPECT_EQ(unbilled[1].receipt_id, first.id);
    EXPECT_EQ(unbilled[1].return_offset, 12000);
    // 4 cartons × 12,000 = 48,000, less the 12,000 offset.
    EXPECT_EQ(unbilled[1].net_billable_value, 36000);

    // The invoice bills the net values and uses the offset up.
    const SupplierInvoice invoice = billed({first.id, second.id}, u"2025-05-20"_s);
    EXPECT_EQ(invoice.internal_invoice_number, u"SI-20250505-0001"_s);
    // The first receipt is billed at its net 36,000 and the second at 6 × 12,000 = 72,000, so the
    // returned carton is not charged.
    EXPECT_EQ(invoice.original_amount, 36000 + 72000);
    EXPECT_EQ(invoice.outstanding_amount, 108000);
    EXPECT_EQ(invoice.status, invoice_status::kUnpaid);
    EXPECT_EQ(invoice.due_badge, QString());
    ASSERT_EQ(invoice.receipts.size(), 2u);
    EXPECT_EQ(invoice.receipts[0].allocated_amount, 36000);
    EXPECT_EQ(invoice.receipts[1].allocated_amount, 72000);
    const SupplierCredit offset_credit = returns_->get_credit(early.credit->id).value();
    // Billing consumes the whole offset, and the consumed offset leaves one row tied to the
    // invoice.
    EXPECT_EQ(offset_credit.applied_amount, 12000);
    EXPECT_EQ(offset_credit.remaining_amount, 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM supplier_return_offsets WHERE supplier_invoice_id = ?"_s,
                    {QVariant::fromValue(invoice.id)}),
              1);
    // Both receipts are now billed, so nothing is left unbilled for any supplier.
    EXPECT_TRUE(payables_->list_unbilled_receipts().empty());

    // A partial cash payment leaves the administrator's own drawer.
    const Shift shift = ShiftService(admin_).open_shift(500000);
    const SupplierPayment payment = paid(invoice.id, 48000);
    EXPECT_EQ(payment.payment_number, u"SP-20250505-0001"_s);
    EXPECT_EQ(payment.shift_id, shift.id);
    // 108,000 - 48,000 = 60,000 still owed, so the invoice is partly paid.
    EXPECT_EQ(payment.outstanding_amount, 60000);
    EXPECT_EQ(payment.invoice_status, invoice_status::kPartial);
    ASSERT_TRUE(payment.cash_movement_id);
    const Row cash = row_by_id(u"cash_movements"_s, *payment.cash_movement_id);
    EXPECT_EQ(cash.text(u"movement_type"_s), u"SUPPLIER_PAYMENT_CASH"_s);
    EXPECT_EQ(cash.integer(u"amount"_s), 48000);
    EXPECT_EQ(cash.text(u"direction"_s), u"OUT"_s);
    EXPECT_EQ(cash.text(u"reference_type"_s), u"supplier_payment"_s);
    EXPECT_EQ(cash.integer(u"reference_id"_s), payment.id);
    // The payment's cash movement lowers the shift's expected cash by the 48,000 paid.
    EXPECT_EQ(ShiftService(admin_).get_active_summary().expected_cash, 500000 - 48000);

    // After billing: the credit is available and settles the rest.
    const SupplierReturn late = returned(second, 5);
    EXPECT_EQ(late.financial_status, u"SUPPLIER_CREDIT"_s);
    EXPECT_EQ(late.credit->status, credit_status::kAvailable);
    // 5 cartons × 12,000 = 60,000, exactly the rest owed; stock goes 108 - 60 = 48.
    EXPECT_EQ(late.credit->amount, 60000);
    EXPECT_EQ(raw_product(product_.id).integer(u"stock"_s), 48);
    // The invoice still owes 60,000, so it is the one open invoice the credit can go to.
    EXPECT_EQ(returns_->list_open_invoices(supplier_.id).size(), 1u);
    const SupplierCredit used = returns_->apply_credit(late.credit->id, invoice.id, 60000);
    EXPECT_EQ(used.status, credit_status::kApplied);
    EXPECT_EQ(used.remaining_amount, 0);
    ASSERT_EQ(used.allocations.size(), 1u);
    EXPECT_EQ(used.allocations[0].internal_invoice_number, invoice.internal_invoice_number);

    const SupplierInvoice settled = payables_->get_invoice(invoice.id).value();
    EXPECT_EQ(settled.status, invoice_status::kPaid);
    // Payments and credits are tracked apart: 48,000 paid plus 60,000 credited clears the 108,000.
    EXPECT_EQ(settled.paid_amount, 48000);
    EXPECT_EQ(settled.credited_amount, 60000);
    EXPECT_EQ(settled.outstanding_amount, 0);
    ASSERT_EQ(settled.payments.size(), 1u);
    EXPECT_EQ(settled.payments[0].paid_by_name, u"admin"_s);
    ASSERT_EQ(settled.credits.size(), 1u);
    EXPECT_EQ(settled.credits[0].return_number, late.return_number);
    EXPECT_TRUE(returns_->list_open_invoices(supplier_.id).empty());

    EXPECT_EQ(audit_rows(u"SUPPLIER_INVOICE_CREATE"_s).size(), 1u);
    EXPECT_EQ(audit_rows(u"SUPPLIER_PAYMENT_CREATE"_s).size(), 1u);
    // Both returns were completed and both produced credits; only the late one is applied by hand,
    // since billing consumed the early offset.
    EXPECT_EQ(audit_rows(u"SUPPLIER_RETURN_COMPLETE"_s).size(), 2u);
    EXPECT_EQ(audit_rows(u"SUPPLIER_CREDIT_CREATE"_s).size(), 2u);
    EXPECT_EQ(audit_rows(u"SUPPLIER_CREDIT_APPLY"_s).size(), 1u);
    const std::vector<Row> paid_rows = audit_rows(u"SUPPLIER_INVOICE_PAID"_s);
    ASSERT_EQ(paid_rows.size(), 1u);
    // The invoice reaches paid through the credit allocation, and its audit row records that
    // allocation.
    EXPECT_TRUE(paid_rows[0].text(u"new_value"_s).contains(u"credit_allocation_id"_s));

    const SupplierPayablesSummary summary = payables_->summary(supplier_.id);
    EXPECT_EQ(summary.total_outstanding, 0);
    // Counts cash and credit alike, 48,000 + 60,000; received purchases stay gross, the full 4 + 6
    // cartons before any return.
    EXPECT_EQ(summary.paid_this_period, 108000);
    EXPECT_EQ(summary.total_received_purchases, 48000 + 72000);
    EXPECT_TRUE(LedgerCheckModel().run().empty());
}

TEST_F(SupplierLedgerTest, DueBadgesFollowTheShopDay) {
    // The clock stands at 5 May 2025, 14:30 in the shop.
    EXPECT_EQ(SupplierPayableModel::due_badge(u"SEBAGIAN"_s, u"2025-05-04"_s, u"2025-05-05"_s), u"TERLAMBAT"_s);
    EXPECT_EQ(SupplierPayableModel::due_badge(u"BELUM_DIBAYAR"_s, u"2025-05-05"_s, u"2025-05-05"_s),
              u"JATUH_TEMPO"_s);
    EXPECT_EQ(SupplierPayableModel::due_badge(u"BELUM_DIBAYAR"_s, u"2025-05-12"_s, u"2025-05-05"_s),
              u"JATUH_TEMPO"_s);
    EXPECT_EQ(SupplierPayableModel::due_badge(u"BELUM_DIBAYAR"_s, u"2025-05-13"_s, u"2025-05-05"_s), QString());
    EXPECT_EQ(SupplierPayableModel::due_badge(u"LUNAS"_s, u"2025-05-01"_s, u"2025-05-05"_s), QString());

    // 23:30 UTC on the 5th is already the 6th in the shop: an invoice due on the 5th is overdue.
    const PurchaseReceipt receipt = receive(po_, {arrival(po_.lines[0], 1, 12000)});
    SupplierInvoiceRequest request;
    request.supplier_id = supplier_.id;
    request.receipt_ids = {receipt.id};
    request.invoice_date = u"2025-05-05"_s;
    request.due_date = u"2025-05-05"_s;
    // Created before the clock moves, with the due date equal to the shop's today.
    EXPECT_EQ(payables_->create_invoice(request).due_badge, u"JATUH_TEMPO"_s);
    Clock::pin(QDateTime(QDate(2025, 5, 5), QTime(23, 30), Qt::UTC));
    // The stored invoice is untouched, yet listing it after the clock moves gives the overdue
    // badge, so the badge follows the current shop date.
    EXPECT_EQ(payables_->list_invoices().front().due_badge, u"TERLAMBAT"_s);
    // The summary's overdue count follows the same shop-day rule.
    EXPECT_EQ(payables_->summary().overdue, 1);
}

// One refused call: a label for the failure trace, the exact message expected, and the call
// itself.
struct Refusal {
    const char* name;
    QString message;
    std::function<void()> action;
};

TEST_F(SupplierLedgerTest, RefusalsChangeNothing) {
    // Three cartons are billed on one invoice and two stay unbilled, so the billing cases have a
    // free receipt.
    const PurchaseReceipt receipt = receive(po_, {arrival(po_.lines[0], 3, 12000)});
    const PurchaseReceipt unbilled = receive(orders_->get_by_id(po_.id).value(), {arrival(po_.lines[0], 2, 12000)});
    const SupplierInvoice invoice = billed({receipt.id});
    // A keyed transfer payment for the replay case to reuse; it succeeds with no shift open.
    paid(invoice.id, 1000, u"Transfer"_s, u"bayar-1"_s);
    // One return left as a draft for the cancellation and keyed-completion cases, one completed so
    // that its credit exists.
    const SupplierReturn draft = returned(receipt, 1, false);
    const SupplierReturn done = returned(receipt, 1);

    // Another supplier's invoice for the credit to miss.
    SupplierFields other_fields;
    other_fields.name = u"PT Lain"_s;
    const Supplier other = suppliers_->create(other_fields);
    PurchaseOrderDraft other_draft;
    other_draft.supplier_id = other.id;
    other_draft.order_date = u"2025-05-05"_s;
    other_draft.lines = {line(product_.id, 1, 1000, u"pcs"_s)};
    // Ordered straight from a saved draft, then received and billed, so the other supplier has a
    // real invoice for the credit to miss.
    const PurchaseOrder other_po = orders_->mark_ordered(orders_->save_draft(other_draft).id);
    const PurchaseReceipt other_receipt = receive(other_po, {arrival(other_po.lines[0], 1, 1000)});
    SupplierInvoiceRequest other_request;
    other_request.supplier_id = other.id;
    other_request.receipt_ids = {other_receipt.id};
    other_request.invoice_date = u"2025-05-05"_s;
    const SupplierInvoice other_invoice = payables_->create_invoice(other_request);

    // Counts and sums over every table a refused call could write; the returns count covers
    // completed returns only.
    const auto counts = [this] {
        return std::vector<std::int64_t>{
            count(u"SELECT COUNT(*) FROM supplier_payments"_s), count(u"SELECT COUNT(*) FROM supplier_invoices"_s),
            count(u"SELECT COALESCE(SUM(outstanding_amount), 0) FROM supplier_invoices"_s),
            count(u"SELECT COUNT(*) FROM supplier_returns WHERE status = 'COMPLETED'"_s),
            count(u"SELECT COALESCE(SUM(remaining_amount), 0) FROM supplier_credits"_s),
            count(u"SELECT COUNT(*) FROM cash_movements"_s), count(u"SELECT COUNT(*) FROM inventory_movements"_s),
            count(u"SELECT COUNT(*) FROM audit_logs"_s)};
    };
    const std::vector<std::int64_t> before = counts();
    // With 1,000 already paid, paying the original amount exceeds what is owed. Cash is refused
    // because no shift is open yet. The replay is refused although its method differs from the
    // first payment. Returning 3 cartons is too many because one of the 3 received is already
    // returned.
    const std::vector<Refusal> cases = {
        {"paying above the outstanding amount", u"Pembayaran melebihi sisa hutang supplier."_s,
         [&] { paid(invoice.id, invoice.original_amount, u"Transfer"_s); }},
        {"cash without an open shift", u"Belum ada shift aktif. Buka shift terlebih dahulu."_s,
         [&] { paid(invoice.id, 1000); }},
        {"replayed payment", u"Pembayaran ini sudah diproses."_s,
         [&] { paid(invoice.id, 1000, u"QRIS"_s, u"bayar-1"_s); }},
        {"unknown method", u"Metode pembayaran supplier tidak valid."_s,
         [&] { paid(invoice.id, 1000, u"Cek"_s); }},
        {"zero payment", u"Nominal pembayaran tidak valid."_s, [&] { paid(invoice.id, 0, u"QRIS"_s); }},
        {"billing a receipt twice", u"Receipt sudah pernah dibuatkan tagihan."_s, [&] { billed({receipt.id}); }},
        {"billing another supplier's receipt", u"Receipt dari supplier berbeda tidak dapat digabung."_s,
         [&] { billed({unbilled.id, other_receipt.id}); }},
        {"due before the invoice", u"Jatuh tempo tidak boleh sebelum tanggal invoice."_s,
         [&] { billed({unbilled.id}, u"2025-05-01"_s); }},
        {"returning more than accepted", u"Qty retur melebihi barang layak yang masih dapat diretur."_s,
         [&] { returned(receipt, 3); }},
        {"completing twice", u"Hanya retur Draft yang dapat diselesaikan."_s,
         [&] { returns_->complete_return(done.id); }},
        {"allocating above the credit's remainder", u"Alokasi melebihi sisa nota kredit."_s,
         [&] { returns_->apply_credit(done.credit->id, invoice.id, done.credit->amount + 1); }},
        {"allocating to another supplier's invoice", u"Nota kredit dan tagihan berasal dari supplier berbeda."_s,
         [&] { returns_->apply_credit(done.credit->id, other_invoice.id, 1000); }},
        {"cancelling without a reason", u"Alasan pembatalan wajib diisi."_s,
         [&] { returns_->cancel_return(draft.id, u" "_s); }},
        {"cashier paying", PermissionService::kDeniedMessage,
         [&] { SupplierPayableService(kasir_).pay_invoice({invoice.id, u"QRIS"_s, 1000, {}, {}, {}}); }},
        {"cashier past the service", SupplierPayableModel::kAdminOnlyMessage,
         [&] { SupplierPayableModel().pay_invoice({invoice.id, u"QRIS"_s, 1000, {}, {}, {}}, kasir_); }},
    };
    for (const Refusal& refusal : cases) {
        // Names the case in any failure, since one loop runs them all.
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(refusal_message(refusal.action), refusal.message);
        // Every case is compared with the one snapshot taken before the loop, so a write left by
        // an earlier case also fails the later ones.
        EXPECT_EQ(counts(), before);
    }

    // Cash on another user's shift is refused; the same completion key completes once.
    ShiftService(kasir_).open_shift(100000);
    EXPECT_EQ(refusal_message([&] { paid(invoice.id, 1000); }),
              u"Shift aktif dimiliki oleh pengguna lain. Gunakan akun pemilik shift atau selesaikan shift tersebut "
              u"melalui alur yang sah."_s);
    // Completes the draft under a key; repeating the key is refused instead of completing twice.
    returns_->complete_return(draft.id, u"selesai-1"_s);
    EXPECT_EQ(refusal_message([&] { returns_->complete_return(draft.id, u"selesai-1"_s); }),
              u"Penyelesaian retur supplier sudah diproses."_s);
    EXPECT_TRUE(LedgerCheckModel().run().empty());
}

}  // namespace
}  // namespace talvor::testing
