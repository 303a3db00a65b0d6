/*
 * Timing tests for Debouncer and FunctionWorker. They rely on wait_until, which keeps the event
 * loop running so that timers and queued cross-thread signals get delivered. The Debouncer tests
 * check a single run after the last of several triggers, the default interval, cancel, and silence
 * once the parent is deleted. The FunctionWorker tests check that the function runs off the
 * interface thread with its bound arguments. They also check that succeeded arrives before
 * finished on the interface thread, and that the worker deletes itself. Further checks cover
 * errors arriving as a WorkerError that keeps the exception, and that a destroyed receiver gets
 * nothing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest/QTest>
#include <atomic>
#include <memory>

#include "support/ui_application.h"
#include "ui/utils/debouncer.h"
#include "ui/workers.h"
#include "utils/errors.h"

using namespace Qt::Literals::StringLiterals;

namespace talvor::ui {
namespace {

template <class Condition>
bool wait_until(Condition condition, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeout_ms)
        QTest::qWait(5);
    return condition();
}

TEST(ShellDebouncerTest, RunsOnceAfterTheTriggersStop) {
    testing::ensure_application();
    QObject owner;
    // 60 ms is short enough for a quick test, yet four 30 ms gaps together (120 ms) still outlast
    // it.
    constexpr int kInterval = 60;
    int runs = 0;
    qint64 quiet_before_run = -1;
    QElapsedTimer since_last;
    // Parented to owner, which deletes it at the end of the test.
    auto* debouncer = new Debouncer(
        &owner,
        [&] {
            ++runs;
            quiet_before_run = since_last.elapsed();
        },
        kInterval);
    // With no interval given the default is 250 ms; the temporary is destroyed at the end of the
    // statement.
    EXPECT_EQ(Debouncer(&owner, [] {}).interval(), 250);

    // The gaps are slept without running the event loop, so however long a loaded machine makes them,
    // the timer can only fire after the last trigger; together they outlast the interval, so a trigger
    // that did not restart the wait would fire well before the interval after the last one.
    for (int i = 0; i < 4; ++i) {
        // Restarted just before each trigger, so quiet_before_run measures from the last trigger
        // to the run.
        since_last.start();
        debouncer->trigger();
        QThread::msleep(30);
    }
    // msleep never ran the event loop, so no timer could have fired yet.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(wait_until([&] { return runs == 1; }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(quiet_before_run, kInterval * 95 / 100);
    // Twice the interval with events running, to show the burst produced no second run.
    QTest::qWait(120);
    EXPECT_EQ(runs, 1);

    debouncer->trigger();
    ASSERT_TRUE(wait_until([&] { return runs == 2; }));

    debouncer->trigger();
    // Cancelling right after a trigger drops the pending run, so runs stays at 2 even after 120
    // ms.
    debouncer->cancel();
    QTest::qWait(120);
    EXPECT_EQ(runs, 2);
}

TEST(ShellDebouncerTest, NeverRunsOnceItsParentIsGone) {
    testing::ensure_application();
    int runs = 0;
    auto owner = std::make_unique<QObject>();
    auto* debouncer = new Debouncer(
        owner.get(), [&runs] { ++runs; }, 20);
    debouncer->trigger();
    // Deleting the parent deletes the debouncer and its pending timer. The 80 ms wait is four
    // intervals, enough for a surviving timer to fire.
    owner.reset();
    QTest::qWait(80);
    EXPECT_EQ(runs, 0);
}

TEST(ShellFunctionWorkerTest, DeliversTheResultOnTheInterfaceThreadAndDisposesOfItself) {
    testing::ensure_application();
    QObject receiver;
    // Atomic because the worker thread writes it while the interface thread reads it.
    std::atomic<QThread*> ran_on{nullptr};
    // A QPointer, so the worker's own deletion after finishing can be observed at the end.
    QPointer<FunctionWorker> worker = new FunctionWorker(
        [&ran_on](int a, const QString& b) {
            ran_on = QThread::currentThread();
            return b + QString::number(a);
        },
        42, u"jawaban="_s);
    QString result;
    QThread* delivered_on = nullptr;
    int failed = 0;
    int finished = 0;
    QObject::connect(worker, &FunctionWorker::succeeded, &receiver, [&](const QVariant& value) {
        result = value.toString();
        delivered_on = QThread::currentThread();
        // Checked inside the handler, since only here is the order of the two signals visible.
        EXPECT_EQ(finished, 0) << "succeeded must come before finished";
    });
    QObject::connect(worker, &FunctionWorker::failed, &receiver, [&] { ++failed; });
    QObject::connect(worker, &FunctionWorker::finished, &receiver, [&] { ++finished; });

    worker->start();
    ASSERT_TRUE(wait_until([&] { return finished == 1; }));

    EXPECT_EQ(result, u"jawaban=42"_s);
    // The function ran on a thread other than the application's.
    EXPECT_NE(ran_on.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(delivered_on, QCoreApplication::instance()->thread());
    EXPECT_EQ(failed, 0);
    // The worker deletes itself after finishing, so the pointer eventually becomes null.
    EXPECT_TRUE(wait_until([&] { return worker.isNull(); }));
}

TEST(ShellFunctionWorkerTest, ReportsTheErrorAndStillFinishes) {
    testing::ensure_application();
    QObject receiver;
    // The function throws instead of returning; the worker must turn this into failed and still
    // emit finished.
    auto* worker = new FunctionWorker([] { throw UpdateError(u"Manifest rilis tidak valid."_s); });
    WorkerError error;
    int succeeded = 0;
    int finished = 0;
    QObject::connect(worker, &FunctionWorker::failed, &receiver, [&](const WorkerError& e) { error = e; });
    QObject::connect(worker, &FunctionWorker::succeeded, &receiver, [&] { ++succeeded; });
    QObject::connect(worker, &FunctionWorker::finished, &receiver, [&] { ++finished; });

    worker->start();
    ASSERT_TRUE(wait_until([&] { return finished == 1; }));

    EXPECT_EQ(succeeded, 0);
    // type carries the exception's class name, and message carries its text.
    EXPECT_EQ(error.type, u"UpdateError"_s);
    EXPECT_EQ(error.message, u"Manifest rilis tidak valid."_s);
    ASSERT_TRUE(error.error);
    // error.error holds the thrown exception itself, so rethrowing yields an UpdateError again.
    EXPECT_THROW(std::rethrow_exception(error.error), UpdateError);
}

TEST(ShellFunctionWorkerTest, ResultsNeverReachADeletedReceiver) {
    testing::ensure_application();
    // Starts with no permits, so the worker's acquire blocks until release and the work is still
    // running when the page is deleted.
    QSemaphore gate;
    auto page = std::make_unique<QObject>();
    QObject survivor;
    bool page_received = false;
    int finished = 0;
    auto* worker = new FunctionWorker([&gate] {
        gate.acquire();
        return 7;
    });
    // Both lambdas use page as their context object, so Qt disconnects them when page is
    // destroyed.
    QObject::connect(worker, &FunctionWorker::succeeded, page.get(), [&] { page_received = true; });
    QObject::connect(worker, &FunctionWorker::finished, page.get(), [&] { page_received = true; });
    // The survivor's connection tells the test when delivery has happened, since the page can no
    // longer report it.
    QObject::connect(worker, &FunctionWorker::finished, &survivor, [&] { ++finished; });

    worker->start();
    // The page goes away (logout) while the work is still running.
    page.reset();
    gate.release();
    ASSERT_TRUE(wait_until([&] { return finished == 1; }));
    // A further 20 ms, so any late queued call to the deleted page's lambdas would have had its
    // chance to run.
    QTest::qWait(20);

    EXPECT_FALSE(page_received);
}

}  // namespace
}  // namespace talvor::ui
