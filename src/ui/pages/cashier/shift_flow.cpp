/*
 * Drives the cashier page's shift state by reaching into the page's widgets. `refresh` reads the
 * active shift and picks one of three states: no shift, a shift owned by another user, or the
 * user's own shift. It sets the bar's status and buttons, the empty-state text and which body page
 * shows. `open_shift`, `close_shift` and `open_cash_movement` each run a dialog and, once it is
 * accepted, call back into the page to refresh. `own_shift_`, cached by `refresh`, is what
 * `open_cash_movement` records against.
 */
#include "ui/pages/cashier/shift_flow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "access/permission_service.h"
#include "ui/dialogs/cash_movement_dialog.h"
#include "ui/dialogs/shift_dialogs.h"
#include "ui/pages/cashier/cashier_page.h"
#include "ui/pages/cashier/shift_bar.h"
#include "ui/utils/dialog_seam.h"
#include "ui/utils/report_failure.h"
#include "utils/time_utils.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

ShiftFlow::ShiftFlow(CashierPage& page)
    : page_(page), shifts_(page.session()), cash_movements_(page.session()), held_carts_(page.session()) {}

void ShiftFlow::refresh() {
    // Both are reset before the read, so a failed read leaves the page in the no-shift state.
    open_shift_.reset();
    own_shift_.reset();
    page_.guarded({u"Shift"_s, u"cashier.shift_state"_s},
                  [this] { open_shift_ = shifts_.get_active_shift(); });
    const UserRef& session = page_.session();
    // Only a shift opened by this session's user counts as its own.
    if (open_shift_ && open_shift_->user_id == session->id) own_shift_ = open_shift_;
    auto* empty_text = qobject_cast<QLabel*>(page_.empty_text_);
    ShiftBar* bar = page_.shift_bar_;
    if (!open_shift_) {
        bar->set_status(u"Shift belum dibuka"_s);
        empty_text->setText(
            u"Masukkan modal awal terlebih dahulu. Produk dan pembayaran akan aktif setelah shift dibuka."_s);
        page_.empty_open_button_->setEnabled(true);
        bar->open_button()->show();
        // No shift: opening is offered, and the shift menu is off.
        bar->shift_menu_button()->setEnabled(false);
        page_.body_->setCurrentWidget(page_.empty_state_);
    } else if (!own_shift_) {
        bar->set_status(u"Shift aktif milik "_s + open_shift_->username_snapshot);
        empty_text->setText(
            u"Gunakan akun pemilik shift atau selesaikan shift tersebut melalui alur yang sah."_s);
        page_.empty_open_button_->setEnabled(false);
        bar->open_button()->hide();
        // Another user's shift: only `shift.close_any` enables the menu, and then only for
        // closing; cash movements stay off.
        const bool may_close = PermissionService::has_permission(session, u"shift.close_any");
        bar->shift_menu_button()->setEnabled(may_close);
        bar->close_action()->setEnabled(may_close);
        bar->cash_action()->setEnabled(false);
        page_.body_->setCurrentWidget(page_.empty_state_);
    } else {
        QString movements;
        // When the summary cannot be read, `movements` stays empty and the tooltip carries only
        // the start time.
        page_.guarded({u"Shift"_s, u"cashier.cash_summary"_s}, [&] {
            const ShiftSummary summary = cash_movements_.active_summary();
            movements = u"Kas masuk %1 · Kas keluar %2 · Pergerakan bersih %3"_s.arg(
                rupiah(summary.total_in), rupiah(summary.total_out),
                rupiah(summary.total_in - summary.total_out));
        });
        // Reads, for example, "Shift #12 · <user> · Modal <opening cash>".
        bar->set_status(u"Shift #%1 · %2 · Modal %3"_s.arg(own_shift_->id)
                            .arg(own_shift_->username_snapshot, rupiah(own_shift_->opening_cash)),
                        u"Mulai "_s + format_local_datetime(own_shift_->opened_at) +
                            (movements.isEmpty() ? QString() : u"\n"_s + movements));
        bar->open_button()->hide();
        bar->shift_menu_button()->setEnabled(true);
        bar->cash_action()->setEnabled(true);
        // Closing one's own shift needs `shift.close_own`; cash movements need none.
        bar->close_action()->setEnabled(PermissionService::has_permission(session, u"shift.close_own"));
        page_.body_->setCurrentWidget(page_.sales_area_);
    }
}

