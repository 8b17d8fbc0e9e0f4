#pragma once

#include <QJsonObject>

namespace vantorel::delta {

// `change` applied over `base`: its keys win, a null value removes the key.
// With keepNull (composing two changes) the null stays so it can still
// remove the attribute from a document later.
QJsonObject composeAttributes(const QJsonObject& base, const QJsonObject& change, bool keepNull);

QJsonObject withoutNulls(const QJsonObject& attributes);

} // namespace vantorel::delta
