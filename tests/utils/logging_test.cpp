/*
 * Tests the logging setup end to end. After configure_logging, talvor_pos.log gets entries at Info
 * and above, startup.log gets talvor.startup entries, and crash.log gets talvor.crash entries at
 * Error and above. Secrets are redacted before any handler sees an entry, and RotatingFileHandler
 * rotates by size into five numbered generations. Concurrent writers never split lines, and
 * safe_user_error logs an error under a fresh eight-hex-digit id. Guard and hook functions record
 * escaping exceptions as critical crash entries. LoggingTest configures logging in SetUp, then
 * shuts it down and resets AppPaths in TearDown.
 */
#include "utils/logging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_environment.h"
#include "support/text_lines.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor {
namespace {

std::string u8(const QString& text) {
    return text.toStdString();
}

using talvor::testing::read_lines;

// Counting rather than only checking presence catches an entry that was written twice.
qsizetype count_containing(const QStringList& lines, const QString& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const QString& line) { return line.contains(text); });
}

// Collects what reaches it, to see the entry as later handlers get it.
class CapturingHandler final : public LogHandler {
  public:
    // Accepts every level from Debug upwards, so the capture never filters anything.
    CapturingHandler() : LogHandler(LogLevel::Debug) {}
    QStringList messages;

  protected:
    void write(const LogRecord& record) override { messages.append(record.message); }
};

class LoggingTest : public ::testing::Test {
  protected:
    // The log files land in the logs folder of paths_, which lives inside the temporary
    // environment.
    void SetUp() override { configure_logging(paths_); }
    void TearDown() override {
        shutdown_logging();
        AppPaths::reset();
    }

    QStringList log_lines(const QString& file) const { return read_lines(paths_.logs_dir() + u'/' + file); }

    testing::TemporaryEnvironment env_;
    // Declared after env_, so default_paths reads the temporary environment.
    const AppPaths paths_ = AppPaths::default_paths();
};

// ---- redaction ----

TEST(SecretRedaction, MasksValuesAfterKeyWordsOnly) {
    // Key words match as whole words or after an underscore (user_pin, password_hash), in any
    // case, so spinner and tokens are left alone. A separator of '=' or ':' with spaces around it
    // becomes '='. The value runs until whitespace, ',' or ';'. A bare 'hash' with no value, and a
    // value already redacted, stay as they are.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u"login user_pin=1234 ok"_s, u"login user_pin=[REDACTED] ok"_s},
        {u"hash : abc;"_s, u"hash=[REDACTED];"_s},
        {u"Password: x, user=y"_s, u"Password=[REDACTED], user=y"_s},
        {u"spinner=3"_s, u"spinner=3"_s},
        {u"tokens=5 hash"_s, u"tokens=5 hash"_s},
        {u"TOKEN=abc;API_KEY = k1 apikey:k2 api-key=k3"_s,
         u"TOKEN=[REDACTED];API_KEY=[REDACTED] apikey=[REDACTED] api-key=[REDACTED]"_s},
        {u"passwd=p secret=s,x"_s, u"passwd=[REDACTED] secret=[REDACTED],x"_s},
        {u"password_hash=abc"_s, u"password_hash=[REDACTED]"_s},
        {u"line one\npin=7\nline three"_s, u"line one\npin=[REDACTED]\nline three"_s},
        {u"pin=[REDACTED] stays"_s, u"pin=[REDACTED] stays"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u8(SecretRedactionFilter::redact(c.input)), u8(c.expected));
}

