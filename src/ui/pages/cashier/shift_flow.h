#pragma once

#include <optional>

#include "services/cash_movement_service.h"
#include "services/held_cart_service.h"
#include "services/shift_service.h"

namespace talvor::ui {

class CashierPage;

// The cashier page's shift: its state on the shift bar and the empty state, opening and closing it, and
// the cash movements of the open shift.
class ShiftFlow {
  public:
    explicit ShiftFlow(CashierPage& page);

    // Reads the open shift (anyone's) and shows what the user may do with it.
    void refresh();
    void open_shift();
    void close_shift();
    void open_cash_movement();

    bool usable() const { return own_shift_.has_value(); }
    const std::optional<Shift>& own_shift() const { return own_shift_; }

  private:
    CashierPage& page_;
    ShiftService shifts_;
    CashMovementService cash_movements_;
    HeldCartService held_carts_;
    std::optional<Shift> open_shift_;  // anyone's
    std::optional<Shift> own_shift_;
};

}  // namespace talvor::ui
