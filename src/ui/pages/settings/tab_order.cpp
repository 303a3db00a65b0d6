/*
 * Gives Tab the order in which a settings page's layouts place its widgets. A Collector walks
 * depth-first from the root: it follows layouts before loose children, enters every page of a
 * stacked widget and the contents of plain scroll areas, and stops at composite widgets that order
 * their own parts. Each widget accepting Tab focus is appended once. apply_layout_tab_order then
 * links neighbours in the list with setTabOrder.
 */
#include "ui/pages/settings/tab_order.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QWidget>

namespace talvor::ui {
namespace {

// Widgets whose inner parts are theirs to order (a combo box's line edit, a table's viewport).
bool keeps_its_parts(const QWidget* widget) {
    // QScrollArea must be excluded first, since it also derives from QAbstractScrollArea; its
    // content widget is walked instead.
    if (qobject_cast<const QScrollArea*>(widget)) return false;
    return qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget);
}

class Collector {
  public:
    explicit Collector(QWidget* root) : root_(root) {}

    void widget(QWidget* widget) {
        // Other top-level windows, such as dialogs parented here, are skipped. The root itself may
        // be a window.
        if (!widget || (widget->isWindow() && widget != root_)) return;
        // A widget reached through its layout is met again in the children loop; the set keeps its
        // first, layout-based position.
        if (visited_.contains(widget)) return;
        visited_.insert(widget);
        // A widget with a focus proxy (a spin box) stands for it; setTabOrder substitutes the proxy.
        if (widget != root_ && (widget->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QScrollArea*>(widget)) {
            stops.push_back(widget);
        }
        if (keeps_its_parts(widget)) return;
        if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
            this->widget(scroll->widget());
            return;
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
            for (int i = 0; i < stack->count(); ++i)
                this->widget(stack->widget(i));
            return;
        }
        // Layout items come first, so loose children only add the widgets no layout holds.
        layout(widget->layout());
        // Children outside any layout (a tab widget's bar and pages, floating parts) come after.
        for (QObject* child : widget->children()) {
            if (auto* child_widget = qobject_cast<QWidget*>(child)) this->widget(child_widget);
        }
    }

    void layout(QLayout* layout) {
        if (!layout) return;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* child = item->widget()) {
                widget(child);
            } else if (QLayout* inner = item->layout()) {
                this->layout(inner);
            }
        }
    }

    std::vector<QWidget*> stops;

  private:
    QWidget* root_;
    QSet<QWidget*> visited_;
};

}  // namespace

std::vector<QWidget*> tab_stops_in_layout_order(QWidget* root) {
    Collector collector(root);
    collector.widget(root);
    return std::move(collector.stops);
}

void apply_layout_tab_order(QWidget* root) {
    const std::vector<QWidget*> stops = tab_stops_in_layout_order(root);
    // Fewer than two stops makes no call. Each pair links one stop to the next, so the last link
    // leaves the chain in list order.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace talvor::ui
