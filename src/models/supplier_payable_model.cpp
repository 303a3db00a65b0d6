/*
 * Supplier payables: billing completed purchase receipts into invoices, recording payments against
 * those invoices, and listing and summarising them. create_invoice and pay_invoice each run in one
 * WriteTransaction on a fresh Cursor. Each validates inside it, inserts rows, writes audit entries
 * on the same cursor and commits. pay_invoice passes the balance update to rebalance_with_cursor,
 * which recomputes the totals from the child tables and applies them only while the stored totals
 * still match what was read. read_invoice is the only reader that fills receipts, payments and
 * credit allocations. Return offsets recorded before billing lower a receipt's billable value and
 * are bound to the invoice that bills it.
 */
#include "models/supplier_payable_model.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <set>

#include "access/audit_log_service.h"
#include "database/request_key.h"
#include "database/write_transaction.h"
#include "models/cash_movement_model.h"
#include "models/purchasing_rules.h"
#include "models/shift_model.h"
#include "models/supplier_model.h"
#include "utils/errors.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// Names the table whose request_key column RequestKey checks for replayed payments.
const RequestKeyColumn kPaymentRequests{"supplier_payments"};

// Aliases the supplier name to supplier_name so invoice_from can read every column by name.
const QString kInvoiceSelect =
    u"SELECT i.id, i.internal_invoice_number, i.supplier_invoice_number, i.supplier_id, s.name AS supplier_name, "
    u"s.supplier_code, i.invoice_date, i.due_date, i.original_amount, i.paid_amount, i.credited_amount, "
    u"i.outstanding_amount, i.status, i.notes, i.created_by, i.created_at, i.updated_at "
    u"FROM supplier_invoices i JOIN suppliers s ON s.id = i.supplier_id"_s;

// Receipts with their unbilled return offsets and, when billed, their invoice.
const QString kReceiptSelect =
    u"SELECT r.id, r.receipt_number, r.received_at, r.supplier_id, s.name, po.po_number, r.total_received_value, "
    u"COALESCE((SELECT SUM(o.amount) FROM supplier_return_offsets o WHERE o.purchase_receipt_id = r.id "
    u"AND o.supplier_invoice_id IS NULL), 0), "
    u"(SELECT l.supplier_invoice_id FROM supplier_invoice_receipts l WHERE l.purchase_receipt_id = r.id), r.status "
    u"FROM purchase_receipts r JOIN suppliers s ON s.id = r.supplier_id "
    u"JOIN purchase_orders po ON po.id = r.purchase_order_id"_s;

// The local calendar date as YYYY-MM-DD; invoice_from calls it for each row to compute the badge.
QString today_text() {
    return local_date_of(utc_now()).toString(Qt::ISODate);
}

SupplierInvoice invoice_from(const Row& row) {
    SupplierInvoice invoice;
    invoice.id = row.integer(u"id"_s);
    invoice.internal_invoice_number = row.text(u"internal_invoice_number"_s);
    invoice.supplier_invoice_number = row.text(u"supplier_invoice_number"_s);
    invoice.supplier_id = row.integer(u"supplier_id"_s);
    invoice.supplier_name = row.text(u"supplier_name"_s);
    invoice.supplier_code = row.text(u"supplier_code"_s);
    invoice.invoice_date = row.text(u"invoice_date"_s);
    invoice.due_date = row.text(u"due_date"_s);
    invoice.original_amount = row.integer(u"original_amount"_s);
    invoice.paid_amount = row.integer(u"paid_amount"_s);
    invoice.credited_amount = row.integer(u"credited_amount"_s);
    invoice.outstanding_amount = row.integer(u"outstanding_amount"_s);
    invoice.status = row.text(u"status"_s);
    invoice.notes = row.text(u"notes"_s);
    invoice.created_by = row.integer(u"created_by"_s);
    invoice.created_at = row.text(u"created_at"_s);
    invoice.updated_at = row.text(u"updated_at"_s);
    // The badge is computed at read time and never stored, so it changes as days pass.
    invoice.due_badge = SupplierPayableModel::due_badge(invoice.status, invoice.due_date, today_text());
    return invoice;
}

