#pragma once

#include <QString>
#include <QTextBrowser>

namespace talvor::ui {

// A presented receipt drawn as a strip of white paper, as wide as the roll's characters per line in the
// receipt font, whatever the theme.
class ReceiptPaperView : public QTextBrowser {
    Q_OBJECT

  public:
    explicit ReceiptPaperView(QWidget* parent = nullptr);

    // Shows `html` on paper `chars` characters wide at `point_size`.
    void show_receipt(const QString& html, int chars, double point_size);
    // The text itself when it cannot be presented, on paper `chars` wide.
    void show_plain(const QString& text, int chars, double point_size);

  private:
    void fit_width(int chars, double point_size);
};

}  // namespace talvor::ui
