#pragma once

#include "core/error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

// Waiting for a coroutine in a test. QCoro 0.8's waitFor never returns when the
// task throws (its loop is only quit on success), so a failing call would hang the
// test binary: await() runs the event loop until the task ends and rethrows what
// it threw, so QVERIFY_THROWS_EXCEPTION(Error, await(...)) works.
namespace vantorel::testing {

namespace detail {

template <typename T>
using AwaitResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, AwaitResult<T>& result, std::exception_ptr& error, bool& done,
                     QEventLoop& loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result = true;
        } else {
            result.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    detail::AwaitResult<T> result{};
    std::exception_ptr error;
    bool done = false;
    auto settling = detail::settle(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The message of the vantorel::Error the task throws; empty when it succeeds.
template <typename T>
QString errorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

// Whether the task threw, whatever it threw.
template <typename T>
bool fails(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

} // namespace vantorel::testing
