#pragma once

#include <QtGlobal>
#include <functional>

namespace vantorel::parallel {

// Calls work(i) once for every i in [0, count) and returns when all calls are
// done. The calls are shared between the calling thread and the threads of the
// global thread pool that are free at the time (at most `helpers` of them, all
// free ones when 0); the caller takes items too, so the work ends even when no
// pool thread is free. Calls for different items may run at the same time;
// items are taken in increasing order. An exception thrown by work is kept
// (the one of the lowest item) and rethrown once every call has returned.
void forEach(qsizetype count, const std::function<void(qsizetype)>& work, int helpers = 0);

} // namespace vantorel::parallel
