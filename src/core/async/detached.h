#pragma once

#include "core/log.h"

#include <qcoro/qcorotask.h>

namespace vantorel::async {

// Starts work() without awaiting it. The callable lives until its task ends
// (a lambda coroutine's captures stay valid); a failure is logged under
// `what`, never thrown into the event loop.
template <typename F>
void runDetached(F work, const char* what = "task")
{
    [](F work, const char* what) -> QCoro::Task<> {
        try {
            co_await work();
        } catch (const std::exception& e) {
            vlog::warn("[async] ", what, " failed: ", e.what());
        } catch (...) {
            vlog::warn("[async] ", what, " failed");
        }
    }(std::move(work), what);
}

} // namespace vantorel::async
