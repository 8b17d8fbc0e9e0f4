#pragma once

#include "backend/rest/filter_value.h"
#include "core/state/stream.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::backend {

class RealtimeClient;

struct StreamEq {
    QString column;
    FilterValue value;
};

struct StreamOrder {
    QString column;
    bool ascending = true;
};

struct TableStreamOptions {
    QStringList primaryKey{QStringLiteral("id")};
    std::optional<StreamEq> eq;
    std::optional<StreamOrder> order;
    std::optional<qint64> limit;
    // The columns the read asks for: a relation whose rows hold columns the
    // caller may not select refuses "*".
    QString columns = QStringLiteral("*");
    // For a stream of a view: the table whose changes drive it. Such a list
    // is read again after every insert and update (a view's row cannot be
    // built from an event of its base table) and after a delete of a row it
    // holds; the view's rows carry their base row's primary key. The change
    // binding has no filter.
    QString changeSource;
};

// The live list of the rows of a table (schema public) that match the
// stream's eq filter, in its order, at most `limit` of them. Each listening
// joins its own channel with one binding {"event":"*","schema":"public",
// "table":…} first and reads the rows through REST (select=<columns>, the same filter
// and order, limit) once the server reports the subscription, and again after
// every rejoin (a reconnect), so no change is lost. Changes that arrive while
// a read is under way wait for it and are applied after it. A change is
// applied by primary key: an insert or update that matches the filter
// replaces the row or adds it; one that does not (a row moved out of the
// filter) removes it; a delete removes it. The list is sorted again (numbers
// and strings compare; null sorts as the largest value) and emitted after
// every change to it. A removal from a full limited list reads the list again
// to fill the gap.
//
// A delete carries the primary key alone and passes every filter: the server
// cannot tell whether the subscriber could read a row that is gone, so every
// listener of the table hears of every delete. Only the rows the list holds
// go; any other delete leaves the list as it is, unemitted.
//
// The binding carries the eq filter only when its column is part of the
// primary key: the server never sends an update that moves a row out of a
// filter to a filtered binding, so other filters are applied here.
//
// A failed read or a channel failure is emitted as an error; the stream stays
// open and reads again on the next subscription. Ending the listening leaves
// the channel.
class TableStream : public state::Stream<QJsonArray> {
public:
    TableStream(RealtimeClient& client, QString table, TableStreamOptions options);

    // The first row of the list, or an error with `notFoundMessage` (code
    // "not_found") whenever the list is empty.
    state::Stream<QJsonObject> single(QString notFoundMessage) const;

    // The filter text of the binding ("id=eq.42"), empty when it has none.
    static QString bindingFilter(const TableStreamOptions& options);
};

} // namespace vantorel::backend
