#pragma once

#include <QWidget>
#include <functional>

namespace vantorel::bench {

// Watches the program's paints for the first one of a window `ready` accepts.
// Once that paint is on screen it prints "paint_ns <CLOCK_MONOTONIC>" to
// stdout; `settle` later it prints "rss_kib <resident memory>" and ends the
// process at once (no teardown: only the start is measured).
void watchFirstPaint(std::function<bool(QWidget* window)> ready, int settleMs);

// Prints "<name>_ns <CLOCK_MONOTONIC>" to stdout: a step of the start on the way to that paint.
void markStep(const char* name);

} // namespace vantorel::bench
