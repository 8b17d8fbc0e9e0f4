/*
 * Fetches a service key through a backend function and masks keys in texts and bytes; a failed
 * fetch ends as a log line and an empty result, so callers test for a key instead of catching.
 */
#include "common/knowledge/service_key.h"

#include "backend/backend_client.h"
#include "backend/functions/functions_client.h"
#include "core/log.h"
#include "core/state/async_value.h"

#include <QJsonObject>

namespace vantorel::common::knowledge {

QCoro::Task<std::optional<Secret>> fetchServiceKey(backend::BackendClient& client, QString function, QString failureLog)
{
    std::exception_ptr failure;
    try {
        const backend::FunctionResponse response = co_await client.functions().invoke(function);
        const QJsonValue key = response.isJson() ? response.json().toObject().value(QStringLiteral("apiKey")) : QJsonValue();
        // An empty string counts as no key, like a missing or non-text "apiKey".
        if (key.isString() && !key.toString().isEmpty())
            co_return Secret(key.toString());
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error(failureLog, state::errorFrom(failure).message());
    co_return std::nullopt;
}

QString withoutKey(QString text, const Secret& key)
{
    // Replacing an empty string would insert the mark around every character.
    if (!key.isEmpty())
        text.replace(key.reveal(), QStringLiteral("[redacted]"));
    return text;
}

QByteArray withoutKey(QByteArray bytes, const Secret& key)
{
    // Compared as UTF-8, the form the key has in raw request and answer bytes.
    if (!key.isEmpty())
        bytes.replace(key.reveal().toUtf8(), "[redacted]");
    return bytes;
}

} // namespace vantorel::common::knowledge
