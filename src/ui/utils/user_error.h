#pragma once

#include <QString>
#include <exception>

#include "utils/errors.h"
#include "utils/logging.h"

namespace talvor::ui {

// Validation and permission refusals carry the sentence a screen shows; anything else is a fault.
inline bool is_refusal(const std::exception& error) {
    return dynamic_cast<const ValueError*>(&error) != nullptr ||
           dynamic_cast<const PermissionError*>(&error) != nullptr;
}

// A refusal's own sentence. Any other error is logged under `context` and answered with the fallback
// sentence and the error code, as safe_user_error() does; refusals are not logged.
inline QString user_error_message(const QString& context, const std::exception& error,
                                  const QString& fallback) {
    return is_refusal(error) ? error_message(error) : safe_user_error(context, error, fallback);
}

// The same with safe_user_error()'s own fallback sentence.
inline QString user_error_message(const QString& context, const std::exception& error) {
    return is_refusal(error) ? error_message(error) : safe_user_error(context, error);
}

}  // namespace talvor::ui