// Reads kReceiptSelect by position: 0 to 8 here, while column 9, the receipt status, is read only
// by create_invoice. Reordering the SELECT means changing these indexes. Column 7 counts only
// offsets not yet bound to an invoice.
BillableReceipt receipt_from(const Row& row) {
    BillableReceipt receipt;
    receipt.receipt_id = row.at(0).toLongLong();
    receipt.receipt_number = row.at(1).toString();
    receipt.received_at = row.at(2).toString();
    receipt.supplier_id = row.at(3).toLongLong();
    receipt.supplier_name = row.at(4).toString();
    receipt.po_number = row.at(5).toString();
    receipt.total_received_value = row.at(6).toLongLong();
    receipt.return_offset = row.at(7).toLongLong();
    receipt.net_billable_value = receipt.total_received_value - receipt.return_offset;
    // NULL when the receipt has no invoice link; otherwise the linked invoice id.
    if (!row.at(8).isNull()) receipt.invoice_id = row.at(8).toLongLong();
    return receipt;
}

SupplierPayment payment_from(const Row& row) {
    SupplierPayment payment;
    payment.id = row.integer(u"id"_s);
    payment.payment_number = row.text(u"payment_number"_s);
    payment.supplier_invoice_id = row.integer(u"supplier_invoice_id"_s);
    payment.payment_method = row.text(u"payment_method"_s);
    payment.amount = row.integer(u"amount"_s);
    payment.reference_number = row.text(u"reference_number"_s);
    // NULL for payments not made in cash, which have no shift.
    if (!row.is_null(u"shift_id"_s)) payment.shift_id = row.integer(u"shift_id"_s);
    payment.paid_by = row.integer(u"paid_by"_s);
    payment.paid_by_name = row.text(u"paid_by_name"_s);
    payment.paid_at = row.text(u"paid_at"_s);
    payment.notes = row.text(u"notes"_s);
    payment.request_key = row.text(u"request_key"_s);
    return payment;
}

}  // namespace

QString supplier_invoice_status_label(const QString& status) {
    if (status == invoice_status::kUnpaid) return u"Belum Dibayar"_s;
    if (status == invoice_status::kPartial) return u"Sebagian"_s;
    if (status == invoice_status::kPaid) return u"Lunas"_s;
    // Any unknown status is returned unchanged as its own label.
    return status;
}

// ISO dates compare correctly as text. With today T, a due date before T is overdue, a date from T
// to T plus seven days is due soon, and later dates get no badge. Paid invoices and invoices
// without a due date get none.
QString SupplierPayableModel::due_badge(const QString& status, const QString& due_date, const QString& today) {
    if (status == invoice_status::kPaid || due_date.isEmpty()) return {};
    if (due_date < today) return u"TERLAMBAT"_s;
    const QString week = QDate::fromString(today, Qt::ISODate).addDays(7).toString(Qt::ISODate);
    if (due_date <= week) return u"JATUH_TEMPO"_s;
    return {};
}

// The header row is read first and the cursor reset. Then receipts, payments and credit
// allocations are read, each ordered oldest first. A missing invoice returns nullopt without
// running the child queries.
std::optional<SupplierInvoice> SupplierPayableModel::read_invoice(Cursor& cursor, std::int64_t invoice_id) {
    std::optional<Row> row =
        cursor.execute(kInvoiceSelect + u" WHERE i.id = ?"_s, {QVariant::fromValue(invoice_id)}).fetchone();
    cursor.reset();
    if (!row) return std::nullopt;
    SupplierInvoice invoice = invoice_from(*row);
    const QVariantList id{QVariant::fromValue(invoice_id)};
    for (const Row& link :
         cursor
             .execute(u"SELECT r.id, r.receipt_number, r.received_at, po.po_number, l.allocated_amount "
                      u"FROM supplier_invoice_receipts l JOIN purchase_receipts r ON r.id = l.purchase_receipt_id "
                      u"JOIN purchase_orders po ON po.id = r.purchase_order_id WHERE l.supplier_invoice_id = ? "
                      u"ORDER BY r.received_at, r.id"_s,
                      id)
             .fetchall()) {
        invoice.receipts.push_back({link.at(0).toLongLong(), link.at(1).toString(), link.at(2).toString(),
                                    link.at(3).toString(), link.at(4).toLongLong()});
    }
    for (const Row& payment :
         cursor
             .execute(u"SELECT p.*, u.username AS paid_by_name FROM supplier_payments p LEFT JOIN users u "
                      u"ON u.id = p.paid_by WHERE p.supplier_invoice_id = ? ORDER BY p.paid_at, p.id"_s,
                      id)
             .fetchall()) {
        invoice.payments.push_back(payment_from(payment));
    }
    for (const Row& credit :
         cursor
             .execute(u"SELECT a.id, a.supplier_credit_id, a.supplier_invoice_id, c.credit_number, r.return_number, "
                      u"a.amount, a.allocated_by, u.username, a.allocated_at FROM supplier_credit_allocations a "
                      u"JOIN supplier_credits c ON c.id = a.supplier_credit_id "
                      u"JOIN supplier_returns r ON r.id = c.supplier_return_id LEFT JOIN users u ON u.id = a.allocated_by "
                      u"WHERE a.supplier_invoice_id = ? ORDER BY a.allocated_at, a.id"_s,
                      id)
             .fetchall()) {
        SupplierCreditAllocation allocation;
        allocation.id = credit.at(0).toLongLong();
        allocation.supplier_credit_id = credit.at(1).toLongLong();
        allocation.supplier_invoice_id = credit.at(2).toLongLong();
        allocation.credit_number = credit.at(3).toString();
        allocation.return_number = credit.at(4).toString();
        // Copied from the already-read header rather than joined again.
        allocation.internal_invoice_number = invoice.internal_invoice_number;
        allocation.amount = credit.at(5).toLongLong();
        allocation.allocated_by = credit.at(6).toLongLong();
        allocation.allocated_by_name = credit.at(7).toString();
        allocation.allocated_at = credit.at(8).toString();
        invoice.credits.push_back(allocation);
    }
    return invoice;
}

