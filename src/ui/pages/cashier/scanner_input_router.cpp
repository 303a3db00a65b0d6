#include "ui/pages/cashier/scanner_input_router.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace talvor::ui {
namespace {

bool focus_takes_text() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) ||
           qobject_cast<QComboBox*>(focus);
}

bool dialog_in_front() {
    if (QApplication::activeModalWidget()) return true;
    return qobject_cast<QDialog*>(QApplication::activeWindow()) != nullptr;
}

}  // namespace

ScannerInputRouter::ScannerInputRouter(std::function<bool()> active,
                                       std::function<void(const QString&)> submit, QObject* parent)
    : QObject(parent), active_(std::move(active)), submit_(std::move(submit)) {
    expiry_.setSingleShot(true);
    expiry_.setInterval(BUFFER_TIMEOUT_MS);
    connect(&expiry_, &QTimer::timeout, this, &ScannerInputRouter::clear_buffer);
}

void ScannerInputRouter::clear_buffer() {
    buffer_.clear();
    expiry_.stop();
}

bool ScannerInputRouter::eventFilter(QObject* watched, QEvent* event) {
    // A key reaches the filter once per widget it is offered to; only the first delivery counts.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        watched == QApplication::focusWidget())
        return handle_key(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool ScannerInputRouter::handle_key(QKeyEvent* key) {
    const int code = key->key();
    if (code == Qt::Key_Escape || code == Qt::Key_Delete || !active_() || dialog_in_front() ||
        focus_takes_text()) {
        clear_buffer();
        return false;
    }
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        if (buffer_.isEmpty()) return false;
        const QString scanned = buffer_;
        clear_buffer();
        if (scanned.size() < MIN_BARCODE_LENGTH) return false;
        submit_(scanned);
        return true;
    }
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ||
        key->isAutoRepeat()) {
        clear_buffer();
        return false;
    }
    const QString text = key->text();
    if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace()) return false;
    if (!last_key_.isValid() || last_key_.elapsed() > MAX_INTER_KEY_MS) buffer_.clear();
    last_key_.restart();
    buffer_.append(text);
    expiry_.start();
    return true;
}

}  // namespace talvor::ui
