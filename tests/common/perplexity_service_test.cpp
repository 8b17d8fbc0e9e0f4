// The web-grounded stream against the OpenRouter fake: the request's header
// and member order, citations only from the first decodable chunk, "[DONE]"
// not ending the reading, the status error, and a stalled provider.

#include "common/ai_services/perplexity_service.h"
#include "common/services/environment.h"
#include "platform/http/http_call.h"
#include "support/ai/collect_stream.h"
#include "support/fakes/fake_openai_compatible.h"

#include <QTest>

using namespace vantorel;
using common::ai::ChatMessage;
using common::ai::PerplexitySearchResult;
using common::ai::PerplexityService;
using testing::ModelScript;

namespace {
// The fake router is built with this key and run() sends it; statusError sends another one to be
// refused.
const QByteArray kKey = "sk-or-test-key-0123456789abcdef";
// Builds one stream event as raw JSON. Neither argument is escaped, so content must hold no quotes
// or backslashes, and extra has to bring its own leading comma because it lands right behind the
// choices array.
QByteArray chunk(const QByteArray& content, const QByteArray& extra = {})
{
    return "{\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + content + "\"}}]" + extra + "}";
}
} // namespace

class PerplexityServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeOpenAiCompatible> router;

    // Shared because the citation callback keeps a copy of the pointer: the counters stay alive
    // for as long as the stream holds the callback, whoever lets go first.
    struct Run {
        std::shared_ptr<testing::Collected<QString>> out;
        int calls = 0;
        QStringList citations;
        QList<PerplexitySearchResult> results;
    };
    // The reply is set before the stream starts, since the fake answers from it. Callers read done
    // and the items right after this returns, so the stream has to be finished by then.
    std::shared_ptr<Run> run(const QList<QByteArray>& events)
    {
        ModelScript script;
        script.rawEvents = events;
        router->setReply(script);
        auto r = std::make_shared<Run>();
        PerplexityService service{common::Environment(), Secret(QString::fromUtf8(kKey))};
        // The system message stands second on purpose: the body check in requestAndCitations shows
        // that messages keep the order given and that human, system and ai become user, system and
        // assistant.
        r->out = testing::collect(service.chatStream({ChatMessage::human("hi"), ChatMessage::system("sys"), ChatMessage::ai("a")},
                                                     [r](const QStringList& c, const QList<PerplexitySearchResult>& s) {
                                                         ++r->calls;
                                                         r->citations = c;
                                                         r->results = s;
                                                     }));
        return r;
    }

private slots:
    void initTestCase()
    {
        // The fake comes first because its address goes into the environment, and both variables
        // must be set before a test builds its service.
        router = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenRouter, kKey);
        qputenv("OPENROUTER_BASE_URL", router->baseUrl().toUtf8());
        qputenv("RELEASE_SITE_BASE_URL", "https://site.example");
    }

    void requestAndCitations()
    {
        // "not json" is skipped, so the chunk with "A" is the first decodable one and makes the
        // single citation call. The next chunk has empty content and other citations: it adds no
        // item and no second call. The empty choices list adds nothing either.
        const auto r = run({"not json", chunk("A", ",\"citations\":[\"https://a\",\"https://b\"],\"search_results\":[{\"url\":\"https://a\",\"title\":null}]"),
                            chunk("", ",\"citations\":[\"https://c\"]"), "{\"choices\":[]}", "[DONE]", chunk("B")});
        QVERIFY(r->out->done && !r->out->error);
        QCOMPARE(r->out->items, (QList<QString>{"A", "B"})); // lines after [DONE] are still read
        QCOMPARE(r->calls, 1);
        QCOMPARE(r->citations, (QStringList{"https://a", "https://b"}));
        // The null title and the third field, which the event leaves out, both come out as empty
        // strings.
        QCOMPARE(r->results, (QList<PerplexitySearchResult>{{"https://a", "", ""}}));
        const testing::RecordedRequest& sent = router->requests().last();
        QStringList names;
        for (const auto& [name, value] : sent.headers)
            names << QString::fromLatin1(name).toLower();
        const QStringList order{"content-type", "authorization", "http-referer", "x-title"};
        // Only the four headers under test are kept, in the order they arrived, so others that the
        // HTTP client adds between them do not matter.
        QStringList seen;
        for (const QString& n : names)
            if (order.contains(n))
                seen << n;
        QCOMPARE(seen, order);
        QCOMPARE(sent.header("HTTP-Referer"), QByteArray("https://site.example"));
        // The body is compared as bytes from both ends, which fixes the member order: model,
        // messages and temperature lead, stream closes. What lies between is left open.
        QVERIFY(sent.body.startsWith("{\"model\":\"perplexity/sonar\",\"messages\":[{\"role\":\"user\",\"content\":\"hi\"},"
                                     "{\"role\":\"system\",\"content\":\"sys\"},{\"role\":\"assistant\",\"content\":\"a\"}],"
                                     "\"temperature\":1"));
        QVERIFY(sent.body.endsWith(",\"stream\":true}"));
    }

    void firstChunkWithoutCitations()
    {
        // The first chunk decodes but has no citations, and that settles it: those in the second
        // are ignored and the callback is not called at all.
        const auto r = run({chunk("A"), chunk("B", ",\"citations\":[\"https://late\"]")});
        QVERIFY(r->out->done);
        QCOMPARE(r->calls, 0);
        QCOMPARE(r->out->items, (QList<QString>{"A", "B"}));
    }

    void statusError()
    {
        PerplexityService service{common::Environment(), Secret(QStringLiteral("wrong"))};
        const auto out = testing::collect(service.chatStream({ChatMessage::human("hi")}, [](auto&, auto&) {}));
        QVERIFY(out->done && out->error);
        QCOMPARE(out->error->message(), QStringLiteral("Perplexity API streaming error: 401"));
    }

    // The provider goes silent after "A" has arrived and before "B". The idle limit turns the
    // silence into an error, and the item already received is kept.
    void stallEndsWithAnError()
    {
        const platform::HttpTimeouts saved = platform::HttpTimeouts::defaults();
        platform::HttpTimeouts::defaults().idle = std::chrono::milliseconds(300);
        ModelScript script;
        script.rawEvents = {chunk("A"), chunk("B")};
        script.stallAfter = 3;
        router->setReply(script);
        PerplexityService service{common::Environment(), Secret(QString::fromUtf8(kKey))};
        const auto out = testing::collect(service.chatStream({ChatMessage::human("hi")}, [](auto&, auto&) {}));
        // The limits are shared by the whole process, so they are put back before the checks: a
        // failing QVERIFY returns at once and would leave 300 ms in force for later tests.
        platform::HttpTimeouts::defaults() = saved;
        QVERIFY(out->done && out->error);
        QCOMPARE(out->error->code(), QStringLiteral("timeout"));
        QCOMPARE(out->items, (QList<QString>{"A"}));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below; without it the
// meta-object is undefined and linking fails.
QTEST_MAIN(PerplexityServiceTest)
#include "perplexity_service_test.moc"
