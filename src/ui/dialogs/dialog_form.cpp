/*
 * Builds the pieces the credential dialogs put together: a form layout, captioned rows, plain,
 * masked and PIN line edits, plain-text labels, an account card and a footer of buttons. A field
 * is created with its parent first and then handed to add_form_row, which uses the field's parent
 * and size hint for its caption. align_form_labels only sees labels that already exist, so it runs
 * after every row is added. add_footer_buttons places the buttons in the dialog's action bar and
 * wires "Batal" to reject, so a dialog that overrides reject() decides what cancelling means.
 */
#include "ui/dialogs/dialog_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "ui/styles/theme.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_card.h"
#include "ui/widgets/base_dialog.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

QFormLayout* make_dialog_form() {
    auto* form = new QFormLayout;
    form->setSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    return form;
}

// Works in two passes. The first collects every label widget across all the forms and finds the
// widest size hint. The second sets that width as each label's minimum. Labels of 80 and 120
// pixels both end up with a 120-pixel minimum. Rows added later are not covered.
void align_form_labels(const std::vector<QFormLayout*>& forms) {
    std::vector<QWidget*> labels;
    int widest = 0;
    for (QFormLayout* form : forms) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            // A row added without a label, such as a spanning widget, has no label item or no
            // widget in it, and is skipped.
            if (!item || !item->widget()) continue;
            labels.push_back(item->widget());
            widest = std::max(widest, item->widget()->sizeHint().width());
        }
    }
    for (QWidget* label : labels)
        label->setMinimumWidth(widest);
}

// The field must already have its parent, because the caption is parented to
// field->parentWidget().
void add_form_row(QFormLayout* form, const QString& label, QWidget* field) {
    auto* caption = new QLabel(label, field->parentWidget());
    caption->setTextFormat(Qt::PlainText);
    // As high as one input (a rupiah field is a little taller), text centred, so it lines up with the
    // input and not with the middle of a row that grew an error line or a note.
    constexpr int kTallestInput = 44;
    // A fixed height: the form would otherwise stretch the label with a tall row.
    caption->setFixedHeight(std::clamp(field->sizeHint().height(), kFormFieldHeight, kTallestInput));
    // With the clamp above, a field whose hint is 36 gets a 40-pixel caption, one of 48 gets 44,
    // and one of 42 keeps 42.
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setBuddy(field);
    form->addRow(caption, field);
}

// The height is a minimum, not a fixed value, so a style can make the field taller; add_form_row
// bounds the caption to that.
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

// The {0,6} pattern accepts an empty or partly typed PIN while editing. A full six digits is not
// enforced here. The validator is parented to the edit, so it goes away with the edit.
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
    // The theme's danger colour is read once, at creation. The label keeps that colour until its
    // style sheet is set again.
    label->setStyleSheet(u"color: %1;"_s.arg(get_theme().danger));
    return label;
}

QLabel* wrapped_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* account_card(const UserRef& session, const QString& object_name, QWidget* parent) {
    auto* card = new BaseCard({}, parent);
    auto* account = new QLabel(u"Akun: "_s + (session ? session->username : u"-"_s), card);
    account->setObjectName(object_name);
    account->setTextFormat(Qt::PlainText);
    card->body_layout()->addWidget(account);
    return card;
}

FooterButtons add_footer_buttons(BaseDialog* dialog, const QString& cancel_object_name,
                                 const QString& confirm_text, const QString& confirm_object_name) {
    FooterButtons buttons;
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // An empty cancel_object_name leaves buttons.cancel null, so callers must check it before use.
    if (!cancel_object_name.isEmpty()) {
        buttons.cancel = new BaseButton(u"Batal"_s, u"secondary"_s, {}, dialog);
        buttons.cancel->setObjectName(cancel_object_name);
        buttons.cancel->setAutoDefault(false);
        actions->addWidget(buttons.cancel);
    }
    buttons.confirm = new BaseButton(confirm_text, u"primary"_s, {}, dialog);
    buttons.confirm->setObjectName(confirm_object_name);
    buttons.confirm->setAutoDefault(false);
    actions->addWidget(buttons.confirm);
    dialog->add_action_bar(actions);
    // The connection goes through the virtual QDialog::reject, so a dialog's own reject() override
    // decides whether "Batal" really closes it.
    if (buttons.cancel) QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

// Null entries are skipped, such as QPointer fields whose widgets have already been destroyed.
void clear_edits(std::initializer_list<QLineEdit*> edits) {
    for (QLineEdit* edit : edits) {
        if (edit) edit->clear();
    }
}

}  // namespace talvor::ui
