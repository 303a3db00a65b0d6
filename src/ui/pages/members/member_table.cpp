/*
 * Sets up the member list view. It attaches a MemberTableModel, starts sorted by Id descending,
 * hides the barcode and id columns and fixes the widths of the phone, number and status columns.
 * Member and status updates run inside keeping_selection, and selected_member maps the selected
 * view row back to its record.
 */
#include "ui/pages/members/member_table.h"

#include <QHeaderView>

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kNameMinimumWidth = 220;

}  // namespace

MemberTable::MemberTable(QWidget* parent) : LoadedRecordsTable(kNameMinimumWidth, parent) {
    setObjectName(u"memberTable"_s);
    model_ = new MemberTableModel(this);
    attach(model_);
    QHeaderView* header = horizontalHeader();
    // The first order is Id descending, the order the model keeps without sorting.
    header->setSortIndicator(int(MemberColumn::Id), Qt::DescendingOrder);
    setSortingEnabled(true);
    setColumnHidden(int(MemberColumn::Barcode), true);
    setColumnHidden(int(MemberColumn::Id), true);
    header->resizeSection(int(MemberColumn::Phone), 160);
    header->resizeSection(int(MemberColumn::Points), 120);
    header->resizeSection(int(MemberColumn::Spent), 150);
    header->resizeSection(int(MemberColumn::Status), 110);

    connect(this, &LoadedRecordsTable::record_activated, this, &MemberTable::member_activated);
    apply_theme(get_current_theme_mode());
}

void MemberTable::set_members(std::vector<Member> members, MemberStatusFilter status) {
    keeping_selection([&] { model_->set_members(std::move(members), status); });
}

void MemberTable::set_status(MemberStatusFilter status) {
    keeping_selection([&] { model_->set_status(status); });
}

const Member* MemberTable::selected_member() const {
    const std::optional<int> row = selected_row();
    return row ? model_->member_at(*row) : nullptr;
}

}  // namespace talvor::ui
