#include "ui/dialogs/dialog_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "ui/styles/theme.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

QFormLayout* make_dialog_form() {
    auto* form = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

void add_form_row(QFormLayout* form, const QString& label, QWidget* field) {
    auto* caption = new QLabel(label, field->parentWidget());
    caption->setTextFormat(Qt::PlainText);
    caption->setMinimumHeight(kFormFieldHeight);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setBuddy(field);
    form->addRow(caption, field);
}

QLineEdit* form_edit(const QString& object_name, const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(object_name);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(kFormFieldHeight);
    return edit;
}

QLineEdit* masked_edit(const QString& object_name, const QString& placeholder, QWidget* parent) {
    QLineEdit* edit = form_edit(object_name, placeholder, parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLineEdit* pin_edit(const QString& object_name, const QString& placeholder, QWidget* parent) {
    QLineEdit* edit = masked_edit(object_name, placeholder, parent);
    edit->setMaxLength(6);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), edit));
    return edit;
}

QLabel* danger_label(const QString& object_name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(u"color: %1;"_s.arg(get_theme().danger));
    return label;
}

}  // namespace talvor::ui
