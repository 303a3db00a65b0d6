/*
 * Routes log entries through named loggers arranged in a tree by dotted names, each with an
 * optional level and its own handlers. Logger::log checks the effective level and collects
 * handlers up the propagation chain under the tree's one mutex, then calls each handler outside
 * that lock. Handlers apply their own level and filters, such as secret redaction, before writing.
 * The rotating file handler appends formatted lines and shifts older generations when a size limit
 * is reached. configure_logging installs program-owned file handlers, and the error helpers tag
 * each logged exception with a random id, attach a stack trace and build the sentence shown to
 * users.
 */
#include "utils/logging.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include <cxxabi.h>
#include <execinfo.h>
#include <openssl/rand.h>

#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/storage_full.h"

namespace talvor {

using namespace Qt::Literals::StringLiterals;

namespace {

// Goes through QFile::encodeName so std::filesystem gets the same on-disk bytes for the name that
// QFile uses.
std::filesystem::path fs_path(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

// Logging must never take the program down; a failing log file is reported on stderr only.
void report_handler_problem(const QString& path, const QString& problem) {
    std::fprintf(stderr, "logging: %s: %s\n", QFile::encodeName(path).constData(),
                 problem.toLocal8Bit().constData());
}

}  // namespace

QString level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return u"DEBUG"_s;
        case LogLevel::Info:
            return u"INFO"_s;
        case LogLevel::Warning:
            return u"WARNING"_s;
        case LogLevel::Error:
            return u"ERROR"_s;
        case LogLevel::Critical:
            return u"CRITICAL"_s;
    }
    // Reached only for a value outside the named levels; a cast integer 25 prints "LEVEL 25".
    return u"LEVEL %1"_s.arg(static_cast<int>(level));
}

QString format_record(const LogRecord& record) {
    // Milliseconds follow a comma. Error details go on the following lines, and trace frames are
    // indented by two spaces.
    QString text = record.time.toString(u"yyyy-MM-dd HH:mm:ss,zzz"_s) + u' ' + level_name(record.level) +
                   u' ' + record.logger + u' ' + record.message;
    if (record.error) {
        const AttachedError& error = *record.error;
        text += u'\n' + error.type;
        if (!error.message.isEmpty()) text += u": "_s + error.message;
        if (!error.trace.isEmpty()) {
            text += u"\nStack trace (most recent call first):"_s;
            for (const QString& frame : error.trace)
                text += u"\n  "_s + frame;
        }
    }
    return text;
}

// ---- redaction ----

QString SecretRedactionFilter::redact(const QString& text) {
    // No word boundary before the key word on purpose: "user_pin=1" must be caught through its tail.
    // One instance per thread keeps concurrent handlers off a shared regular expression object.
    static thread_local const QRegularExpression pattern(
        u"(password|passwd|pin|token|secret|hash|api[_-]?key)\\s*[:=]\\s*[^\\s,;]+"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    // \1 keeps the matched key word and replaces the separator and value: "user_pin = 1234"
    // becomes "user_pin=[REDACTED]", and "PIN:9" becomes "PIN=[REDACTED]".
    result.replace(pattern, u"\\1=[REDACTED]"_s);
    return result;
}

bool SecretRedactionFilter::filter(LogRecord& record) const {
    record.message = redact(record.message);
    // Error texts often echo the offending input, so they are masked like the message.
    if (record.error) {
        record.error->message = redact(record.error->message);
        for (QString& frame : record.error->trace)
            frame = redact(frame);
    }
    // Never drops a record, only rewrites it. Logger::log passes one record to every target
    // handler, so handlers called after this one also see the masked text.
    return true;
}

// ---- handlers ----

void LogHandler::add_filter(std::shared_ptr<const LogFilter> filter) {
    std::lock_guard lock(mutex_);
    filters_.push_back(std::move(filter));
}

void LogHandler::handle(LogRecord& record) {
    // The level check runs before the lock is taken. Filters run in the order they were added, and
    // the first one that returns false drops the record unwritten.
    if (record.level < level_) return;
    std::lock_guard lock(mutex_);
    // After close() the handler ignores records, so a logger that still holds it writes nothing
    // through it.
    if (closed_) return;
    for (const auto& filter : filters_) {
        if (!filter->filter(record)) return;
    }
    write(record);
}

void LogHandler::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    close_locked();
}