void ShiftFlow::open_shift() {
    OpenShiftDialog dialog(shifts_, &page_);
    // Both acceptance and a shift actually opened are required before anything is refreshed.
    if (dialog.exec() != QDialog::Accepted || !dialog.opened_shift()) return;
    page_.refresh_shift_state();
    emit page_.data_changed(DataKind::Shift);
    page_.focus_search();
}

void ShiftFlow::close_shift() {
    // Lines that nobody could see once the sales area goes would block the logout that follows.
    if (usable() && !page_.cart().is_empty()) {
        warning(
            &page_, u"Tutup Shift"_s,
            u"Keranjang masih berisi. Selesaikan, tahan, atau kosongkan keranjang sebelum menutup shift."_s);
        return;
    }
    std::optional<Shift> shift;
    ShiftSummary summary;
    QStringList held;
    // The lambda stops early for a shift owned by someone else or without `shift.close_own`, so
    // held carts are listed only for one's own shift.
    const bool read = page_.guarded({u"Tutup Shift"_s, u"cashier.close_shift"_s}, [&] {
        shift = shifts_.get_active_shift();
        if (!shift) return;
        summary = shifts_.get_active_summary();
        if (shift->user_id != page_.session()->id) return;
        if (!PermissionService::has_permission(page_.session(), u"shift.close_own")) return;
        for (const ActiveHeldCart& cart : held_carts_.list_active())
            held << u"- "_s + cart.label;
    });
    // Nothing more is done when `guarded` returned false.
    if (!read) return;
    // With no active shift any more, the page is only refreshed to show that.
    if (!shift) {
        page_.refresh_shift_state();
        return;
    }
    const bool own = shift->user_id == page_.session()->id;
    // The permission is checked again out here because the lambda returns without telling why it
    // stopped.
    if (!PermissionService::has_permission(page_.session(), own ? u"shift.close_own" : u"shift.close_any")) {
        warning(&page_, u"Tutup Shift"_s, u"Anda tidak berhak menutup shift ini."_s);
        return;
    }
    if (!held.isEmpty()) {
        // Each held cart is listed on its own line as "- " plus its label.
        warning(&page_, u"Tutup Shift"_s,
                u"Selesaikan atau batalkan transaksi ditahan berikut sebelum menutup shift:\n"_s +
                    held.join(u'\n'));
        return;
    }
    CloseShiftDialog dialog(shifts_, *shift, summary, &page_);
    if (dialog.exec() != QDialog::Accepted || !dialog.closed_shift()) return;
    page_.refresh_shift_state();
    emit page_.data_changed(DataKind::Shift);
    page_.shift_bar_->show_feedback(u"Shift berhasil ditutup."_s);
    // The menu that closed the shift is disabled now; the keyboard goes to where the next shift starts.
    if (page_.empty_open_button_->isEnabled()) page_.empty_open_button_->setFocus();
}

void ShiftFlow::open_cash_movement() {
    // `own_shift_` is whatever the last `refresh` found.
    if (!own_shift_) {
        warning(&page_, u"Pergerakan Kas"_s, u"Shift aktif milik user diperlukan."_s);
        return;
    }
    CashMovementDialog dialog(cash_movements_, *own_shift_, &page_);
    // Only an accepted dialog refreshes the bar and shows feedback.
    if (dialog.exec() != QDialog::Accepted) return;
    page_.refresh_shift_state();
    page_.shift_bar_->show_feedback(u"Pergerakan kas berhasil disimpan."_s);
}

}  // namespace talvor::ui
