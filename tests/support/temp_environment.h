#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace talvor::testing {

// Points LOCALAPPDATA and USERPROFILE at a fresh temporary folder for the lifetime of the
// object and puts every variable back afterwards, so no test touches the real user folders.
class TemporaryEnvironment {
  public:
    TemporaryEnvironment();
    ~TemporaryEnvironment();
    TemporaryEnvironment(const TemporaryEnvironment&) = delete;
    TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;

    QString root() const { return dir_.path(); }
    QString local_app_data() const;
    QString user_profile() const;
    // Sets (or, with std::nullopt, unsets) a variable; the original value is restored at the end.
    void set(const char* name, const std::optional<QString>& value);

  private:
    QTemporaryDir dir_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

}  // namespace talvor::testing
