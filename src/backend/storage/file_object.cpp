/*
 * Reads one storage entry into a FileObject. Only the name is required; other fields may be
 * missing and then become empty strings, unset timestamps or an empty metadata object. The size,
 * type and cache accessors look into that metadata at each call.
 */
#include "backend/storage/file_object.h"

#include "core/json.h"
#include "core/time.h"

namespace vantorel::backend {

namespace {

std::optional<QDateTime> timestamp(const QJsonObject& json, const QString& key)
{
    const auto text = json::optString(json, key);
    // Missing text leaves the timestamp unset.
    return text ? timeutil::parseIso(*text) : std::nullopt;
}

} // namespace

// Zero can mean an empty object as well as an entry that states no size.
qint64 FileObject::size() const { return json::optInt(metadata, QStringLiteral("size")).value_or(0); }
QString FileObject::mimetype() const { return json::optString(metadata, QStringLiteral("mimetype")).value_or(QString()); }
QString FileObject::cacheControl() const { return json::optString(metadata, QStringLiteral("cacheControl")).value_or(QString()); }

FileObject FileObject::fromJson(const QJsonObject& json)
{
    FileObject object;
    object.name = json::requireString(json, QStringLiteral("name"));
    object.id = json::optString(json, QStringLiteral("id")).value_or(QString());
    object.bucketId = json::optString(json, QStringLiteral("bucket_id")).value_or(QString());
    object.createdAt = timestamp(json, QStringLiteral("created_at"));
    object.updatedAt = timestamp(json, QStringLiteral("updated_at"));
    object.lastAccessedAt = timestamp(json, QStringLiteral("last_accessed_at"));
    object.metadata = json::optObject(json, QStringLiteral("metadata")).value_or(QJsonObject());
    return object;
}

} // namespace vantorel::backend