RotatingFileHandler::RotatingFileHandler(const QString& path, LogLevel level, qint64 max_bytes,
                                         int backup_count)
    : LogHandler(level), path_(path), max_bytes_(max_bytes), backup_count_(backup_count), file_(path) {
    // A failure to open here throws, whereas later open and write failures are only reported on
    // stderr.
    if (!open_file()) throw OSError(u"%1: '%2'"_s.arg(file_.errorString(), path_));
}

bool RotatingFileHandler::open_file() {
    // Unbuffered: each entry reaches the file in one write, so a crash right after it loses nothing.
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void RotatingFileHandler::write(const LogRecord& record) {
    const QByteArray line = (format_record(record) + u'\n').toUtf8();
    // The file may still be closed after a reopen in rotate() failed; every write tries to open it
    // again.
    if (!file_.isOpen() && !open_file()) {
        report_handler_problem(path_, file_.errorString());
        return;
    }
    // An empty file is never rotated: an entry bigger than the limit would otherwise push a
    // generation out on every write while leaving nothing behind.
    const qint64 size = file_.size();
    // A max_bytes_ of 0 or less turns rotation off. With a limit of 1000, a 990-byte file and a
    // 20-byte line, the file rotates first and the line starts the new file.
    if (max_bytes_ > 0 && size > 0 && size + line.size() >= max_bytes_) rotate();
    if (file_.write(line) != line.size()) report_handler_problem(path_, file_.errorString());
}

void RotatingFileHandler::rotate() {
    file_.close();
    // Generation n is the log path with ".n" appended.
    const auto generation = [this](int number) { return fs_path(path_ + u'.' + QString::number(number)); };
    std::error_code ec;
    const auto check = [&] {
        if (ec) report_handler_problem(path_, u"rotation: %1"_s.arg(QString::fromStdString(ec.message())));
        ec.clear();
    };
    if (backup_count_ > 0) {
        // rename() replaces its target, so moving .4 onto .5 drops the oldest generation.
        for (int number = backup_count_ - 1; number >= 1; --number) {
            if (std::filesystem::exists(generation(number), ec)) {
                std::filesystem::rename(generation(number), generation(number + 1), ec);
            }
            check();
        }
        std::filesystem::rename(fs_path(path_), generation(1), ec);
    } else {
        // With no backups kept, the live file is deleted and a fresh one is opened.
        std::filesystem::remove(fs_path(path_), ec);
    }
    check();
    if (!open_file()) report_handler_problem(path_, file_.errorString());
}

void RotatingFileHandler::close_locked() {
    file_.close();
}

// ---- loggers ----

class LoggerTree {
  public:
    static LoggerTree& instance() {
        // Never destroyed: threads and static destructors may still log during process exit.
        static LoggerTree* tree = new LoggerTree();
        return *tree;
    }

    std::mutex mutex;

    Logger& root() { return *root_; }

    Logger& get(const QString& name) {
        std::lock_guard lock(mutex);
        return get_locked(name);
    }

    // Walks from the logger up through its parents to the first one with a level set.
    static LogLevel effective_level_locked(const Logger& logger) {
        for (const Logger* current = &logger; current != nullptr; current = current->parent_) {
            if (current->level_) return *current->level_;
        }
        return LogLevel::Warning;
    }

    // Collects the handlers of the logger and its ancestors, and stops after the first logger
    // whose propagate_ is false. The shared_ptr copies keep handlers alive while they are used
    // outside the lock. A handler attached at two levels is listed twice.
    static std::vector<std::shared_ptr<LogHandler>> targets_locked(const Logger& logger) {
        std::vector<std::shared_ptr<LogHandler>> targets;
        for (const Logger* current = &logger; current != nullptr;
             current = current->propagate_ ? current->parent_ : nullptr) {
            targets.insert(targets.end(), current->handlers_.begin(), current->handlers_.end());
        }
        return targets;
    }

  private:
    LoggerTree() : root_(new Logger(u"root"_s, nullptr)) { root_->level_ = LogLevel::Warning; }

    // Creates missing ancestors first: asking for "a.b.c" also makes "a" and "a.b", so each parent
    // pointer is set once at creation. A name without a dot, or starting with one, hangs off the
    // root.
    Logger& get_locked(const QString& name) {
        if (name.isEmpty()) return *root_;
        auto found = loggers_.find(name);
        if (found != loggers_.end()) return *found->second;
        const qsizetype dot = name.lastIndexOf(u'.');
        Logger& parent = dot > 0 ? get_locked(name.left(dot)) : *root_;
        auto inserted = loggers_.emplace(name, std::unique_ptr<Logger>(new Logger(name, &parent)));
        return *inserted.first->second;
    }

    std::unique_ptr<Logger> root_;
    // Loggers are held by unique_ptr and never erased, so references from get_logger stay valid
    // for the whole run.
    std::map<QString, std::unique_ptr<Logger>> loggers_;
};

Logger& get_logger(const QString& name) {
    return LoggerTree::instance().get(name);
}

Logger& root_logger() {
    return LoggerTree::instance().root();
}

void Logger::set_level(LogLevel level) {
    std::lock_guard lock(LoggerTree::instance().mutex);
    level_ = level;
}

LogLevel Logger::effective_level() const {
    std::lock_guard lock(LoggerTree::instance().mutex);
    return LoggerTree::effective_level_locked(*this);
}

bool Logger::is_enabled_for(LogLevel level) const {
    return level >= effective_level();
}

void Logger::set_propagate(bool propagate) {
    std::lock_guard lock(LoggerTree::instance().mutex);
    propagate_ = propagate;
}

bool Logger::propagate() const {
    std::lock_guard lock(LoggerTree::instance().mutex);
    return propagate_;
}

void Logger::add_handler(std::shared_ptr<LogHandler> handler) {
    std::lock_guard lock(LoggerTree::instance().mutex);
    for (const auto& existing : handlers_) {
        // Attaching the same handler to one logger again is ignored, so that logger does not write
        // an entry twice through it.
        if (existing == handler) return;
    }
    handlers_.push_back(std::move(handler));
}

void Logger::remove_handler(const std::shared_ptr<LogHandler>& handler) {
    std::lock_guard lock(LoggerTree::instance().mutex);
    std::erase(handlers_, handler);
}

std::vector<std::shared_ptr<LogHandler>> Logger::handlers() const {
    std::lock_guard lock(LoggerTree::instance().mutex);
    return handlers_;
}

void Logger::log(LogLevel level, const QString& message, std::optional<AttachedError> error) {
    std::vector<std::shared_ptr<LogHandler>> targets;
    {
        std::lock_guard lock(LoggerTree::instance().mutex);
        // The level and the handler list are read under the tree lock, which is released before
        // any handler runs, so file writes do not hold up other threads' logger lookups.
        if (level < LoggerTree::effective_level_locked(*this)) return;
        targets = LoggerTree::targets_locked(*this);
    }
    if (targets.empty()) return;
    // One record, stamped in local time, is passed to every target handler in turn.
    LogRecord record{Clock::utc_now().toLocalTime(), level, name_, message, std::move(error)};
    for (const auto& handler : targets)
        handler->handle(record);
}

void Logger::log(LogLevel level, const QString& message, const std::exception& error) {
    // The stack trace is only worth capturing when the entry is going to be written.
    if (!is_enabled_for(level)) return;
    log(level, message, AttachedError::from(error));
}

// ---- configuration ----

namespace {

const QString kStartupLogger = u"talvor.startup"_s;
const QString kCrashLogger = u"talvor.crash"_s;

// Loops over the copy that handlers() returns, so remove_handler does not disturb the loop.
// Handlers not marked program-owned stay attached.
void remove_program_handlers(Logger& logger) {
    for (const auto& handler : logger.handlers()) {
        if (!handler->program_owned()) continue;
        logger.remove_handler(handler);
        handler->close();
    }
}

// Replacing rather than adding lets configure_logging run again without every entry being written
// twice.
void install_file_handler(Logger& logger, const QString& path, LogLevel level) {
    remove_program_handlers(logger);
    auto handler = std::make_shared<RotatingFileHandler>(path, level);
    handler->add_filter(std::make_shared<SecretRedactionFilter>());
    handler->set_program_owned(true);
    logger.add_handler(std::move(handler));
}

}  // namespace

Logger& configure_logging(const AppPaths& paths) {
    paths.ensure_writable_directories();
    const QString logs = paths.logs_dir() + u'/';

    Logger& root = root_logger();
    root.set_level(LogLevel::Info);
    install_file_handler(root, logs + u"talvor_pos.log"_s, LogLevel::Info);

    Logger& startup = get_logger(kStartupLogger);
    // With propagation on, startup and crash entries also reach the root's file. The crash
    // handler's Error level keeps lower entries out of crash.log, while the logger itself takes
    // the root's Info level.
    startup.set_propagate(true);
    install_file_handler(startup, logs + u"startup.log"_s, LogLevel::Info);

    Logger& crash = get_logger(kCrashLogger);
    crash.set_propagate(true);
    install_file_handler(crash, logs + u"crash.log"_s, LogLevel::Error);

    // The "talvor" logger gets no level or handler here, so it uses the root's Info level and the
    // root's file.
    return get_logger(u"talvor"_s);
}

void shutdown_logging() {
    // Only the program-owned handlers on these three loggers are detached and closed.
    for (Logger* logger : {&root_logger(), &get_logger(kStartupLogger), &get_logger(kCrashLogger)}) {
        remove_program_handlers(*logger);
    }
}

// ---- errors ----

namespace {

QString readable_frame(const char* symbol) {
    // backtrace_symbols() gives "module(mangled+0x1f) [0x55d0]"; demangle the name when there is one.
    const char* open = std::strchr(symbol, '(');
    const char* plus = open != nullptr ? std::strchr(open, '+') : nullptr;
    // A line with no "(" or "+", or with an empty name as in "(+0x10)", is kept as it is.
    if (plus == nullptr || plus == open + 1) return QString::fromLocal8Bit(symbol);
    const std::string mangled(open + 1, plus);
    int status = 0;
    // A status other than 0 means the name could not be demangled, and the raw line is kept;
    // std::free accepts the null result.
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    QString text = QString::fromLocal8Bit(symbol);
    if (status == 0 && demangled != nullptr) {
        text = QString::fromLocal8Bit(symbol, open + 1 - symbol) + QString::fromUtf8(demangled) +
               QString::fromLocal8Bit(plus);
    }
    std::free(demangled);
    return text;
}

// C++ exceptions carry no stack, so the trace shows where the error is being logged; for an exception
// that reaches the terminate handler that is still the throwing place, as nothing was unwound.
QStringList capture_stack_trace(int skip) {
    constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    char** symbols = ::backtrace_symbols(frames, count);
    QStringList trace;
    if (symbols == nullptr) return trace;
    // skip + 1 drops this function's own frame plus the number the caller asks for;
    // AttachedError::from passes 1 to hide its own frame too.
    for (int i = skip + 1; i < count; ++i)
        trace.append(readable_frame(symbols[i]));
    std::free(symbols);
    return trace;
}

void write_error_entry(const QString& id, const QString& context, const std::exception& error) {
    get_logger(kCrashLogger)
        .error(u"error_id=%1 context=%2 error_type=%3 message=%4"_s.arg(
                   id, context, QString::fromUtf8(error_type_name(error)), error_message(error)),
               error);
}

void write_error_entry(const QString& id, const QString& context, const std::exception_ptr& error) {
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& described) {
            write_error_entry(id, context, described);
            return;
        } catch (...) {
            // An exception not derived from std::exception has no message, so the message field is
            // left empty.
            get_logger(kCrashLogger)
                .log(LogLevel::Error,
                     u"error_id=%1 context=%2 error_type=UnknownException message="_s.arg(id, context),
                     AttachedError::from(error));
            return;
        }
    }
    // With a null exception_ptr, the entry attaches the exception currently being handled, or
    // nothing if there is none.
    get_logger(kCrashLogger)
        .log(LogLevel::Error, u"error_id=%1 context=%2"_s.arg(id, context),
             AttachedError::from(std::current_exception()));
}