SupplierInvoice SupplierPayableModel::create_invoice(const SupplierInvoiceRequest& request,
                                                     const UserRef& current_user) const {
    // Every check that needs no database runs before the transaction opens.
    purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(request.supplier_id, u"Supplier"_s);
    const QString invoice_date = purchasing::require_date(request.invoice_date, u"Tanggal invoice"_s);
    const std::optional<QString> due_date = purchasing::optional_date(request.due_date, u"Jatuh tempo"_s);
    // Compared as ISO text, so an equal date is allowed.
    if (due_date && *due_date < invoice_date)
        throw ValueError(u"Jatuh tempo tidak boleh sebelum tanggal invoice."_s);
    if (request.receipt_ids.empty()) throw ValueError(u"Pilih minimal satu receipt."_s);
    std::set<std::int64_t> seen;
    for (const std::int64_t id : request.receipt_ids) {
        purchasing::require_count(id, u"Receipt"_s);
        // The set rejects a repeated id before any receipt is read.
        if (!seen.insert(id).second) throw ValueError(u"Receipt tidak boleh dipilih dua kali."_s);
    }
    const QVariant supplier_number = purchasing::optional_text(request.supplier_invoice_number);

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    const std::optional<Supplier> supplier = SupplierModel::read_with_cursor(cursor, request.supplier_id);
    if (!supplier) throw ValueError(SupplierModel::kNotFoundMessage);
    // Skipped when the supplier's own number is blank. Otherwise the number must be new for this
    // supplier.
    if (!supplier_number.isNull() &&
        cursor
                .scalar(u"SELECT COUNT(*) FROM supplier_invoices WHERE supplier_id = ? AND supplier_invoice_number = ?"_s,
                        {QVariant::fromValue(request.supplier_id), supplier_number})
                .toLongLong() > 0)
        throw ValueError(u"Nomor invoice supplier sudah tercatat."_s);

    std::vector<BillableReceipt> receipts;
    Rupiah amount = 0;
    // Each receipt is re-read inside the transaction and checked in order: it exists, belongs to
    // the supplier, is completed, is not yet billed, and has a positive net value. The first
    // failure aborts the whole invoice. checked_add guards the running total.
    for (const std::int64_t id : request.receipt_ids) {
        std::optional<Row> row = cursor.execute(kReceiptSelect + u" WHERE r.id = ?"_s, {QVariant::fromValue(id)}).fetchone();
        cursor.reset();
        if (!row) throw ValueError(u"Receipt tidak ditemukan."_s);
        BillableReceipt receipt = receipt_from(*row);
        if (receipt.supplier_id != request.supplier_id)
            throw ValueError(u"Receipt dari supplier berbeda tidak dapat digabung."_s);
        // Column 9 of kReceiptSelect is the receipt's own status.
        if (row->at(9).toString() != u"COMPLETED"_s) throw ValueError(u"Receipt belum selesai."_s);
        if (receipt.invoice_id) throw ValueError(u"Receipt sudah pernah dibuatkan tagihan."_s);
        if (receipt.net_billable_value <= 0)
            throw ValueError(u"Receipt dengan nilai net nol tidak dapat dibuat tagihan."_s);
        amount = checked_add(amount, receipt.net_billable_value);
        receipts.push_back(receipt);
    }

    // The prefix is "SI-", then the invoice date without dashes, then "-"; next_document_number
    // supplies the rest.
    const QString number = purchasing::next_document_number(cursor, "supplier_invoices", "internal_invoice_number",
                                                            u"SI-"_s + QString(invoice_date).remove(u'-') + u"-"_s);
    const NormalizedUser actor = PermissionService::normalize_user(current_user);
    const QString now = utc_now_string();
    // The invoice starts with outstanding equal to original and nothing paid or credited, in the
    // unpaid status.
    cursor.execute(
        u"INSERT INTO supplier_invoices (internal_invoice_number, supplier_invoice_number, supplier_id, invoice_date, "
        u"due_date, original_amount, paid_amount, credited_amount, outstanding_amount, status, notes, created_by, "
        u"created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?, 'BELUM_DIBAYAR', ?, ?, ?, ?)"_s,
        {number, supplier_number, QVariant::fromValue(request.supplier_id), invoice_date,
         due_date ? QVariant(*due_date) : QVariant(), QVariant::fromValue(amount), QVariant::fromValue(amount),
         purchasing::optional_text(request.notes), QVariant::fromValue(*actor.id), now, now});
    // Taken before the link and offset statements run on this cursor.
    const std::int64_t invoice_id = cursor.lastrowid();

    // Used only for the audit entry, to show how much returned value this invoice absorbed.
    Rupiah bound_offsets = 0;
    QJsonArray receipt_ids;
    for (const BillableReceipt& receipt : receipts) {
        receipt_ids.append(static_cast<qint64>(receipt.receipt_id));
        cursor.execute(u"INSERT INTO supplier_invoice_receipts (supplier_invoice_id, purchase_receipt_id, "
                       u"allocated_amount) VALUES (?, ?, ?)"_s,
                       {QVariant::fromValue(invoice_id), QVariant::fromValue(receipt.receipt_id),
                        QVariant::fromValue(receipt.net_billable_value)});
        // Returns made before billing are used up by this invoice.
        for (const Row& offset :
             cursor
                 .execute(u"SELECT id, supplier_credit_id, amount FROM supplier_return_offsets "
                          u"WHERE purchase_receipt_id = ? AND supplier_invoice_id IS NULL ORDER BY id"_s,
                          {QVariant::fromValue(receipt.receipt_id)})
                 .fetchall()) {
            // The IS NULL guard makes the update fail if another invoice bound this offset between
            // the SELECT and here. The rowcount check then aborts the transaction.
            cursor.execute(u"UPDATE supplier_return_offsets SET supplier_invoice_id = ?, applied_at = ? "
                           u"WHERE id = ? AND supplier_invoice_id IS NULL"_s,
                           {QVariant::fromValue(invoice_id), now, offset.at(0)});
            if (cursor.rowcount() != 1) throw ValueError(u"Offset retur berubah saat tagihan dibuat."_s);
            // Only a credit still in UNBILLED_OFFSET is marked fully applied; its status column is
            // left as it is.
            cursor.execute(u"UPDATE supplier_credits SET applied_amount = amount, remaining_amount = 0 "
                           u"WHERE id = ? AND status = 'UNBILLED_OFFSET'"_s,
                           {offset.at(1)});
            bound_offsets = checked_add(bound_offsets, offset.at(2).toLongLong());
        }
    }

    AuditEntry entry = AuditEntry::about(u"SUPPLIER_INVOICE_CREATE"_s, u"purchasing"_s, u"supplier_invoice"_s,
                                         QString::number(invoice_id));
    entry.new_value = QJsonObject{{u"internal_invoice_number"_s, number},
                                  {u"supplier_id"_s, static_cast<qint64>(request.supplier_id)},
                                  {u"supplier"_s, supplier->name},
                                  {u"receipt_ids"_s, receipt_ids},
                                  {u"original_amount"_s, static_cast<qint64>(amount)},
                                  {u"due_date"_s, due_date ? QJsonValue(*due_date) : QJsonValue()},
                                  {u"unbilled_return_offset"_s, static_cast<qint64>(bound_offsets)}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    transaction.commit();
    // The invoice was committed just above, so value() finds it.
    return read_invoice(cursor, invoice_id).value();
}

// Totals are summed from the payment and allocation rows instead of incrementing the stored
// totals. Example: original 1000000 with a stored paid_amount of 200000 and a new 300000 payment
// gives paid 500000 and outstanding 500000, so the status becomes partial. The UPDATE matches only
// if the stored totals are still 200000 paid and 0 credited. A negative outstanding or a missed
// row throws changed_message, which rolls back the caller's transaction.
QString SupplierPayableModel::rebalance_with_cursor(Cursor& cursor, const SupplierInvoice& invoice, const QString& now,
                                                    const QString& changed_message) {
    const QVariantList id{QVariant::fromValue(invoice.id)};
    const Rupiah paid =
        cursor.scalar(u"SELECT COALESCE(SUM(amount), 0) FROM supplier_payments WHERE supplier_invoice_id = ?"_s, id)
            .toLongLong();
    const Rupiah credited =
        cursor
            .scalar(u"SELECT COALESCE(SUM(amount), 0) FROM supplier_credit_allocations WHERE supplier_invoice_id = ?"_s,
                    id)
            .toLongLong();
    const Rupiah outstanding = invoice.original_amount - paid - credited;
    if (outstanding < 0) throw ValueError(changed_message);
    // Never yields the unpaid status; zero outstanding means paid, anything else partial.
    const QString status = outstanding == 0 ? invoice_status::kPaid : invoice_status::kPartial;
    cursor.execute(
        u"UPDATE supplier_invoices SET paid_amount = ?, credited_amount = ?, outstanding_amount = ?, status = ?, "
        u"updated_at = ? WHERE id = ? AND paid_amount = ? AND credited_amount = ?"_s,
        {QVariant::fromValue(paid), QVariant::fromValue(credited), QVariant::fromValue(outstanding), status, now,
         QVariant::fromValue(invoice.id), QVariant::fromValue(invoice.paid_amount),
         QVariant::fromValue(invoice.credited_amount)});
    if (cursor.rowcount() != 1) throw ValueError(changed_message);
    return status;
}

SupplierPayment SupplierPayableModel::pay_invoice(const SupplierPaymentRequest& request,
                                                  const UserRef& current_user) const {
    const NormalizedUser actor = purchasing::require_admin(current_user, kAdminOnlyMessage);
    purchasing::require_count(request.invoice_id, u"Tagihan"_s);
    purchasing::require_count(request.amount, u"Nominal pembayaran"_s);
    const QString method = request.payment_method.trimmed();
    // Matched after trimming but with exact case.
    if (method != u"Cash"_s && method != u"QRIS"_s && method != u"Transfer"_s)
        throw ValueError(u"Metode pembayaran supplier tidak valid."_s);
    // The key's form is checked before the transaction opens. The replay check runs inside it, so
    // it and the insert see the same rows.
    const QString key = RequestKey::take(request.request_key, u"Identitas pembayaran tidak valid."_s);
    const QString paid_at = utc_now_string();

    Cursor cursor(connection());
    WriteTransaction transaction(cursor);
    RequestKey::refuse_replay(cursor, kPaymentRequests, key, u"Pembayaran ini sudah diproses."_s);
    const std::optional<SupplierInvoice> invoice = read_invoice(cursor, request.invoice_id);
    if (!invoice) throw ValueError(u"Tagihan supplier tidak ditemukan."_s);
    // An invoice marked paid, or one with nothing outstanding, refuses any payment.
    if (invoice->status == invoice_status::kPaid || invoice->outstanding_amount <= 0)
        throw ValueError(u"Tagihan supplier sudah lunas."_s);
    // Example: with 500000 outstanding, a payment of 600000 is refused, while exactly 500000 is
    // accepted.
    if (request.amount > invoice->outstanding_amount)
        throw ValueError(u"Pembayaran melebihi sisa hutang supplier."_s);
    std::optional<std::int64_t> shift_id;
    // Only cash is tied to the user's own open shift; other methods store a NULL shift_id.
    if (method == u"Cash"_s) {
        const Row shift = require_owned_open_shift(current_user, cursor, u"supplier_payable.pay");
        shift_id = shift.integer(u"id"_s);
    }

    // The date part is the first ten characters of paid_at, a UTC timestamp, so it can differ from
    // the local day.
    const QString number = purchasing::next_document_number(cursor, "supplier_payments", "payment_number",
                                                            u"SP-"_s + paid_at.left(10).remove(u'-') + u"-"_s);
    cursor.execute(
        u"INSERT INTO supplier_payments (payment_number, supplier_invoice_id, payment_method, amount, "
        u"reference_number, shift_id, paid_by, paid_at, notes, request_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {number, QVariant::fromValue(invoice->id), method, QVariant::fromValue(request.amount),
         purchasing::optional_text(request.reference_number), shift_id ? QVariant::fromValue(*shift_id) : QVariant(),
         QVariant::fromValue(*actor.id), paid_at, purchasing::optional_text(request.notes), key});
    const std::int64_t payment_id = cursor.lastrowid();
    std::optional<std::int64_t> movement_id;
    // A cash movement is created only when a shift was found, which means only for cash.
    if (shift_id) {
        movement_id = CashMovementModel::create_automatic(cursor, *shift_id, *actor.id, u"SUPPLIER_PAYMENT_CASH"_s,
                                                          request.amount, u"supplier_payment"_s, payment_id);
    }
    // Runs after the insert so the recomputed sum includes this payment. It checks against the
    // invoice totals read before the insert.
    const QString status =
        rebalance_with_cursor(cursor, *invoice, paid_at, u"Saldo tagihan berubah saat pembayaran diproses."_s);
    // Re-read to get the new outstanding amount for the audit entry and the result.
    const SupplierInvoice after = read_invoice(cursor, invoice->id).value();

    AuditEntry entry = AuditEntry::about(u"SUPPLIER_PAYMENT_CREATE"_s, u"purchasing"_s, u"supplier_payment"_s,
                                         QString::number(payment_id));
    entry.new_value = QJsonObject{
        {u"payment_number"_s, number},
        {u"invoice_id"_s, static_cast<qint64>(invoice->id)},
        {u"supplier_id"_s, static_cast<qint64>(invoice->supplier_id)},
        {u"payment_method"_s, method},
        {u"amount"_s, static_cast<qint64>(request.amount)},
        {u"outstanding_amount"_s, static_cast<qint64>(after.outstanding_amount)},
        {u"shift_id"_s, shift_id ? QJsonValue(static_cast<qint64>(*shift_id)) : QJsonValue()},
        {u"cash_movement_id"_s, movement_id ? QJsonValue(static_cast<qint64>(*movement_id)) : QJsonValue()}};
    AuditLogService::record_with_cursor(cursor, entry, current_user);
    // A second audit entry marks the payment that settled the invoice.
    if (status == invoice_status::kPaid) {
        AuditEntry paid = AuditEntry::about(u"SUPPLIER_INVOICE_PAID"_s, u"purchasing"_s, u"supplier_invoice"_s,
                                            QString::number(invoice->id));
        paid.old_value = QJsonObject{{u"status"_s, invoice->status},
                                     {u"outstanding_amount"_s, static_cast<qint64>(invoice->outstanding_amount)}};
        paid.new_value = QJsonObject{{u"status"_s, invoice_status::kPaid},
                                     {u"outstanding_amount"_s, 0},
                                     {u"payment_id"_s, static_cast<qint64>(payment_id)}};
        AuditLogService::record_with_cursor(cursor, paid, current_user);
    }
    transaction.commit();

    // Read back after commit and joined with users for the payer's name.
    std::optional<Row> row = cursor
                                 .execute(u"SELECT p.*, u.username AS paid_by_name FROM supplier_payments p "
                                          u"LEFT JOIN users u ON u.id = p.paid_by WHERE p.id = ?"_s,
                                          {QVariant::fromValue(payment_id)})
                                 .fetchone();
    cursor.reset();
    SupplierPayment payment = payment_from(row.value());
    // These fields are not in the payment row, so they come from the movement id and the re-read
    // invoice.
    payment.cash_movement_id = movement_id;
    payment.internal_invoice_number = after.internal_invoice_number;
    payment.outstanding_amount = after.outstanding_amount;
    payment.invoice_status = after.status;
    return payment;
}

