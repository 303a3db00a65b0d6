#include "ui/utils/report_failure.h"

#include "ui/utils/dialog_seam.h"
#include "ui/utils/user_error.h"
#include "utils/logging.h"

namespace talvor::ui {
namespace {

// Logs the error and shows the fallback (or safe_user_error's own sentence) with the code.
template <class Error>
QString show_fault(QWidget* parent, const FailureReport& report, const Error& error) {
    const QString message = report.fallback.isEmpty()
                                ? safe_user_error(report.context, error)
                                : safe_user_error(report.context, error, report.fallback);
    critical(parent, report.fault_title.isEmpty() ? report.title : report.fault_title, message);
    return message;
}

}  // namespace

QString report_failure(QWidget* parent, const FailureReport& report, const std::exception& error) {
    if (!is_refusal(error)) return show_fault(parent, report, error);
    const QString message = error_message(error);
    warning(parent, report.title, message);
    return message;
}

QString report_failure(QWidget* parent, const FailureReport& report, std::exception_ptr error) {
    if (!error) error = std::current_exception();
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return report_failure(parent, report, caught);
    } catch (...) {
        // Not a std::exception: all there is to tell is the code.
    }
    return show_fault(parent, report, error);
}

}  // namespace talvor::ui
