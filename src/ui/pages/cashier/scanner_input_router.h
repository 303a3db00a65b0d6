#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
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

    // A burst in an amount field at least this long, ended by Enter, is a scan and not an amount.
    static constexpr int MIN_AMOUNT_SCAN_LENGTH = 8;

    // While one lives, a question of the owner is open: a scanner burst never answers it, but is kept
    // and submitted once the last hold ends.
    class Hold {
      public:
        explicit Hold(ScannerInputRouter& router);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        QPointer<ScannerInputRouter> router_;
    };

    void clear_buffer();
    const QString& buffer() const { return buffer_; }
    // Typing in `field` goes on as usual, but a scanner burst with its Enter is taken back out of it
    // and submitted as a scan.
    void guard_amount_field(QLineEdit* field) { amount_field_ = field; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool handle_key(QKeyEvent* key);
    bool handle_held_key(QKeyEvent* key);
    bool handle_amount_key(QKeyEvent* key);
    void release_hold();
    // Appends a printable key's character to the buffer (a pause starts a new one); false for others.
    bool buffer_key(const QKeyEvent* key);

    std::function<bool()> active_;
    std::function<void(const QString&)> submit_;
    QString buffer_;
    QElapsedTimer last_key_;
    QTimer expiry_;
    int holds_ = 0;
    QStringList held_scans_;
    QPointer<QLineEdit> amount_field_;
    QString amount_burst_;
    QString amount_before_burst_;
    QElapsedTimer amount_key_;
};

}  // namespace talvor::ui
