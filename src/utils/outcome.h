#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace talvor {

// The answer of an operation that either succeeds or is refused with a sentence to show. `message` is
// absent on success unless the operation has something to say (a password change says it is done).
struct Outcome {
    bool ok = false;
    std::optional<QString> message;

    static Outcome success(std::optional<QString> message = std::nullopt) {
        return {true, std::move(message)};
    }
    static Outcome refused(QString message) { return {false, std::move(message)}; }
};

}  // namespace talvor
