#pragma once

#include "core/secret.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::devserver {

// One mail the server would have sent. The link and the codes open the account,
// so they are Secrets: shown only by the guarded outbox endpoint and to tests.
struct OutboxMessage {
    QString to;
    QString kind;       // signup | recovery
    Secret link;        // <base>/auth/v1/verify?token=…&type=…&redirect_to=…
    Secret token;       // the six-digit code
    Secret tokenHash;   // the hash a verify request may carry instead of the code
    QString redirectTo; // where the link leads after verifying
    QDateTime createdAt;

    QJsonObject toJson() const;
};

// Mails are never sent: they are kept here, oldest first, for tests and developers.
class AuthOutbox {
public:
    void add(OutboxMessage message) { messages_.append(std::move(message)); }

    // Messages to `email` (any case), or every message when it is empty.
    QList<OutboxMessage> messages(const QString& email = {}) const;
    // The newest message to `email` of `kind` (any kind when empty).
    std::optional<OutboxMessage> latest(const QString& email, const QString& kind = {}) const;

private:
    QList<OutboxMessage> messages_;
};

} // namespace vantorel::devserver
