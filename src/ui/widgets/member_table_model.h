#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <vector>

#include "database/models/member_model.h"

namespace talvor::ui {

enum class MemberColumn { Name, Phone, Points, Spent, Status, Barcode, Id };
enum class MemberStatusFilter { All, Active, Inactive };

// The listed member records, narrowed by status and ordered by one column (numbers as numbers). Cell
// texts are built when a cell is painted, so loading 50,000 members touches no strings.
class MemberTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit MemberTableModel(QObject* parent = nullptr);

    static QString column_title(MemberColumn column);
    static QString cell_text(const Member& member, MemberColumn column);

    void set_members(std::vector<Member> members, MemberStatusFilter status);
    void set_status(MemberStatusFilter status);
    const Member* member_at(int row) const;
    std::optional<int> row_of(std::int64_t member_id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    void refilter();
    void sort_visible();

    std::vector<Member> members_;  // newest id first, as loaded
    std::vector<int> visible_;     // indices into members_
    MemberStatusFilter status_ = MemberStatusFilter::All;
    MemberColumn sort_column_ = MemberColumn::Id;
    Qt::SortOrder sort_order_ = Qt::DescendingOrder;
};

}  // namespace talvor::ui
