#include "devserver/auth/auth_rate_limiter.h"

#include <QDateTime>

namespace vantorel::devserver {

namespace {
constexpr int kSweepEvery = 1024; // records between sweeps of keys gone quiet
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

void AuthRateLimiter::forgetOld(std::deque<qint64>& times, qint64 now) const
{
    while (!times.empty() && times.front() <= now - windowMs_)
        times.pop_front();
}

bool AuthRateLimiter::exhausted(const QString& key)
{
    const auto it = events_.find(key);
    if (it == events_.end())
        return false;
    forgetOld(*it, nowMs());
    return qsizetype(it->size()) >= limit_;
}

void AuthRateLimiter::record(const QString& key)
{
    const qint64 now = nowMs();
    std::deque<qint64>& times = events_[key];
    forgetOld(times, now);
    times.push_back(now);
    // Only the newest `limit_` matter for the answer.
    while (qsizetype(times.size()) > limit_)
        times.pop_front();
    if (++recordsSinceSweep_ >= kSweepEvery)
        sweep(now);
}

void AuthRateLimiter::sweep(qint64 now)
{
    // Many keys (guessed addresses) must not grow the table without bound.
    recordsSinceSweep_ = 0;
    for (auto it = events_.begin(); it != events_.end();) {
        forgetOld(*it, now);
        it = it->empty() ? events_.erase(it) : std::next(it);
    }
}

} // namespace vantorel::devserver
