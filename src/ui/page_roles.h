#pragma once

// What only some pages do, asked for by the main window with dynamic_cast. A page takes on a role by
// deriving from its interface beside BasePage.

#include <QString>

namespace talvor::ui {

// A page holding a cart that is neither sold, held nor emptied blocks logout.
class CartHolder {
  public:
    virtual ~CartHolder() = default;
    virtual bool has_open_cart() const = 0;
};

// A page that installs application-wide input filters (the cashier's scanner detection) removes them
// when the window closes.
class InputFilterOwner {
  public:
    virtual ~InputFilterOwner() = default;
    virtual void release_input_filters() = 0;
};

// The returns page: takes an invoice from the transaction history into its invoice field, searches it
// and loads the return history.
class ReturnIntake {
  public:
    virtual ~ReturnIntake() = default;
    virtual void open_invoice_for_return(const QString& invoice) = 0;
};

}  // namespace talvor::ui
