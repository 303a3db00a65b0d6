/*
 * Sets the margins and spacing that every page of the main window inherits.
 */
#include "ui/base_page.h"

#include <QVBoxLayout>

namespace talvor::ui {

BasePage::BasePage(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setSpacing(16);
}

}  // namespace talvor::ui
