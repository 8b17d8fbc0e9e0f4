#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace vantorel::backend {

// One postgres_changes entry of a channel join. An empty table is every
// table of the schema; an empty filter is none ("<column>=eq.<value>" …).
struct PostgresChangesBinding {
    QString event = QStringLiteral("*"); // INSERT | UPDATE | DELETE | *
    QString schema = QStringLiteral("public");
    QString table;
    QString filter;

    QJsonObject toJson() const;
    // The server's echo of this entry: event, schema, table and filter equal
    // (an absent key and null count as equal).
    bool sameAs(const QJsonObject& echoed) const;
};

// A change event as the application sees it. `newRecord` is empty for a
// DELETE, `oldRecord` for an INSERT (and holds only the primary key where the
// server keeps the rest back).
struct PostgresChange {
    QString schema;
    QString table;
    QString eventType; // INSERT | UPDATE | DELETE
    QString commitTimestamp;
    QJsonArray columns;
    QJsonObject newRecord;
    QJsonObject oldRecord;
    QJsonValue errors;
    QList<int> bindings; // the indexes of the channel's bindings it matched

    // From the "data" object of a postgres_changes payload.
    static PostgresChange fromData(const QJsonObject& data);
};

} // namespace vantorel::backend
