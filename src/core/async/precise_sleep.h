#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace vantorel::async {

// Resumes after `duration`, never before: a coarse timer may end up to 5 %
// early, which a pause that must be exact (a paced start, a set delay) cannot take.
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration);

} // namespace vantorel::async
