#pragma once

#include "core/ordered_json.h"
#include "core/text.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace vantorel::command {

// One knowledge space as the screens show it: a `spaces` row plus the user ids
// of its `space_members` rows under "members".
struct SpaceModel {
    QString id;
    QString title;
    QString description;
    QString storageId; // the space's folder in the bucket "space_files"
    QString ownerId;
    QString visibility = QStringLiteral("private"); // "private" | "members_only" | "public"
    QString category = QStringLiteral("내 공간");
    QDateTime createdAt;
    QStringList members;

    // Throws vantorel::Error for a created_at that is no ISO 8601 text or
    // members that are not a list of texts.
    static SpaceModel fromJson(const QJsonObject& row);
    // title, description, storage_id, owner_id, visibility, category, in this order.
    OrderedJson toJson() const;
    // id, title, description, time, visibility (as a label), owner_id, category.
    QList<std::pair<QString, QString>> toDisplayMap() const;
    // "3일 전", "2시간 전", "5분 전" or "방금 전", measured against `now`.
    QString timeAgo(const QDateTime& now = QDateTime::currentDateTime()) const;

    bool operator==(const SpaceModel&) const = default;
};

// One content item of a space (a `space_files` row without its status).
struct SpaceFileInfo {
    QString fileId;
    QString fileName;
    QString fileExt;
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> url;
    bool hasUrl = false; // a link-backed item: url present and not empty

    struct Fields {
        QString fileId;
        QString fileName;
        QString fileExt;
        std::optional<QString> title;
        std::optional<QString> author;
        std::optional<QString> url;
    };
    explicit SpaceFileInfo(Fields f);
    bool operator==(const SpaceFileInfo&) const = default;
};

// The settings of a space about to be created.
struct SpaceInfo {
    QString title;
    QString description;
    QString storageId;
    QString visibility;
    QString category;
    QStringList members;
};

// Names uploaded files and web pages, and merges search rows without an id.
using text::textHash;

// Milliseconds since the epoch now, floor-divided from the clock's microseconds.
qint64 nowMs();
QString storageIdFor(const QString& ownerId, qint64 ms = nowMs());
QString uploadedFileId(quint32 nameHash, qint64 ms = nowMs());
QString noteFileId(const QString& noteId, qint64 ms = nowMs());
QString webFileId(const QString& url, qint64 ms = nowMs());
QString youtubeFileId(const QString& videoId, qint64 ms = nowMs());

// The time stamp the client writes into rows and chunk metadata: ISO 8601
// local time with milliseconds and, as every stored time of the system, the
// local offset (the columns are zoned).
QString clientTimeStamp(const QDateTime& moment = QDateTime::currentDateTime());

} // namespace vantorel::command
