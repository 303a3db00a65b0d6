/*
 * Small builders shared by pages: buttons found by object name, the selection card under a list,
 * its label text with or without the muted look, and a drawer holder that deletes its drawer when
 * the holder is destroyed.
 */
#include "ui/widgets/page_controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "ui/widgets/base_button.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {

BaseButton* named_button(const QString& text, const QString& kind, const QString& object_name,
                         QWidget* parent, const QString& icon) {
    auto* result = new BaseButton(text, kind, icon, parent);
    result->setObjectName(object_name);
    return result;
}

SelectionBar make_selection_bar(const QString& label_object_name, QWidget* parent) {
    SelectionBar bar;
    bar.frame = new QFrame(parent);
    bar.frame->setObjectName(u"Card"_s);
    bar.row = new QHBoxLayout(bar.frame);
    bar.row->setContentsMargins(14, 8, 10, 8);
    bar.row->setSpacing(8);
    bar.label = new QLabel(bar.frame);
    bar.label->setObjectName(label_object_name);
    // Plain text, so a record's name is never read as rich text markup.
    bar.label->setTextFormat(Qt::PlainText);
    bar.label->setStyleSheet(u"font-weight: 700;"_s);
    bar.label->setMinimumWidth(120);
    // Stretch 1 lets the label take the spare width, pushing the buttons added later to the right.
    bar.row->addWidget(bar.label, 1);
    return bar;
}

void set_selection_text(QLabel* label, const QString& text, bool muted) {
    label->setText(text);
    // The style sheet reads the property only when the label is polished again.
    label->setProperty("muted", muted);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

DetailDrawer* OwnedDrawer::create(const QString& title, const QString& object_name, QWidget* page) {
    // The QPointer turns null if the drawer is deleted elsewhere, so get and operator bool then
    // report no drawer.
    drawer_ = new DetailDrawer(title, page);
    drawer_->setObjectName(object_name);
    return drawer_.data();
}

}  // namespace talvor::ui
