/*
 * Provides parts the pricing and stock dialogs share: a read-only value label sized like an input,
 * a focus follower for scrolling forms, and a three-button footer.
 */
#include "ui/dialogs/pricing_dialog_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "ui/dialogs/dialog_form.h"
#include "ui/widgets/base_button.h"
#include "ui/widgets/base_dialog.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

QLabel* value_label(const QString& object_name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumHeight(kFormFieldHeight);
    return label;
}

// Uses the first QScrollArea found among the dialog's descendants, so it must be called after that
// area exists; with none, it does nothing. The dialog is the connection's context, so the
// connection ends when the dialog is destroyed. Focus outside the scrolled widget is ignored. The
// 8- and 24-pixel margins leave room around the field.
void scroll_to_focus(BaseDialog* dialog) {
    auto* scroll = dialog->findChild<QScrollArea*>();
    if (!scroll) return;
    QObject::connect(qApp, &QApplication::focusChanged, dialog, [scroll](QWidget*, QWidget* now) {
        if (now && scroll->widget() && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now, 8, 24);
    });
}

RuleFooterButtons add_rule_footer(BaseDialog* dialog, const QString& prefix, const QString& close_text) {
    RuleFooterButtons buttons;
    buttons.deactivate = new BaseButton(u"Nonaktifkan"_s, u"danger"_s, {}, dialog);
    buttons.deactivate->setObjectName(prefix + u"DeactivateButton"_s);
    buttons.close = new BaseButton(close_text, u"secondary"_s, {}, dialog);
    buttons.close->setObjectName(prefix + u"CloseButton"_s);
    buttons.save = new BaseButton(u"Simpan"_s, u"primary"_s, {}, dialog);
    buttons.save->setObjectName(prefix + u"SaveButton"_s);
    auto* actions = new QHBoxLayout;
    actions->addWidget(buttons.deactivate);
    actions->addStretch(1);
    // Auto-default is turned off on all three buttons, but only close and save are added here;
    // deactivate was already placed left of the stretch.
    for (BaseButton* each : {buttons.deactivate, buttons.close, buttons.save}) {
        each->setAutoDefault(false);
        if (each != buttons.deactivate) actions->addWidget(each);
    }
    dialog->add_action_bar(actions);
    // Only close is wired here; the caller connects deactivate and save.
    QObject::connect(buttons.close, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace talvor::ui
