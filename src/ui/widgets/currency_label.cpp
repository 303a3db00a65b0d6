#include "ui/widgets/currency_label.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

CurrencyLabel::CurrencyLabel(const QString& prefix, QWidget* parent) : QLabel(parent), prefix_(prefix) {
    setTextFormat(Qt::PlainText);
    set_value(Rupiah{0});
}

QString CurrencyLabel::format(const QString& prefix, Rupiah amount) {
    // As rupiah() writes it ("Rp1.500", "-Rp1.500"), so a screen never shows two forms of money.
    const QString digits = number(amount);
    return amount < 0 ? u'-' + prefix + digits.mid(1) : prefix + digits;
}

void CurrencyLabel::set_value(Rupiah amount) {
    value_ = amount;
    setText(format(prefix_, amount));
}

void CurrencyLabel::set_value(const QVariant& amount) {
    set_value(Rupiah{to_display_integer(amount)});
}

}  // namespace talvor::ui
