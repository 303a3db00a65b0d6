#pragma once

#include <QTableView>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/styles/theme.h"
#include "ui/widgets/member_table_model.h"

namespace talvor::ui {

// The member list: one 40-pixel row per member, newest first, code and id hidden, the name column
// taking the width the others leave.
class MemberTable : public QTableView, public ThemeAware {
    Q_OBJECT

  public:
    explicit MemberTable(QWidget* parent = nullptr);

    MemberTableModel* member_model() const { return model_; }
    // Each keeps the selected member selected when it is still listed.
    void set_members(std::vector<Member> members, MemberStatusFilter status);
    void set_status(MemberStatusFilter status);
    int row_count() const { return model_->rowCount(); }
    const Member* selected_member() const;
    bool select_member(std::int64_t member_id);

    void apply_theme(const QString& theme_mode) override;

  signals:
    void selection_changed();
    void member_activated(qint64 member_id);  // double click or Enter

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    template <class Change>
    void keeping_selection(Change&& change);
    void stretch_name_column();

    MemberTableModel* model_ = nullptr;
    bool holding_selection_ = false;
};

}  // namespace talvor::ui
