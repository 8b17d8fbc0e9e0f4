#pragma once

#include "devserver/pg_connection.h"
#include "devserver/realtime/change_filter.h"
#include "devserver/realtime/joined_channel.h"
#include "devserver/realtime/table_shape.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace vantorel::devserver {

// One row of realtime.changes.
struct CapturedChange {
    qint64 id = 0;
    QString schema;
    QString table;
    QString type;          // INSERT | UPDATE | DELETE
    QByteArray record;     // jsonb text; empty for DELETE
    QByteArray oldRecord;  // jsonb text; empty for INSERT
    QString commitTimestamp; // "2025-11-19T00:22:40.877Z"
    // Changes with every change of the table's columns, key, grants or row
    // security: a shape read under another stamp is read again.
    QString shapeStamp;

    static std::optional<CapturedChange> load(PgConnection& sql, qint64 id);
};

// Throws Error when `filter` cannot apply to the table: unknown table or
// column, or a value that does not cast to the column's type.
void checkFilter(PgConnection& sql, const QString& schema, const QString& table, const ChangeFilter& filter);

// Decides who receives one change and what they see. For each channel:
// the bindings it matches (event, schema, table, and for INSERT and UPDATE
// the filter on the new row), whether its caller may have it (SELECT on the
// primary key; for INSERT and UPDATE the row must be visible to the caller's
// role and claims, row security deciding), and the event with only the
// columns that role may select. A DELETE cannot be checked against a row
// that is gone: it goes to every binding of its table and event whatever the
// filter, and carries the primary key only when row security is on. The same
// holds for the old row of an UPDATE, whose earlier version may not have been
// visible to the caller.
//
// The work is batched: evaluateFilters runs every filter of every channel in
// one statement, and checkVisibility asks for every subscriber (one check each,
// however many bindings it has) and for superseded() in one round trip. What
// a batch could not answer (an error in it) is asked one by one.
class ChangeDelivery {
public:
    ChangeDelivery(PgConnection& sql, CapturedChange change, const TableShape& shape);

    const CapturedChange& change() const { return change_; }

    void evaluateFilters(const QList<const JoinedChannel*>& channels);
    void checkVisibility(const QList<const JoinedChannel*>& channels);

    // Ids of the channel's bindings this change matches; empty for none.
    QList<qint64> matchingIds(const JoinedChannel& channel);
    bool allowed(const JoinedChannel& channel);
    // A later change of the same row exists: the row as recorded here is no
    // longer the one a visibility check sees, so this change is not sent.
    bool superseded();
    // The postgres_changes payload for the channel: {"ids":[…],"data":{…}}.
    QJsonObject payload(const JoinedChannel& channel, const QList<qint64>& ids);

private:
    const TableShape& shape() const { return shape_; }
    bool filterHolds(const ChangeFilter& filter);
    // Filters decide only for changes that carry a row: not for DELETEs.
    bool filtersApply() const;
    // Whether the role may select the key (a visibility check needs it); DELETEs need nothing more.
    bool keySelectable(const QString& role) const;
    QString visibilitySql();
    QString supersededSql();
    PgParams supersededParams() const;
    QString keyJoin(const QString& left, const QString& right);
    QJsonObject visibleColumns(const QJsonObject& row, const QString& role);
    QJsonObject keyOnly(const QJsonObject& row, const QString& role);

    PgConnection& sql_;
    CapturedChange change_;
    const TableShape& shape_;
    QHash<QString, bool> filterResults_; // by column, op and value
    QHash<QString, bool> visibility_;    // by role and claims
    std::optional<bool> superseded_;
};

} // namespace vantorel::devserver
