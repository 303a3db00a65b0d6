#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "ui/widgets/table_cells.h"

namespace talvor::ui {

// Row storage of BaseTable. Cells are plain values (no item objects), so large tables stay cheap.
class BaseTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit BaseTableModel(QObject* parent = nullptr);

    void set_headers(const QStringList& headers);
    const QStringList& headers() const { return headers_; }
    bool is_status_column(int column) const;

    // Replaces all rows by `row_count` empty rows; cell writes are silent until end_load().
    void begin_load(int row_count);
    void end_load();
    bool loading() const { return loading_; }

    void set_cell(int row, int column, TableCell cell);
    const TableCell& cell(int row, int column) const;
    void set_row_data(int row, const QVariant& data);
    QVariant row_data(int row) const;
    int append_row();
    void remove_row(int row);
    void clear_rows();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stable sort of the rows themselves by the column's sort keys; a negative column does nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    struct Row {
        std::vector<TableCell> cells;
        QVariant data;
    };

    bool valid(int row, int column) const;

    QStringList headers_;
    std::vector<bool> status_columns_;
    std::vector<Row> rows_;
    bool loading_ = false;
};

}  // namespace talvor::ui
