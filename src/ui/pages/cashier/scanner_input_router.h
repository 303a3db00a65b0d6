#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QKeyEvent;

namespace talvor::ui {

// Catches a keyboard-wedge scanner's burst (fast printable keys ending in Enter) typed while the focus
// is not in a text field, so a scan lands in the product search even when a button or the cart table has
// the focus. Typing into text fields is never intercepted.
class ScannerInputRouter : public QObject {
    Q_OBJECT

  public:
    static constexpr int MAX_INTER_KEY_MS = 180;
    static constexpr int BUFFER_TIMEOUT_MS = 300;
    static constexpr int MIN_BARCODE_LENGTH = 3;

    // `active` says whether the owner takes scans now (page and sales area shown, no checkout running);
    // `submit` receives a complete burst.
    ScannerInputRouter(std::function<bool()> active, std::function<void(const QString&)> submit,
                       QObject* parent = nullptr);

    void clear_buffer();
    const QString& buffer() const { return buffer_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool handle_key(QKeyEvent* key);

    std::function<bool()> active_;
    std::function<void(const QString&)> submit_;
    QString buffer_;
    QElapsedTimer last_key_;
    QTimer expiry_;
};

}  // namespace talvor::ui