std::vector<BillableReceipt> SupplierPayableModel::list_unbilled_receipts(std::optional<std::int64_t> supplier_id) const {
    // Completed receipts with no invoice link, newest first. Receipts with a net value of zero or
    // less are still listed, although create_invoice refuses them.
    QString sql = kReceiptSelect + u" WHERE r.status = 'COMPLETED' AND NOT EXISTS (SELECT 1 FROM "
                                   u"supplier_invoice_receipts l WHERE l.purchase_receipt_id = r.id)"_s;
    QVariantList params;
    if (supplier_id) {
        sql += u" AND r.supplier_id = ?"_s;
        params << QVariant::fromValue(*supplier_id);
    }
    std::vector<BillableReceipt> receipts;
    for (const Row& row : fetch_all(sql + u" ORDER BY r.received_at DESC, r.id DESC"_s, params))
        receipts.push_back(receipt_from(row));
    return receipts;
}

std::vector<SupplierInvoice> SupplierPayableModel::list_invoices(std::optional<std::int64_t> supplier_id,
                                                                 const std::optional<QString>& status) const {
    QString sql = kInvoiceSelect + u" WHERE 1 = 1"_s;
    QVariantList params;
    if (supplier_id) {
        sql += u" AND i.supplier_id = ?"_s;
        params << QVariant::fromValue(*supplier_id);
    }
    if (status) {
        // A status filter outside the three invoice statuses throws instead of returning an empty
        // list.
        if (*status != invoice_status::kUnpaid && *status != invoice_status::kPartial && *status != invoice_status::kPaid)
            throw ValueError(u"Status tagihan tidak valid."_s);
        sql += u" AND i.status = ?"_s;
        params << *status;
    }
    std::vector<SupplierInvoice> invoices;
    for (const Row& row : fetch_all(sql + u" ORDER BY i.invoice_date DESC, i.id DESC"_s, params))
        invoices.push_back(invoice_from(row));
    return invoices;
}

