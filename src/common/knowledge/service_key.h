#pragma once

#include "core/secret.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::common::knowledge {

// A service key from a backend function ("get-openai-key", "get-upstage-key"),
// fetched at every use and never kept: the text under "apiKey" of the answer.
// A missing answer or key gives none; a failed call is logged as
// `failureLog` + the error (never the key) and gives none.
QCoro::Task<std::optional<Secret>> fetchServiceKey(backend::BackendClient& client, QString function, QString failureLog);

// The text with every occurrence of the key replaced: an error text never
// carries a key, even when a service echoes it.
QString withoutKey(QString text, const Secret& key);
QByteArray withoutKey(QByteArray bytes, const Secret& key);

} // namespace vantorel::common::knowledge
