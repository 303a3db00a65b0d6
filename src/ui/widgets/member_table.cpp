/*
 * Member list widget that owns its MemberTableModel, sets up the header and column widths when it
 * is built, and forwards selection, double clicks and Enter as selection_changed and
 * member_activated. Reloads and status changes go through keeping_selection. It holds back
 * selection_changed, selects the previously selected member again by id, and then emits once.
 */
#include "ui/widgets/member_table.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <algorithm>

#include "ui/widgets/list_view.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

constexpr int kRowHeight = 40;
constexpr int kNameMinimumWidth = 220;

}  // namespace

MemberTable::MemberTable(QWidget* parent) : QTableView(parent) {
    setObjectName(u"memberTable"_s);
    model_ = new MemberTableModel(this);
    setModel(model_);
    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    configure_list_view(*this, kRowHeight);
    // The indicator is set before sorting is enabled because enabling sorting sorts at once by the
    // indicator's column and order, here id descending, newest first.
    header->setSortIndicator(int(MemberColumn::Id), Qt::DescendingOrder);
    setSortingEnabled(true);
    setColumnHidden(int(MemberColumn::Barcode), true);
    setColumnHidden(int(MemberColumn::Id), true);
    // Starting widths for the other shown columns; stretch_name_column gives the name whatever
    // width they leave.
    header->resizeSection(int(MemberColumn::Phone), 160);
    header->resizeSection(int(MemberColumn::Points), 120);
    header->resizeSection(int(MemberColumn::Spent), 150);
    header->resizeSection(int(MemberColumn::Status), 110);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!holding_selection_) emit selection_changed();
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Member* member = model_->member_at(index.row())) emit member_activated(member->id);
    });
    // Model resets clear the selection without a selectionChanged signal, so the change is
    // announced here unless keeping_selection is running.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (!holding_selection_) emit selection_changed();
    });
    apply_theme(get_current_theme_mode());
}

template <class Change>
void MemberTable::keeping_selection(Change&& change) {
    const Member* selected = selected_member();
    // The id is copied out before change runs, since the change can replace the member records the
    // pointer points into.
    const std::optional<std::int64_t> id = selected ? std::optional(selected->id) : std::nullopt;
    {
        const QScopedValueRollback hold(holding_selection_, true);
        change();
        // If the member is no longer listed, select_member clears the selection.
        if (id) select_member(*id);
    }
    emit selection_changed();
}

void MemberTable::set_members(std::vector<Member> members, MemberStatusFilter status) {
    keeping_selection([&] { model_->set_members(std::move(members), status); });
}

void MemberTable::set_status(MemberStatusFilter status) {
    keeping_selection([&] { model_->set_status(status); });
}

const Member* MemberTable::selected_member() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    return model_->member_at(rows.first().row());
}

bool MemberTable::select_member(std::int64_t member_id) {
    const std::optional<int> row = model_->row_of(member_id);
    if (!row) {
        clearSelection();
        return false;
    }
    selectRow(*row);
    scrollTo(model_->index(*row, 0));
    return true;
}

void MemberTable::stretch_name_column() {
    int others = 0;
    // The loop starts at 1 because Name is the first MemberColumn; the hidden Barcode and Id
    // columns add nothing.
    for (int column = 1; column < model_->columnCount(); ++column) {
        if (!isColumnHidden(column)) others += columnWidth(column);
    }
    // Example: the other columns add up to 160+120+150+110 = 540; a 900-pixel viewport gives the
    // name 360, and a 700-pixel one gives 160, which is raised to the 220 minimum.
    horizontalHeader()->resizeSection(int(MemberColumn::Name),
                                      std::max(kNameMinimumWidth, viewport()->width() - others));
}

void MemberTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    stretch_name_column();
}

void MemberTable::keyPressEvent(QKeyEvent* event) {
    if (select_row_on_first_arrow(*this, *event, selected_member() != nullptr)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const Member* member = selected_member()) {
            emit member_activated(member->id);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void MemberTable::apply_theme(const QString& theme_mode) {
    apply_list_view_theme(*this, theme_mode);
}

}  // namespace talvor::ui
