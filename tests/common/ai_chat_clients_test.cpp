// The five chat-client kinds of the model catalogue against loopback fakes of
// their providers: what reaches the provider (roles, system rules,
// temperature, headers), one-shot and streamed answers, provider failures as
// typed errors without the key, and streams that break off, stall or are cancelled.

#include "common/ai_services/llm_model_service.h"
#include "common/ai_services/provider_error.h"
#include "common/services/environment.h"
#include "platform/http/http_call.h"
#include "support/ai/collect_stream.h"
#include "support/fakes/fake_anthropic.h"
#include "support/fakes/fake_gemini.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QTest>

using namespace vantorel;
using common::ai::ChatMessage;
using common::ai::LLMModelService;
using common::ai::ProviderError;
using testing::ModelScript;

namespace {

const QByteArray kKey = "sk-test-0123456789abcdefghij";

const common::ai::Prompt prompt{ChatMessage::system(QStringLiteral("be brief")), ChatMessage::human(QStringLiteral("hi")),
                                ChatMessage::ai(QStringLiteral("hello")), ChatMessage::system(QStringLiteral("later rule")),
                                ChatMessage::human(QStringLiteral("안녕?"))};

QStringList field(const QJsonArray& list, const QString& key)
{
    QStringList out;
    for (const QJsonValue& v : list)
        out << v.toObject().value(key).toString();
    return out;
}

} // namespace

class ChatClientsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeOpenAiCompatible> openai, xai, openrouter;
    std::unique_ptr<testing::FakeAnthropic> anthropic;
    std::unique_ptr<testing::FakeGemini> gemini;

    testing::FakeModelProvider& fakeOf(const QString& label)
    {
        if (label.startsWith(QLatin1String("Grok")))
            return *xai;
        if (label.startsWith(QLatin1String("Claude")))
            return *anthropic;
        if (label.startsWith(QLatin1String("Gemini")))
            return *gemini;
        if (label == QLatin1String("OpenAI-4.1"))
            return *openai;
        return *openrouter;
    }
    std::shared_ptr<common::ai::ChatModel> model(const QString& label, const QByteArray& key = kKey)
    {
        return LLMModelService::createChatModel(common::Environment(), Secret(QString::fromUtf8(key)), label);
    }
    void labels()
    {
        QTest::addColumn<QString>("label");
        for (const char* label : {"OpenAI-4.1", "Grok-4", "instant", "OpenAI-4.1-mini", "Claude-4-sonnet", "Gemini-2.5-flash"})
            QTest::newRow(label) << QString::fromLatin1(label);
    }

