#pragma once

#include "devserver/pg_connection.h"

#include <QJsonObject>
#include <QString>

namespace vantorel::devserver {

// POST /object/list/<bucket>: the direct children of a folder. Sub-folders
// come first (entries with id null), then objects; `search` keeps the entries
// whose name starts with it, ignoring case. Prefix and search are plain text,
// never patterns: "_" and "%" match only themselves.
struct ObjectListing {
    QString prefix;      // "" or a folder ending in "/"
    qint64 limit = 100;
    qint64 offset = 0;
    QString column = QStringLiteral("name"); // name | updated_at | created_at | last_accessed_at
    bool ascending = true;
    QString search;

    // Reads {prefix, limit, offset, sortBy:{column, order}, search}; throws StorageError on bad input.
    static ObjectListing fromJson(const QJsonObject& body);

    // One statement: one row per entry, column 0 the entry's JSON.
    QString sql() const;
    PgParams params(const QString& bucket) const;
};

} // namespace vantorel::devserver
