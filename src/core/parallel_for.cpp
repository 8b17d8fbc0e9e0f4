#include "core/parallel_for.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vantorel::parallel {

namespace {

// What the caller and its helpers share. Helpers hold it by a shared pointer:
// one that starts after the caller has returned finds no item left and never
// touches the work.
struct Run {
    explicit Run(qsizetype n, const std::function<void(qsizetype)>& w) : count(n), work(&w) {}

    const qsizetype count;
    const std::function<void(qsizetype)>* work;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    qsizetype done = 0; // under mutex
    qsizetype failedItem = -1;
    std::exception_ptr failure;

    // Takes and runs items until none is left.
    void takeItems()
    {
        for (qsizetype i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            std::exception_ptr thrown;
            try {
                (*work)(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (thrown && (failedItem < 0 || i < failedItem)) {
                failedItem = i;
                failure = thrown;
            }
            if (++done == count)
                allDone.notify_all();
        }
    }
};

} // namespace

void forEach(qsizetype count, const std::function<void(qsizetype)>& work, int helpers)
{
    if (count <= 0)
        return;
    if (count == 1) {
        work(0);
        return;
    }
    auto run = std::make_shared<Run>(count, work);
    QThreadPool* pool = QThreadPool::globalInstance();
    const qsizetype wanted = std::min<qsizetype>(count - 1, helpers > 0 ? helpers : pool->maxThreadCount());
    for (qsizetype h = 0; h < wanted; ++h) {
        if (!pool->tryStart([run] { run->takeItems(); }))
            break; // no thread free: the caller does the rest
    }
    run->takeItems();
    std::unique_lock lock(run->mutex);
    run->allDone.wait(lock, [&] { return run->done == run->count; });
    if (run->failure)
        std::rethrow_exception(run->failure);
}

} // namespace vantorel::parallel
