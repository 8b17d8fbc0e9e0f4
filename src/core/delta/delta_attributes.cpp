#include "core/delta/delta_attributes.h"

namespace vantorel::delta {

QJsonObject composeAttributes(const QJsonObject& base, const QJsonObject& change, bool keepNull)
{
    QJsonObject result = base;
    for (auto it = change.constBegin(); it != change.constEnd(); ++it)
        result.insert(it.key(), *it);
    return keepNull ? result : withoutNulls(result);
}

QJsonObject withoutNulls(const QJsonObject& attributes)
{
    QJsonObject result = attributes;
    for (auto it = result.begin(); it != result.end();) {
        if (it->isNull())
            it = result.erase(it);
        else
            ++it;
    }
    return result;
}

} // namespace vantorel::delta
