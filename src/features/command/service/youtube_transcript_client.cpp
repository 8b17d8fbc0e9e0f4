#include "features/command/service/youtube_transcript_client.h"

#include "app/environment.h"
#include "core/error.h"
#include "core/log.h"
#include "core/ordered_json.h"
#include "core/state/async_value.h"
#include "platform/http/http_call.h"

namespace vantorel::command {

namespace {

QString serviceBase()
{
    return app::envValue(QStringLiteral("TRANSCRIPT_SERVICE_BASE_URL")).value_or(QStringLiteral("https://transcript.invalid"));
}

QString reasonPhrase(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 404: return QStringLiteral("Not Found");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QString::number(status);
    }
}

} // namespace

QCoro::Task<std::optional<YouTubeTranscriptResponse>> YouTubeTranscriptClient::extractYouTubeTranscript(QString link) const
{
    if (link.isEmpty() || !isValidYouTubeUrl(link))
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        platform::HttpCallRequest call;
        call.url = platform::joinUrl(serviceBase(), QStringLiteral("/transcript/chunked"));
        call.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
        call.body = OrderedJson::object({{QStringLiteral("url"), link},
                                         {QStringLiteral("languages"), OrderedJson::array({"ko", "en"})},
                                         {QStringLiteral("chunk_duration"), 45},
                                         {QStringLiteral("max_chunk_chars"), 1200},
                                         {QStringLiteral("min_chunk_chars"), 200}})
                        .toJsonText();
        call.timeouts = platform::HttpTimeouts{timeout, timeout};
        platform::RetryPolicy once;
        once.maxRetries = 0;
        int status = 200;
        QByteArray body;
        try {
            body = (co_await platform::sendHttp(platform::outsideNetwork(), std::move(call), once)).body;
        } catch (const platform::HttpCallError& e) {
            if (e.kind() != platform::HttpCallError::Kind::Status)
                throw;
            status = e.status();
            body = e.body();
        }
        const OrderedJson value = OrderedJson::fromJsonText(body);
        if (!value.isObject())
            throw Error(QStringLiteral("the answer is not a JSON object"));
        if (status != 200) {
            const OrderedJson* detail = value.find(QStringLiteral("detail"));
            throw Error(QStringLiteral("서버 오류 (%1): %2")
                            .arg(status)
                            .arg(detail && !detail->isNull() ? (detail->isString() ? detail->toString()
                                                                                    : QString::fromUtf8(detail->toJsonText()))
                                                             : reasonPhrase(status)));
        }
        const OrderedJson* success = value.find(QStringLiteral("success"));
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
    vlog::error("❌ YouTube 자막 추출 오류: ", state::errorFrom(failure).message());
    co_return std::nullopt;
}

} // namespace vantorel::command
