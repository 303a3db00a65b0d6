/*
 * A generic read-only table model. Each RecordColumn supplies a title and callbacks that turn a
 * record into cell text, an optional tool tip and an alignment flag. RecordTableModel keeps its
 * columns fixed and replaces all records at once through set_records. It calls the column
 * callbacks in data() each time a view asks for a cell. Rows follow the vector order, and the
 * model is flat, so any valid parent has no rows or columns.
 */
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "ui/utils/plain_tooltip.h"

namespace talvor::ui {

// One column of a record table: its title, the cell text and, optionally, a tool tip and right
// alignment for amounts.
template <class Record>
struct RecordColumn {
    using Text = std::function<QString(const Record&)>;
    RecordColumn(QString column_title, Text cell_text, bool right_aligned = false,
                 Text cell_tooltip = nullptr)
        : title(std::move(column_title)),
          text(std::move(cell_text)),
          numeric(right_aligned),
          tooltip(std::move(cell_tooltip)) {}

    QString title;
    std::function<QString(const Record&)> text;
    // Only chooses right, vertically centred alignment in data(); the text itself is unchanged.
    bool numeric = false;
    // May be left empty, and then the cell has no tool tip.
    std::function<QString(const Record&)> tooltip;
};

// Read-only rows of records in the order given; cell texts are made when a cell is painted.
template <class Record>
class RecordTableModel : public QAbstractTableModel {
  public:
    explicit RecordTableModel(std::vector<RecordColumn<Record>> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), columns_(std::move(columns)) {}

    // The reset makes attached views drop their old rows and indexes; the vector is moved in.
    void set_records(std::vector<Record> records) {
        beginResetModel();
        records_ = std::move(records);
        endResetModel();
    }
    const std::vector<Record>& records() const { return records_; }
    // The pointer points into records_ and is good until the next set_records. It is null for any
    // out-of-range row, including the -1 row of an invalid index.
    const Record* record_at(int row) const {
        return row >= 0 && row < static_cast<int>(records_.size()) ? &records_[static_cast<std::size_t>(row)]
                                                                   : nullptr;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(records_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        const Record* record = record_at(index.row());
        // A bad row or column yields an empty QVariant, so views show nothing there.
        if (!record || index.column() < 0 || index.column() >= columnCount()) return {};
        const RecordColumn<Record>& column = columns_[static_cast<std::size_t>(index.column())];
        switch (role) {
            case Qt::DisplayRole:
                return column.text(*record);
            case Qt::ToolTipRole:
                // Tool tips carry user text (labels, reasons): always plain text.
                return column.tooltip ? QVariant(plain_tooltip(column.tooltip(*record))) : QVariant();
            case Qt::TextAlignmentRole:
                // Numeric columns report right, vertically centred alignment; the others return an
                // empty QVariant, which leaves the view's default alignment.
                return column.numeric ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        // Only horizontal display-role headers have text; vertical headers and other roles are
        // empty.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= columnCount())
            return {};
        return columns_[static_cast<std::size_t>(section)].title;
    }

  private:
    std::vector<RecordColumn<Record>> columns_;
    std::vector<Record> records_;
};

}  // namespace talvor::ui
