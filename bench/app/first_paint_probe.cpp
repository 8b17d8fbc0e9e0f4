/*
 * Times a program's start from inside it: an event filter on the whole application waits for the
 * first paint of a visible window that the caller's predicate accepts, queues the "paint" line,
 * and after the settle time prints the memory line and exits. The QApplication must exist before
 * the watch is installed.
 */
#include "first_paint_probe.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantorel::bench {

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   51200 kB" gives 51200: the label and padding go first, then the
    // unit.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class PaintWatch : public QObject {
public:
    PaintWatch(std::function<bool(QWidget*)> ready, int settleMs)
        : ready_(std::move(ready)), settleMs_(settleMs)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (window->isVisible() && ready_(window)) {
                seen_ = true;
                // Queued: it runs once this paint is flushed to the window.
                QTimer::singleShot(0, this, [this] { painted(); });
            }
        }
        // False lets the paint go on to its widget; true would swallow it.
        return false;
    }

private:
    void painted()
    {
        markStep("paint");
        QTimer::singleShot(settleMs_, this, [] {
            std::printf("rss_kib %lld\n", residentKib());
            // _Exit does not flush stdio buffers, so without this the line would be lost on a
            // pipe.
            std::fflush(stdout);
            std::_Exit(0);
        });
    }

    std::function<bool(QWidget*)> ready_;
    int settleMs_;
    bool seen_ = false;
};

} // namespace

void markStep(const char* name)
{
    std::printf("%s_ns %lld\n", name, monotonicNs());
    std::fflush(stdout);
}

void watchFirstPaint(std::function<bool(QWidget* window)> ready, int settleMs)
{
    qApp->installEventFilter(new PaintWatch(std::move(ready), settleMs));
}

} // namespace vantorel::bench