TEST(SecretRedaction, AlsoMasksTheAttachedErrorText) {
    LogRecord record{QDateTime::currentDateTime(), LogLevel::Error, u"talvor"_s, u"login failed token=abc"_s,
                     AttachedError{u"ValueError"_s, u"bad password=hunter2"_s, {u"frame secret: s3"_s}}};
    // The filter keeps the record, returning true, and rewrites the message, the attached error
    // text and each trace frame in place; the error type is left alone.
    ASSERT_TRUE(SecretRedactionFilter().filter(record));
    EXPECT_EQ(u8(record.message), "login failed token=[REDACTED]");
    EXPECT_EQ(u8(record.error->message), "bad password=[REDACTED]");
    EXPECT_EQ(u8(record.error->trace.join(u'|')), "frame secret=[REDACTED]");
    EXPECT_EQ(u8(record.error->type), "ValueError");
}

TEST_F(LoggingTest, RedactedTextReachesEveryFileAndLaterHandlers) {
    auto capture = std::make_shared<CapturingHandler>();
    // Added to the root so it sees the entry after the program's own handlers, which shows
    // redaction happens before any handler writes.
    root_logger().add_handler(capture);
    get_logger(u"talvor.crash"_s).error(u"pin check user_pin=4321"_s, ValueError(u"ditolak pin=4321"_s));
    root_logger().remove_handler(capture);

    for (const QString& file : {u"crash.log"_s, u"talvor_pos.log"_s}) {
        const QStringList lines = log_lines(file);
        EXPECT_EQ(count_containing(lines, u"pin check user_pin=[REDACTED]"_s), 1) << u8(file);
        EXPECT_EQ(count_containing(lines, u"ValueError: ditolak pin=[REDACTED]"_s), 1) << u8(file);
        // The secret digits appear nowhere in either file, neither in the message nor in the error
        // line.
        EXPECT_EQ(count_containing(lines, u"4321"_s), 0) << u8(file);
    }
    EXPECT_EQ(capture->messages, QStringList{u"pin check user_pin=[REDACTED]"_s});
}

// ---- format ----

TEST(LogFormat, WritesLocalTimeLevelLoggerMessageThenTheAttachedError) {
    // Milliseconds follow a comma as three digits, so 45 ms prints as ,045.
    LogRecord record{QDateTime(QDate(2026, 8, 11), QTime(9, 5, 7, 45)), LogLevel::Warning, u"talvor.backup"_s,
                     u"backup skipped reason=disk_full"_s, std::nullopt};
    EXPECT_EQ(u8(format_record(record)),
              "2026-08-11 09:05:07,045 WARNING talvor.backup backup skipped reason=disk_full");

    // An attached error adds its type and message, a trace heading, and one line per frame
    // indented by two spaces.
    record.error = AttachedError{u"BackupError"_s, u"Disk penuh."_s, {u"frame_a"_s, u"frame_b"_s}};
    EXPECT_EQ(u8(format_record(record)),
              "2026-08-11 09:05:07,045 WARNING talvor.backup backup skipped reason=disk_full\n"
              "BackupError: Disk penuh.\n"
              "Stack trace (most recent call first):\n"
              "  frame_a\n"
              "  frame_b");
}

TEST_F(LoggingTest, EntriesCarryTheClockInstantInLocalTimeAndAStackTrace) {
    const QDateTime instant(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    // The entry's time comes from the pinned UTC instant, and the file shows it converted to local
    // time.
    PinnedClock clock(instant);
    get_logger(u"talvor.crash"_s).error(u"pinned entry"_s, RuntimeError(u"gagal"_s));

    const QStringList lines = log_lines(u"crash.log"_s);
    // Four lines are needed: the entry, the error, the trace heading and at least one frame.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(u8(lines[0]), u8(instant.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss,zzz"_s) +
                               u" ERROR talvor.crash pinned entry"_s));
    EXPECT_EQ(u8(lines[1]), "RuntimeError: gagal");
    EXPECT_EQ(u8(lines[2]), "Stack trace (most recent call first):");
    EXPECT_TRUE(lines[3].startsWith(u"  "_s));
}

// ---- files, thresholds and configuration ----

struct RoutingCase {
    const char* logger;
    LogLevel level;
    bool in_main;
    bool in_startup;
    bool in_crash;
};

