/*
 * Answers oEmbed lookups from two in-memory tables. The checks run in a fixed order: stalled, link
 * and format, private ids, known videos. So a malformed link gets 400 whatever the tables hold,
 * and an id in both tables gets 401.
 */
#include "support/fakes/fake_video_site.h"

#include "core/ordered_json.h"

#include <QRegularExpression>

namespace vantorel::testing {

FakeVideoSite::FakeVideoSite(QObject* parent) : FakeService(parent)
{
    handleRaw("GET", "/oembed", [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        if (stalled_) {
            holdUnanswered(responder);
            return;
        }
        // Anchored at both ends, so the link must stop after exactly 11 id characters:
        // watch?v=abcdefghijk passes, while the same link with &t=65s added gets 400, as does a
        // short link.
        static const QRegularExpression watch(QStringLiteral("^https://www\\.youtube\\.com/watch\\?v=([A-Za-z0-9_-]{11})$"));
        // The link arrives percent-encoded as a query value; full decoding turns %3Fv%3D back into
        // ?v= so that the pattern can match.
        const QRegularExpressionMatch m = watch.match(request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));
        // A missing format reads as an empty string and is refused as well.
        if (!m.hasMatch() || request.query.queryItemValue(QStringLiteral("format")) != QLatin1String("json")) {
            writeAnswer(responder, 400, "text/html; charset=utf-8", "Bad Request");
            return;
        }
        const QString id = m.captured(1);
        if (private_.contains(id)) {
            writeAnswer(responder, 401, "text/html; charset=utf-8", "Unauthorized");
            return;
        }
        const auto video = videos_.constFind(id);
        if (video == videos_.constEnd()) {
            writeAnswer(responder, 404, "text/html; charset=utf-8", "Not Found");
            return;
        }
        const QString thumbnail = QStringLiteral("https://i.ytimg.com/vi/%1/hqdefault.jpg").arg(id);
        // Only the title, author name, thumbnail and embed code vary by video; the channel address
        // and sizes are the same for all.
        const QByteArray body =
            OrderedJson::object({{QStringLiteral("title"), video->first},
                                 {QStringLiteral("author_name"), video->second},
                                 {QStringLiteral("author_url"), QStringLiteral("https://www.youtube.com/@channel")},
                                 {QStringLiteral("type"), QStringLiteral("video")},
                                 {QStringLiteral("height"), 113},
                                 {QStringLiteral("width"), 200},
                                 {QStringLiteral("version"), QStringLiteral("1.0")},
                                 {QStringLiteral("provider_name"), QStringLiteral("YouTube")},
                                 {QStringLiteral("provider_url"), QStringLiteral("https://www.youtube.com/")},
                                 {QStringLiteral("thumbnail_height"), 360},
                                 {QStringLiteral("thumbnail_width"), 480},
                                 {QStringLiteral("thumbnail_url"), thumbnail},
                                 {QStringLiteral("html"), QStringLiteral("<iframe width=\"200\" height=\"113\" src=\"https://www.youtube.com/embed/%1?feature=oembed\"></iframe>").arg(id)}})
                .toJsonText();
        writeAnswer(responder, 200, "application/json", body);
    });
}

// Adding an id again replaces its title and author. An id that is not 11 characters long is stored
// but can't be reached, since the route's pattern refuses the link first. A private id stays
// private.
void FakeVideoSite::addVideo(const QString& id, const QString& title, const QString& author) { videos_.insert(id, {title, author}); }

} // namespace vantorel::testing
