/*
 * Reads the cash book for one caller: each public method first checks the cash.view permission and
 * a valid shift session, then asks the cash movement model. Administrators see every shift and
 * movement, while anyone else is narrowed to their own by user id, both in the shift list and
 * through owner_id on the movement query. Screen filters are checked and turned into a
 * CashBookQuery, with typed days widened to the UTC bounds of whole local days.
 */
#include "services/cash_book_service.h"

#include <QDate>
#include <algorithm>

#include "access/permission_service.h"
#include "utils/errors.h"
#include "utils/time_utils.h"
#include "models/shift_model.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

// A local calendar day as typed, or absent when empty.
std::optional<QDate> local_day(const std::optional<QString>& text) {
    // Whitespace-only text is no bound, like absent text; present text that is not a real
    // yyyy-MM-dd day raises ValueError instead of being ignored.
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    const QDate date = QDate::fromString(text->trimmed(), u"yyyy-MM-dd"_s);
    if (!date.isValid()) throw ValueError(u"Tanggal filter tidak valid."_s);
    return date;
}

}  // namespace

CashBookService::CashBookService(UserRef current_user, std::optional<Database> db)
    : current_user_(std::move(current_user)), model_(std::move(db)) {}

void CashBookService::require_view() const {
    PermissionService::require(current_user_, u"cash.view");
    require_valid_shift_session(current_user_);
}

bool CashBookService::is_admin() const {
    return PermissionService::normalize_user(current_user_).role == PermissionService::kRoleAdmin;
}

std::vector<Shift> CashBookService::shifts() const {
    require_view();
    return is_admin() ? model_.list_shifts() : model_.list_shifts(current_user_->id);
}

QStringList CashBookService::movement_types() const {
    require_view();
    return model_.list_movement_types();
}

CashPosition CashBookService::active_summary() const {
    require_view();
    CashPosition position;
    // Only the single active shift counts; a cashier who does not own it gets the empty position,
    // not an error.
    const std::optional<Row> row = ShiftModel::get_active_shift(std::nullopt, model_.cursor());
    if (!row) return position;
    const Shift shift = Shift::from_row(*row);
    if (!is_admin() && shift.user_id != current_user_->id) return position;
    position.summary = ShiftModel::summarize_shift(shift.id, model_.cursor());
    // Net is cash in less cash out of that shift: 500000 in and 120000 out gives 380000.
    position.net = checked_sub(position.summary.total_in, position.summary.total_out);
    position.shift = shift;
    return position;
}

std::vector<CashBookRow> CashBookService::movements(const CashBookFilter& filter) const {
    require_view();
    CashBookQuery query;
    if (filter.direction) {
        if (*filter.direction != u"IN"_s && *filter.direction != u"OUT"_s) {
            throw ValueError(u"Arah movement tidak valid."_s);
        }
        query.direction = filter.direction;
    }
    if (filter.shift_id) {
        // A shift id passes only if it is among the caller's visible shifts, so a cashier naming
        // another cashier's shift gets PermissionError rather than an empty list.
        const std::vector<Shift> visible = shifts();
        const bool allowed = std::any_of(visible.begin(), visible.end(),
                                         [&](const Shift& shift) { return shift.id == *filter.shift_id; });
        if (!allowed) throw PermissionError(u"Anda tidak berhak melihat shift ini."_s);
        query.shift_id = filter.shift_id;
    }
    // Set even alongside a shift filter, so a cashier's query is bounded to their own rows.
    if (!is_admin()) query.owner_id = current_user_->id;
    // Local shop days (UTC+7): from the start of the first day up to, not including, the start of the
    // day after the last one.
    if (const std::optional<QDate> from = local_day(filter.date_from)) {
        query.created_from = local_day_utc_range(*from).first;
    }
    if (const std::optional<QDate> to = local_day(filter.date_to)) {
        query.created_until = local_day_utc_range(*to).second;
    }
    if (filter.movement_type && !filter.movement_type->isEmpty()) query.movement_type = filter.movement_type;
    return model_.list_movements(query);
}

}  // namespace talvor