TEST_F(LoggingTest, EachFileGetsItsLoggersAboveItsThresholdOnce) {
    // talvor.crash at Info reaches only the main file, because crash.log takes Error and above.
    // Debug reaches no file at all.
    const RoutingCase cases[] = {
        {"talvor.crash", LogLevel::Error, true, false, true},
        {"talvor.crash", LogLevel::Critical, true, false, true},
        {"talvor.crash", LogLevel::Info, true, false, false},
        {"talvor.startup", LogLevel::Info, true, true, false},
        {"talvor.startup", LogLevel::Error, true, true, false},
        {"talvor", LogLevel::Info, true, false, false},
        {"talvor.backup", LogLevel::Warning, true, false, false},
        {"talvor", LogLevel::Debug, false, false, false},
        {"talvor.crash", LogLevel::Debug, false, false, false},
    };
    int index = 0;
    for (const RoutingCase& c : cases) {
        // Each case gets its own marker, so entries from earlier cases in the same files do not
        // affect the counts.
        const QString marker = u"routing case=%1 end"_s.arg(++index);
        get_logger(QString::fromLatin1(c.logger)).log(c.level, marker);
        SCOPED_TRACE(u8(marker));
        // The files are read straight after each call, so the test expects every entry to be on
        // disk once log returns.
        EXPECT_EQ(count_containing(log_lines(u"talvor_pos.log"_s), marker), c.in_main ? 1 : 0);
        EXPECT_EQ(count_containing(log_lines(u"startup.log"_s), marker), c.in_startup ? 1 : 0);
        EXPECT_EQ(count_containing(log_lines(u"crash.log"_s), marker), c.in_crash ? 1 : 0);
    }
}

TEST_F(LoggingTest, ConfiguringAgainReplacesTheHandlersInsteadOfAddingMore) {
    // configure_logging returns the root logger, named talvor.
    EXPECT_EQ(configure_logging(paths_).name(), u"talvor"_s);
    configure_logging(paths_);
    // Two configure calls leave one handler on the root, and each entry below lands exactly once
    // in each file.
    EXPECT_EQ(root_logger().handlers().size(), 1u);
    get_logger(u"talvor.startup"_s).info(u"startup once"_s);
    get_logger(u"talvor.crash"_s).error(u"crash once"_s);

    EXPECT_EQ(count_containing(log_lines(u"startup.log"_s), u"startup once"_s), 1);
    EXPECT_EQ(count_containing(log_lines(u"talvor_pos.log"_s), u"startup once"_s), 1);
    EXPECT_EQ(count_containing(log_lines(u"crash.log"_s), u"crash once"_s), 1);
    EXPECT_EQ(count_containing(log_lines(u"talvor_pos.log"_s), u"crash once"_s), 1);
}

TEST_F(LoggingTest, ShutdownRemovesOnlyTheProgramsOwnHandlers) {
    auto foreign = std::make_shared<CapturingHandler>();
    get_logger(u"talvor.startup"_s).add_handler(foreign);
    // Shutdown detaches only the handlers configure_logging added; a handler added from outside
    // keeps receiving entries.
    shutdown_logging();

    get_logger(u"talvor.startup"_s).info(u"after shutdown"_s);
    EXPECT_EQ(foreign->messages, QStringList{u"after shutdown"_s});
    EXPECT_TRUE(root_logger().handlers().empty());
    EXPECT_EQ(count_containing(log_lines(u"startup.log"_s), u"after shutdown"_s), 0);
    // get_logger hands out a shared logger by name, so the foreign handler must be removed or it
    // would keep receiving entries in later tests.
    get_logger(u"talvor.startup"_s).remove_handler(foreign);
}

// ---- rotation ----