QString user_error_text(const QString& fallback, const QString& id, bool storage_full = false) {
    // The fallback sentence, then the storage-full sentence on its own line when asked for, then a
    // line with the error code.
    return fallback + (storage_full ? u"\n"_s + kStorageFullSentence : QString()) + u"\nKode error: "_s + id;
}

bool storage_full(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return is_storage_full(e);
    } catch (...) {
        return false;
    }
}

const QString kUnhandledApplication = u"Unhandled application exception"_s;

std::atomic<bool> g_hooks_installed{false};
// Set by install_exception_hooks so on_terminate can tell a main-thread failure from one on
// another thread.
std::atomic<std::thread::id> g_main_thread{};
std::terminate_handler g_previous_terminate = nullptr;
std::atomic_flag g_terminating = ATOMIC_FLAG_INIT;
// Set by run_guarded_thread so a failure inside a guarded body is logged under that thread's given
// name.
thread_local QString t_guarded_thread_name;

QString current_thread_name() {
    if (!t_guarded_thread_name.isEmpty()) return t_guarded_thread_name;
    return QThread::currentThread()->objectName();
}

[[noreturn]] void on_terminate() {
    // Only the first failing thread logs; a second terminate while logging goes straight to the default.
    if (!g_terminating.test_and_set()) {
        try {
            if (const std::exception_ptr error = std::current_exception()) {
                // A main-thread failure is logged like an unhandled event-loop exception; other
                // threads go through log_thread_exception with their name.
                if (std::this_thread::get_id() == g_main_thread.load()) {
                    get_logger(kCrashLogger)
                        .log(LogLevel::Critical, kUnhandledApplication, AttachedError::from(error));
                } else {
                    log_thread_exception(current_thread_name(), error);
                }
            }
        } catch (...) {
        }
    }
    // Any previously installed handler runs after the entry is written, and abort follows in case
    // it returns.
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

}  // namespace

