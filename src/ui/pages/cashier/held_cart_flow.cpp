/*
 * Parks the cashier page's cart as a held cart and brings held carts back, driving the page's
 * widgets around each HeldCartService call. Every service call runs inside page_.guarded, and its
 * boolean result decides whether the page is reset and feedback is shown; on false, the page is
 * left as it was. resume calls hold when a full cart must be set aside first. open builds a
 * HeldCartsDialog whose resume and cancel callbacks lead back into this object. refresh_count runs
 * after each change so that the shift bar's count and buttons follow the service.
 */
#include "ui/pages/cashier/held_cart_flow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/pages/cashier/cart_panel.h"
#include "ui/pages/cashier/cashier_page.h"
#include "ui/pages/cashier/held_carts_dialog.h"
#include "ui/pages/cashier/member_bar.h"
#include "ui/pages/cashier/payment_panel.h"
#include "ui/pages/cashier/product_panel.h"
#include "ui/pages/cashier/scanner_input_router.h"
#include "ui/pages/cashier/shift_bar.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

HeldCartFlow::HeldCartFlow(CashierPage& page) : page_(page), held_carts_(page.session()) {}

void HeldCartFlow::refresh_count() {
    std::int64_t count = 0;
    // Without a usable shift the service is not asked, so count stays 0 and both buttons end
    // disabled; a failed guarded count also leaves 0.
    if (page_.shift_usable())
        page_.guarded({u"Transaksi Ditahan"_s, u"cashier.held_count"_s},
                      [&] { count = held_carts_.active_count(); });
    ShiftBar* bar = page_.shift_bar();
    bar->set_held_count(static_cast<int>(count));
    bar->hold_button()->setEnabled(page_.shift_usable());
    bar->held_button()->setEnabled(page_.shift_usable() && count > 0);
}

bool HeldCartFlow::hold(const QString& label) {
    // The scanner buffer is cleared before any check, so it is cleared even when holding is then
    // refused.
    page_.scanner()->clear_buffer();
    if (page_.cart().is_empty()) {
        page_.cart_panel()->set_notice(u"Keranjang masih kosong."_s);
        return false;
    }
    if (!page_.shift_usable()) {
        warning(&page_, u"Tahan Transaksi"_s, u"Shift aktif milik user diperlukan."_s);
        return false;
    }
    const std::optional<Member>& member = page_.selected_member();
    // A typed customer name wins; the selected member's name is used only when the field is empty.
    QString customer = page_.payment_panel()->get_customer_name();
    if (customer.isEmpty() && member) customer = member->name;
    // Copied so that an automatic label built inside the guarded call is still there afterwards
    // for the feedback text.
    QString held_label = label;
    const bool held = page_.guarded(
        {u"Tahan Transaksi"_s, u"cashier.hold"_s, u"Transaksi gagal ditahan. Keranjang tidak diubah."_s},
        [&] {
            // An automatic label is made only when the caller gave none; hold_with_name always
            // passes a trimmed, non-empty name.
            if (held_label.isEmpty())
                held_label = held_carts_.automatic_label(member, page_.cart().get_total_item());
            held_carts_.create_hold(page_.cart().get_items(), held_label, member, customer,
                                    page_.cart().get_manual_discount());
        });
    // On failure nothing on the page is reset, so the cart, member and search stay as the cashier
    // left them.
    if (!held) return false;
    // The sale is reset before the cart is redrawn, so the panel shows the emptied sale.
    page_.reset_sale();
    page_.refresh_cart();
    page_.product_panel()->reset_search();
    refresh_count();
    page_.shift_bar()->show_feedback(u"Keranjang ditahan sebagai %1."_s.arg(held_label));
    return true;
}

void HeldCartFlow::hold_with_name() {
    if (page_.cart().is_empty()) {
        page_.cart_panel()->set_notice(u"Keranjang masih kosong."_s);
        return;
    }
    const std::optional<QString> name =
        text_input(&page_, u"Nama Hold"_s, u"Nama pelanggan atau label antrean:"_s);
    // A cancelled prompt does nothing. A blank answer gets a notice instead of quietly falling
    // back to an automatic label.
    if (!name) return;
    if (name->trimmed().isEmpty()) {
        page_.cart_panel()->set_notice(u"Isi nama Hold atau gunakan tombol Hold untuk label otomatis."_s);
        return;
    }
    // hold shows its own notices and warnings, so its result is not needed here.
    hold(name->trimmed());
}

