#pragma once

#include <QString>
#include <cstdint>

#include "services/held_cart_service.h"

namespace talvor::ui {

class CashierPage;

// Parking and resuming carts from the cashier page: holding under an automatic or a typed label, the
// held-carts dialog with its resume and cancel, and the count on the shift bar.
class HeldCartFlow {
  public:
    explicit HeldCartFlow(CashierPage& page);

    bool hold(const QString& label = {});
    void hold_with_name();
    void open();
    bool resume(std::int64_t hold_id);
    bool cancel(std::int64_t hold_id, const QString& reason);
    void refresh_count();

  private:
    CashierPage& page_;
    HeldCartService held_carts_;
};

}  // namespace talvor::ui
