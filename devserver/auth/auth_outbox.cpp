/*
 * Searches the kept mails by address, ignoring case, and renders them as JSON. An empty address
 * selects everything in messages(), but latest() compares it like any other address.
 */
#include "devserver/auth/auth_outbox.h"

#include "core/time.h"

namespace vantorel::devserver {

QJsonObject OutboxMessage::toJson() const
{
    // The secrets are revealed here in plain text, so the caller must have checked who is asking.
    return QJsonObject{
        {QStringLiteral("to"), to},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("link"), link.reveal()},
        {QStringLiteral("token"), token.reveal()},
        {QStringLiteral("token_hash"), tokenHash.reveal()},
        {QStringLiteral("redirect_to"), redirectTo},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt.toUTC())},
    };
}

QList<OutboxMessage> AuthOutbox::messages(const QString& email) const
{
    QList<OutboxMessage> found;
    for (const OutboxMessage& m : messages_)
        if (email.isEmpty() || m.to.compare(email, Qt::CaseInsensitive) == 0)
            found.append(m);
    return found;
}

std::optional<OutboxMessage> AuthOutbox::latest(const QString& email, const QString& kind) const
{
    // add() appends, so the first match from the back is the newest.
    for (auto it = messages_.crbegin(); it != messages_.crend(); ++it)
        if (it->to.compare(email, Qt::CaseInsensitive) == 0 && (kind.isEmpty() || it->kind == kind))
            return *it;
    return std::nullopt;
}

} // namespace vantorel::devserver