void HeldCartFlow::open() {
    std::int64_t count = 0;
    if (!page_.guarded({u"Transaksi Ditahan"_s, u"cashier.held_carts"_s},
                       [&] { count = held_carts_.active_count(); }))
        return;
    // With no holds the dialog is not opened at all; focus goes back to the product search.
    if (count == 0) {
        page_.shift_bar()->show_feedback(u"Belum ada transaksi ditahan."_s);
        page_.focus_search();
        return;
    }
    // Both callbacks capture this; exec keeps the dialog modal on this stack frame, so this flow
    // outlives it.
    HeldCartsDialog dialog(
        held_carts_, [this](std::int64_t id) { return resume(id); },
        [this](std::int64_t id, const QString& reason) { return cancel(id, reason); }, &page_);
    dialog.exec();
    // Refreshed however the dialog closed, because resumes and cancels inside it change the count.
    refresh_count();
    page_.focus_search();
}

bool HeldCartFlow::resume(std::int64_t hold_id) {
    // A non-empty cart is never overwritten. Batal (index 2) is both the default and the Escape
    // answer, so any other outcome returns false below.
    if (!page_.cart().is_empty()) {
        MessageRequest request;
        request.parent = &page_;
        request.icon = QMessageBox::Question;
        request.title = u"Keranjang Masih Berisi"_s;
        request.text = u"Keranjang aktif tidak akan ditimpa. Pilih tindakan terlebih dahulu."_s;
        request.buttons = {u"Tahan Keranjang Sekarang"_s, u"Kosongkan Keranjang"_s, u"Batal"_s};
        request.default_index = 2;
        request.escape_index = 2;
        const MessageResult answer = show_message(request);
        if (answer.index == 0) {
            // The current cart is held under an automatic label; if that fails, the resume is
            // abandoned and the hold stays listed.
            if (!hold()) return false;
        } else if (answer.index == 1) {
            page_.reset_sale();
            page_.refresh_cart();
        } else {
            return false;
        }
    }
    // Handed to resume_hold to fill the page from the held data. The member bar is cleared first,
    // so a previous member never lingers beside a held non-member cart.
    const auto load = [this](const HeldCartResume& held) {
        page_.sale().load_held(held);
        MemberBar* bar = page_.member_bar();
        bar->clear_member();
        if (held.member) bar->show_member(*held.member, page_.sale().member_status(*held.member));
        page_.payment_panel()->clear_cash();
        page_.payment_panel()->customer_edit()->setText(held.customer_name);
        page_.refresh_cart();
    };
    // Handed to resume_hold alongside load; it empties the sale and redraws the cart.
    const auto rollback = [this] {
        page_.reset_sale();
        page_.refresh_cart();
    };
    const bool resumed = page_.guarded({u"Lanjutkan Transaksi"_s, u"cashier.resume"_s,
                                        u"Hold gagal dilanjutkan. Tidak ada data yang diubah."_s},
                                       [&] { held_carts_.resume_hold(hold_id, load, rollback); });
    // On false, HeldCartsDialog::resume_selected reloads its list and keeps this hold selected.
    if (!resumed) return false;
    refresh_count();
    page_.shift_bar()->show_feedback(u"Keranjang Hold berhasil dimuat."_s);
    page_.focus_search();
    return true;
}

bool HeldCartFlow::cancel(std::int64_t hold_id, const QString& reason) {
    // The reason arrives trimmed and non-empty from HeldCartsDialog::cancel_selected.
    const bool cancelled = page_.guarded({u"Batalkan Hold"_s, u"cashier.cancel_hold"_s,
                                          u"Hold gagal dibatalkan. Tidak ada data yang diubah."_s},
                                         [&] { held_carts_.cancel_hold(hold_id, reason); });
    if (!cancelled) return false;
    refresh_count();
    page_.shift_bar()->show_feedback(u"Hold berhasil dibatalkan."_s);
    return true;
}

}  // namespace talvor::ui
