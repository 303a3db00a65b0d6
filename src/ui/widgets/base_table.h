#pragma once

#include <QStringList>
#include <QTableView>
#include <optional>
#include <vector>

#include "ui/styles/theme.h"
#include "ui/widgets/table_cells.h"

namespace talvor::ui {

class BaseTableModel;

// The list look shared by every table: hidden fixed-height rows, no grid, single whole-row
// selection, no editing, alternating colours, one elided line per cell.
void configure_list_view(QTableView& view, int row_height);
void apply_list_view_theme(QTableView& view, const QString& theme_mode);

// The list table of every page: stretched columns, 42-pixel rows, whole-row single selection, no
// editing, alternating colours, sortable. Columns whose header contains "status" colour their cells by
// tone. Filling follows begin_load(row_count) -> set_cell/set_row ... -> finish_load(sort_column, order).
class BaseTable : public QTableView, public ThemeAware {
    Q_OBJECT

  public:
    explicit BaseTable(QWidget* parent = nullptr);
    explicit BaseTable(const QStringList& headers, QWidget* parent = nullptr);

    void set_headers(const QStringList& headers);
    QStringList headers() const;
    int row_count() const;
    int column_count() const;

    // Stops repainting and sorting and makes `row_count` empty rows.
    void begin_load(int row_count);
    void set_cell(int row, int column, TableCell cell);
    void set_text(int row, int column, const QString& text);
    void set_row(int row, std::vector<TableCell> cells);
    // Per-row value (usually the record's id), returned for Qt::UserRole in every column.
    void set_row_data(int row, const QVariant& data);
    // Re-enables sorting (by `sort_column`; a negative column keeps the load order) and repainting.
    void finish_load(int sort_column = 0, Qt::SortOrder order = Qt::DescendingOrder);
    void clear_rows();

    const TableCell& cell(int row, int column) const;
    QString text(int row, int column) const;
    QVariant row_data(int row) const;
    // Row of the current selection, or nullopt.
    std::optional<int> selected_row() const;
    void select_row(int row);

    BaseTableModel* table_model() const { return model_; }

    void apply_theme(const QString& theme_mode) override;

  signals:
    void selected_row_changed(int row);  // -1 when the selection was cleared
    void row_activated(int row);         // double click or Enter

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    BaseTableModel* model_ = nullptr;
};

}  // namespace talvor::ui
