#include "ui/widgets/rupiah_line_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>
#include <algorithm>

#include "utils/number_reader.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

QString digits_of(const QString& text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') digits.append(c);
    }
    return digits;
}

int digits_in(QStringView text) {
    int count = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') ++count;
    }
    return count;
}

// The leftmost position in `formatted` that leaves `digits_right` digits after it, so the caret stays
// right behind the digit just typed rather than jumping over a separator.
int caret_for(const QString& formatted, int digits_right) {
    int position = int(formatted.size());
    int seen = 0;
    while (position > 0 && seen < digits_right) {
        --position;
        if (formatted.at(position).isDigit()) ++seen;
    }
    // Back over grouping dots, but never over the decimal comma: what is typed next belongs after it.
    while (position > 0 && !formatted.at(position - 1).isDigit() && formatted.at(position - 1) != u',')
        --position;
    return position;
}

// Whether the digits of `text` stay within the largest amount the program handles.
bool within_limit(QStringView text) {
    int first = 0;
    while (first < text.size() && !(text.at(first) >= u'1' && text.at(first) <= u'9'))
        ++first;
    Rupiah value = 0;
    for (int i = first; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9') continue;
        value = value * 10 + (c.unicode() - u'0');
        if (value > kMaxRupiahAmount) return false;
    }
    return true;
}

// Amounts are whole rupiah, and "," is the Indonesian decimal mark. Its digits are never read as part of
// the amount ("8500,50" would otherwise become 850.050): the field takes a comma followed by zeros
// ("8.500,00" is 8500) and refuses a fraction digit other than 0.
qsizetype fraction_start(QStringView text) {
    return text.indexOf(u',');
}

bool acceptable_fraction(QStringView text) {
    const qsizetype comma = fraction_start(text);
    if (comma < 0) return true;
    for (const QChar c : text.mid(comma + 1)) {
        if (c != u'0') return false;
    }
    return true;
}

QStringView whole_part(QStringView text) {
    const qsizetype comma = fraction_start(text);
    return comma < 0 ? text : text.left(comma);
}

// Refuses the keystroke or paste that would carry the amount past the limit or give it a fraction;
// Qt then keeps the text and the caret as they were. A refusal for size is told to the field.
class AmountLimit : public QValidator {
  public:
    explicit AmountLimit(RupiahLineEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override {
        if (!acceptable_fraction(input)) return Invalid;
        if (within_limit(whole_part(input))) return Acceptable;
        emit edit_->limit_exceeded();
        return Invalid;
    }

  private:
    RupiahLineEdit* edit_;
};

// What a paste puts in the field: plain digits as they are (the field groups them), anything else read
// as a written number ("8500.50" is not 850.050, "1,500" is fifteen hundred) in whole rupiah; nothing
// when the text is no whole amount.
std::optional<QString> pasted_amount(const QString& clipboard) {
    const QString text = clipboard.trimmed();
    if (!text.isEmpty() &&
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return text;
    const std::optional<Decimal> amount = read_written_number(text);
    const std::optional<std::int64_t> whole = amount ? amount->at_scale(0) : std::nullopt;
    if (!whole || *whole > kMaxRupiahAmount) return std::nullopt;
    return QString::number(*whole);
}

}  // namespace

RupiahLineEdit::RupiahLineEdit(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(u"Rp0"_s);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMinimumHeight(42);
    setMaximumHeight(44);
    setValidator(new AmountLimit(this));
    connect(this, &QLineEdit::textChanged, this, &RupiahLineEdit::reformat);
    apply_theme(get_current_theme_mode());
}

QString RupiahLineEdit::format_digits(const QString& text) {
    QString digits = digits_of(text);
    // Leading zeros carry no value; a lone "0" stays.
    int first = 0;
    while (first < digits.size() - 1 && digits.at(first) == u'0')
        ++first;
    digits = digits.mid(first);
    if (digits.isEmpty()) return {};
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.append(u'.');
        grouped.append(digits.at(i));
    }
    return grouped;
}

Rupiah RupiahLineEdit::value() const {
    QString digits = whole_part(text()).toString();
    digits.remove(u'.');
    bool ok = false;
    const qlonglong parsed = digits.toLongLong(&ok);
    return ok ? Rupiah{parsed} : Rupiah{0};
}

void RupiahLineEdit::set_value(std::optional<Rupiah> amount) {
    setText(QString::number(amount.value_or(0)));
}

void RupiahLineEdit::reset() {
    clear();
    setFocus(Qt::OtherFocusReason);
}

void RupiahLineEdit::paste_amount() {
    if (isReadOnly()) return;
    if (const std::optional<QString> amount = pasted_amount(QGuiApplication::clipboard()->text()))
        insert(*amount);
}

void RupiahLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        paste_amount();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RupiahLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = menu->findChild<QAction*>(u"edit-paste"_s)) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this, &RupiahLineEdit::paste_amount);
    }
    menu->popup(event->globalPos());
}

void RupiahLineEdit::reformat(const QString& text) {
    if (reformatting_) return;
    // setText() passes the validator by; an amount past the limit leaves the last one in place.
    if (!acceptable_fraction(text) || !within_limit(whole_part(text))) {
        reformatting_ = true;
        setText(accepted_);
        reformatting_ = false;
        return;
    }
    const int digits_right = digits_in(QStringView(text).mid(cursorPosition()));
    const qsizetype comma = fraction_start(text);
    QString formatted = format_digits(whole_part(text).toString());
    if (comma >= 0) formatted += (formatted.isEmpty() ? u"0"_s : QString()) + text.mid(comma);
    if (formatted != text) {
        reformatting_ = true;
        setText(formatted);
        reformatting_ = false;
    }
    accepted_ = formatted;
    setCursorPosition(caret_for(formatted, digits_right));
    emit valueChanged(value());
}

void RupiahLineEdit::apply_theme(const QString& theme_mode) {
    const ThemeTokens& t = get_theme(theme_mode);
    setStyleSheet(build_line_edit_style(u"QLineEdit"_s, t) +
                  u"QLineEdit { font-size: 16px; font-weight: 600; }"_s);
}

}  // namespace talvor::ui
