#pragma once

#include "core/async/completion.h"
#include "core/error.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QTimer>
#include <chrono>

namespace vantorel::async {

namespace detail {
template <typename T>
QCoro::Task<> relay(QCoro::Task<T> task, Completion<T> done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            done.setValue();
        } else {
            done.setValue(co_await std::move(task));
        }
    } catch (...) {
        done.setError(std::current_exception());
    }
}
} // namespace detail

// The task's result, or Error(message, "timeout") when it has not ended
// within `timeout`. The task itself cannot be stopped: it runs on and its
// late result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           QString message = QStringLiteral("Timed out"))
{
    Completion<T> done;
    detail::relay(std::move(task), done);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [done, message]() mutable {
        done.setError(std::make_exception_ptr(Error(message, QStringLiteral("timeout"))));
    });
    if (!done.isDone())
        timer.start(timeout);
    co_return co_await done;
}

} // namespace vantorel::async