AttachedError AttachedError::from(const std::exception& error) {
    return AttachedError{QString::fromUtf8(error_type_name(error)), error_message(error),
                         capture_stack_trace(1)};
}

std::optional<AttachedError> AttachedError::from(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& described) {
        return from(described);
    } catch (...) {
        return AttachedError{u"UnknownException"_s, QString(), capture_stack_trace(1)};
    }
}

// Four random bytes shown as eight upper-case hex digits. If OpenSSL's generator fails, Qt's
// system generator fills them instead.
QString new_error_id() {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        const quint32 value = QRandomGenerator::system()->generate();
        std::memcpy(bytes, &value, sizeof bytes);
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex().toUpper());
}

QString log_exception(const QString& context, const std::exception& error) {
    const QString id = new_error_id();
    write_error_entry(id, context, error);
    return id;
}

QString log_exception(const QString& context, const std::exception_ptr& error) {
    const QString id = new_error_id();
    write_error_entry(id, context, error);
    return id;
}

QString safe_user_error(const QString& context, const std::exception& error, const QString& fallback) {
    const QString id = new_error_id();
    try {
        write_error_entry(id, context, error);
    } catch (...) {
        // The user still gets the sentence and a code; nothing more can be done about the log here.
    }
    // The storage-full check uses the original exception, so the extra sentence does not depend on
    // whether logging succeeded.
    return user_error_text(fallback, id, is_storage_full(error));
}

