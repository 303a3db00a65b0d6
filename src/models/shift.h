#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "database/row.h"
#include "utils/errors.h"
#include "utils/money.h"

// The shift records and refusals that screens and services share; ShiftModel reads and writes them.
namespace talvor {

TALVOR_DECLARE_ERROR(ShiftAlreadyOpenError, ValueError);
TALVOR_DECLARE_ERROR(ShiftAlreadyClosedError, ValueError);
TALVOR_DECLARE_ERROR(ActiveHeldCartsError, ValueError);

// One row of cashier_shifts.
struct Shift {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    QString username_snapshot;
    QString role_snapshot;
    Rupiah opening_cash = 0;
    QString opened_at;
    std::optional<QString> closed_at;
    QString status;
    std::optional<Rupiah> expected_cash;
    std::optional<Rupiah> actual_cash;
    std::optional<Rupiah> cash_difference;
    std::optional<QString> closing_note;
    std::int64_t opened_by = 0;
    std::optional<std::int64_t> closed_by;

    bool is_open() const { return status == QStringLiteral("OPEN"); }
    static Shift from_row(const Row& row);
};

// The cash a shift should hold and where it came from, all in whole rupiah. The movement figures come
// from the cash book alone; the sales by method are reported beside them and never enter expected_cash.
struct ShiftSummary {
    std::int64_t shift_id = 0;
    std::int64_t user_id = 0;
    QString username_snapshot;
    QString role_snapshot;
    QString opened_at;
    QString status;
    Rupiah opening_cash = 0;
    Rupiah total_in = 0;
    Rupiah total_out = 0;
    Rupiah expected_cash = 0;
    Rupiah sale_cash_movement = 0;
    Rupiah debt_payment_cash = 0;
    Rupiah return_cash = 0;
    Rupiah cash_in_manual = 0;
    Rupiah cash_out_manual = 0;
    Rupiah correction_in = 0;
    Rupiah correction_out = 0;
    Rupiah owner_withdrawal = 0;
    Rupiah expense_cash = 0;
    Rupiah supplier_payment_cash = 0;
    Rupiah operating_expense_cash = 0;
    Rupiah sales_cash = 0;
    Rupiah sales_qris = 0;
    Rupiah sales_transfer = 0;
    Rupiah new_debt = 0;
};

// A closed shift with the summary it was closed against (whose status still reads "OPEN").
struct ClosedShift {
    Shift shift;
    ShiftSummary summary;
};

}  // namespace talvor
