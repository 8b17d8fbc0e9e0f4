/*
 * Sends one question to the chat backend and turns the streamed reply into typed items. Each
 * sendMessageStream() makes a ChatCall that keeps itself alive until finish(). Body bytes pass
 * through the line splitter and readLine() to dispatch(), which parses one JSON event, and
 * interpret() picks its handler. Progress, pages and errors go out at once, while answer text
 * waits in the pacer for the ticker. The stream closes when the body is over and the pacer is
 * empty, or at once when the exchange fails.
 */
#include "common/ai_services/chat_service.h"

#include "common/ai_services/llm_model_service.h"
#include "core/async/text_pacer.h"
#include "core/ordered_json.h"
#include "core/state/stream_controller.h"
#include "platform/http/http_call.h"
#include "platform/http/utf8_line_splitter.h"

#include <QJsonDocument>
#include <QTimer>
#include <memory>

namespace vantorel::common::ai {

namespace {

const QString kDataPrefix = QStringLiteral("data: ");
const QString kDoneLine = QStringLiteral("data: [DONE]");

// A member that is absent or null counts as missing.
QJsonValue present(const QJsonObject& o, const QString& key)
{
    // Undefined stands for both cases, so callers have one thing to test: with {"data": null,
    // "text": "Hi"}, firstPresent() for data and text gives "Hi".
    const QJsonValue v = o.value(key);
    return v.isUndefined() || v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

bool has(const QJsonObject& o, const QString& key) { return !present(o, key).isUndefined(); }

QJsonValue firstPresent(const QJsonObject& o, const QString& key, const QString& fallbackKey)
{
    const QJsonValue v = present(o, key);
    return v.isUndefined() ? present(o, fallbackKey) : v;
}

// One question on the wire: reads the body's lines into events, paces the
// answer text and feeds the listener's stream. Keeps itself alive until the
// exchange and the drain of its text have ended, listener or not.
class ChatCall : public std::enable_shared_from_this<ChatCall> {
public:
    explicit ChatCall(async::TickerFactory tickers) : tickers_(std::move(tickers)) {}

    state::Stream<StreamedResponseData> start(platform::HttpCallRequest request)
    {
        // The caller keeps only the stream, so the call holds itself until finish() gives this
        // reference up. shared_from_this() needs an object that a shared_ptr already owns.
        self_ = shared_from_this();
        // The handlers lock a weak reference: strong ones, stored behind the http_ member, could
        // keep the call alive past finish().
        const std::weak_ptr<ChatCall> weak = self_;
        http_ = platform::streamHttp(platform::outsideNetwork(), std::move(request))
                    .listen(
                        [weak](const platform::HttpStreamItem& item) {
                            if (const auto call = weak.lock())
                                call->onItem(item);
                        },
                        [weak](const Error& error) {
                            if (const auto call = weak.lock())
                                call->onFailure(error);
                        },
                        [weak] {
                            if (const auto call = weak.lock())
                                call->onBodyEnd();
                        });
        return out_.stream();
    }

private:
    void onItem(const platform::HttpStreamItem& item)
    {
        if (item.head) {
            // The answer began: the pace starts now.
            ticker_ = tickers_();
            // Capturing this is enough here: the call owns the ticker, and finish() stops it
            // before the call lets go.
            ticker_->start([this] { onTick(); });
            return;
        }
        guarded([&] {
            for (const QString& line : lines_.feed(item.bytes)) {
                // An end mark or a failure earlier in the same batch clears reading_, and the
                // lines after it must not produce items.
                if (!reading_)
                    return;
                readLine(line);
            }
        });
    }

    void onBodyEnd()
    {
        guarded([&] {
            for (const QString& line : lines_.finish()) {
                if (!reading_)
                    return;
                readLine(line);
            }
        });
        // reading_ is already false when these lines held the end mark or could not be read;
        // either has ended the exchange itself.
        if (reading_)
            endOfBody();
    }

    void onFailure(const Error& error)
    {
        // A status failure shows the backend's own body, as in "Server error: 503 - busy". The
        // status is filled in first, so a percent sign in the body is not taken for a placeholder.
        const auto* http = dynamic_cast<const platform::HttpCallError*>(&error);
        if (http && http->kind() == platform::HttpCallError::Kind::Status)
            fail(QStringLiteral("Server error: %1 - %2").arg(http->status()).arg(QString::fromUtf8(http->body())));
        else
            fail(QStringLiteral("Error: ") + error.message());
    }

    // A failure of reading the body (invalid UTF-8, an overlong line) ends the exchange.
    template <typename F>
    void guarded(F&& work)
    {
        // Errors in an event's content are caught in dispatch() and leave the stream open; one
        // that gets here, such as from the splitter, closes it.
        try {
            work();
        } catch (const Error& e) {
            fail(QStringLiteral("Error: ") + e.message());
        }
    }

    // Joins lines into events. The lines data: {"text": and "Hi"} followed by an empty line build
    // {"text":"Hi"} in buffer_, and the empty line dispatches it. Continuation lines are appended
    // without a separator, and outside an open event they are dropped.
    void readLine(const QString& line)
    {
        // Tested before the prefix, which the end mark also begins with; otherwise the mark would
        // be parsed as JSON and give an error item.
        if (line.trimmed() == kDoneLine) {
            endOfBody();
            return;
        }
        if (line.startsWith(kDataPrefix)) {
            // A new data line also ends the event before it, so events need no empty line between
            // them.
            if (eventOpen_)
                dispatch(std::exchange(buffer_, QString()));
            buffer_ = line.mid(kDataPrefix.size());
            eventOpen_ = true;
        } else if (!line.trimmed().isEmpty()) {
            if (eventOpen_)
                buffer_ += line;
        } else if (eventOpen_ && !buffer_.isEmpty()) {
            dispatch(std::exchange(buffer_, QString()));
            eventOpen_ = false;
        }
    }

    // The body is over (its end, or the end mark): the open event, then the drain.
    void endOfBody()
    {
        reading_ = false;
        // An event still open at the end counts as whole, even without an empty line after it.
        if (eventOpen_ && !buffer_.isEmpty())
            dispatch(std::exchange(buffer_, QString()));
        eventOpen_ = false;
        http_.cancel();
        // Asked only after the last dispatch, which may have added text. With text left, onTick()
        // calls finish() once the pacer is empty.
        if (!pacer_.hasPending())
            finish();
    }

    void dispatch(const QString& buffer)
    {
        // A bad event costs one error item: the exception stops here, and the next event is read
        // as usual.
        try {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(buffer.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                throw Error(QStringLiteral("JSON decoding failed at offset %1: %2").arg(error.offset).arg(error.errorString()));
            if (!document.isObject())
                throw Error(QStringLiteral("the event is not a JSON object"));
            interpret(document.object());
        } catch (const Error& e) {
            emitNow(StreamedResponseData::ofError(QStringLiteral("Failed to process SSE message: ") + e.message()));
        }
    }

    void interpret(const QJsonObject& event)
    {
        // A type alone decides which members are read. One that is no string becomes an empty name
        // and ends in unknown(); "done" does nothing, since the end mark or the body's end closes
        // the stream.
        const QJsonValue type = present(event, QStringLiteral("type"));
        if (!type.isUndefined()) {
            const QString name = type.toString();
            if (name == QLatin1String("progress"))
                progress(firstPresent(event, QStringLiteral("progress"), QStringLiteral("data")));
            else if (name == QLatin1String("delta") || name == QLatin1String("text-delta"))
                text(firstPresent(event, QStringLiteral("data"), QStringLiteral("text")));
            else if (name == QLatin1String("urls") || name == QLatin1String("references"))
                pages(firstPresent(event, QStringLiteral("data"), QStringLiteral("urls")));
            else if (name == QLatin1String("error"))
                backendError(firstPresent(event, QStringLiteral("data"), QStringLiteral("error")));
            else if (name != QLatin1String("done"))
                unknown(event);
            return;
        }
        // Without a type, the first member found in this order wins: {"delta": "a", "error": "b"}
        // gives the text "a", and the error is not read.
        if (has(event, QStringLiteral("progress")))
            progress(event.value(QStringLiteral("progress")));
        else if (has(event, QStringLiteral("delta")))
            text(event.value(QStringLiteral("delta")));
        else if (has(event, QStringLiteral("text")))
            text(event.value(QStringLiteral("text")));
        else if (has(event, QStringLiteral("urls")))
            pages(event.value(QStringLiteral("urls")));
        else if (has(event, QStringLiteral("error")))
            backendError(event.value(QStringLiteral("error")));
        else
            unknown(event);
    }

    [[noreturn]] static void unknown(const QJsonObject& event)
    {
        throw Error(QStringLiteral("Unknown SSE message type: ")
                    + QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }

    static QString textMember(const QJsonValue& value)
    {
        // A missing text is empty: text() then adds nothing, while backendError() still emits an
        // error item with an empty message.
        if (value.isUndefined() || value.isNull())
            return {};
        if (!value.isString())
            throw Error(QStringLiteral("a text member is not a text"));
        return value.toString();
    }

    void progress(const QJsonValue& step)
    {
        try {
            emitNow(StreamedResponseData::ofProgress(ProgressInfo::fromJson(step)));
        } catch (const Error& e) {
            emitNow(StreamedResponseData::ofError(QStringLiteral("Failed to parse progress data: ") + e.message()));
        }
    }

    void pages(const QJsonValue& value)
    {
        try {
            emitNow(StreamedResponseData::ofUrls(ChatResponse::fromJson(value)));
        } catch (const Error& e) {
            emitNow(StreamedResponseData::ofError(QStringLiteral("Failed to parse URLs data: ") + e.message()));
        }
    }

    void text(const QJsonValue& value)
    {
        const QString piece = textMember(value);
        if (!piece.isEmpty())
            pacer_.append(piece);
    }

    void backendError(const QJsonValue& value) { emitNow(StreamedResponseData::ofError(textMember(value))); }

    // Goes past the pacer, so a progress step, a page list or an error can reach the listener
    // before text that arrived earlier.
    void emitNow(const StreamedResponseData& item) { out_.add(item); }

    void onTick()
    {
        // An empty piece emits nothing but does not end the stream: while reading_ is true, more
        // text may come.
        const QString piece = pacer_.take();
        if (!piece.isEmpty())
            out_.add(StreamedResponseData::ofText(piece));
        if (!reading_ && !pacer_.hasPending())
            finish();
    }

    // A failed exchange: its one error item; pending text is dropped.
    void fail(const QString& message)
    {
        if (out_.isClosed())
            return;
        reading_ = false;
        pacer_.clear();
        http_.cancel();
        out_.add(StreamedResponseData::ofError(message));
        finish();
    }

    void finish()
    {
        reading_ = false;
        // There is no ticker when the request failed before the head came.
        if (ticker_)
            ticker_->stop();
        out_.close();
        // Let go on the next turn: this may run inside the ticker's or the reply's signal.
        QTimer::singleShot(0, [keep = std::move(self_)] {});
    }

    async::TickerFactory tickers_;
    std::unique_ptr<async::Ticker> ticker_;
    state::StreamController<StreamedResponseData> out_;
    state::StreamSubscription http_;
    platform::Utf8LineSplitter lines_;
    // With 12 characters per 120 ms tick, text leaves at no more than about 100 characters a
    // second, however large the pieces it came in.
    async::TextPacer pacer_{ChatService::clustersPerTick};
    QString buffer_;
    bool eventOpen_ = false;
    // False once the end mark, the body's end or a failure was seen; it does not become true
    // again.
    bool reading_ = true;
    std::shared_ptr<ChatCall> self_; // alive while the exchange runs
};

} // namespace

ChatService::ChatService(QString baseUrl) : baseUrl_(std::move(baseUrl)), tickers_(async::timerTickers(tickPeriod)) {}

state::Stream<StreamedResponseData> ChatService::sendMessageStream(const Secret& apiKey, const QString& chatId,
                                                                   const QString& message, const QString& modelLabel,
                                                                   const QString& userId, ChatRequestOptions options) const
{
    // The label is resolved before the key is checked, so the message about a missing key can name
    // the provider and the model.
    const QString provider = LLMModelService::getProvider(modelLabel);
    const QString modelId = LLMModelService::getActualModelName(modelLabel);
    if (apiKey.isEmpty())
        throw Error(QStringLiteral("No API key provided for %1 / %2").arg(provider, modelId), QStringLiteral("missing_key"));

    // The key travels in the body: neither is ever logged.
    OrderedJson body = OrderedJson::object({{QStringLiteral("chat_id"), chatId},
                                            {QStringLiteral("user_id"), userId},
                                            {QStringLiteral("message"), message},
                                            {QStringLiteral("provider"), provider},
                                            {QStringLiteral("model_name"), modelId},
                                            {QStringLiteral("api_key"), apiKey.reveal()},
                                            {QStringLiteral("skip_save"), options.skipSave}});
    if (options.additionalContext)
        body.insert(QStringLiteral("additional_context"), *options.additionalContext);

    platform::HttpCallRequest request;
    request.url = platform::joinUrl(baseUrl_, QStringLiteral("/chat"));
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
    request.body = body.toJson();
    request.timeouts = platform::HttpTimeouts{idleTimeout_, idleTimeout_};
    return std::make_shared<ChatCall>(tickers_)->start(std::move(request));
}

} // namespace vantorel::common::ai
