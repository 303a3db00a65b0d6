#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/user_session.h"
#include "models/cash_movement_model.h"

namespace talvor {

// The cash position of the open shift as the caller may see it: without a visible shift every figure
// is 0 and `shift` is absent.
struct CashPosition {
    std::optional<Shift> shift;
    ShiftSummary summary;
    Rupiah net = 0;
};

// Cash book filters as the screen gives them. Dates are local calendar days "yyyy-MM-dd" in the shop's
// zone, both inclusive; an empty date or type means no bound.
struct CashBookFilter {
    std::optional<QString> date_from;
    std::optional<QString> date_to;
    std::optional<std::int64_t> shift_id;
    std::optional<QString> movement_type;
    std::optional<QString> direction;
};

// Reading the cash book: administrators see every shift, cashiers only the shifts they own.
class CashBookService {
  public:
    explicit CashBookService(UserRef current_user, std::optional<Database> db = std::nullopt);

    std::vector<Shift> shifts() const;
    QStringList movement_types() const;
    CashPosition active_summary() const;
    std::vector<CashBookRow> movements(const CashBookFilter& filter = {}) const;

  private:
    void require_view() const;
    bool is_admin() const;

    UserRef current_user_;
    CashMovementModel model_;
};

}  // namespace talvor
