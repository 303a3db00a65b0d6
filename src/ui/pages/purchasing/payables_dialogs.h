/*
 * Declares the dialog that records a supplier invoice over received goods and the dialog that pays
 * one invoice. Each keeps its service by reference and holds its result in an optional that stays
 * empty until the service call succeeds. Each exposes key widgets and that result through
 * accessors. submit is public, so it can be called directly as well as from the buttons.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <optional>
#include <vector>

#include "models/purchasing.h"
#include "models/supplier_ledger.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/rupiah_line_edit.h"

namespace talvor {

// The service is only referenced here, so a forward declaration is enough.
class SupplierPayableService;

namespace ui {

// "Catat Utang Supplier": an invoice over the checked unbilled receipts of one supplier.
class SupplierInvoiceDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kErrorTitle = QStringLiteral("Tagihan Supplier");

    SupplierInvoiceDialog(const SupplierPayableService& service, const std::vector<Supplier>& suppliers,
                          QWidget* parent = nullptr);

    // Empty until create_invoice returns; submit refuses to run again once it is set.
    const std::optional<SupplierInvoice>& saved() const { return saved_; }
    QComboBox* supplier_combo() const { return supplier_combo_; }
    QTableWidget* receipt_table() const { return receipt_table_; }
    QLabel* total_label() const { return total_label_; }
    void submit();

  private:
    void load_receipts();
    void refresh_total();

    // The service is kept by reference, so it must outlive the dialog.
    const SupplierPayableService& service_;
    // Indexed in step with receipt_table_ rows; refresh_total and submit depend on that match.
    std::vector<BillableReceipt> receipts_;
    std::optional<SupplierInvoice> saved_;
    // submit returns early while this is set.
    bool busy_ = false;
    QPointer<QComboBox> supplier_combo_;
    QPointer<QLineEdit> number_edit_;
    QPointer<QDateEdit> invoice_date_;
    QPointer<QCheckBox> due_check_;
    QPointer<QDateEdit> due_date_;
    QPointer<QLineEdit> notes_edit_;
    QPointer<QLabel> receipts_note_;
    QPointer<QTableWidget> receipt_table_;
    QPointer<QLabel> total_label_;
    QPointer<BaseButton> save_button_;
};

// "Bayar Tagihan Supplier". The request key is made when the dialog opens and sent with every attempt.
class SupplierPaymentDialog : public BaseDialog {
    Q_OBJECT

  public:
    static inline const QString kErrorTitle = QStringLiteral("Pembayaran Supplier");

    SupplierPaymentDialog(const SupplierPayableService& service, const SupplierInvoice& invoice,
                          QWidget* parent = nullptr);

    const std::optional<SupplierPayment>& payment() const { return payment_; }
    RupiahLineEdit* amount_edit() const { return amount_edit_; }
    QComboBox* method_combo() const { return method_combo_; }
    QLabel* impact_label() const { return impact_label_; }
    QLabel* remaining_label() const { return remaining_label_; }
    const QString& request_key() const { return request_key_; }
    void submit();

  private:
    void refresh();

    const SupplierPayableService& service_;
    // A copy taken at construction; refresh subtracts the entered amount from its outstanding
    // amount.
    SupplierInvoice invoice_;
    // Made once in the constructor and reused by every submit of this dialog.
    QString request_key_;
    // Empty until pay_invoice returns; once set, further submits do nothing.
    std::optional<SupplierPayment> payment_;
    bool busy_ = false;
    QPointer<RupiahLineEdit> amount_edit_;
    QPointer<QComboBox> method_combo_;
    QPointer<QLineEdit> reference_edit_;
    QPointer<QLineEdit> notes_edit_;
    QPointer<QLabel> impact_label_;
    QPointer<QLabel> remaining_label_;
    QPointer<BaseButton> save_button_;
};

}  // namespace ui
}  // namespace talvor
