/*
 * Streams an answer from OpenRouter and reads the event lines itself. chatStream builds the
 * request and gives readBody a factory for a reader; the reader splits the bytes into lines and
 * passes each to readLine, which emits text and reports citations. The splitter and the citation
 * flag live in one Reading shared by the read and end callbacks. A line that cannot be decoded is
 * logged and dropped, whereas a failed request ends the stream with an error.
 */
#include "common/ai_services/perplexity_service.h"

#include "common/ai_services/openai_chat_model.h"
#include "common/ai_services/provider_error.h"
#include "common/ai_services/service_addresses.h"
#include "common/services/environment.h"
#include "core/json.h"
#include "core/log.h"
#include "core/ordered_json.h"
#include "core/row_fields.h"
#include "platform/http/http_body_stream.h"
#include "platform/http/http_call.h"
#include "platform/http/utf8_line_splitter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vantorel::common::ai {

namespace {

// The space belongs to the prefix: a line starting "data:{" does not match and is ignored.
const QString kDataPrefix = QStringLiteral("data: ");

// Absent fields become empty strings. A result that is not an object throws, and readLine's catch
// then drops the whole chunk, its text included.
PerplexitySearchResult searchResultOf(const QJsonValue& value)
{
    if (!value.isObject())
        throw Error(QStringLiteral("a search result is not an object"));
    const QJsonObject o = value.toObject();
    return {json::optString(o, QStringLiteral("url")).value_or(QString()),
            json::optString(o, QStringLiteral("title")).value_or(QString()),
            json::optString(o, QStringLiteral("snippet")).value_or(QString())};
}

// What has to survive from one block of bytes to the next within a single response.
struct Reading {
    platform::Utf8LineSplitter lines;
    bool citationsRead = false;
};

// One line of the body: text to yield, and the citations of the first decodable chunk.
void readLine(Reading& reading, const QString& line, const platform::BodyOutput<QString>& out,
              const PerplexityService::CitationsCallback& onCitations)
{
    // The output can close while a batch of lines is being worked through. Checking for each line
    // also keeps onCitations from being called for the lines that remain.
    if (!out.isOpen())
        return;
    // "data: [DONE]" has the right prefix but is not JSON, so without its own test it would be
    // logged as a parsing error.
    if (line.trimmed().isEmpty() || line.trimmed() == QLatin1String("data: [DONE]") || !line.startsWith(kDataPrefix))
        return;
    try {
        const QJsonObject chunk = json::parseObject(line.mid(kDataPrefix.size()).toUtf8());
        if (!reading.citationsRead) {
            const std::optional<QJsonArray> citations = json::optArray(chunk, QStringLiteral("citations"));
            if (citations && !citations->isEmpty()) {
                QStringList urls;
                for (const QJsonValue& c : *citations)
                    urls << fields::textForm(c);
                QList<PerplexitySearchResult> results;
                for (const QJsonValue& r : json::optArray(chunk, QStringLiteral("search_results")).value_or(QJsonArray()))
                    results << searchResultOf(r);
                vlog::info("🔍 [Perplexity Service] Citations found in first chunk: [", urls.join(QStringLiteral(", ")), "]");
                vlog::info("🔍 [Perplexity Service] Search results found: ", results.size(), " items");
                // Set before the callback runs: if onCitations throws, the catch below swallows
                // it, and the next chunk must not report the citations again.
                reading.citationsRead = true;
                onCitations(urls, results);
            }
            // Also reached when the chunk had no citations, so citations that turn up in a later
            // chunk are ignored.
            reading.citationsRead = true;
        }
        const std::optional<QJsonArray> choices = json::optArray(chunk, QStringLiteral("choices"));
        if (choices && !choices->isEmpty()) {
            const QJsonValue first = choices->first();
            if (!first.isObject())
                throw Error(QStringLiteral("a choice is not an object"));
            const std::optional<QJsonObject> delta = json::optObject(first.toObject(), QStringLiteral("delta"));
            // For {"choices":[{"delta":{"content":"Hi"}}]} this is "Hi". A chunk whose delta is
            // missing adds nothing.
            const std::optional<QString> content = delta ? json::optString(*delta, QStringLiteral("content")) : std::nullopt;
            if (content && !content->isEmpty())
                out.add(*content);
        }
    } catch (const std::exception& e) {
        vlog::warn("🔍 [Perplexity Service] Error parsing chunk: ", e.what());
    }
}

} // namespace

PerplexityService::PerplexityService(const Environment& environment, Secret apiKey)
    : apiKey_(std::move(apiKey)), baseUrl_(openRouterApi(environment)), referer_(environment.releaseSiteBaseUrl())
{
}

state::Stream<QString> PerplexityService::chatStream(const Prompt& messages, CitationsCallback onCitations) const
{
    json::OrderedJson list = json::OrderedJson::array();
    for (const ChatMessage& m : messages)
        list.append(json::OrderedJson::object({{QStringLiteral("role"), openAiRole(m.role)}, {QStringLiteral("content"), m.text}}));
    const json::OrderedJson body = json::OrderedJson::object({{QStringLiteral("model"), QStringLiteral("perplexity/sonar")},
                                                              {QStringLiteral("messages"), std::move(list)},
                                                              {QStringLiteral("temperature"), 1.0},
                                                              {QStringLiteral("stream"), true}});
    platform::HttpCallRequest call;
    call.url = platform::joinUrl(baseUrl_, QStringLiteral("/chat/completions"));
    call.headers = {{"Content-Type", "application/json"},
                    {"Authorization", "Bearer " + apiKey_.reveal().toUtf8()},
                    {"HTTP-Referer", referer_.toUtf8()},
                    {"X-Title", "Vantorel"}};
    call.body = body.toJson();
    call.readErrorBody = false; // the status alone is reported
    // The callbacks below hold copies of the key and of onCitations and do not capture this, so
    // they do not need the service to outlive the stream.
    const Secret key = apiKey_;

    return platform::readBody<QString>(call, [onCitations, key] {
        vlog::info("🔍 [Perplexity Service] Sending streaming request to OpenRouter...");
        // Created inside the factory, so each reader starts with an empty splitter and unread
        // citations.
        auto reading = std::make_shared<Reading>();
        platform::BodyReader<QString> reader;
        reader.read = [reading, onCitations](const QByteArray& bytes, const platform::BodyOutput<QString>& out) {
            for (const QString& line : reading->lines.feed(bytes))
                readLine(*reading, line, out, onCitations);
        };
        // Lines still held by the splitter when the body ends take the same path as the earlier
        // ones.
        reader.end = [reading, onCitations](const platform::BodyOutput<QString>& out) {
            for (const QString& line : reading->lines.finish())
                readLine(*reading, line, out, onCitations);
        };
        reader.failure = [key](const Error& cause, const platform::BodyOutput<QString>& out) {
            // A status error is rebuilt from its number alone: 429 gives "Perplexity API streaming
            // error: 429" with the code "http_429". Any other cause keeps its message and code,
            // but the text goes through safeProviderText first because it could contain the key.
            const auto* http = dynamic_cast<const platform::HttpCallError*>(&cause);
            if (http && http->kind() == platform::HttpCallError::Kind::Status)
                out.fail(Error(QStringLiteral("Perplexity API streaming error: %1").arg(http->status()),
                               QStringLiteral("http_%1").arg(http->status())));
            else
                out.fail(Error(safeProviderText(cause.message(), key), cause.code()));
        };
        return reader;
    });
}

} // namespace vantorel::common::ai