private slots:
    void initTestCase()
    {
        using P = testing::FakeOpenAiCompatible::Profile;
        openai = std::make_unique<testing::FakeOpenAiCompatible>(P::OpenAi, kKey);
        xai = std::make_unique<testing::FakeOpenAiCompatible>(P::Xai, kKey);
        openrouter = std::make_unique<testing::FakeOpenAiCompatible>(P::OpenRouter, kKey);
        anthropic = std::make_unique<testing::FakeAnthropic>(kKey);
        gemini = std::make_unique<testing::FakeGemini>(kKey);
        // Roots with and without a trailing "/" join the same way.
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8() + "/");
        qputenv("XAI_BASE_URL", xai->baseUrl().toUtf8());
        qputenv("OPENROUTER_BASE_URL", openrouter->baseUrl().toUtf8() + "/");
        qputenv("ANTHROPIC_BASE_URL", anthropic->baseUrl().toUtf8());
        qputenv("GEMINI_BASE_URL", gemini->baseUrl().toUtf8() + "/");
        qputenv("RELEASE_SITE_BASE_URL", "https://site.example");
    }

    void init()
    {
        for (testing::FakeModelProvider* f : std::initializer_list<testing::FakeModelProvider*>{
                 openai.get(), xai.get(), openrouter.get(), anthropic.get(), gemini.get()}) {
            f->clearRequests();
            f->setReply(ModelScript{});
        }
    }

    void answersAndSendsTheFormat_data() { labels(); }
    void answersAndSendsTheFormat()
    {
        QFETCH(QString, label);
        testing::FakeModelProvider& fake = fakeOf(label);
        fake.setReply(ModelScript{{QStringLiteral("Hel"), QStringLiteral("lo 세계")}, 0, {}, 97}); // pieces cut inside events and characters
        const ChatMessage once = testing::await(model(label)->invoke(prompt));
        QCOMPARE(once, ChatMessage::ai(QStringLiteral("Hello 세계")));
        const auto streamed = testing::collect(model(label)->stream(prompt));
        QVERIFY(streamed->done);
        QVERIFY2(!streamed->error, qPrintable(streamed->error ? streamed->error->message() : QString()));
        QCOMPARE(streamed->items.join(QString()), QStringLiteral("Hello 세계"));

        QCOMPARE(fake.requests().size(), 2);
        for (const testing::RecordedRequest& r : fake.requests()) {
            const QJsonObject body = r.json().toObject();
            const QString modelId = LLMModelService::getActualModelName(label);
            if (label.startsWith(QLatin1String("Claude"))) {
                QCOMPARE(body.value("model").toString(), modelId);
                QCOMPARE(body.value("max_tokens").toInt(), 1024);
                QCOMPARE(body.value("system").toString(), QStringLiteral("be brief"));
                QCOMPARE(field(body.value("messages").toArray(), "role"), (QStringList{"user", "assistant", "user"}));
                QCOMPARE(field(body.value("messages").toArray(), "content"), (QStringList{"hi", "hello", QStringLiteral("안녕?")}));
                QCOMPARE(body.value("temperature").toDouble(), 1.0);
                QVERIFY(r.header("x-api-key") == kKey); // not QCOMPARE: a key stays out of failure messages
                QVERIFY(r.header("Authorization").isEmpty());
            } else if (label.startsWith(QLatin1String("Gemini"))) {
                QVERIFY(r.path.contains(modelId));
                QCOMPARE(body.value("systemInstruction").toObject().value("parts").toArray().first().toObject().value("text").toString(),
                         QStringLiteral("be brief"));
                QCOMPARE(field(body.value("contents").toArray(), "role"), (QStringList{"user", "model", "user"}));
                QCOMPARE(body.value("generationConfig").toObject(), (QJsonObject{{"temperature", 1.0}}));
                QVERIFY(r.header("x-goog-api-key") == kKey);
                QVERIFY(!r.query.hasQueryItem("key"));
            } else {
                QCOMPARE(body.value("model").toString(), modelId);
                QCOMPARE(field(body.value("messages").toArray(), "role"),
                         (QStringList{"system", "user", "assistant", "system", "user"}));
                QCOMPARE(body.value("temperature").toDouble(), 1.0);
                QVERIFY(r.header("Authorization") == "Bearer " + kKey);
                const bool viaOpenRouter = LLMModelService::getProvider(label) == QLatin1String("openRouter");
                QCOMPARE(r.header("HTTP-Referer"), viaOpenRouter ? QByteArray("https://site.example") : QByteArray());
                QCOMPARE(r.header("X-Title").isEmpty(), !viaOpenRouter);
            }
        }
    }

    void temperatureIsPassedOn()
    {
        testing::await(LLMModelService::createChatModel(common::Environment(), Secret(QString::fromUtf8(kKey)), QStringLiteral("Gemini-2.5-pro"), 0.3)
                           ->invoke(prompt));
        QCOMPARE(gemini->requests().last().json().toObject().value("generationConfig").toObject().value("temperature").toDouble(), 0.3);
    }

    // A wrong key: each provider's status and message, without the key, and nothing retried.
    void wrongKeyIsATypedError_data() { labels(); }
    void wrongKeyIsATypedError()
    {
        QFETCH(QString, label);
        const QByteArray wrong = "sk-wrong-9876543210zyxwvutsrq";
        const int expected = label.startsWith("Grok") || label.startsWith("Gemini") ? 400 : 401;
        for (bool streamed : {false, true}) {
            std::optional<ProviderError> error;
            if (streamed) {
                const auto out = testing::collect(model(label, wrong)->stream(prompt));
                QVERIFY(out->done && out->error && out->items.isEmpty());
                QVERIFY(!out->error->message().contains(QString::fromUtf8(wrong)));
                QVERIFY(out->error->message().contains(QString::number(expected)));
                continue;
            }
            try {
                testing::await(model(label, wrong)->invoke(prompt));
            } catch (const ProviderError& e) {
                error = e;
            }
            QVERIFY(error);
            QCOMPARE(error->status(), expected);
            QVERIFY2(!error->message().contains(QString::fromUtf8(wrong)), qPrintable(error->message()));
            QVERIFY2(!error->message().contains(QStringLiteral("9876543210")), qPrintable(error->message()));
        }
        QCOMPARE(fakeOf(label).requests().size(), 2); // a 4xx is not tried again
    }

    // A failure before streaming carries the provider's own message.
    void failureBeforeStreaming_data() { labels(); }
    void failureBeforeStreaming()
    {
        QFETCH(QString, label);
        ModelScript script;
        script.failStatus = 503;
        script.failMessage = QStringLiteral("The model is overloaded.");
        fakeOf(label).setReply(script);
        const auto out = testing::collect(model(label)->stream(prompt));
        QVERIFY(out->done && out->error);
        QVERIFY2(out->error->message().contains(QStringLiteral("The model is overloaded.")), qPrintable(out->error->message()));
        QVERIFY(out->error->message().contains(QStringLiteral("503")));
        QCOMPARE(fakeOf(label).requests().size(), 1); // a stream is never replayed
    }

    // A body that ends before the end of the answer is an error, not an answer; the text before it stays delivered.
    void droppedStreamIsAnError_data() { labels(); }
    void droppedStreamIsAnError()
    {
        QFETCH(QString, label);
        for (const bool omitEnd : {false, true}) {
            ModelScript script;
            script.pieces = {QStringLiteral("one "), QStringLiteral("two "), QStringLiteral("three")};
            if (omitEnd)
                script.omitEnd = true;
            else
                script.dropAfter = label.startsWith("Claude") ? 5 : label.startsWith("Gemini") ? 2 : label == "instant" || label == "OpenAI-4.1-mini" ? 5 : 3;
            fakeOf(label).setReply(script);
            const auto out = testing::collect(model(label)->stream(prompt));
            QVERIFY(out->done);
            QVERIFY2(out->error, qPrintable(out->items.join("|")));
            QCOMPARE(out->error->code(), QStringLiteral("truncated"));
            QVERIFY(out->items.join(QString()).startsWith(QStringLiteral("one ")));
        }
    }

    // A provider that goes silent ends the stream with a time-out error.
    void stalledStreamTimesOut_data() { labels(); }
    void stalledStreamTimesOut()
    {
        QFETCH(QString, label);
        const platform::HttpTimeouts saved = platform::HttpTimeouts::defaults();
        platform::HttpTimeouts::defaults().idle = std::chrono::milliseconds(300);
        ModelScript script;
        script.pieces = {"a", "b", "c", "d", "e", "f"};
        script.stallAfter = 2;
        fakeOf(label).setReply(script);
        const auto out = testing::collect(model(label)->stream(prompt));
        platform::HttpTimeouts::defaults() = saved;
        QVERIFY(out->done && out->error);
        QCOMPARE(out->error->code(), QStringLiteral("timeout"));
    }

    // An error inside a started stream ends it with that error; text before it stays delivered.
    void errorInsideTheStream_data()
    {
        QTest::addColumn<QList<QByteArray>>("events");
        const QByteArray text = "{\"choices\":[{\"index\":0,\"delta\":{\"content\":\"part\"}}]}";
        QTest::newRow("error event") << QList<QByteArray>{text, "{\"error\":{\"message\":\"Provider disconnected\",\"code\":502}}"};
        QTest::newRow("finish_reason error")
            << QList<QByteArray>{text, "{\"error\":{\"code\":\"server_error\",\"message\":\"Provider disconnected\"},"
                                       "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"\"},\"finish_reason\":\"error\"}]}"};
        QTest::newRow("malformed chunk") << QList<QByteArray>{text, "{not json"};
    }
    void errorInsideTheStream()
    {
        QFETCH(QList<QByteArray>, events);
        ModelScript script;
        script.rawEvents = events;
        openrouter->setReply(script);
        const auto out = testing::collect(model(QStringLiteral("instant"))->stream(prompt));
        QVERIFY(out->done && out->error);
        QCOMPARE(out->items, QList<QString>{QStringLiteral("part")});
        QVERIFY(out->error->message().startsWith(QStringLiteral("OpenRouter API error")));
    }

    // Cancelling closes the connection at once and nothing more arrives.
    void cancelClosesTheConnection_data() { labels(); }
    void cancelClosesTheConnection()
    {
        QFETCH(QString, label);
        testing::FakeModelProvider& fake = fakeOf(label);
        ModelScript script;
        script.pieces = {"a", "b", "c", "d", "e", "f"};
        script.stallAfter = 4;
        fake.setReply(script);
        const qsizetype before = fake.streams().size();
        const auto out = testing::listenTo(model(label)->stream(prompt));
        QVERIFY(testing::waitFor([&] { return fake.streams().size() > before && !out->items.isEmpty(); }));
        const auto stream = fake.streams().last();
        out->subscription.cancel();
        const qsizetype seen = out->items.size();
        QVERIFY(testing::waitFor([&] { return !stream->isOpen(); }));
        stream->write("data: {}\n\n");
        QTest::qWait(50);
        QCOMPARE(out->items.size(), seen);
        QVERIFY(!out->done && !out->error);
    }
};

QTEST_MAIN(ChatClientsTest)
#include "ai_chat_clients_test.moc"
