/*
 * Turns the JSON body of a list request into one SQL statement and its parameters. fromJson fills
 * in defaults, checks the values and normalises the prefix; sql() and params() rely on that, so a
 * listing built by hand must keep the same rules. The two belong together: the order of the values
 * in params() is the numbering $1 to $6 in sql().
 */
#include "devserver/storage/object_listing.h"

#include "core/json.h"
#include "devserver/storage/storage_error.h"

#include <QStringList>

namespace vantorel::devserver {

ObjectListing ObjectListing::fromJson(const QJsonObject& body)
{
    ObjectListing listing;
    try {
        listing.prefix = json::optString(body, QStringLiteral("prefix")).value_or(QString());
        listing.limit = json::optInt(body, QStringLiteral("limit")).value_or(100);
        listing.offset = json::optInt(body, QStringLiteral("offset")).value_or(0);
        listing.search = json::optString(body, QStringLiteral("search")).value_or(QString());
        if (const auto sortBy = json::optObject(body, QStringLiteral("sortBy"))) {
            listing.column = json::optString(*sortBy, QStringLiteral("column")).value_or(listing.column);
            const QString order = json::optString(*sortBy, QStringLiteral("order")).value_or(QStringLiteral("asc")).toLower();
            if (order != QLatin1String("asc") && order != QLatin1String("desc"))
                throw StorageError::invalidRequest(QStringLiteral("body/sortBy/order must be asc or desc"));
            listing.ascending = order == QLatin1String("asc");
        }
    } catch (const StorageError&) {
        // StorageError is itself an Error, so this clause has to come first; the next one would
        // catch it and wrap its message again.
        throw;
    } catch (const Error& e) {
        throw StorageError::invalidRequest(e.message());
    }
    static const QStringList columns{QStringLiteral("name"), QStringLiteral("updated_at"), QStringLiteral("created_at"),
                                     QStringLiteral("last_accessed_at")};
    // sql() puts the column into the statement as text, not as a bound value, so only names from
    // this list may get through.
    if (!columns.contains(listing.column))
        throw StorageError::invalidRequest(QStringLiteral("body/sortBy/column must be equal to one of the allowed values"));
    if (listing.limit < 0 || listing.offset < 0)
        throw StorageError::invalidRequest(QStringLiteral("limit and offset must not be negative"));
    // With the slash, "photos" becomes "photos/" and no longer matches "photos2/a.png". params()
    // also counts the slashes to find the level.
    if (!listing.prefix.isEmpty() && !listing.prefix.endsWith(QLatin1Char('/')))
        listing.prefix += QLatin1Char('/');
    return listing;
}

QString ObjectListing::sql() const
{
    // The sort column and direction come from the fixed lists checked in fromJson.
    const QString direction = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // For prefix "a/" the level $3 is 2: "a/b.txt" has two segments and is an object, "a/c/d.txt"
    // has three and stands for the folder "c". DISTINCT folds all objects below one folder into a
    // single entry. Folders have no times, so the CASE sorts them by name whatever the column; for
    // objects it is NULL and the column decides, then the name.
    return QStringLiteral(
               "WITH visible AS ("
               "  SELECT o.path_tokens[$3] AS entry, cardinality(o.path_tokens) > $3 AS is_folder, o.id, o.updated_at,"
               "         o.created_at, o.last_accessed_at, o.metadata"
               "  FROM storage.objects o"
               "  WHERE o.bucket_id = $1 AND starts_with(o.name, $2) AND starts_with(lower(o.path_tokens[$3]), lower($4))"
               "), entries AS ("
               "  SELECT DISTINCT entry AS name, true AS is_folder, NULL::uuid AS id, NULL::timestamptz AS updated_at,"
               "         NULL::timestamptz AS created_at, NULL::timestamptz AS last_accessed_at, NULL::jsonb AS metadata"
               "  FROM visible WHERE is_folder"
               "  UNION ALL"
               "  SELECT entry, false, id, updated_at, created_at, last_accessed_at, metadata FROM visible WHERE NOT is_folder"
               ") "
               "SELECT json_build_object('name', name, 'id', id, 'updated_at', updated_at, 'created_at', created_at,"
               "                         'last_accessed_at', last_accessed_at, 'metadata', metadata) "
               "FROM entries "
               "ORDER BY is_folder DESC, CASE WHEN is_folder THEN name END %2, %1 %2, name %2 "
               "LIMIT $5 OFFSET $6")
        .arg(column, direction);
}

PgParams ObjectListing::params(const QString& bucket) const
{
    // "" gives level 1 and "a/b/" gives 3, as SQL arrays count from 1.
    const qint64 level = prefix.count(QLatin1Char('/')) + 1; // the path segment that names an entry
    return {bucket, prefix, QString::number(level), search, QString::number(limit), QString::number(offset)};
}

} // namespace vantorel::devserver
