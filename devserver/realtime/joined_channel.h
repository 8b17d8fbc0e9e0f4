#pragma once

#include "devserver/database.h"
#include "core/secret.h"
#include "devserver/realtime/change_filter.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::devserver {

// One postgres_changes entry of a join: what the caller asked for and the id
// the server answered with.
struct ChangeBinding {
    QJsonObject requested; // the entry exactly as sent (echoed back with its id)
    qint64 id = 0;
    QString event;         // INSERT | UPDATE | DELETE | *
    QString schema;        // or *
    QString table;         // empty or *: every table of the schema
    std::optional<ChangeFilter> filter;

    bool covers(const QString& changeSchema, const QString& changeTable, const QString& type) const;
};

// The integer id of an entry: a hash of its event, schema, table and filter,
// the same for the same entry in every run.
qint64 bindingId(const QJsonObject& entry);

// A channel a socket has joined.
struct JoinedChannel {
    QString topic;             // "realtime:…"
    QString joinRef;           // ref of its latest phx_join; later server pushes carry it
    Secret token;              // its access token (or the socket's key), checked again before deliveries
    RequestContext context;    // role and claims of that token
    QList<ChangeBinding> bindings;
    bool listening = false;    // the bindings were accepted: changes are delivered

    // "public:todos:0": the topic without "realtime:".
    QString subTopic() const { return topic.mid(9); }
};

} // namespace vantorel::devserver