std::optional<SupplierInvoice> SupplierPayableModel::get_invoice(std::int64_t invoice_id) const {
    return read_invoice(cursor(), invoice_id);
}

SupplierPayablesSummary SupplierPayableModel::summary(std::optional<std::int64_t> supplier_id) const {
    const QDate today = local_date_of(utc_now());
    const QString today_iso = today.toString(Qt::ISODate);
    // The due-soon window runs from today to seven days later, both inclusive.
    const QString week = today.addDays(7).toString(Qt::ISODate);
    // The month starts at local midnight of its first day, as a stored UTC time.
    const QString month_start = local_day_utc_range(QDate(today.year(), today.month(), 1)).first;
    // The supplier uses ?4 because today, the window end and the month start take ?1 to ?3.
    const QString where = supplier_id ? u" AND supplier_id = ?4"_s : QString();
    QVariantList params{today_iso, week, month_start};
    if (supplier_id) params << QVariant::fromValue(*supplier_id);
    // Rows with a NULL due date fail both date comparisons, so they count in neither due_soon nor
    // overdue. Paid-this-period uses updated_at as the time an invoice became paid.
    std::optional<Row> row = cursor()
                                 .execute(u"SELECT COALESCE(SUM(outstanding_amount), 0), "
                                          u"COUNT(CASE WHEN status <> 'LUNAS' AND due_date >= ?1 AND due_date <= ?2 "
                                          u"THEN 1 END), "
                                          u"COUNT(CASE WHEN status <> 'LUNAS' AND due_date < ?1 THEN 1 END), "
                                          u"COALESCE(SUM(CASE WHEN status = 'LUNAS' AND updated_at >= ?3 "
                                          u"THEN original_amount END), 0), "
                                          u"COUNT(CASE WHEN status <> 'LUNAS' THEN 1 END) "
                                          u"FROM supplier_invoices WHERE 1 = 1"_s +
                                              where,
                                          params)
                                 .fetchone();
    // Resets the shared cursor before it runs the receipts total below.
    cursor().reset();
    SupplierPayablesSummary summary;
    summary.total_outstanding = row->at(0).toLongLong();
    summary.due_soon = row->at(1).toLongLong();
    summary.overdue = row->at(2).toLongLong();
    summary.paid_this_period = row->at(3).toLongLong();
    summary.active_invoice_count = row->at(4).toLongLong();
    // Sums every receipt row for the supplier, or for all suppliers, with no status condition.
    summary.total_received_purchases =
        cursor()
            .scalar(u"SELECT COALESCE(SUM(total_received_value), 0) FROM purchase_receipts"_s +
                        (supplier_id ? u" WHERE supplier_id = ?"_s : QString()),
                    supplier_id ? QVariantList{QVariant::fromValue(*supplier_id)} : QVariantList{})
            .toLongLong();
    return summary;
}

}  // namespace talvor
