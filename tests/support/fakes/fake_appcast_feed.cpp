/*
 * Holds one prepared answer (body, status and content type) and returns it for each GET of the
 * feed path. publish() renders releases to XML and serve() takes any bytes, but both end in the
 * same three fields, so the latest call decides what the next check sees.
 */
#include "support/fakes/fake_appcast_feed.h"

#include <QXmlStreamWriter>

namespace vantorel::testing {

namespace {
const QString appcastNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
}

FakeAppcastFeed::FakeAppcastFeed(QObject* parent) : FakeService(parent)
{
    body_ = appcast({});
    // The fields are read when a request comes, not when the route is set up, so a feed changed
    // later needs no new route.
    handleRaw("GET", feedPath, [this](const RecordedRequest&, QHttpServerResponder& responder) {
        responder.write(body_, contentType_.constData(), static_cast<QHttpServerResponder::StatusCode>(status_));
    });
}

// serve() is called with its defaults, so publishing also undoes an error status or odd content
// type set before.
void FakeAppcastFeed::publish(const QList<FakeRelease>& releases) { serve(appcast(releases)); }

void FakeAppcastFeed::serve(const QByteArray& body, int status, const QByteArray& contentType)
{
    body_ = body;
    status_ = status;
    contentType_ = contentType;
}

// Items come out in the order of the list; nothing sorts them by version.
QByteArray FakeAppcastFeed::appcast(const QList<FakeRelease>& releases)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Declared before the first element is opened, which places the prefix on rss and lets all
    // items use it.
    xml.writeNamespace(appcastNamespace, QStringLiteral("sparkle"));
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Vantorel"));
    for (const FakeRelease& release : releases) {
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Version %1").arg(release.version));
        if (!release.link.isEmpty())
            xml.writeTextElement(QStringLiteral("link"), release.link);
        // The version is written in exactly one of two places: as an element of the item here, or
        // as an attribute of the enclosure below.
        if (release.versionAsElement)
            xml.writeTextElement(appcastNamespace, QStringLiteral("version"), release.version);
        xml.writeStartElement(QStringLiteral("enclosure"));
        xml.writeAttribute(QStringLiteral("url"), release.enclosureUrl);
        if (!release.versionAsElement)
            xml.writeAttribute(appcastNamespace, QStringLiteral("version"), release.version);
        // An empty field leaves its attribute out altogether, so a client meets a missing value
        // and not an empty one.
        if (!release.shortVersion.isEmpty())
            xml.writeAttribute(appcastNamespace, QStringLiteral("shortVersionString"), release.shortVersion);
        if (!release.os.isEmpty())
            xml.writeAttribute(appcastNamespace, QStringLiteral("os"), release.os);
        xml.writeAttribute(QStringLiteral("length"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("application/octet-stream"));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace vantorel::testing
