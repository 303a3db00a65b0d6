#pragma once

#include <QObject>

namespace talvor::ui {

// What a committed change touched. A new kind of data is one value here and its reaction in the main
// window.
enum class DataKind {
    Product,      // products page after a save
    Inventory,    // stock, returns and purchasing pages
    Transaction,  // cashier page after a sale, returns page after a return
    Member,       // members page
    Purchasing,   // purchasing page
    DebtPayment,  // debts page: reacts as a transaction does
    Shift,        // cashier page: a shift was opened or closed
};

// Process-wide announcements that committed data changed, so that every open page showing that data
// can reload. Pages announce their changes; the main window forwards them here and reacts.
class RefreshBus : public QObject {
    Q_OBJECT

  public:
    explicit RefreshBus(QObject* parent = nullptr) : QObject(parent) {}

    void announce(DataKind kind) { emit data_changed(kind); }

  signals:
    void data_changed(talvor::ui::DataKind kind);
};

// The one bus, created on first use and owned by the application object.
RefreshBus& refresh_bus();

}  // namespace talvor::ui
