#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace talvor {

// Base of every error the program raises on purpose. The message is UTF-8 and, for the
// validation and permission kinds, the Indonesian sentence a screen shows as it stands.
class TalvorError : public std::runtime_error {
  public:
    explicit TalvorError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }
    virtual const char* type_name() const noexcept { return "TalvorError"; }

  private:
    QString message_;
};

#define TALVOR_DECLARE_ERROR(Name, Base)                                  \
    class Name : public Base {                                            \
      public:                                                             \
        using Base::Base;                                                 \
        const char* type_name() const noexcept override { return #Name; } \
    }

// Invalid input; the message is the sentence to show.
TALVOR_DECLARE_ERROR(ValueError, TalvorError);
// Missing right or ended session.
TALVOR_DECLARE_ERROR(PermissionError, TalvorError);
// Any SQLite failure that is not a constraint.
TALVOR_DECLARE_ERROR(DatabaseError, TalvorError);
// A constraint or trigger abort; the message is the trigger's own text.
TALVOR_DECLARE_ERROR(IntegrityError, DatabaseError);
// Another connection held the lock longer than the busy timeout.
TALVOR_DECLARE_ERROR(DatabaseBusyError, DatabaseError);
// A programming or environment fault at run time (the "runtime error" kind).
TALVOR_DECLARE_ERROR(RuntimeError, TalvorError);
// An operating-system failure (file, folder, rename).
TALVOR_DECLARE_ERROR(OSError, TalvorError);

// Startup errors.
TALVOR_DECLARE_ERROR(StartupError, RuntimeError);
TALVOR_DECLARE_ERROR(DatabaseConflictError, StartupError);
TALVOR_DECLARE_ERROR(StartupCancelled, StartupError);
TALVOR_DECLARE_ERROR(SingleInstanceError, RuntimeError);

// Backup and restore.
TALVOR_DECLARE_ERROR(BackupError, RuntimeError);

// Software update.
TALVOR_DECLARE_ERROR(UpdateError, RuntimeError);

// Type name of any exception for logs ("error_type=%s").
inline const char* error_type_name(const std::exception& error) noexcept {
    if (auto* own = dynamic_cast<const TalvorError*>(&error)) return own->type_name();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "MemoryError";
    if (dynamic_cast<const std::invalid_argument*>(&error)) return "ValueError";
    if (dynamic_cast<const std::out_of_range*>(&error)) return "IndexError";
    if (dynamic_cast<const std::overflow_error*>(&error)) return "OverflowError";
    if (dynamic_cast<const std::runtime_error*>(&error)) return "RuntimeError";
    return "Exception";
}

// The same for a captured exception; "Exception" for none at all or for one not derived from std::exception.
inline QString error_type_name(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("Exception");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLatin1(error_type_name(e));
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

// Message of any exception as a QString (own errors keep their exact text).
inline QString error_message(const std::exception& error) {
    if (auto* own = dynamic_cast<const TalvorError*>(&error)) return own->message();
    return QString::fromUtf8(error.what());
}

}  // namespace talvor
