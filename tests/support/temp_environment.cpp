/*
 * Creates a temporary folder with LocalAppData and Profile subfolders and points LOCALAPPDATA and
 * USERPROFILE at them. Every variable changed through set keeps its value from before the first
 * change, and the destructor writes that value back or unsets the variable.
 */
#include "support/temp_environment.h"

#include <QDir>

namespace talvor::testing {

TemporaryEnvironment::TemporaryEnvironment() {
    QDir(dir_.path()).mkpath(QStringLiteral("LocalAppData"));
    QDir(dir_.path()).mkpath(QStringLiteral("Profile"));
    set("LOCALAPPDATA", local_app_data());
    set("USERPROFILE", user_profile());
}

TemporaryEnvironment::~TemporaryEnvironment() {
    // A saved empty optional means the variable did not exist before, so it is removed rather than
    // set to an empty value.
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

QString TemporaryEnvironment::local_app_data() const {
    return dir_.path() + QStringLiteral("/LocalAppData");
}

QString TemporaryEnvironment::user_profile() const {
    return dir_.path() + QStringLiteral("/Profile");
}

void TemporaryEnvironment::set(const char* name, const std::optional<QString>& value) {
    const QByteArray key(name);
    // Only the first change of a name is recorded, so several set calls on one variable still
    // restore the value from before the object existed.
    if (!saved_.contains(key)) {
        saved_[key] =
            qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    if (value) {
        qputenv(name, value->toUtf8());
    } else {
        qunsetenv(name);
    }
}

}  // namespace talvor::testing
