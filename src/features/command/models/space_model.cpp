/*
 * Reads a space from its row, prepares it for saving and for display, and builds the ids under
 * which spaces and their files are stored. Reading is lenient with missing texts, which get
 * defaults, but throws on a malformed time or member list. The id builders join their parts with a
 * millisecond time that defaults to nowMs(), so the same input gives a different id in another
 * millisecond.
 */
#include "features/command/models/space_model.h"

#include "core/error.h"
#include "core/time.h"

#include <QJsonArray>
#include <chrono>

namespace vantorel::command {

namespace {

// Null, missing, array and object values all end in the default branch and give an empty string.
QString textOf(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers go through qint64 because QString::number(double) keeps six significant
        // digits: 1234567 would otherwise turn into "1.23457e+06".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// The fallback replaces only a missing or null value; an empty text in the row stays empty.
QString textOr(const QJsonObject& row, const char* key, const QString& fallback)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isNull() || v.isUndefined() ? fallback : textOf(v);
}

} // namespace

SpaceModel SpaceModel::fromJson(const QJsonObject& row)
{
    SpaceModel m;
    m.id = textOf(row.value(QStringLiteral("id")));
    m.title = textOr(row, "title", {});
    m.description = textOr(row, "description", {});
    m.storageId = textOr(row, "storage_id", {});
    m.ownerId = textOf(row.value(QStringLiteral("owner_id")));
    m.visibility = textOr(row, "visibility", QStringLiteral("private"));
    m.category = textOr(row, "category", QStringLiteral("내 공간"));
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    // A row without a time counts as created at the moment of reading, so timeAgo() starts from
    // "방금 전".
    if (created.isNull() || created.isUndefined()) {
        m.createdAt = QDateTime::currentDateTime();
    } else {
        // A value that is not text, such as a number, takes the same error path as text that does
        // not parse.
        const std::optional<QDateTime> parsed = created.isString() ? timeutil::parseIso(created.toString()) : std::nullopt;
        if (!parsed)
            throw Error(QStringLiteral("Invalid created_at: ") + textOf(created), QStringLiteral("format"));
        m.createdAt = *parsed;
    }
    const QJsonValue members = row.value(QStringLiteral("members"));
    if (!members.isNull() && !members.isUndefined()) {
        if (!members.isArray())
            throw Error(QStringLiteral("members is not a list"), QStringLiteral("format"));
        // One bad entry rejects the whole row, so a space is never returned with part of its
        // members.
        for (const QJsonValue& member : members.toArray()) {
            if (!member.isString())
                throw Error(QStringLiteral("members holds a value that is not text"), QStringLiteral("format"));
            m.members.append(member.toString());
        }
    }
    return m;
}

OrderedJson SpaceModel::toJson() const
{
    return OrderedJson::object({{QStringLiteral("title"), title},
                                {QStringLiteral("description"), description},
                                {QStringLiteral("storage_id"), storageId},
                                {QStringLiteral("owner_id"), ownerId},
                                {QStringLiteral("visibility"), visibility},
                                {QStringLiteral("category"), category}});
}

QList<std::pair<QString, QString>> SpaceModel::toDisplayMap() const
{
    // Stays empty for a visibility other than the three known values.
    QString label;
    if (visibility == QLatin1String("private"))
        label = QStringLiteral("비공개");
    else if (visibility == QLatin1String("public"))
        label = QStringLiteral("공개");
    else if (visibility == QLatin1String("members_only"))
        label = QStringLiteral("멤버만");
    return {{QStringLiteral("id"), id},          {QStringLiteral("title"), title},
            {QStringLiteral("description"), description}, {QStringLiteral("time"), timeAgo()},
            {QStringLiteral("visibility"), label}, {QStringLiteral("owner_id"), ownerId},
            {QStringLiteral("category"), category}};
}

// The largest unit that reaches 1 wins and the rest is dropped: 93600 seconds are 26 hours, but
// days is 1, so the result is "1일 전". Below 60 seconds, and for a createdAt later than now, all
// three counts are zero or negative and the last line answers.
QString SpaceModel::timeAgo(const QDateTime& now) const
{
    const qint64 seconds = createdAt.secsTo(now); // truncated towards zero
    const qint64 days = seconds / 86400, hours = seconds / 3600, minutes = seconds / 60;
    if (days > 0)
        return QString::number(days) + QStringLiteral("일 전");
    if (hours > 0)
        return QString::number(hours) + QStringLiteral("시간 전");
    if (minutes > 0)
        return QString::number(minutes) + QStringLiteral("분 전");
    return QStringLiteral("방금 전");
}

// hasUrl reads the member url, not f.url, which has been moved from by then. This works because
// url is declared before hasUrl; swapping the two fields would read url before it is constructed.
SpaceFileInfo::SpaceFileInfo(Fields f)
    : fileId(std::move(f.fileId)), fileName(std::move(f.fileName)), fileExt(std::move(f.fileExt)),
      title(std::move(f.title)), author(std::move(f.author)), url(std::move(f.url)),
      hasUrl(url.has_value() && !url->isEmpty())
{
}

// Jenkins one-at-a-time hash over the UTF-16 units, relying on unsigned wraparound. The mask keeps
// 30 bits and a result of 0 becomes 1, so the range is 1 to 0x3FFFFFFF. webFileId() puts the value
// into ids, so changing a step changes the ids built for the same url.
quint32 textHash(const QString& text)
{
    quint32 h = 0;
    for (const QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

qint64 nowMs()
{
    using namespace std::chrono;
    const qint64 us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Integer division truncates towards zero, so times before the epoch need their own branch to
    // round down: -1 µs gives -1 ms, as does -1000 µs, and -1001 µs gives -2 ms.
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

QString storageIdFor(const QString& ownerId, qint64 ms)
{
    return QStringLiteral("user_") + ownerId + QLatin1Char('_') + QString::number(ms);
}

// The caller hashes the name beforehand. Equal hashes within the same millisecond give equal ids.
QString uploadedFileId(quint32 nameHash, qint64 ms)
{
    return QString::number(ms) + QLatin1Char('_') + QString::number(nameHash);
}

QString noteFileId(const QString& noteId, qint64 ms)
{
    return QStringLiteral("note_") + noteId + QLatin1Char('_') + QString::number(ms);
}

QString webFileId(const QString& url, qint64 ms)
{
    return QStringLiteral("web_") + QString::number(textHash(url)) + QLatin1Char('_') + QString::number(ms);
}

QString youtubeFileId(const QString& videoId, qint64 ms)
{
    return QStringLiteral("youtube_") + videoId + QLatin1Char('_') + QString::number(ms);
}

QString clientTimeStamp(const QDateTime& moment)
{
    return timeutil::toIso(moment);
}

} // namespace vantorel::command
