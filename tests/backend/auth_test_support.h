#pragma once

// What the auth client tests share: the raw HTTP helpers of the server tests,
// settling a task without a value, and a log of the auth events a client emits.

#include "../devserver/auth_http.h"
#include "backend/auth/auth_client.h"
#include "core/state/stream.h"

#include <QList>

namespace vantorel::testing {

inline Settled<bool> settleDone(QCoro::Task<> task)
{
    return settle([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// Every event of one listener of authStateChanges(), from the moment it listens.
class AuthEventLog {
public:
    explicit AuthEventLog(backend::AuthClient& auth)
        : subscription_(auth.authStateChanges().listen([this](const backend::AuthEvent& e) { events.append(e); }))
    {
    }
    void stop() { subscription_.cancel(); }

    QList<backend::AuthEventKind> kinds() const
    {
        QList<backend::AuthEventKind> k;
        for (const backend::AuthEvent& e : events)
            k.append(e.kind);
        return k;
    }
    const backend::AuthEvent& last() const { return events.last(); }

    QList<backend::AuthEvent> events;

private:
    state::StreamSubscription subscription_;
};

} // namespace vantorel::testing

Q_DECLARE_METATYPE(vantorel::backend::AuthEventKind)

// Found by QCOMPARE through argument-dependent lookup.
namespace vantorel::backend {
inline char* toString(AuthEventKind kind) { return qstrdup(authEventName(kind).toLatin1().constData()); }
} // namespace vantorel::backend
