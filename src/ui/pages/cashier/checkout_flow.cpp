/*
 * Runs the pay action of the cashier page: it checks the shift, the cart, the member required for
 * debt and any manual discount approval, books the sale through the cart's checkout, then empties
 * the sale and shows its receipt. CheckoutFlow keeps references to the page and the product
 * service and reads and drives the page's panels directly. `in_progress_` blocks a second press
 * while one is running, and a scope object calls `end()` on every exit path to reset that flag
 * together with the panel's processing state. The receipt presenter defaults to `present_receipt`
 * and can be replaced.
 */
#include "ui/pages/cashier/checkout_flow.h"

#include <QLineEdit>
#include <QUuid>

#include "services/receipt_service.h"
#include "ui/dialogs/receipt_dialog.h"
#include "ui/dialogs/supervisor_pin_dialog.h"
#include "ui/pages/cashier/cashier_page.h"
#include "ui/pages/cashier/member_bar.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/pages/cashier/product_panel.h"
#include "ui/pages/cashier/scanner_input_router.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "ui/utils/user_error.h"
#include "utils/errors.h"
#include "utils/logging.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// True when the chosen method is PAYMENT_METHOD_HUTANG or any split payment row uses it; with no
// rows, only the method is checked.
bool is_debt(const QString& method, const std::vector<PaymentRow>& rows) {
    if (method == PAYMENT_METHOD_HUTANG) return true;
    return std::any_of(rows.begin(), rows.end(),
                       [](const PaymentRow& row) { return row.payment_method == PAYMENT_METHOD_HUTANG; });
}

// Clears the in-progress state however the press ends.
class CheckoutScope {
  public:
    explicit CheckoutScope(std::function<void()> end) : end_(std::move(end)) {}
    // Running the callback here means each early return in `pay` after the scope exists, and any
    // exception leaving it, ends the checkout; copying is deleted so the callback runs once.
    ~CheckoutScope() { end_(); }
    CheckoutScope(const CheckoutScope&) = delete;
    CheckoutScope& operator=(const CheckoutScope&) = delete;

  private:
    std::function<void()> end_;
};

// Default presenter: it rebuilds the receipt text from the stored transaction id and shows it
// modally; a missing receipt throws ValueError, which `show_receipt` catches and offers to retry.
void present_receipt(QWidget* parent, const CheckoutResult& sale) {
    const std::optional<QString> text = ReceiptService().build_for_sale(sale.transaction_id);
    if (!text) throw ValueError(u"Struk transaksi tidak ditemukan."_s);
    ReceiptDialog dialog(*text, false, parent);
    dialog.exec();
}

}  // namespace

CheckoutFlow::CheckoutFlow(CashierPage& page, ProductService& products)
    : page_(page), products_(products), transactions_(page.session()), receipt_presenter_(present_receipt) {}

