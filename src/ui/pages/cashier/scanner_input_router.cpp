/*
 * Watches key presses as an event filter and turns a fast burst of printable keys ended by Enter
 * into a scan handed to `submit`. `handle_key` picks one of three paths. While any `Hold` lives,
 * scans are queued and replayed once the last hold ends. When the guarded amount field has the
 * focus, a long fast burst is taken back out of it. Otherwise keys are buffered only while the
 * owner is active, no dialog is in front and the focus does not take text. Two things drop the
 * buffer: a gap longer than MAX_INTER_KEY_MS between keys, and the expiry timer BUFFER_TIMEOUT_MS
 * after the last buffered key.
 */
#include "ui/pages/cashier/scanner_input_router.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <utility>

namespace talvor::ui {
namespace {

// Spin boxes and combo boxes count as taking text as well. No focus widget at all counts as not
// taking text.
bool focus_takes_text() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
           qobject_cast<QComboBox*>(focus);
}

bool dialog_in_front() {
    // Either an application-modal widget is up, or the active window is a dialog, modal or not.
    if (QApplication::activeModalWidget()) return true;
    return qobject_cast<QDialog*>(QApplication::activeWindow()) != nullptr;
}

}  // namespace

ScannerInputRouter::ScannerInputRouter(std::function<bool()> active,
                                       std::function<void(const QString&)> submit, QObject* parent)
    : QObject(parent), active_(std::move(active)), submit_(std::move(submit)) {
    // `buffer_key` restarts this timer on each key, so a buffer lives at most 300 ms past its last
    // key.
    expiry_.setSingleShot(true);
    expiry_.setInterval(BUFFER_TIMEOUT_MS);
    connect(&expiry_, &QTimer::timeout, this, &ScannerInputRouter::clear_buffer);
}

void ScannerInputRouter::clear_buffer() {
    buffer_.clear();
    // Stops the timer too, so no stale timeout follows an explicit clear.
    expiry_.stop();
}

bool ScannerInputRouter::eventFilter(QObject* watched, QEvent* event) {
    // A key reaches the filter once per widget it is offered to; only the first delivery counts.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        watched == QApplication::focusWidget())
        return handle_key(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

ScannerInputRouter::Hold::Hold(ScannerInputRouter& router) : router_(&router) {
    // Holds nest by counting; only the last one to end releases the queued scans.
    ++router.holds_;
}

ScannerInputRouter::Hold::~Hold() {
    // The QPointer is null once the router is gone, and the destructor then does nothing.
    if (router_) router_->release_hold();
}

void ScannerInputRouter::release_hold() {
    if (--holds_ > 0 || held_scans_.isEmpty()) return;
    // After the handler that held them has finished, in the order they came.
    const QStringList scans = std::exchange(held_scans_, {});
    // The scans are copied into the lambda. Each one re-checks `active_` when it is sent, so a
    // scan is dropped if the owner stopped taking scans meanwhile.
    QTimer::singleShot(0, this, [this, scans] {
        for (const QString& scan : scans)
            if (active_()) submit_(scan);
    });
}

bool ScannerInputRouter::buffer_key(const QKeyEvent* key) {
    const QString text = key->text();
    // Only a single printable, non-space character is buffered; Backspace, arrows and Space return
    // false and go on to their widget.
    if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace()) return false;
    // Keys 100 ms apart accumulate. A 200 ms gap throws the earlier characters away and starts
    // over with this one.
    if (!last_key_.isValid() || last_key_.elapsed() > MAX_INTER_KEY_MS) buffer_.clear();
    last_key_.restart();
    buffer_.append(text);
    expiry_.start();
    return true;
}

bool ScannerInputRouter::handle_held_key(QKeyEvent* key) {
    const int code = key->key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        // Fewer than three characters before Enter is treated as the cashier's own Enter, which
        // passes through to the open question.
        if (buffer_.size() < MIN_BARCODE_LENGTH) {
            clear_buffer();
            return false;  // the cashier answering
        }
        held_scans_ << buffer_;
        clear_buffer();
        // Returning true swallows the scanner's Enter, so it cannot answer the question.
        return true;
    }
    // A Ctrl, Alt or Meta chord ends any burst and passes through.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        clear_buffer();
        return false;
    }
    return buffer_key(key);
}

bool ScannerInputRouter::handle_amount_key(QKeyEvent* key) {
    // The field's own burst: typed keys still reach the field, and nothing here reaches the scan buffer.
    clear_buffer();
    const int code = key->key();
    // Measured against the previous amount key, before the timer restarts further down.
    const bool fresh = amount_key_.isValid() && amount_key_.elapsed() <= MAX_INTER_KEY_MS;
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        const QString burst = std::exchange(amount_burst_, {});
        // Enter after fewer than eight characters, or after a pause, passes through as the field's
        // normal Enter.
        if (burst.size() < MIN_AMOUNT_SCAN_LENGTH || !fresh) return false;
        // The burst's characters already reached the field, so its text from before the burst is
        // put back. With "12" in the field, a fast "8991234567890" plus Enter leaves "12" and
        // submits the 13 digits.
        amount_field_->setText(amount_before_burst_);
        submit_(burst);
        return true;
    }
    const QString text = key->text();
    // Backspace, Space or an auto-repeated key ends the burst; the key still goes to the field.
    if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace() || key->isAutoRepeat()) {
        amount_burst_.clear();
        return false;
    }
    if (amount_burst_.isEmpty() || !fresh) {
        amount_burst_.clear();
        // The snapshot is taken before the first character lands, since the filter sees the key
        // before the field does.
        amount_before_burst_ = amount_field_->text();
    }
    amount_key_.restart();
    amount_burst_.append(text);
    // Always false, so every typed character still reaches the field.
    return false;
}

bool ScannerInputRouter::handle_key(QKeyEvent* key) {
    const int code = key->key();
    // Checked first, so a scan is queued even when the focus is in a text field. Escape is never
    // queued; it goes on to close the question.
    if (holds_ > 0 && code != Qt::Key_Escape && active_()) return handle_held_key(key);
    // Checked before `focus_takes_text`, which would otherwise skip the field because it is a line
    // edit.
    if (amount_field_ && QApplication::focusWidget() == amount_field_ && active_() && !dialog_in_front())
        return handle_amount_key(key);
    if (code == Qt::Key_Escape || code == Qt::Key_Delete || !active_() || dialog_in_front() ||
        focus_takes_text()) {
        clear_buffer();
        return false;
    }
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        if (buffer_.isEmpty()) return false;
        const QString scanned = buffer_;
        clear_buffer();
        // The buffer is emptied before the length check, so a one- or two-character burst is
        // dropped and its Enter passes through.
        if (scanned.size() < MIN_BARCODE_LENGTH) return false;
        submit_(scanned);
        return true;
    }
    // An auto-repeating held key is not a scanner, and a chord is a shortcut; both drop the
    // buffer.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
        key->isAutoRepeat()) {
        clear_buffer();
        return false;
    }
    return buffer_key(key);
}

}  // namespace talvor::ui
