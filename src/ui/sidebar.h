#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "access/user_session.h"
#include "ui/page_factory.h"
#include "ui/styles/theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace talvor::ui {

struct SidebarGroup {
    QString title;
    std::vector<int> pages;
};

// The navigation groups in their order.
const std::vector<SidebarGroup>& sidebar_groups();

// The navigation column: one button per page, grouped; buttons of pages the user may not open are
// hidden and disabled, and a group left with none of its pages is left out entirely.
class Sidebar : public QFrame, public ThemeAware {
    Q_OBJECT

  public:
    static constexpr int kWidth = 216;
    static constexpr int kCompactWidth = 72;

    explicit Sidebar(const UserRef& current_user, QWidget* parent = nullptr);

    void set_active(int index);
    int active_index() const { return active_; }
    void set_compact(bool compact);
    void toggle_compact();
    bool is_compact() const { return compact_; }

    QPushButton* page_button(int index) const;
    // The page buttons shown, top to bottom.
    const std::vector<QPushButton*>& shown_buttons() const { return shown_buttons_; }
    // The one page button Tab stops at: the last one the arrows reached, else the active page's.
    QPushButton* tab_stop() const { return tab_stop_; }
    // Puts the focus on the tab stop, for a shortcut that jumps into the navigation.
    void focus_navigation();
    // Asks for the shown page `step` places below (above when negative) the active one, wrapping.
    void request_adjacent_page(int step);
    QToolButton* toggle_button() const { return toggle_; }
    // Titles of the groups shown, in order.
    QStringList group_titles() const;

    void apply_theme(const QString& theme_mode) override;

  signals:
    void page_requested(int index, const QString& title);
    void compact_changed(bool compact);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* build_top_row();
    void set_tab_stop(QPushButton* button);
    void move_focus(QPushButton* from, int key);
    QWidget* build_group(const SidebarGroup& group);
    void style_button(int index);

    bool compact_ = false;
    int active_ = -1;
    std::array<QPushButton*, kPageCount> buttons_{};
    std::vector<QPushButton*> shown_buttons_;
    QPushButton* tab_stop_ = nullptr;
    std::vector<QLabel*> group_labels_;
    QStringList shown_groups_;
    QLabel* product_name_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QLabel* credit_ = nullptr;
    QHBoxLayout* top_row_layout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* groups_layout_ = nullptr;
};

}  // namespace talvor::ui
