#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

namespace talvor::ui {

// How one action names its failures.
struct FailureReport {
    FailureReport(QString box_title, QString log_context, QString fallback_text = {},
                  QString fault_box_title = {})
        : title(std::move(box_title)),
          context(std::move(log_context)),
          fallback(std::move(fallback_text)),
          fault_title(std::move(fault_box_title)) {}

    QString title;     // of the message box
    QString context;   // log context of an unexpected error
    QString fallback;  // sentence shown before the error code; empty: safe_user_error's own
    // Title for an unexpected error when it differs from a refusal's ("Error" beside "Gagal").
    QString fault_title;
};

// The one way a screen shows an error from a service in a message box. A refusal (ValueError,
// PermissionError) shows its own sentence as a warning and is not logged; anything else is logged and
// shown as the fallback sentence with its "Kode error: …" line (safe_user_error). Returns the text shown.
QString report_failure(QWidget* parent, const FailureReport& report, const std::exception& error);
// The same for an error caught with `catch (...)` or carried across threads; an empty pointer means
// the exception currently being handled.
QString report_failure(QWidget* parent, const FailureReport& report, std::exception_ptr error = nullptr);

}  // namespace talvor::ui
