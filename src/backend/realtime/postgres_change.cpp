/*
 * Describes which database changes a channel asks for and reads the change events that come back.
 * toJson() writes a binding for the join, and sameAs() compares it with the server's echo of that
 * entry.
 */
#include "backend/realtime/postgres_change.h"

namespace vantorel::backend {

QJsonObject PostgresChangesBinding::toJson() const
{
    QJsonObject entry{{QStringLiteral("event"), event}, {QStringLiteral("schema"), schema}};
    if (!table.isEmpty())
        entry.insert(QStringLiteral("table"), table);
    if (!filter.isEmpty())
        entry.insert(QStringLiteral("filter"), filter);
    return entry;
}

bool PostgresChangesBinding::sameAs(const QJsonObject& echoed) const
{
    // Absent, null and non-string values all read as empty, so a binding without a table equals an
    // echo with "table": null.
    const auto text = [&](const char* key) {
        const QJsonValue v = echoed.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    return text("event") == event && text("schema") == schema && text("table") == table && text("filter") == filter;
}

// Missing or wrongly typed fields become empty values. The bindings list stays empty here;
// RealtimeChannel::routeChange() fills it.
PostgresChange PostgresChange::fromData(const QJsonObject& data)
{
    PostgresChange change;
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.eventType = data.value(QStringLiteral("type")).toString().toUpper();
    change.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    change.columns = data.value(QStringLiteral("columns")).toArray();
    change.newRecord = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    change.errors = data.value(QStringLiteral("errors"));
    return change;
}

} // namespace vantorel::backend