class RotationTest : public ::testing::Test {
  protected:
    // A record whose written size, line end included, is exactly `bytes`.
    static LogRecord entry(int bytes, const QString& tag) {
        LogRecord record{QDateTime::currentDateTime(), LogLevel::Info, u"t"_s, tag, std::nullopt};
        // base is the formatted size of the bare tag plus one byte for the line end. The padding
        // is ASCII, so each 'x' adds one byte; if the tag alone formats to 40 bytes, entry(100)
        // adds 60 of them.
        const qsizetype base = format_record(record).toUtf8().size() + 1;
        record.message = tag + QString(bytes - base, u'x');
        return record;
    }
    void write(RotatingFileHandler& handler, int bytes, const QString& tag) {
        LogRecord record = entry(bytes, tag);
        handler.handle(record);
    }
    QString file(const QString& suffix = {}) const { return dir_.path() + u"/test.log"_s + suffix; }
    QString content(const QString& suffix = {}) const { return read_lines(file(suffix)).join(u'\n'); }

    QTemporaryDir dir_;
};

TEST_F(RotationTest, RotatesWhenTheNextEntryWouldReachTheLimit) {
    const struct {
        int second;
        bool rotated;
    } cases[] = {{99, false}, {100, true}, {150, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        QFile::remove(file());
        QFile::remove(file(u".1"_s));
        RotatingFileHandler handler(file(), LogLevel::Info, 200);
        write(handler, 100, u"first"_s);
        write(handler, c.second, u"second"_s);
        handler.close();
        // After a rotation the current file holds only the second entry.
        EXPECT_EQ(QFileInfo(file()).size(), c.rotated ? c.second : 100 + c.second);
        EXPECT_EQ(QFileInfo::exists(file(u".1"_s)), c.rotated);
        if (c.rotated) {
            EXPECT_TRUE(content(u".1"_s).contains(u"first"_s));
        }
    }
}

TEST_F(RotationTest, KeepsFiveGenerationsNewestFirst) {
    // With a 100-byte limit, each 60-byte entry after the first would bring the file to 120, so
    // every write rotates. After seven writes the current file holds entry 7, generations 1 to 5
    // hold entries 6 down to 2, and entry 1 is dropped.
    RotatingFileHandler handler(file(), LogLevel::Info, 100);
    for (int n = 1; n <= 7; ++n)
        write(handler, 60, u"n=%1;"_s.arg(n));
    handler.close();

    EXPECT_TRUE(content().contains(u"n=7;"_s));
    for (int generation = 1; generation <= 5; ++generation) {
        EXPECT_TRUE(content(u".%1"_s.arg(generation)).contains(u"n=%1;"_s.arg(7 - generation)))
            << "generation " << generation;
    }
    EXPECT_FALSE(QFileInfo::exists(file(u".6"_s)));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 6);
}

TEST_F(RotationTest, AnOversizedEntryIntoAnEmptyFileDoesNotRotate) {
    RotatingFileHandler handler(file(), LogLevel::Info, 100);
    // An entry larger than the limit still goes into an empty file without rotating.
    write(handler, 150, u"big;"_s);
    EXPECT_FALSE(QFileInfo::exists(file(u".1"_s)));
    EXPECT_EQ(QFileInfo(file()).size(), 150);

    // Then 150 + 40 is over the limit, so the big entry moves to .1.
    write(handler, 40, u"small;"_s);
    handler.close();
    EXPECT_TRUE(content(u".1"_s).contains(u"big;"_s));
    EXPECT_TRUE(content().contains(u"small;"_s));
    EXPECT_FALSE(QFileInfo::exists(file(u".2"_s)));
}

TEST_F(RotationTest, ContinuesAnExistingFileAndCountsItsSize) {
    {
        QFile earlier(file());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        // 89 bytes plus the newline make a 90-byte file.
        earlier.write(QByteArray(89, 'o') + '\n');
    }
    RotatingFileHandler handler(file(), LogLevel::Info, 100);
    // 90 + 40 reaches the limit only if the earlier content is counted.
    write(handler, 40, u"next;"_s);
    handler.close();
    // .1 holds exactly the earlier 90 bytes, so opening the file kept its content rather than
    // truncating it.
    EXPECT_EQ(QFileInfo(file(u".1"_s)).size(), 90);
    EXPECT_TRUE(content().contains(u"next;"_s));
}

