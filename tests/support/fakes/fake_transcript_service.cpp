/*
 * Answers a transcript request with two fixed chunks built around the link that was sent. A
 * stalled fake holds the request and a set answer goes out without a look at the body; only then
 * is the body parsed and checked, with 422 for one that does not fit.
 */
#include "support/fakes/fake_transcript_service.h"

#include "core/error.h"
#include "core/ordered_json.h"

#include <QRegularExpression>

namespace vantorel::testing {

namespace {

// An absent optional key passes, but one of the wrong type fails: "languages": "ko" is refused
// because it is not an array. The entries of the array are not checked.
bool wellFormed(const OrderedJson& request)
{
    // Only "url" is required: the service has its own defaults for the rest.
    const OrderedJson* url = request.find(u"url");
    const OrderedJson* languages = request.find(u"languages");
    if (!url || !url->isString() || (languages && !languages->isArray()))
        return false;
    for (const char* key : {"chunk_duration", "max_chunk_chars", "min_chunk_chars"}) {
        const OrderedJson* value = request.find(QString::fromLatin1(key));
        if (value && !value->isNumber())
            return false;
    }
    return true;
}

// The duration is fixed at 45.5, which fits both chunks: 110.5 - 65 and 156 - 110.5. A chunk with
// another span needs its own value. Words are counted by splitting at spaces, so "두 번째 구간" has 3
// words and 7 characters.
OrderedJson chunk(const QString& text, const char* start, const char* end, const QString& link)
{
    return OrderedJson::object({{QStringLiteral("text"), text},
                                {QStringLiteral("start_time"), OrderedJson::numberFromText(start)},
                                {QStringLiteral("end_time"), OrderedJson::numberFromText(end)},
                                {QStringLiteral("duration"), OrderedJson::numberFromText("45.5")},
                                {QStringLiteral("youtube_url"), link + QStringLiteral("&t=") + QString::fromLatin1(start) + 's'},
                                {QStringLiteral("word_count"), int(text.split(' ').size())},
                                {QStringLiteral("char_count"), int(text.size())}});
}

} // namespace

FakeTranscriptService::FakeTranscriptService(QObject* parent) : FakeService(parent)
{
    handleRaw("POST", "/transcript/chunked", [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        if (stalled_) {
            holdUnanswered(responder);
            return;
        }
        if (answer_) {
            writeAnswer(responder, answer_->first, "application/json", answer_->second);
            return;
        }
        OrderedJson sent;
        // Malformed JSON is swallowed on purpose: `sent` keeps its default value, has no url, and
        // so ends in the 422 below.
        try {
            sent = OrderedJson::fromJsonText(request.body);
        } catch (const Error&) {
        }
        if (!wellFormed(sent)) {
            writeAnswer(responder, 422, "application/json", R"({"detail":"request body does not match the schema"})");
            return;
        }
        const QString link = sent.find(u"url")->toString();
        // Takes the first 11 id characters in a row anywhere in the link. In
        // youtube.com/watch?v=abcdefghijk the earlier runs are too short, "youtube" having 7.
        // Without a match the id is empty and the answer still reports success.
        static const QRegularExpression id(QStringLiteral("([A-Za-z0-9_-]{11})"));
        const QString videoId = id.match(link).captured(1);
        // chunk_count is written by hand and must follow the number of chunks.
        const OrderedJson body = OrderedJson::object(
            {{QStringLiteral("success"), true},
             {QStringLiteral("video_id"), videoId},
             {QStringLiteral("original_url"), link},
             {QStringLiteral("language"), QStringLiteral("ko")},
             {QStringLiteral("total_duration"), 300},
             {QStringLiteral("chunks"), OrderedJson::array({chunk(QStringLiteral("hello"), "65", "110.5", link),
                                                            chunk(QStringLiteral("두 번째 구간"), "110.5", "156", link)})},
             {QStringLiteral("chunk_count"), 2},
             {QStringLiteral("chunking_strategy"), QStringLiteral("time_based")}});
        writeAnswer(responder, 200, "application/json", body.toJsonText());
    });
}

// Affects later requests only; those already held stay unanswered.
void FakeTranscriptService::reset()
{
    answer_.reset();
    stalled_ = false;
    clearRequests();
}

} // namespace vantorel::testing
