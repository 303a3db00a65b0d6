#pragma once

#include <QLineEdit>
#include <optional>

#include "ui/styles/theme.h"
#include "utils/money.h"

namespace talvor::ui {

// The amount field of every money entry: digits only, regrouped with "." as the user types, the caret
// keeping its place among the digits, and never above kMaxRupiahAmount.
class RupiahLineEdit : public QLineEdit, public ThemeAware {
    Q_OBJECT

  public:
    explicit RupiahLineEdit(QWidget* parent = nullptr);

    // The digits as an integer; 0 when empty.
    Rupiah value() const;
    // Absent counts as 0.
    void set_value(std::optional<Rupiah> amount);
    // Clears the field and gives it focus.
    void reset();

    // "1a2b500" -> "12.500"; empty when no digits remain.
    static QString format_digits(const QString& text);

    void apply_theme(const QString& theme_mode) override;

  public slots:
    // Ctrl+V and the context menu's paste: the clipboard read as a written amount.
    void paste_amount();

  signals:
    void valueChanged(qint64 value);
    // A keystroke or paste was refused because the amount would pass kMaxRupiahAmount.
    void limit_exceeded();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void reformat(const QString& text);

    bool reformatting_ = false;
    QString accepted_;  // the text after the last accepted change
};

using CurrencyLineEdit = RupiahLineEdit;

}  // namespace talvor::ui