TEST(RotatingFileHandlerDefaults, UseFiveMebibytesAndFiveGenerations) {
    // 5 × 1024 × 1024 bytes.
    EXPECT_EQ(RotatingFileHandler::kDefaultMaxBytes, 5'242'880);
    EXPECT_EQ(RotatingFileHandler::kDefaultBackupCount, 5);
}

// ---- concurrency ----

void log_from_two_threads(Logger& logger, int per_thread) {
    // Each thread writes lines that differ only in the worker letter and the counter, with the
    // same 120-character payload.
    const auto body = [&logger, per_thread](char id) {
        for (int n = 0; n < per_thread; ++n) {
            logger.info(
                u"worker=%1 n=%2 payload=%3"_s.arg(QChar::fromLatin1(id)).arg(n).arg(QString(120, u'p')));
        }
    };
    std::thread a(body, 'a');
    std::thread b(body, 'b');
    a.join();
    b.join();
}

// The pattern pins the whole line, so a line mixed from two writes, or cut short, fails to match.
const QRegularExpression kWorkerLine(
    u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2},\\d{3} INFO talvor\\.concurrency "
    u"worker=([ab]) n=(\\d+) payload=p{120}$"_s);

TEST_F(LoggingTest, LinesOfConcurrentThreadsNeverInterleave) {
    constexpr int kPerThread = 2000;
    log_from_two_threads(get_logger(u"talvor.concurrency"_s), kPerThread);

    const QStringList lines = log_lines(u"talvor_pos.log"_s);
    ASSERT_EQ(lines.size(), 2 * kPerThread);
    // Per-worker counters require each worker's lines to appear in order from 0 with none missing.
    int next[2] = {0, 0};
    for (const QString& line : lines) {
        const auto match = kWorkerLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << u8(line);
        int& expected = next[match.captured(1) == u"a" ? 0 : 1];
        EXPECT_EQ(match.captured(2).toInt(), expected++);
    }
}

TEST(LoggingConcurrency, RotationUnderConcurrentWritesKeepsEveryFileBoundedAndWellFormed) {
    QTemporaryDir dir;
    const QString path = dir.path() + u"/busy.log"_s;
    auto handler = std::make_shared<RotatingFileHandler>(path, LogLevel::Info, 16'384);
    Logger& logger = get_logger(u"talvor.concurrency"_s);
    // Propagation is turned off so only this handler gets the lines. The level is set to Info so
    // the logger passes them on. Both settings are restored afterwards because the logger is
    // shared by name with the fixture tests.
    logger.set_propagate(false);
    logger.set_level(LogLevel::Info);
    logger.add_handler(handler);
    log_from_two_threads(logger, 1000);
    logger.remove_handler(handler);
    logger.set_propagate(true);
    handler->close();

    QStringList seen;
    // Each line is about 190 bytes, so 2000 lines come to roughly 380 KB, far more than six files
    // under 16 KB can hold. Every generation therefore fills, and the oldest lines are dropped.
    for (const QString& suffix : {u""_s, u".1"_s, u".2"_s, u".3"_s, u".4"_s, u".5"_s}) {
        ASSERT_TRUE(QFileInfo::exists(path + suffix)) << u8(suffix);
        EXPECT_LT(QFileInfo(path + suffix).size(), 16'384) << u8(suffix);
        for (const QString& line : read_lines(path + suffix)) {
            EXPECT_TRUE(kWorkerLine.match(line).hasMatch()) << u8(line);
            // Skipping the 23-character timestamp and its space leaves the worker and counter, so
            // the same entry written twice shows up as a duplicate.
            seen.append(line.mid(24));
        }
    }
    const qsizetype total = seen.size();
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), total);
    // The very last entry written (the last of whichever thread finished later) survives; the other
    // thread's last entry may already have rotated out, depending on how the threads were scheduled.
    EXPECT_GE(count_containing(seen, u"worker=a n=999 "_s) + count_containing(seen, u"worker=b n=999 "_s), 1);
    // No generation beyond the fifth is ever created.
    EXPECT_FALSE(QFileInfo::exists(path + u".6"_s));
}

