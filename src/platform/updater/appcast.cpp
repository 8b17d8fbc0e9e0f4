/*
 * Walks an RSS feed from the root through its channels to the items and returns them as plain
 * records. Each nesting level has its own loop, and a branch must consume its element up to the
 * end tag, by reading, skipping or descending, or the loops lose their level. Missing fields stay
 * empty for the caller to judge.
 */
#include "platform/updater/appcast.h"

#include "core/error.h"

#include <QXmlStreamReader>

namespace vantorel::platform {

namespace {

const QString appcastNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

QUrl resolved(const QUrl& base, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed);
    return base.isEmpty() ? url : base.resolved(url);
}

void setIfEmpty(QString& field, QStringView value)
{
    // Enclosure attributes only fill gaps, while the elements of the same name assign outright. A
    // version element of 2.0 therefore wins over an enclosure's 1.9 in either order.
    if (field.isEmpty())
        field = value.toString().trimmed();
}

AppcastItem readItem(QXmlStreamReader& reader, const QUrl& feedUrl)
{
    AppcastItem item;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        const bool ours = reader.namespaceUri() == appcastNamespace;
        if (reader.namespaceUri().isEmpty() && name == QLatin1String("title")) {
            // By default readElementText raises an error on a child element, so markup inside a
            // title makes the whole feed fail.
            item.title = reader.readElementText().trimmed();
        } else if (reader.namespaceUri().isEmpty() && name == QLatin1String("link")) {
            item.link = resolved(feedUrl, reader.readElementText());
        } else if (reader.namespaceUri().isEmpty() && name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            item.enclosureUrl = resolved(feedUrl, attributes.value(QLatin1String("url")).toString());
            setIfEmpty(item.version, attributes.value(appcastNamespace, QLatin1String("version")));
            setIfEmpty(item.shortVersion, attributes.value(appcastNamespace, QLatin1String("shortVersionString")));
            setIfEmpty(item.os, attributes.value(appcastNamespace, QLatin1String("os")));
            // Only the attributes matter, but the end tag must be passed too: the item loop would
            // take it for the item's own and stop early.
            reader.skipCurrentElement();
        } else if (ours && name == QLatin1String("version")) {
            item.version = reader.readElementText().trimmed();
        } else if (ours && name == QLatin1String("shortVersionString")) {
            item.shortVersion = reader.readElementText().trimmed();
        } else if (ours && name == QLatin1String("os")) {
            item.os = reader.readElementText().trimmed();
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

} // namespace

QList<AppcastItem> parseAppcast(const QByteArray& xml, const QUrl& feedUrl)
{
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    // A parse error at this point falls through to the check at the end, which gives the line;
    // only a well-formed document with another root gets the message below.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss")) {
        if (!reader.hasError())
            throw Error(QStringLiteral("The update feed is not an RSS document"), QStringLiteral("appcast"));
    } else {
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("channel")) {
                reader.skipCurrentElement();
                continue;
            }
            // Ends at the channel's closing tag, so items of several channels land in one list.
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("item"))
                    items.append(readItem(reader, feedUrl));
                else
                    reader.skipCurrentElement();
            }
        }
        // Whatever follows the root must still be well-formed.
        while (!reader.atEnd())
            reader.readNext();
    }
    // An error after the last item still discards the list: a truncated feed yields no items at
    // all.
    if (reader.hasError())
        throw Error(QStringLiteral("The update feed is malformed: %1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber()),
                    QStringLiteral("appcast"));
    return items;
}

} // namespace vantorel::platform
