#pragma once

#include <cstdint>
#include <vector>

#include "ui/widgets/loaded_records_table.h"
#include "ui/pages/members/member_table_model.h"

namespace talvor::ui {

// The member list: one row per member, newest first, code and id hidden.
class MemberTable : public LoadedRecordsTable {
    Q_OBJECT

  public:
    explicit MemberTable(QWidget* parent = nullptr);

    MemberTableModel* member_model() const { return model_; }
    // Each keeps the selected member selected when it is still listed.
    void set_members(std::vector<Member> members, MemberStatusFilter status);
    void set_status(MemberStatusFilter status);
    const Member* selected_member() const;
    bool select_member(std::int64_t member_id) { return select_id(member_id); }

  signals:
    void member_activated(qint64 member_id);  // double click or Enter

  protected:
    int name_column() const override { return int(MemberColumn::Name); }

  private:
    MemberTableModel* model_ = nullptr;
};

}  // namespace talvor::ui
