/*
 * Checks a parallel loop over item numbers that shares its work between the calling thread and the
 * global thread pool. The tests count calls with atomics and look at the counts after forEach
 * returns, so they rely on it waiting for every item. They cover each item running once, progress
 * without a free pool thread, and failures.
 */
#include "core/parallel_for.h"

#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <stdexcept>
#include <vector>

using namespace vantorel;

class ParallelForTest : public QObject {
    Q_OBJECT
private slots:
    void everyItemRunsOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("helpers");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one, on the caller") << 1 << 0;
        QTest::newRow("many, every free thread") << 5000 << 0;
        QTest::newRow("many, two helpers") << 5000 << 2;
    }
    void everyItemRunsOnce()
    {
        QFETCH(int, count);
        QFETCH(int, helpers);
        // Atomics cannot be copied or moved, so the vector gets its full size here and starts with
        // every count at zero.
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        parallel::forEach(count, [&](qsizetype i) { runs[std::size_t(i)].fetch_add(1); }, helpers);
        for (int i = 0; i < count; ++i)
            QCOMPARE(runs[std::size_t(i)].load(), 1);
    }

    // With every pool thread taken, the caller does all the work itself.
    void endsWithoutAFreePoolThread()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        std::atomic<bool> release{false};
        std::atomic<int> blocking{0};
        const int threads = pool->maxThreadCount();
        for (int t = 0; t < threads; ++t)
            pool->start([&] {
                blocking.fetch_add(1);
                while (!release.load())
                    QThread::msleep(1);
            });
        // Until every pool thread is known to be held, a free one could help and the test would
        // prove nothing.
        QTRY_COMPARE(blocking.load(), threads);
        std::atomic<int> runs{0};
        // The blockers are let go after this call, so a loop that waited for a pool thread would
        // hang here.
        parallel::forEach(100, [&](qsizetype) { runs.fetch_add(1); });
        release = true;
        // The blocking tasks use locals by reference, so they must end before this function
        // returns.
        pool->waitForDone();
        QCOMPARE(runs.load(), 100);
    }

    // The failure of the lowest item comes back once every call has returned.
    void rethrowsTheLowestItemsFailure()
    {
        std::atomic<int> runs{0};
        try {
            parallel::forEach(1000, [&](qsizetype i) {
                runs.fetch_add(1);
                // Item 700 may fail first in time, yet 300 must be the one reported.
                if (i == 700 || i == 300)
                    throw std::runtime_error(std::to_string(i));
            });
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("300"));
        }
        // A failure does not cut the loop short: the other items still run.
        QCOMPARE(runs.load(), 1000);
    }
};

QTEST_APPLESS_MAIN(ParallelForTest)
#include "parallel_for_test.moc"