// ---- error identifiers ----

const QRegularExpression kUserErrorText(u"^(.*)\nKode error: ([0-9A-F]{8})$"_s,
                                        QRegularExpression::DotMatchesEverythingOption);

// The shown text must be the fallback, a newline, then 'Kode error: ' with eight upper-case hex
// digits; the dot-matches-all option lets the fallback span several lines.
TEST_F(LoggingTest, SafeUserErrorShowsTheFallbackAndTheCodeThatStandsInTheCrashLog) {
    // No fallback is passed, so the default text is shown.
    const QString text = safe_user_error(u"product.export.ui"_s, ValueError(u"Stok tidak cukup."_s));
    const auto match = kUserErrorText.match(text);
    ASSERT_TRUE(match.hasMatch()) << u8(text);
    EXPECT_EQ(u8(match.captured(1)), "Operasi tidak dapat diselesaikan.");
    const QString id = match.captured(2);

    const QStringList crash = log_lines(u"crash.log"_s);
    ASSERT_GE(crash.size(), 2);
    // The crash entry carries the id, context, error type and message, and the error line follows
    // it.
    EXPECT_TRUE(
        crash[0].endsWith(u" ERROR talvor.crash error_id=%1 context=product.export.ui "
                          u"error_type=ValueError message=Stok tidak cukup."_s.arg(id)))
        << u8(crash[0]);
    EXPECT_EQ(u8(crash[1]), "ValueError: Stok tidak cukup.");
    // The main log gets the same entry exactly once.
    EXPECT_EQ(count_containing(log_lines(u"talvor_pos.log"_s), u"error_id="_s + id), 1);
}

