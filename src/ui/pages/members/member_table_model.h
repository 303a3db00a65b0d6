#pragma once

#include <vector>

#include "models/member.h"
#include "ui/widgets/loaded_records_model.h"

namespace talvor::ui {

enum class MemberColumn { Name, Phone, Points, Spent, Status, Barcode, Id };
enum class MemberStatusFilter { All, Active, Inactive };

// The listed member records, narrowed by status and ordered by one column (numbers as numbers). Cell
// texts are built when a cell is painted, so loading 50,000 members touches no strings.
class MemberTableModel : public LoadedRecordsModel<Member> {
    Q_OBJECT

  public:
    explicit MemberTableModel(QObject* parent = nullptr);

    static QString column_title(MemberColumn column);
    static QString cell_text(const Member& member, MemberColumn column);

    void set_members(std::vector<Member> members, MemberStatusFilter status);
    void set_status(MemberStatusFilter status);
    const Member* member_at(int row) const { return record_at(row); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    void refilter();
    void sort_visible();

    MemberStatusFilter status_ = MemberStatusFilter::All;
    MemberColumn sort_column_ = MemberColumn::Id;
    Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};

}  // namespace talvor::ui
