#pragma once

#include <cstdint>
#include <vector>

#include "models/debt.h"
#include "ui/widgets/loaded_records_model.h"
#include "ui/widgets/loaded_records_table.h"

namespace talvor::ui {

enum class DebtColumn { Customer, Invoice, Date, Total, Paid, Remaining, Status };

// The listed debts in the order the service gives them: outstanding first, newest first.
class DebtTableModel : public LoadedRecordsModel<DebtRow> {
    Q_OBJECT

  public:
    using LoadedRecordsModel::LoadedRecordsModel;

    static QString cell_text(const DebtRow& debt, DebtColumn column);
    void set_debts(std::vector<DebtRow> debts);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// The debt list; the selected sale stays selected across reloads while it is listed.
class DebtTable : public LoadedRecordsTable {
    Q_OBJECT

  public:
    explicit DebtTable(QWidget* parent = nullptr);

    void set_debts(std::vector<DebtRow> debts);
    const DebtRow* selected_debt() const;
    bool select_debt(std::int64_t transaction_id) { return select_id(transaction_id); }
    const DebtTableModel* debt_model() const { return model_; }

  protected:
    int name_column() const override { return int(DebtColumn::Customer); }

  private:
    DebtTableModel* model_ = nullptr;
};

}  // namespace talvor::ui
