#pragma once

#include <QScopedValueRollback>
#include <QTableView>
#include <cstdint>
#include <optional>
#include <utility>

#include "ui/styles/theme.h"
#include "ui/widgets/loaded_records_model.h"

namespace talvor::ui {

// A list of loaded records with 40-pixel rows, sorted by clicking a header, the name column taking
// the width the others leave. Announces a changed selection once, and activates a record by double
// click or Enter.
class LoadedRecordsTable : public QTableView, public ThemeAware {
    Q_OBJECT

  public:
    int row_count() const { return rows_->rowCount(); }
    std::optional<std::int64_t> selected_id() const;

    void apply_theme(const QString& theme_mode) override;

  signals:
    void selection_changed();
    void record_activated(qint64 id);

  protected:
    LoadedRecordsTable(int name_minimum_width, QWidget* parent);

    // Sets the model up with the header and look every list shares; the subclass calls it once, in its
    // constructor.
    void attach(LoadedRecordsModelBase* rows);
    std::optional<int> selected_row() const;
    // Selects and shows the record's row; without it, clears the selection.
    bool select_id(std::int64_t id);
    void show_row(int row);
    // Keeps the selected record selected when `change` still lists it and emits selection_changed once,
    // after the selection is restored.
    template <class Change>
    void keeping_selection(Change&& change) {
        const std::optional<std::int64_t> selected = selected_id();
        {
            const QScopedValueRollback hold(holding_selection_, true);
            std::forward<Change>(change)();
            if (selected) select_id(*selected);
        }
        emit selection_changed();
    }
    // -1 when the columns shown have none.
    virtual int name_column() const = 0;
    void stretch_name_column();

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    LoadedRecordsModelBase* rows_ = nullptr;
    const int name_minimum_width_;
    // Set while keeping_selection works, so its passing selections are not announced.
    bool holding_selection_ = false;
};

}  // namespace talvor::ui
