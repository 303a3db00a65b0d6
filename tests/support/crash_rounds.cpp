/*
 * Drives a writer process through repeated kill-and-restart rounds and parses what it printed.
 * Each round starts the writer at attempt `next`, sleeps a varying delay, kills the writer if it
 * is still running, then reads its stdout lines into one CrashRounds result. `reported` is kept
 * across rounds, so an attempt seen in two rounds must name the same id both times.
 */
#include "support/crash_rounds.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

namespace talvor::testing {

CrashRounds run_crash_rounds(const QString& program, const std::function<QStringList(std::int64_t first)>& arguments,
                             int rounds) {
    CrashRounds result;
    // Attempts are numbered from 1, and `next` never decreases.
    std::int64_t next = 1;
    // The loop stops early once a writer has printed "exhausted".
    for (int round = 0; round < rounds && !result.exhausted; ++round) {
        QProcess writer;
        writer.start(program, arguments(next));
        if (!writer.waitForStarted(5000)) {
            ADD_FAILURE() << "writer did not start";
            return result;
        }
        // The delay steps by 53 ms modulo 320, spreading kills from 20 to 339 ms. Round 0 waits 20
        // ms, round 1 waits 73, round 6 waits 338 and round 7 wraps to 71.
        QThread::msleep(static_cast<unsigned long>(20 + (round * 53) % 320));
        if (writer.state() == QProcess::Running) {
            writer.kill();
            ++result.killed;
        }
        EXPECT_TRUE(writer.waitForFinished(5000));
        // Only the kill may end a writer; a refused write would end it with an error.
        EXPECT_FALSE(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() != 0)
            << writer.readAllStandardError().toStdString();
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) == "exhausted") result.exhausted = true;
            if (words.value(0) == "attempt") result.last_attempt = words.value(1).toLongLong();
            if (words.value(0) == "done" && words.size() == 4) {
                const std::int64_t n = words[1].toLongLong();
                const std::int64_t id = words[2].toLongLong();
                // A key the writer saw committed before its kill is found again, never written twice.
                if (result.reported.contains(n)) {
                    EXPECT_EQ(result.reported[n], id) << "attempt " << n;
                }
                result.reported[n] = id;
            }
        }
        // The next writer restarts at the last attempt it began, not the one after, because the
        // kill may have cut that attempt off.
        if (result.last_attempt >= next) next = result.last_attempt;
    }
    return result;
}

}  // namespace talvor::testing