// Returns true when there is no manual discount or it was approved, and false once `guarded` has
// reported a failure, including the cancellations thrown inside. Admins skip the PIN and only
// confirm a loss warning, which sets `loss_confirmed`; every other role must obtain a supervisor
// authorization, written into `approval`.
bool CheckoutFlow::approve_discount(std::optional<SupervisorAuthorization>& approval, bool& loss_confirmed) {
    const std::optional<ManualDiscountRequest> request = page_.cart().get_manual_discount();
    if (!request) return true;
    return page_.guarded({u"Diskon Manual"_s, u"cashier.discount_approval"_s}, [&] {
        ManualDiscountService& discounts = transactions_.manual_discount_service();
        const std::optional<Shift>& shift = page_.own_shift();
        const QJsonObject context = discounts.build_authorization_context(
            page_.cart().get_items(), request, page_.selected_member(),
            page_.payment_panel()->get_customer_name(), shift ? std::optional(shift->id) : std::nullopt);
        if (page_.session()->role == u"admin"_s) {
            if (!context.value(u"loss_warning"_s).toBool()) return;
            if (question(&page_, u"Konfirmasi Transaksi Merugi"_s,
                         u"Diskon membuat laba kotor transaksi menjadi negatif. Tetap lanjutkan checkout?"_s,
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                throw ValueError(u"Checkout dengan diskon dibatalkan."_s);
            loss_confirmed = true;
            return;
        }
        SupervisorPinDialog dialog(page_.session(), context, discounts.authorization_service(), &page_);
        if (dialog.exec() != QDialog::Accepted || !dialog.authorization())
            throw ValueError(u"Otorisasi Supervisor dibatalkan."_s);
        approval = dialog.authorization();
    });
}

// Runs from the scope's destructor, so it must not throw.
void CheckoutFlow::end() {
    in_progress_ = false;
    page_.payment_panel()->set_processing(false);
    page_.refresh_payment_state();
}

void CheckoutFlow::pay() {
    // Buffered scanner input is dropped on every press, even one ignored below.
    page_.scanner()->clear_buffer();
    // A press while a checkout is running does nothing.
    if (in_progress_) return;
    if (!page_.shift_usable()) {
        page_.refresh_payment_state();
        warning(&page_, u"Shift Kasir"_s,
                u"Transaksi tidak dapat diproses karena Anda belum memiliki shift aktif. Buka shift terlebih "
                u"dahulu."_s);
        return;
    }
    // Nothing is set to processing for an empty cart, so there is nothing to undo.
    if (page_.cart().is_empty()) return;
    in_progress_ = true;
    PaymentPanel* panel = page_.payment_panel();
    panel->set_processing(true);
    const CheckoutScope scope([this] { end(); });

    CheckoutPayment payment;
    payment.cash = QVariant::fromValue<qint64>(panel->get_cash());
    payment.payment_method = panel->get_payment_method();
    payment.payments = panel->get_payments();
    payment.redeemed_points = QVariant::fromValue<qint64>(panel->get_redeemed_points());

    if (is_debt(payment.payment_method, *payment.payments) && !page_.selected_member()) {
        warning(&page_, u"Pelanggan Hutang"_s,
                u"Pilih member/pelanggan terdaftar sebelum membuat transaksi hutang."_s);
        page_.focus_member();
        return;
    }
    // Text typed in the member field but not yet selected is looked up first; if the lookup
    // selects no member, payment stops here.
    if (!page_.selected_member() && !page_.member_bar()->field()->text().trimmed().isEmpty()) {
        page_.lookup_member(page_.member_bar()->field()->text());
        if (!page_.selected_member()) return;
    }
    if (!approve_discount(payment.supervisor_authorization, payment.loss_confirmed)) return;

    payment.member = page_.selected_member();
    payment.customer_name = payment.member ? payment.member->name : QString();
    // Each checkout call gets a fresh key, so a later press never reuses one.
    payment.request_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CheckoutOutcome outcome;
    // `guarded` returns false after reporting a thrown failure; an outcome that returns but is not
    // ok shows its own message or the default one.
    if (!page_.guarded({u"Pembayaran"_s, u"cashier.checkout"_s},
                       [&] { outcome = page_.cart().checkout(payment, transactions_, products_); }))
        return;
    if (!outcome.ok || !outcome.result) {
        warning(&page_, u"Pembayaran"_s, outcome.message.value_or(u"Transaksi gagal diproses."_s));
        return;
    }
    // The sale is booked: the cart goes now, before anything about the receipt can fail.
    finish_sale(*outcome.result);
    show_receipt(*outcome.result);
}

void CheckoutFlow::finish_sale(const CheckoutResult& sale) {
    last_sale_ = sale;
    page_.reset_sale();
    page_.refresh_cart();
    page_.product_panel()->reset_search();
    emit page_.data_changed(DataKind::Transaction);
}

void CheckoutFlow::show_receipt(const CheckoutResult& sale) {
    // Retries the presenter for as long as the user picks the first button; success or any other
    // answer leaves the loop. The sale is already finished, so nothing here can undo it.
    for (;;) {
        QString problem;
        try {
            receipt_presenter_(&page_, sale);
            break;
        } catch (const std::exception& error) {
            // The sale stands; what went wrong with its paper is logged and named by its code.
            problem = user_error_message(u"cashier.receipt"_s, error, u"Struk tidak dapat ditampilkan."_s);
        }
        MessageRequest request;
        request.parent = &page_;
        request.icon = QMessageBox::Warning;
        request.title = u"Struk"_s;
        request.text = u"Transaksi %1 sudah tersimpan, tetapi struk gagal ditampilkan."_s.arg(sale.invoice);
        request.informative_text = problem;
        request.buttons = {u"Cetak Ulang"_s, u"Tutup"_s};
        request.default_index = 0;
        request.escape_index = 1;
        if (show_message(request).index != 0) break;
    }
    // Focus returns to the search field whether or not the receipt was shown.
    page_.product_panel()->focus_search(false);
}

}  // namespace talvor::ui
