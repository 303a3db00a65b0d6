/*
 * Checks how startup markers are written. First it calls the static format_marker directly over a
 * table of inputs. Then a fixture sets up logging under a temporary environment and drives a
 * StartupDiagnostics instance against a named logger. Those tests read the log files back and
 * check three things: markers land as INFO lines in startup.log and talvor_pos.log, failed() sends
 * the error text to crash.log while the marker keeps only the returned identifier, and completed()
 * takes its duration from the start time it is given.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <stdexcept>

#include "support/temp_environment.h"
#include "support/text_lines.h"
#include "utils/app_paths.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/startup_diagnostics.h"

using namespace talvor;
using namespace Qt::Literals::StringLiterals;

namespace {

using talvor::testing::read_lines;

// Stage and thread id are fixed at "s" and "7", so only the varied inputs show up in the expected
// text. Times print with three decimals (1.23456 becomes 1.235, 0.0004 becomes 0.000) and a
// negative duration prints as 0.000. An empty error id prints as "-". Fields follow safe_error_id,
// sorted by key, with blanks turned into underscores ("a b\tc" becomes "a_b_c").
TEST(StartupMarkerFormat, FieldsTimingsAndErrorId) {
    const struct {
        const char* name;
        double elapsed;
        double duration;
        bool success;
        QString error_id;
        StartupFields fields;
        QString expected;
    } cases[] = {
        {"plain mark",
         12.0,
         0.0,
         true,
         {},
         {},
         u"startup_marker stage=s thread_id=7 elapsed_ms=12.000 duration_ms=0.000 success=true safe_error_id=-"_s},
        {"rounded to three decimals",
         1.23456,
         0.0004,
         true,
         {},
         {},
         u"startup_marker stage=s thread_id=7 elapsed_ms=1.235 duration_ms=0.000 success=true safe_error_id=-"_s},
        {"negative duration written as zero",
         5.0,
         -3.5,
         true,
         {},
         {},
         u"startup_marker stage=s thread_id=7 elapsed_ms=5.000 duration_ms=0.000 success=true safe_error_id=-"_s},
        {"failure with id",
         2.0,
         1.5,
         false,
         u"0A1B2C3D"_s,
         {},
         u"startup_marker stage=s thread_id=7 elapsed_ms=2.000 duration_ms=1.500 success=false "
         u"safe_error_id=0A1B2C3D"_s},
        {"fields sorted by key, blanks replaced",
         0.0,
         0.0,
         true,
         {},
         {{u"target"_s, u"login"_s}, {u"route"_s, u"a b\tc"_s}, {u"a"_s, u"1"_s}},
         u"startup_marker stage=s thread_id=7 elapsed_ms=0.000 duration_ms=0.000 success=true "
         u"safe_error_id=- "
         u"a=1 route=a_b_c target=login"_s},
    };
    // The case name is streamed into the failure message so that a mismatch says which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(StartupDiagnostics::format_marker(u"s"_s, u"7"_s, c.elapsed, c.duration, c.success,
                                                    c.error_id, c.fields),
                  c.expected)
            << c.name;
    }
}

// env_ is declared before paths_, so the temporary environment is built before default_paths()
// runs; keep that member order.
class StartupDiagnosticsTest : public ::testing::Test {
  protected:
    void SetUp() override { configure_logging(paths_); }
    // Logging is shut down before AppPaths is reset, the reverse of the order in which SetUp
    // configured it.
    void TearDown() override {
        shutdown_logging();
        AppPaths::reset();
    }
    // The name is taken relative to the logs directory of paths_, and the file is returned as a
    // list of lines.
    QStringList log(const char* name) const {
        return read_lines(paths_.logs_dir() + u'/' + QLatin1String(name));
    }

    talvor::testing::TemporaryEnvironment env_;
    const AppPaths paths_ = AppPaths::default_paths();
};

TEST_F(StartupDiagnosticsTest, MarkersGoToTheStartupLogAsInfoLines) {
    StartupDiagnostics diagnostics(get_logger(u"talvor.startup"_s));
    // The value returned by started() is the start point that completed() measures its duration
    // from.
    const auto start = diagnostics.started(u"theme_apply_started"_s);
    diagnostics.completed(u"theme_apply_completed"_s, start);
    diagnostics.mark(u"startup_splash_hidden"_s, true, {}, {{u"target"_s, u"database_prompt"_s}});

    // Only marker lines are kept, so other output from the logger does not change the count of
    // three.
    const QStringList markers = log("startup.log").filter(u"startup_marker"_s);
    ASSERT_EQ(markers.size(), 3);
    // Group 1 captures the stage. Group 2 captures everything after "safe_error_id=-", which is
    // where the fields go. The prefix requires a timestamp with comma-separated milliseconds, the
    // INFO level and the logger name.
    static const QRegularExpression line(
        uR"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO talvor\.startup startup_marker stage=(\w+) )"
        uR"(thread_id=\d+ elapsed_ms=\d+\.\d{3} duration_ms=\d+\.\d{3} success=true safe_error_id=-(.*)$)"_s);
    const QStringList stages{u"theme_apply_started"_s, u"theme_apply_completed"_s,
                             u"startup_splash_hidden"_s};
    for (int i = 0; i < 3; ++i) {
        const auto match = line.match(markers[i]);
        ASSERT_TRUE(match.hasMatch()) << markers[i].toStdString();
        EXPECT_EQ(match.captured(1), stages[i]);
    }
    // The field from mark() follows the error id after one space, so the captured tail starts with
    // that space.
    EXPECT_EQ(line.match(markers[2]).captured(2), u" target=database_prompt"_s);
    // Every startup entry reaches the main log as well.
    EXPECT_EQ(log("talvor_pos.log").filter(u"startup_marker"_s).size(), 3);
}

TEST_F(StartupDiagnosticsTest, FailedStageLogsTheErrorAndReturnsItsId) {
    StartupDiagnostics diagnostics(get_logger(u"talvor.startup"_s));
    const auto start = diagnostics.started(u"theme_apply_started"_s);
    const QString id = diagnostics.failed(u"theme_apply_completed"_s, start, u"startup_theme_apply"_s,
                                          StartupError(u"secret details stay in the crash log"_s));
    // The identifier must be exactly eight uppercase hexadecimal digits.
    ASSERT_TRUE(QRegularExpression(u"^[0-9A-F]{8}$"_s).match(id).hasMatch()) << id.toStdString();

    // The crash entry pairs the returned id with the context passed to failed() and the
    // exception's type name.
    const QString crash_entry =
        u"ERROR talvor.crash error_id=%1 context=startup_theme_apply error_type=StartupError"_s.arg(id);
    const QStringList crash = log("crash.log").filter(crash_entry);
    EXPECT_EQ(crash.size(), 1);
    EXPECT_EQ(log("crash.log").filter(u"secret details stay in the crash log"_s).size(), 1);

    const QStringList failed = log("startup.log").filter(u"stage=theme_apply_completed"_s);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(u"success=false safe_error_id=%1"_s.arg(id)));
    // The marker carries only the identifier, never the error's text.
    EXPECT_FALSE(failed[0].contains(u"secret"_s));
}

// The start is set 250 ms in the past instead of sleeping, so the test does not wait.
TEST_F(StartupDiagnosticsTest, CompletedMeasuresFromItsStart) {
    StartupDiagnostics diagnostics(get_logger(u"talvor.startup"_s));
    const auto earlier = StartupDiagnostics::Clock::now() - std::chrono::milliseconds(250);
    diagnostics.completed(u"slow_stage"_s, earlier);
    const QStringList lines = log("startup.log").filter(u"stage=slow_stage"_s);
    ASSERT_EQ(lines.size(), 1);
    const auto match = QRegularExpression(u"duration_ms=(\\d+\\.\\d{3})"_s).match(lines[0]);
    ASSERT_TRUE(match.hasMatch());
    // The check is >= and not ==, because real time also passes between now() and completed().
    EXPECT_GE(match.captured(1).toDouble(), 250.0);
}

}  // namespace
