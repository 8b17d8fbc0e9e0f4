/*
 * Asks the transcript service for a video's captions and looks up the title and author that go
 * with them. Inside the request every failure is thrown, caught in one place, logged and turned
 * into an empty result, so callers see only a transcript or none. The details lookup works from
 * the finished transcript and replaces a failed lookup with default values, but throws when the
 * transcript's own link holds no id.
 */
#include "features/command/service/youtube_transcript_client.h"

#include "common/knowledge/service_bases.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/ordered_json.h"
#include "platform/http/http_call.h"

namespace vantorel::command {

QCoro::Task<std::optional<YouTubeTranscriptResponse>> YouTubeTranscriptClient::extractYouTubeTranscript(QString link) const
{
    // Returns ahead of the try block, so a rejected link causes neither a request nor a log line.
    if (link.isEmpty() || !isValidYouTubeUrl(link))
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        platform::HttpCallRequest call;
        call.url = platform::joinUrl(common::knowledge::transcriptServiceBase(environment_), QStringLiteral("/transcript/chunked"));
        call.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
        call.body = OrderedJson::object({{QStringLiteral("url"), link},
                                         {QStringLiteral("languages"), OrderedJson::array({"ko", "en"})},
                                         {QStringLiteral("chunk_duration"), 45},
                                         {QStringLiteral("max_chunk_chars"), 1200},
                                         {QStringLiteral("min_chunk_chars"), 200}})
                        .toJsonText();
        call.timeouts = platform::HttpTimeouts{timeout, timeout};
        const platform::HttpResult answer = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(call));
        const int status = answer.head.status;
        const QByteArray& body = answer.body;
        const OrderedJson value = OrderedJson::fromJsonText(body);
        // The body is read before the status is looked at, so a 500 answer whose body is a JSON
        // array ends with this message and not with its status.
        if (!value.isObject())
            throw Error(QStringLiteral("the answer is not a JSON object"));
        if (status != 200) {
            // A string detail is shown as it is, another JSON value as its JSON text, and a
            // missing or null one is replaced by the reason phrase. The detail is filled in last,
            // so a "%1" inside it is not taken for a placeholder.
            const OrderedJson* detail = value.find(QStringLiteral("detail"));
            throw Error(QStringLiteral("서버 오류 (%1): %2")
                            .arg(status)
                            .arg(detail && !detail->isNull() ? (detail->isString() ? detail->toString()
                                                                                    : QString::fromUtf8(detail->toJsonText()))
                                                             : platform::reasonPhrase(status)));
        }
        const OrderedJson* success = value.find(QStringLiteral("success"));
        // Only a boolean true passes; a missing field, a 1 or the string "true" counts as a
        // failure.
        if (!success || success->toBool() != true || !success->isBool()) {
            const OrderedJson* error = value.find(QStringLiteral("error"));
            throw Error(error && error->isString() ? error->toString() : QStringLiteral("알 수 없는 오류가 발생했습니다."));
        }
        YouTubeTranscriptResponse response = YouTubeTranscriptResponse::fromJson(value);
        vlog::info("✅ YouTube 자막 추출 성공: ", response.videoId);
        co_return response;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ YouTube 자막 추출 오류: ", messageOf(failure));
    co_return std::nullopt;
}

QCoro::Task<VideoDetails> videoDetailsFor(YouTubeTranscriptResponse transcript, YouTubeVideoClient videos)
{
    const std::optional<QString> id = YouTubeVideoClient::parseVideoId(transcript.originalUrl);
    // Thrown outside the try below, so this error reaches the awaiting caller instead of becoming
    // default details.
    if (!id)
        throw Error(QStringLiteral("Invalid YouTube URL: ") + transcript.originalUrl);
    VideoDetails details;
    // The defaults are set before the lookup and overwritten only once it has succeeded, so title
    // and author always come from the same source.
    details.title = QStringLiteral("YouTube_") + transcript.videoId;
    details.author = QStringLiteral("Unknown");
    std::exception_ptr failure;
    try {
        const VideoDetails found = co_await videos.getVideo(*id);
        details = found;
        vlog::info("✅ YouTube 비디오 정보 가져오기 성공:\n   제목: ", details.title, "\n   작성자: ", details.author,
                   "\n   링크: ", transcript.originalUrl);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::warn("⚠️ YouTube 비디오 정보 가져오기 실패: ", messageOf(failure));
        vlog::warn("   기본값 사용: ", details.title, " by ", details.author);
    }
    co_return details;
}

} // namespace vantorel::command
