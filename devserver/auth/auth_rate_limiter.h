#pragma once

#include <deque>
#include <QHash>
#include <QString>

namespace vantorel::devserver {

// Events per key in a sliding window, kept in memory: enough to slow down
// guessing; a restart forgets them.
class AuthRateLimiter {
public:
    // The window and the most events a key may have within it.
    AuthRateLimiter(int windowSeconds, int limit) : windowMs_(qint64(windowSeconds) * 1000), limit_(limit) {}

    // Whether `key` already has its limit of events in the window.
    bool exhausted(const QString& key);
    void record(const QString& key);

private:
    void forgetOld(std::deque<qint64>& times, qint64 now) const;
    void sweep(qint64 now);

    qint64 windowMs_;
    int limit_;
    QHash<QString, std::deque<qint64>> events_;
    int recordsSinceSweep_ = 0;
};

} // namespace vantorel::devserver
