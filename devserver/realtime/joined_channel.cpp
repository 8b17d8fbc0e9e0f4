/*
 * Matches changes against a binding and derives a binding's id from its text.
 */
#include "devserver/realtime/joined_channel.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace vantorel::devserver {

bool ChangeBinding::covers(const QString& changeSchema, const QString& changeTable, const QString& type) const
{
    if (event != QLatin1String("*") && event != type)
        return false;
    if (schema != QLatin1String("*") && schema != changeSchema)
        return false;
    return table.isEmpty() || table == QLatin1String("*") || table == changeTable;
}

qint64 bindingId(const QJsonObject& entry)
{
    QByteArray key;
    // Ending each field with a separator keeps "ab","c" apart from "a","bc"; a missing field
    // counts as empty.
    for (const char* field : {"event", "schema", "table", "filter"})
        key += entry.value(QLatin1String(field)).toString().toUtf8() + '\x1f';
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    // Clearing the top bit keeps the id from 0 to 2147483647.
    return qint64(qFromBigEndian<quint32>(digest.constData()) & 0x7fffffffu);
}

} // namespace vantorel::devserver
