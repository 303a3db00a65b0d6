#pragma once

#include <QWidget>

#include "access/user_session.h"
#include "database/models/ledger_check_model.h"

class QLabel;
class QTableView;

namespace talvor::ui {

class BaseButton;
template <class Record>
class RecordTableModel;

// "Periksa Data": compares the running figures with their ledgers on request and lists what disagrees.
// Changes nothing.
class DataCheckSection : public QWidget {
    Q_OBJECT

  public:
    explicit DataCheckSection(UserRef session, QWidget* parent = nullptr);

    // Runs the check and shows its outcome; false when it could not run.
    bool run_check();

    BaseButton* check_button() const { return button_; }
    QLabel* result_label() const { return result_; }
    QTableView* table() const { return table_; }
    const std::vector<LedgerDisagreement>& disagreements() const;

  private:
    UserRef session_;
    BaseButton* button_ = nullptr;
    QLabel* result_ = nullptr;
    QTableView* table_ = nullptr;
    RecordTableModel<LedgerDisagreement>* model_ = nullptr;
};

}  // namespace talvor::ui
