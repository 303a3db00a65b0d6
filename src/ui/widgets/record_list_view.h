#pragma once

#include <QTableView>

#include "ui/styles/theme.h"

namespace talvor::ui {

// The one view for a small list of records (`RecordTableModel`): the shared list look and theme, fixed
// rows, columns that fit their contents with one stretching column, arrow keys that pick rows (Tab
// leaves for the buttons), and Enter on a selected row as `row_entered`.
class RecordListView : public QTableView, public ThemeAware {
    Q_OBJECT

  public:
    static constexpr int kDefaultRowHeight = 36;

    // `stretch_column` takes the width the others leave; -1 lets every column stretch alike.
    RecordListView(QAbstractItemModel* model, const QString& object_name, int stretch_column,
                   QWidget* parent = nullptr, int row_height = kDefaultRowHeight);

    void apply_theme(const QString& theme_mode) override;
    // The selected row, or -1.
    int selected_row() const;

  signals:
    void row_entered(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace talvor::ui
