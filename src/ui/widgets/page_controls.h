#pragma once

#include <QPointer>
#include <QString>

#include "ui/widgets/detail_drawer.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace talvor::ui {

class BaseButton;

// A button tests and style sheets find by its object name.
BaseButton* named_button(const QString& text, const QString& kind, const QString& object_name,
                         QWidget* parent, const QString& icon = {});

// The card under a list that names the selected record and holds the buttons acting on it.
struct SelectionBar {
    QFrame* frame = nullptr;
    QHBoxLayout* row = nullptr;  // the label first, stretching; the caller adds its buttons
    QLabel* label = nullptr;
};
SelectionBar make_selection_bar(const QString& label_object_name, QWidget* parent);
// Shows the selected record's text, or a muted prompt when nothing is selected.
void set_selection_text(QLabel* label, const QString& text, bool muted);

// A page's detail drawer. It floats over the window, so it is re-parented there; the page still owns
// it and deletes it with itself.
class OwnedDrawer {
  public:
    OwnedDrawer() = default;
    OwnedDrawer(const OwnedDrawer&) = delete;
    OwnedDrawer& operator=(const OwnedDrawer&) = delete;
    ~OwnedDrawer() { delete drawer_.data(); }

    DetailDrawer* create(const QString& title, const QString& object_name, QWidget* page);
    DetailDrawer* get() const { return drawer_.data(); }
    DetailDrawer* operator->() const { return drawer_.data(); }
    explicit operator bool() const { return !drawer_.isNull(); }
    void hide() {
        if (drawer_) drawer_->hide();
    }

  private:
    QPointer<DetailDrawer> drawer_;
};

}  // namespace talvor::ui
