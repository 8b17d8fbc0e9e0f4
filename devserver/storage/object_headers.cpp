/*
 * Builds the response headers for stored objects from metadata that came with an upload.
 * objectHeaders reads each value through safeText, which turns a value unfit for a header line
 * into an empty one, and empty values are then replaced or left out. servedInline decides from the
 * type alone whether the browser may show the object or has to download it.
 */
#include "devserver/storage/object_headers.h"

#include "core/time.h"

#include <QLocale>
#include <QSet>

namespace vantorel::devserver {

namespace {

const QByteArray kOctetStream = "application/octet-stream";

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// "video/mp4" and the like: a plain subtype of letters, digits and . + -.
bool isPlainSubtype(QStringView subtype)
{
    if (subtype.isEmpty())
        return false;
    for (QChar c : subtype)
        if (!(c.isLower() && c.unicode() < 0x80) && !c.isDigit() && c != u'.' && c != u'+' && c != u'-')
            return false;
    return true;
}

// The date is moved to UTC because GMT is literal text in the format: 12:00 at +02:00 is written
// as 10:00:00 GMT. The C locale keeps day and month names English on any system.
QByteArray httpDate(const QString& timestamp)
{
    const auto moment = timeutil::parseIso(timestamp);
    if (!moment)
        return {};
    return QLocale::c().toString(moment->toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// The stored text of `key` when it may be written as a header value; empty otherwise.
QString safeText(const QJsonObject& metadata, const QString& key)
{
    // toString() gives an empty string for a missing or non-string value, so callers treat absent
    // and refused values alike. Trimming comes first, so a line break at the very end does no
    // harm.
    const QString value = metadata.value(key).toString().trimmed();
    return isHeaderSafe(value) ? value : QString();
}

} // namespace

bool isHeaderSafe(QStringView value)
{
    for (QChar c : value)
        if (isControl(c.unicode()))
            return false;
    return true;
}

bool servedInline(const QString& mimetype)
{
    static const QSet<QString> types{
        QStringLiteral("image/png"),  QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),  QStringLiteral("image/webp"),
        QStringLiteral("image/avif"), QStringLiteral("image/bmp"),  QStringLiteral("image/tiff"), QStringLiteral("image/heic"),
        QStringLiteral("image/heif"), QStringLiteral("image/x-icon"), QStringLiteral("image/vnd.microsoft.icon"),
        QStringLiteral("application/pdf"), QStringLiteral("text/plain"), QStringLiteral("application/json"),
    };
    // Parameters and case do not count: "Text/Plain; charset=utf-8" is looked up as "text/plain".
    const QString essence = mimetype.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (types.contains(essence))
        return true;
    for (const QString& media : {QStringLiteral("audio/"), QStringLiteral("video/")})
        if (essence.startsWith(media) && isPlainSubtype(QStringView(essence).mid(media.size())))
            return true;
    return false;
}

HeaderPairs storageHeaders()
{
    return {{"X-Content-Type-Options", "nosniff"}, {"Content-Security-Policy", "sandbox"}};
}

HeaderPairs objectHeaders(const QJsonObject& metadata, const QString& updatedAt)
{
    HeaderPairs headers;
    const QString mimetype = safeText(metadata, QStringLiteral("mimetype"));
    headers.emplaceBack("Content-Type", mimetype.isEmpty() ? kOctetStream : mimetype.toUtf8());
    // An empty type is not in the inline list, so the octet-stream fallback is also sent as an
    // attachment.
    if (!servedInline(mimetype))
        headers.emplaceBack("Content-Disposition", "attachment");
    if (const QString cacheControl = safeText(metadata, QStringLiteral("cacheControl")); !cacheControl.isEmpty())
        headers.emplaceBack("Cache-Control", cacheControl.toUtf8());
    if (const QString etag = safeText(metadata, QStringLiteral("eTag")); !etag.isEmpty())
        headers.emplaceBack("ETag", etag.toUtf8());
    if (const QByteArray modified = httpDate(updatedAt); !modified.isEmpty())
        headers.emplaceBack("Last-Modified", modified);
    return headers;
}

} // namespace vantorel::devserver
