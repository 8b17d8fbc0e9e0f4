/*
 * Checks the coroutine helpers for timeouts, debouncing, shared runs, pacing and throttling
 * against a real event loop. Many tests hold a task at a Completion used as a gate: the task waits
 * on it, the test looks at the state in between, then sets the value and lets the task go on.
 * Delays of a few milliseconds are for things that must happen, and one hour is for things that
 * must not happen during the test. Errors are caught inside a coroutine and handed out as plain
 * values.
 */
#include "core/async/completion.h"
#include "core/async/debouncer.h"
#include "core/async/pacer.h"
#include "core/async/single_flight.h"
#include "core/async/throttle.h"
#include "core/async/timeout.h"
#include "core/error.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QtTest>
#include <memory>
#include <stdexcept>

using namespace vantorel;
using namespace vantorel::async;
using namespace std::chrono_literals;

namespace {

// The gate is taken by value, yet setting the caller's copy releases this task, because copies of
// a Completion share one state.
QCoro::Task<int> awaitGate(Completion<int> gate) { co_return co_await gate; }

QCoro::Task<int> failSoon()
{
    // Suspends first, so the error arrives through the event loop after the caller has already
    // begun to wait.
    co_await QCoro::sleepFor(1ms);
    throw Error(QStringLiteral("서버 오류"), QStringLiteral("server"));
}

// Runs the task to its end; the error's code, or empty. The error is caught
// inside the awaited coroutine: QCoro::waitFor never returns from a task that throws.
template <typename T>
QString errorCodeOf(QCoro::Task<T> task)
{
    // The task goes in as a parameter and so lives in the coroutine's own frame. Its result is
    // thrown away, which lets the same code serve void tasks.
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (const Error& e) {
            co_return e.code();
        }
        co_return QString();
    }(std::move(task)));
}

// QCoro tasks run at once up to their first real suspension, so a free slot means the number is
// appended before this call returns. pacer and order are references and must outlive the task.
QCoro::Task<> startPaced(Pacer& pacer, QList<int>& order, int i)
{
    co_await pacer.wait();
    order << i;
}

} // namespace

class AsyncTest : public QObject {
    Q_OBJECT

private slots:
    void timeoutLetsResultsAndErrorsThrough()
    {
        QCOMPARE(QCoro::waitFor(withTimeout(QCoro::sleepFor(1ms).then([] { return 4; }), 1h)), 4);
        Completion<int> ready;
        ready.setValue(5);
        // The gate already holds its value, so this covers a task that is finished before the
        // timeout starts to wait.
        QCOMPARE(QCoro::waitFor(withTimeout(awaitGate(ready), 1h)), 5);
        QCOMPARE(errorCodeOf(withTimeout(failSoon(), 1h)), QStringLiteral("server"));
        QCoro::waitFor(withTimeout(QCoro::sleepFor(1ms), 1h)); // void
    }

    void timeoutThrowsTimeoutErrorAndDropsLateResult()
    {
        Completion<int> never;
        const auto message = QCoro::waitFor([](Completion<int> gate) -> QCoro::Task<QString> {
            try {
                co_await withTimeout(awaitGate(gate), 5ms, QStringLiteral("Request timeout"));
            } catch (const Error& e) {
                co_return e.code() + QLatin1Char('|') + e.message();
            }
            co_return QString();
        }(never));
        QCOMPARE(message, QStringLiteral("timeout|Request timeout"));
        never.setValue(1); // the abandoned task ends with nobody waiting
        QCOMPARE(errorCodeOf(withTimeout(QCoro::sleepFor(1h), 5ms)), QStringLiteral("timeout"));
    }

    void debouncerRunsOnlyTheLastActionOnce()
    {
        Debouncer debouncer(5ms);
        QStringList ran;
        debouncer.call([&] { ran << "a"; });
        debouncer.call([&] { ran << "b"; });
        debouncer.call([&] { ran << "c"; });
        QVERIFY(debouncer.isPending());
        QTRY_COMPARE(ran, QStringList{"c"});
        QVERIFY(!debouncer.isPending());
        // Six times the delay, enough for a leftover timer of a or b to show itself.
        QTest::qWait(30);
        QCOMPARE(ran, QStringList{"c"});

        debouncer.call([&] { ran << "d"; }); // usable again after firing
        QTRY_COMPARE(ran, (QStringList{"c", "d"}));
    }

