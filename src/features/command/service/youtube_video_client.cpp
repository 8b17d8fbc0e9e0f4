/*
 * Finds the video id in a link and fetches that video's title and author from the site's oEmbed
 * endpoint. Both steps share one id pattern: parsing returns only text that matches it, and the
 * lookup refuses other text before sending anything. Parsing reports failure as an empty result,
 * the lookup by throwing.
 */
#include "features/command/service/youtube_video_client.h"

#include "common/knowledge/service_bases.h"
#include "core/error.h"
#include "core/ordered_json.h"
#include "platform/http/http_call.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace vantorel::command {

namespace {

bool isVideoId(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return re.match(text).hasMatch();
}

bool isSiteHost(const QString& host)
{
    // The pattern is case-sensitive and relies on the caller having lower-cased the host.
    static const QRegularExpression re(QStringLiteral("^((www|m|music)\\.)?youtube\\.com$"));
    return re.match(host).hasMatch();
}

} // namespace

std::optional<QString> YouTubeVideoClient::parseVideoId(const QString& link)
{
    const QString trimmed = link.trimmed();
    // A bare id has to be recognised first: "abcdefghijk" would otherwise get a scheme below and
    // be read as a host name.
    if (isVideoId(trimmed))
        return trimmed;
    QString withScheme = trimmed;
    // Without a scheme, "youtu.be/abcdefghijk" would parse as a path with an empty host and match
    // no site.
    if (!withScheme.contains(QStringLiteral("://")))
        withScheme.prepend(QStringLiteral("https://"));
    const QUrl url(withScheme, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString candidate;
    if (host == QLatin1String("youtu.be") || host == QLatin1String("www.youtu.be")) {
        // value() gives an empty string for a missing segment, which the id check at the end turns
        // into no result.
        candidate = segments.value(0);
    } else if (isSiteHost(host)) {
        // Only the keyword is lower-cased; the id keeps its case, which is significant.
        const QString first = segments.value(0).toLower();
        if (first == QLatin1String("watch") && segments.size() == 1)
            candidate = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
        else if (first == QLatin1String("embed") || first == QLatin1String("shorts") || first == QLatin1String("live") ||
                 first == QLatin1String("v"))
            candidate = segments.value(1);
    }
    if (isVideoId(candidate))
        return candidate;
    return std::nullopt;
}

QCoro::Task<VideoDetails> YouTubeVideoClient::getVideo(QString videoId) const
{
    if (!isVideoId(videoId))
        throw Error(QStringLiteral("Invalid video id: ") + videoId);
    QUrl url = platform::joinUrl(common::knowledge::videoSiteBase(environment_), QStringLiteral("/oembed"));
    QUrlQuery query;
    // Characters of a checked id need no escaping, and the inner link holds no "&", so it stays
    // one value of the "url" parameter.
    query.addQueryItem(QStringLiteral("url"), QStringLiteral("https://www.youtube.com/watch?v=") + videoId);
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    platform::HttpCallRequest call;
    call.method = "GET";
    call.url = url;
    call.headers = {{"Accept", "application/json"}};
    call.timeouts = platform::HttpTimeouts{timeout, timeout};
    // Limits the answer to 1,048,576 bytes (1 MiB).
    call.maxBodyBytes = 1 << 20;
    const platform::HttpResult reply = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(call));
    // The message quotes at most the first 200 bytes of the body, which keeps a long error page
    // out of it.
    if (reply.head.status != 200)
        throw Error(QStringLiteral("동영상 정보 요청 실패 (%1): %2")
                        .arg(reply.head.status)
                        .arg(QString::fromUtf8(reply.body.left(200)).trimmed()));
    const OrderedJson answer = OrderedJson::fromJsonText(reply.body);
    const OrderedJson* title = answer.find(u"title");
    const OrderedJson* author = answer.find(u"author_name");
    // Both fields must be strings, though an empty string is accepted.
    if (!title || !title->isString() || !author || !author->isString())
        throw Error(QStringLiteral("동영상 정보에 제목이나 작성자가 없습니다"));
    VideoDetails details;
    details.title = title->toString();
    details.author = author->toString();
    co_return details;
}

} // namespace vantorel::command
