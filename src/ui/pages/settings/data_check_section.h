#pragma once

#include <QWidget>
#include <exception>
#include <thread>
#include <vector>

#include "access/user_session.h"
#include "models/ledger_check_model.h"

class QLabel;
class QTableView;

namespace talvor::ui {

class BaseButton;
template <class Record>
class RecordTableModel;

// "Periksa Data": compares the running figures with their ledgers on request and lists what disagrees.
// Changes nothing. The check reads on a thread of its own, so the window stays usable and sales go on.
class DataCheckSection : public QWidget {
    Q_OBJECT

  public:
    explicit DataCheckSection(UserRef session, QWidget* parent = nullptr);
    // Waits for a check still running: its connection must be closed before the database is.
    ~DataCheckSection() override;

    // Starts the check and returns at once; its outcome is shown when `check_finished` is emitted.
    // False when it could not start (shown to the user) or one is already running.
    bool run_check();
    bool running() const { return worker_.joinable(); }

    BaseButton* check_button() const { return button_; }
    QLabel* result_label() const { return result_; }
    QTableView* table() const { return table_; }
    const std::vector<LedgerDisagreement>& disagreements() const;

  signals:
    void check_finished();

  private:
    void finish(std::vector<LedgerDisagreement> found, std::exception_ptr error);
    void show_outcome(const std::vector<LedgerDisagreement>& found);

    UserRef session_;
    std::thread worker_;
    bool had_focus_ = false;
    BaseButton* button_ = nullptr;
    QLabel* result_ = nullptr;
    QTableView* table_ = nullptr;
    RecordTableModel<LedgerDisagreement>* model_ = nullptr;
};

}  // namespace talvor::ui
