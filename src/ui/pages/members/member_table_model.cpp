/*
 * Backs the member table. records_ holds every loaded member, and visible_ holds the indexes of
 * those passing the status filter, in display order. set_members and set_status rebuild visible_
 * inside a model reset, and sort rearranges it through reorder_rows. data builds each cell's text
 * from its record only when asked.
 */
#include "ui/pages/members/member_table_model.h"

#include <algorithm>

#include "ui/utils/plain_tooltip.h"
#include "ui/widgets/list_view.h"
#include "ui/widgets/status_badge.h"
#include "utils/money.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

// One column per MemberColumn value, from Name to Id. sort, data and headerData compare against
// this before casting an int to MemberColumn.
constexpr int kColumnCount = 7;

// Columns compared by value rather than by text, and drawn right-aligned.
bool numeric(MemberColumn column) {
    return column == MemberColumn::Points || column == MemberColumn::Spent || column == MemberColumn::Id;
}

// Gives negative, zero or positive for the value-sorted columns. Status compares the bool
// is_active, so inactive members order before active ones when ascending. Any other column returns
// 0, which leaves every pair tied.
int compare(const Member& a, const Member& b, MemberColumn column) {
    const auto three_way = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
        case MemberColumn::Points:
            return three_way(a.points_balance, b.points_balance);
        case MemberColumn::Spent:
            return three_way(a.total_spent, b.total_spent);
        case MemberColumn::Status:
            return three_way(a.is_active, b.is_active);
        case MemberColumn::Id:
            return three_way(a.id, b.id);
        default:
            return 0;
    }
}

}  // namespace

MemberTableModel::MemberTableModel(QObject* parent) : LoadedRecordsModel(parent) {}

QString MemberTableModel::column_title(MemberColumn column) {
    switch (column) {
        case MemberColumn::Name:
            return u"Nama"_s;
        case MemberColumn::Phone:
            return u"No. HP"_s;
        case MemberColumn::Points:
            return u"Total Poin"_s;
        case MemberColumn::Spent:
            return u"Total Belanja"_s;
        case MemberColumn::Status:
            return u"Status"_s;
        case MemberColumn::Barcode:
            return u"Barcode"_s;
        case MemberColumn::Id:
            return u"ID"_s;
    }
    return {};
}

QString MemberTableModel::cell_text(const Member& member, MemberColumn column) {
    switch (column) {
        case MemberColumn::Name:
            return member.name;
        case MemberColumn::Phone:
            return member.phone.isEmpty() ? u"-"_s : member.phone;
        case MemberColumn::Points:
            return number(member.points_balance);
        case MemberColumn::Spent:
            return rupiah(member.total_spent);
        case MemberColumn::Status:
            return member.is_active ? u"Aktif"_s : u"Nonaktif"_s;
        case MemberColumn::Barcode:
            return member.barcode;
        case MemberColumn::Id:
            return QString::number(member.id);
    }
    return {};
}

void MemberTableModel::set_members(std::vector<Member> members, MemberStatusFilter status) {
    beginResetModel();
    records_ = std::move(members);
    status_ = status;
    refilter();
    endResetModel();
}

void MemberTableModel::set_status(MemberStatusFilter status) {
    // An unchanged filter returns without signalling a reset.
    if (status == status_) return;
    beginResetModel();
    status_ = status;
    refilter();
    endResetModel();
}

void MemberTableModel::refilter() {
    visible_.clear();
    visible_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const bool active = records_[i].is_active;
        // All keeps every row. Active keeps rows whose is_active is true. Inactive makes the left
        // side false, so it keeps rows whose is_active is false.
        if (status_ == MemberStatusFilter::All || (status_ == MemberStatusFilter::Active) == active)
            visible_.push_back(int(i));
    }
    sort_visible();
}

void MemberTableModel::sort_visible() {
    // Records arrive newest first; equal values keep that order in both directions.
    std::sort(visible_.begin(), visible_.end());
    // Id descending is the index order itself, so no further sort is needed.
    if (sort_column_ == MemberColumn::Id && sort_order_ == Qt::DescendingOrder) return;
    const bool ascending = sort_order_ == Qt::AscendingOrder;
    // Name, Phone and Barcode sort by their displayed text; Points, Spent, Id and Status sort
    // through compare.
    if (!numeric(sort_column_) && sort_column_ != MemberColumn::Status) {
        sort_by_text(visible_, ascending,
                     [&](int index) { return cell_text(records_[std::size_t(index)], sort_column_); });
        return;
    }
    sort_by_comparison(visible_, ascending, [&](int a, int b) {
        return compare(records_[std::size_t(a)], records_[std::size_t(b)], sort_column_);
    });
}

void MemberTableModel::sort(int column, Qt::SortOrder order) {
    // An out-of-range column is ignored and the current order stays.
    if (column < 0 || column >= kColumnCount) return;
    reorder_rows([&] {
        // The cast is valid only because the range check above matched kColumnCount.
        sort_column_ = static_cast<MemberColumn>(column);
        sort_order_ = order;
        sort_visible();
    });
}

int MemberTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MemberTableModel::data(const QModelIndex& index, int role) const {
    const Member* member = index.isValid() ? member_at(index.row()) : nullptr;
    if (!member || index.column() >= kColumnCount) return {};
    const auto column = static_cast<MemberColumn>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return cell_text(*member, column);
        // UserRole carries the member id as qint64 in every column, whichever cell is asked.
        case Qt::UserRole:
            return QVariant::fromValue<qint64>(member->id);
        case Qt::TextAlignmentRole:
            if (column == MemberColumn::Status) return int(Qt::AlignCenter);
            if (numeric(column)) return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // The status colour is picked from the display text, Aktif or Nonaktif.
            if (column == MemberColumn::Status) return status_text_color(cell_text(*member, column));
            return {};
        case Qt::ToolTipRole:
            if (column == MemberColumn::Name) return plain_tooltip(member->name);
            return {};
        default:
            return {};
    }
}

QVariant MemberTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return column_title(static_cast<MemberColumn>(section));
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

}  // namespace talvor::ui
