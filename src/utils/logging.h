#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace talvor {

class AppPaths;

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

// "DEBUG", "INFO", "WARNING", "ERROR" or "CRITICAL".
QString level_name(LogLevel level);

// An error attached to a log entry; written on the lines below the message.
struct AttachedError {
    QString type;
    QString message;
    QStringList trace;  // innermost frame first

    // Describes the error with a stack trace of the place where it is being logged.
    static AttachedError from(const std::exception& error);
    // Same for a captured exception (any type); nullopt for a null pointer.
    static std::optional<AttachedError> from(const std::exception_ptr& error);
};

struct LogRecord {
    QDateTime time;  // local time of the computer
    LogLevel level = LogLevel::Info;
    QString logger;
    QString message;
    std::optional<AttachedError> error;
};

// The entry as written, without the final line end: "yyyy-MM-dd HH:mm:ss,zzz LEVEL logger message",
// then the attached error on the following lines.
QString format_record(const LogRecord& record);

class LogFilter {
  public:
    virtual ~LogFilter() = default;
    // May rewrite the record; false drops the entry for this handler.
    virtual bool filter(LogRecord& record) const = 0;
};

// Masks password, PIN, token, secret, hash and API key values in the message and the attached error.
class SecretRedactionFilter final : public LogFilter {
  public:
    bool filter(LogRecord& record) const override;
    static QString redact(const QString& text);
};

class LogHandler {
  public:
    explicit LogHandler(LogLevel level) : level_(level) {}
    virtual ~LogHandler() = default;
    LogHandler(const LogHandler&) = delete;
    LogHandler& operator=(const LogHandler&) = delete;

    LogLevel level() const { return level_; }
    void add_filter(std::shared_ptr<const LogFilter> filter);

    // Applies the threshold and the filters (which rewrite the record for every later handler too),
    // then writes. Serialised per handler; entries after close() are dropped.
    void handle(LogRecord& record);
    void close();

    // Marks handlers created by configure_logging(), so that only those are ever replaced or removed.
    bool program_owned() const { return program_owned_; }
    void set_program_owned(bool owned) { program_owned_ = owned; }

  protected:
    // Called with the handler's lock held.
    virtual void write(const LogRecord& record) = 0;
    virtual void close_locked() {}

  private:
    std::mutex mutex_;
    const LogLevel level_;
    std::vector<std::shared_ptr<const LogFilter>> filters_;
    bool program_owned_ = false;
    bool closed_ = false;
};

// UTF-8 file opened for appending and rotated by size into the generations .1 (newest) to .N (oldest).
class RotatingFileHandler final : public LogHandler {
  public:
    static constexpr qint64 kDefaultMaxBytes = 5'242'880;
    static constexpr int kDefaultBackupCount = 5;

    // Opens (creates) the file at once; fails with OSError when it cannot be opened.
    RotatingFileHandler(const QString& path, LogLevel level, qint64 max_bytes = kDefaultMaxBytes,
                        int backup_count = kDefaultBackupCount);

    const QString& path() const { return path_; }

  protected:
    void write(const LogRecord& record) override;
    void close_locked() override;

  private:
    void rotate();
    bool open_file();

    const QString path_;
    const qint64 max_bytes_;
    const int backup_count_;
    QFile file_;
};

// A named logger. Names form a dotted hierarchy below the root logger; an entry goes to the logger's
// own handlers and, while propagation is on, to those of its ancestors.
class Logger {
  public:
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const QString& name() const { return name_; }

    void set_level(LogLevel level);
    // The logger's own level or, when unset, the nearest ancestor's; the root defaults to WARNING.
    LogLevel effective_level() const;
    bool is_enabled_for(LogLevel level) const;

    void set_propagate(bool propagate);
    bool propagate() const;

    void add_handler(std::shared_ptr<LogHandler> handler);
    void remove_handler(const std::shared_ptr<LogHandler>& handler);
    std::vector<std::shared_ptr<LogHandler>> handlers() const;

    void log(LogLevel level, const QString& message, std::optional<AttachedError> error = std::nullopt);
    // Attaches the error with a stack trace of the calling place.
    void log(LogLevel level, const QString& message, const std::exception& error);

    void debug(const QString& message) { log(LogLevel::Debug, message); }
    void info(const QString& message) { log(LogLevel::Info, message); }
    void warning(const QString& message) { log(LogLevel::Warning, message); }
    void error(const QString& message) { log(LogLevel::Error, message); }
    void critical(const QString& message) { log(LogLevel::Critical, message); }
    void debug(const QString& message, const std::exception& e) { log(LogLevel::Debug, message, e); }
    void info(const QString& message, const std::exception& e) { log(LogLevel::Info, message, e); }
    void warning(const QString& message, const std::exception& e) { log(LogLevel::Warning, message, e); }
    void error(const QString& message, const std::exception& e) { log(LogLevel::Error, message, e); }
    void critical(const QString& message, const std::exception& e) { log(LogLevel::Critical, message, e); }

  private:
    friend class LoggerTree;
    Logger(QString name, Logger* parent) : name_(std::move(name)), parent_(parent) {}

    const QString name_;
    Logger* const parent_;
    // Guarded by the tree's lock.
    std::optional<LogLevel> level_;
    bool propagate_ = true;
    std::vector<std::shared_ptr<LogHandler>> handlers_;
};

// The logger of that name, created on first use; the empty name is the root logger. References stay valid
// for the whole process.
Logger& get_logger(const QString& name);
Logger& root_logger();

// Sets up "talvor_pos.log", "startup.log" and "crash.log" in the logs folder, replacing the handlers of an
// earlier call, and returns the "talvor" logger.
Logger& configure_logging(const AppPaths& paths);
// Flushes, closes and removes the handlers configure_logging() added; handlers added by others stay.
void shutdown_logging();

// Eight upper-case hexadecimal digits from a cryptographically strong source.
QString new_error_id();

// Writes an ERROR entry on "talvor.crash" and returns its fresh error identifier. Without an error, the
// exception currently being handled (if any) is attached.
QString log_exception(const QString& context, const std::exception& error);
QString log_exception(const QString& context, const std::exception_ptr& error = nullptr);

// Logs the error and returns the fallback sentence plus "\nKode error: " and the identifier. Never throws
// because of the error it reports.
QString safe_user_error(const QString& context, const std::exception& error,
                        const QString& fallback = QStringLiteral("Operasi tidak dapat diselesaikan."));
QString safe_user_error(const QString& context, const std::exception_ptr& error = nullptr,
                        const QString& fallback = QStringLiteral("Operasi tidak dapat diselesaikan."));

// Installs the terminate handler that records an exception escaping the main thread (or any other
// thread) on "talvor.crash" before the default behaviour ends the process. Ctrl+C stays untouched.
void install_exception_hooks();

// Records an error that ended a worker thread ("unknown" for an unnamed thread).
void log_thread_exception(const QString& thread_name,
                          const std::exception_ptr& error = std::current_exception());
// Runs a worker thread's body; an escaping exception is logged instead of ending the process.
// Returns whether the body completed.
bool run_guarded_thread(const QString& thread_name, const std::function<void()>& body);

// For the application's event dispatch: an exception that escaped an event handler.
void log_unhandled_event_exception(const std::exception& error);
void log_unhandled_event_exception(const std::exception_ptr& error = std::current_exception());

}  // namespace talvor