QString safe_user_error(const QString& context, const std::exception_ptr& error, const QString& fallback) {
    const QString id = new_error_id();
    try {
        write_error_entry(id, context, error);
    } catch (...) {
    }
    // A null error falls back to the exception currently being handled, as write_error_entry does,
    // when deciding on the storage-full sentence.
    return user_error_text(fallback, id, storage_full(error ? error : std::current_exception()));
}

void install_exception_hooks() {
    // SIGINT is left alone on purpose: Ctrl+C keeps ending the process without a crash entry.
    g_main_thread = std::this_thread::get_id();
    // The main thread id is updated on every call, but the terminate handler is set only once, so
    // g_previous_terminate never points back at on_terminate.
    if (g_hooks_installed.exchange(true)) return;
    g_previous_terminate = std::set_terminate(on_terminate);
}

void log_thread_exception(const QString& thread_name, const std::exception_ptr& error) {
    get_logger(kCrashLogger)
        .log(
            LogLevel::Critical,
            u"Unhandled thread exception thread=%1"_s.arg(thread_name.isEmpty() ? u"unknown"_s : thread_name),
            AttachedError::from(error));
}

bool run_guarded_thread(const QString& thread_name, const std::function<void()>& body) {
    // The previous name is restored afterwards, so a nested guarded call on the same thread leaves
    // the outer name in place.
    const QString outer_name = t_guarded_thread_name;
    t_guarded_thread_name = thread_name;
    bool completed = false;
    try {
        body();
        completed = true;
    } catch (...) {
        try {
            log_thread_exception(thread_name, std::current_exception());
        } catch (...) {
        }
    }
    t_guarded_thread_name = outer_name;
    return completed;
}

void log_unhandled_event_exception(const std::exception& error) {
    // Logged at Critical under the crash logger with the same message as a main-thread terminate,
    // so both kinds read alike in crash.log.
    get_logger(kCrashLogger).critical(kUnhandledApplication, error);
}

void log_unhandled_event_exception(const std::exception_ptr& error) {
    get_logger(kCrashLogger).log(LogLevel::Critical, kUnhandledApplication, AttachedError::from(error));
}

}  // namespace talvor