    void debouncerDropsActionOnCancelOrDestruction()
    {
        int ran = 0;
        Debouncer cancelled(5ms);
        cancelled.call([&] { ++ran; });
        cancelled.cancel();
        QVERIFY(!cancelled.isPending());
        {
            // The scope ends with the action still pending; had the timer survived, it would raise
            // the counter during the wait below.
            Debouncer destroyed(5ms);
            destroyed.call([&] { ++ran; });
        }
        QTest::qWait(30);
        QCOMPARE(ran, 0);
    }

    void debouncerRunsAwaitableActionWithItsCaptures()
    {
        Debouncer debouncer(1ms);
        Completion<int> gate;
        auto result = std::make_shared<QString>();
        debouncer.call([gate, result, text = QStringLiteral("검색어")]() -> QCoro::Task<> {
            co_await gate;
            *result = text; // the captures outlive the suspension
        });
        // Pending ends when the action starts, not when it finishes: the coroutine is still held
        // at the gate and result is empty.
        QTRY_VERIFY(!debouncer.isPending());
        QVERIFY(result->isEmpty());
        gate.setValue(1);
        // Checked without running the event loop, since setValue resumes the waiting coroutine
        // before it returns.
        QCOMPARE(*result, QStringLiteral("검색어"));

        bool after = false;
        // Two kinds of failure follow, one thrown after a suspension and one thrown straight from
        // a plain action. Neither may escape into the event loop or stop the debouncer from taking
        // the next call.
        debouncer.call([]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("search failed");
        });
        QTRY_VERIFY(!debouncer.isPending());
        debouncer.call([&] { throw std::runtime_error("plain failure"); });
        QTRY_VERIFY(!debouncer.isPending());
        debouncer.call([&] { after = true; });
        QTRY_VERIFY(after); // failures were contained
    }

    void singleFlightSharesTheRunningResult()
    {
        SingleFlight<int> flight;
        Completion<int> gate;
        int calls = 0;
        auto work = [&] {
            ++calls;
            return awaitGate(gate);
        };
        auto first = flight.run(work);
        auto second = flight.run(work);
        QVERIFY(flight.isRunning());
        QCOMPARE(calls, 1);
        gate.setValue(8);
        QCOMPARE(QCoro::waitFor(first), 8);
        QCOMPARE(QCoro::waitFor(second), 8);
        QVERIFY(!flight.isRunning());

        // work holds gate by reference, so the new run waits on this fresh gate; the old one is
        // open and would let it finish at once.
        gate = Completion<int>();
        auto third = flight.run(work);
        QCOMPARE(calls, 2);
        gate.setValue(9);
        QCOMPARE(QCoro::waitFor(third), 9);
    }

    void singleFlightErrorReachesEveryCaller()
    {
        SingleFlight<void> flight;
        int calls = 0;
        auto work = [&]() -> QCoro::Task<> {
            ++calls;
            co_await QCoro::sleepFor(1ms);
            throw Error(QStringLiteral("저장 실패"), QStringLiteral("save"));
        };
        auto first = flight.run(work);
        auto second = flight.run(work);
        // One run failed, but each caller receives the error for itself, so taking it from the
        // first task does not use it up.
        QCOMPARE(errorCodeOf(std::move(first)), QStringLiteral("save"));
        QCOMPARE(errorCodeOf(std::move(second)), QStringLiteral("save"));
        QCOMPARE(calls, 1);
        QVERIFY(!flight.isRunning());
    }

    void singleFlightWaiterResumingOnTheEndStartsANewRun()
    {
        SingleFlight<int> flight;
        Completion<int> gate;
        int calls = 0;
        auto work = [&] {
            ++calls;
            return awaitGate(gate);
        };
        auto first = flight.run(work);
        // This waiter joins the first run and calls run again the moment it resumes. The flight
        // must have cleared the ended run by then, or the second call would get the old result and
        // calls would stay at 1. Both runs give 2, hence the sum of 4.
        auto chained = [](SingleFlight<int>& f, decltype(work)& w) -> QCoro::Task<int> {
            const int a = co_await f.run(w);
            const int b = co_await f.run(w); // the first run has ended: a new one
            co_return a + b;
        }(flight, work);
        QCOMPARE(calls, 1);
        gate.setValue(2); // the second run finds the gate open already
        QCOMPARE(QCoro::waitFor(chained), 4);
        QCOMPARE(QCoro::waitFor(first), 2);
        QCOMPARE(calls, 2);
    }

    void singleFlightRerunModeRunsOnceMoreForCallsDuringARun()
    {
        SingleFlight<int> flight(SingleFlight<int>::Mode::rerun);
        QList<Completion<int>> gates{Completion<int>(), Completion<int>(), Completion<int>()};
        int calls = 0;
        // Each run takes the next gate, so the test can end the first and second run separately.
        auto work = [&] { return awaitGate(gates[calls++]); };
        auto first = flight.run(work);
        auto second = flight.run(work);
        auto third = flight.run(work); // joins the one further run
        QCOMPARE(calls, 1);
        gates[0].setValue(1);
        // The further run starts inside setValue, before control returns here. Two calls came in
        // during the first run, but they share this single rerun.
        QCOMPARE(calls, 2);
        QVERIFY(!first.isReady()); // every caller waits for the last run
        gates[1].setValue(2);
        QCOMPARE(QCoro::waitFor(first), 2);
        QCOMPARE(QCoro::waitFor(second), 2);
        QCOMPARE(QCoro::waitFor(third), 2);
        QCOMPARE(calls, 2);
        QVERIFY(!flight.isRunning());

        // A failing first run followed by a good one: the callers see the last outcome.
        SingleFlight<void> saves(SingleFlight<void>::Mode::rerun);
        int passes = 0;
        auto failOnce = [&]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            if (passes++ == 0)
                throw Error(QStringLiteral("저장 실패"), QStringLiteral("save"));
        };
        auto a = saves.run(failOnce);
        auto b = saves.run(failOnce);
        // The first pass throws and the second succeeds, so neither caller sees the error of the
        // pass that was superseded.
        QCOMPARE(errorCodeOf(std::move(a)), QString());
        QCOMPARE(errorCodeOf(std::move(b)), QString());
        QCOMPARE(passes, 2);
    }

    void pacerHoldsTheSecondStartWithinTheInterval()
    {
        Pacer pacer(1h);
        auto first = pacer.wait();
        // The first start needs no event loop; the second would need the full hour.
        QVERIFY(first.isReady());
        auto second = pacer.wait();
        QCoreApplication::processEvents();
        QVERIFY(!second.isReady());
    }

    void pacerLetsWaitersThroughInCallOrder()
    {
        Pacer pacer(10ms);
        QList<int> order;
        auto a = startPaced(pacer, order, 0);
        auto b = startPaced(pacer, order, 1);
        auto c = startPaced(pacer, order, 2);
        QCOMPARE(order, QList<int>{0});
        QTRY_COMPARE(order, (QList<int>{0, 1, 2}));

        // The slots lie about 0, 10 and 20 ms after the first start. After this wait the next one
        // is free again, so the fourth number is there at once without QTRY.
        QTest::qWait(30); // well past the last slot
        auto d = startPaced(pacer, order, 3);
        QCOMPARE(order, (QList<int>{0, 1, 2, 3}));
    }

    // A burst passes twice: its first call at once, the rest folded into one
    // at the window's end; a single call passes twice too.
    void throttleLetsABurstThroughTwice()
    {
        int passed = 0;
        Throttle throttle(20ms, [&] { ++passed; });
        for (int i = 0; i < 5; ++i)
            throttle.call();
        QCOMPARE(passed, 1);
        QTRY_COMPARE(passed, 2);
        // The window has to be over before the next burst, or the call below would be folded into
        // it instead of passing at once.
        QTRY_VERIFY(!throttle.isWaiting());
        // Two window lengths, so a third pass of the same burst would be noticed.
        QTest::qWait(40);
        QCOMPARE(passed, 2);

        throttle.call(); // a new burst
        QCOMPARE(passed, 3);
        // The lone call passed at once as number 3 and passes again at the window's end as number
        // 4.
        QTRY_COMPARE(passed, 4);
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "async_test.moc"