TEST_F(LoggingTest, SafeUserErrorCopesWithAnyKindOfError) {
    const QString fallback = u"Backup gagal."_s;
    std::vector<std::pair<QString, QString>> texts;  // shown text, expected log fragment
    // An exception that is not an error object is logged as UnknownException with an empty
    // message.
    texts.emplace_back(safe_user_error(u"manual_backup"_s, std::make_exception_ptr(42), fallback),
                       u"context=manual_backup error_type=UnknownException message="_s);
    try {
        throw BackupError(u"Disk penuh."_s);
    } catch (...) {
        // Passing nullptr inside a catch block makes it attach the exception currently being
        // handled.
        texts.emplace_back(safe_user_error(u"restore"_s, nullptr, fallback), u"context=restore"_s);
    }
    // std::overflow_error is logged under the type name OverflowError.
    texts.emplace_back(safe_user_error(u"overflow"_s, std::overflow_error("big"), fallback),
                       u"context=overflow error_type=OverflowError message=big"_s);

    const QStringList crash = log_lines(u"crash.log"_s);
    QStringList ids;
    for (const auto& [text, fragment] : texts) {
        const auto match = kUserErrorText.match(text);
        ASSERT_TRUE(match.hasMatch()) << u8(text);
        EXPECT_EQ(match.captured(1), fallback);
        ids.append(match.captured(2));
        EXPECT_EQ(count_containing(crash, u"error_id=%1 %2"_s.arg(match.captured(2), fragment)), 1)
            << u8(fragment);
    }
    // Without an explicit error the one being handled is attached.
    EXPECT_EQ(count_containing(crash, u"BackupError: Disk penuh."_s), 1);
    ids.removeDuplicates();
    // Each call gets a different id.
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(LoggingTest, SafeUserErrorWorksWithoutConfiguredLogging) {
    // Even with no handlers configured, the formatted text with a code is still returned.
    shutdown_logging();
    EXPECT_TRUE(kUserErrorText.match(safe_user_error(u"early"_s, RuntimeError(u"x"_s))).hasMatch());
}

// ---- last-chance handlers ----

TEST_F(LoggingTest, EscapingWorkerAndEventExceptionsAreRecordedAsCritical) {
    // An empty thread name is logged as unknown, and run_guarded_thread returns false when the
    // body throws.
    for (const QString& name : {u"update-download"_s, u""_s}) {
        bool completed = true;
        std::thread worker(
            [&] { completed = run_guarded_thread(name, [] { throw UpdateError(u"unduhan putus"_s); }); });
        worker.join();
        EXPECT_FALSE(completed);
    }
    bool completed = false;
    // A body that returns normally gives true and writes nothing to the crash log.
    std::thread quiet([&] { completed = run_guarded_thread(u"quiet"_s, [] {}); });
    quiet.join();
    EXPECT_TRUE(completed);
    log_unhandled_event_exception(DatabaseError(u"klik gagal"_s));

    const QString crash = log_lines(u"crash.log"_s).join(u'\n');
    for (
        const QString& expected :
        {u" CRITICAL talvor.crash Unhandled thread exception thread=update-download\nUpdateError: unduhan putus"_s,
         u" CRITICAL talvor.crash Unhandled thread exception thread=unknown\nUpdateError: unduhan putus"_s,
         u" CRITICAL talvor.crash Unhandled application exception\nDatabaseError: klik gagal"_s}) {
        EXPECT_EQ(crash.count(expected), 1) << u8(expected);
    }
    EXPECT_FALSE(crash.contains(u"quiet"_s));
}

class LoggingDeathTest : public LoggingTest {
  protected:
    // Forked children share the temporary folder, so the parent can read what they logged.
    void SetUp() override {
        // The fast style forks directly, so each child already has the logging configured in SetUp
        // and writes to the same files.
        GTEST_FLAG_SET(death_test_style, "fast");
        LoggingTest::SetUp();
    }
};

void escape_main_thread() {
    const auto body = [] { throw RuntimeError(u"lepas kendali"_s); };
    // An exception leaving a noexcept lambda calls std::terminate, which the installed hook must
    // record.
    [&]() noexcept { body(); }();
}

void escape_worker_thread() {
    // An exception escaping a std::thread's function also calls std::terminate, this time from the
    // worker.
    std::thread worker([] { throw RuntimeError(u"pekerja jatuh"_s); });
    worker.join();
}

TEST_F(LoggingDeathTest, TerminateHookRecordsTheEscapingErrorBeforeTheProcessEnds) {
    // The death check also matches the error text on stderr, so the hook prints it as well as
    // logging it.
    EXPECT_DEATH(
        {
            install_exception_hooks();
            escape_main_thread();
        },
        "lepas kendali");
    EXPECT_DEATH(
        {
            install_exception_hooks();
            escape_worker_thread();
        },
        "pekerja jatuh");

    // The parent reads what the two children wrote before they ended, and each entry appears
    // exactly once.
    const QString crash = log_lines(u"crash.log"_s).join(u'\n');
    EXPECT_EQ(
        crash.count(u" CRITICAL talvor.crash Unhandled application exception\nRuntimeError: lepas kendali"_s),
        1)
        << u8(crash);
    EXPECT_EQ(crash.count(u" CRITICAL talvor.crash Unhandled thread exception thread=unknown\n"
                          u"RuntimeError: pekerja jatuh"_s),
              1)
        << u8(crash);
}

TEST_F(LoggingDeathTest, CtrlCKeepsItsDefaultAndIsNotLogged) {
    // SIGINT must still kill the process by its default action, and the empty crash log shows the
    // hooks leave it unlogged.
    EXPECT_EXIT(
        {
            install_exception_hooks();
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_TRUE(log_lines(u"crash.log"_s).isEmpty());
}

}  // namespace
}  // namespace talvor
