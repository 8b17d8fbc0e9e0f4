/*
 * Registers GET routes that each give one fixed answer, a page or a 302. The handlers keep their
 * own copies of the arguments, so the caller's may go away.
 */
#include "support/fakes/fake_page_server.h"

namespace vantorel::testing {

void FakePageServer::page(const QString& path, const QByteArray& body, const QByteArray& contentType, int status)
{
    handleRaw("GET", path, [body, contentType, status](const RecordedRequest&, QHttpServerResponder& responder) {
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
        // An empty type leaves the header out.
        if (!contentType.isEmpty())
            responder.writeHeader("Content-Type", contentType);
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(body);
    });
}

void FakePageServer::redirect(const QString& path, const QString& to)
{
    handleRaw("GET", path, [this, to](const RecordedRequest&, QHttpServerResponder& responder) {
        responder.writeStatusLine(QHttpServerResponder::StatusCode::Found);
        // baseUrl() is put in front of a local path when the request is answered, not when the
        // route is added.
        responder.writeHeader("Location", (to.startsWith(QLatin1Char('/')) ? baseUrl() + to : to).toUtf8());
        responder.writeHeader("Content-Length", "0");
        responder.writeBody(QByteArray());
    });
}

} // namespace vantorel::testing
