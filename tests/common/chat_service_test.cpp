// The local chat backend client against its loopback fake: the event rules of
// the answer stream in any byte split, the pace of answer text on stepped
// ticks, held items, the request's member order, and the failures (a status,
// a refused connection, a stall, an empty key).

#include "common/ai_services/chat_service.h"
#include "core/ordered_json.h"
#include "support/ai/collect_stream.h"
#include "support/ai/manual_tickers.h"
#include "support/fakes/fake_chat_backend.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

using namespace vantorel;
using common::ai::ChatService;
using common::ai::ProgressInfo;
using common::ai::StreamedResponseData;
using testing::ChatBackendScript;
using testing::FakeChatBackend;

namespace {

// Shared by the requests that should succeed; requestBody compares the sent member with what
// reveal() gives back.
const Secret kKey(QStringLiteral("sk-or-local-0123456789"));

// "text:…", "error:…", "progress:<action>", "urls:<cited>/<hits>"; neighbouring texts joined.
QStringList describe(const QList<StreamedResponseData>& items)
{
    // Turns items into short texts that tests can compare as a list. The fields are tried in the
    // order text, error, progress, urls, and the first one set decides; an item with none of them
    // adds nothing.
    QStringList out;
    for (const StreamedResponseData& item : items) {
        if (item.text) {
            // The pace may cut an answer anywhere, so neighbouring pieces are merged: "a" then "b"
            // gives "text:ab". An error or progress item between them starts a new entry, which
            // keeps the order visible.
            if (!out.isEmpty() && out.last().startsWith(QLatin1String("text:")))
                out.last() += *item.text;
            else
                out << QStringLiteral("text:") + *item.text;
        } else if (item.error) {
            out << QStringLiteral("error:") + *item.error;
        } else if (item.progress) {
            out << QStringLiteral("progress:") + item.progress->action;
        } else if (item.urlData) {
            // Just the two list sizes are kept: one cited address and no hits read "urls:1/0".
            out << QStringLiteral("urls:%1/%2").arg(item.urlData->referencedUrls.size()).arg(item.urlData->searchResultUrls.size());
        }
    }
    return out;
}

// An expected entry ending in "*" matches by prefix.
bool matches(const QStringList& got, const QStringList& expected)
{
    // The lengths must agree first, so a star covers the rest of one entry and never stands for
    // further entries.
    if (got.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < got.size(); ++i) {
        const QString& e = expected[i];
        // Both branches are true on a mismatch. For "error:Error: *" the star is chopped off and
        // the entry must start with "error:Error: "; without a star the texts must be equal.
        if (e.endsWith(u'*') ? !got[i].startsWith(e.chopped(1)) : got[i] != e)
            return false;
    }
    return true;
}

} // namespace

// The tests share one loopback backend and one set of hand-driven tickers. A test sets the reply,
// builds a client with service(), sends with ask(), and then either lets drive() step the pace
// until the stream closes or listens and steps by itself. The second way is for tests that look at
// single ticks or keep the body open.
class ChatServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeChatBackend> backend;
    // Answer text leaves the client on ticks, and these come when a test calls step(). That makes
    // the size of each piece exact and free of real timers.
    testing::ManualTickers ticks;

    // An empty base means the shared backend; failures() passes a closed port instead. The tickers
    // are set before any request, so real time never paces the answer.
    ChatService service(const QString& base = {})
    {
        ChatService s(base.isEmpty() ? backend->baseUrl() : base);
        s.setTickers(ticks.factory());
        return s;
    }
    // Fixed room, user and question, so tests vary the reply or the options alone. The client is
    // often a temporary that is gone once the full expression ends, as in paceOnTicks, so the
    // stream has to live on without it.
    state::Stream<StreamedResponseData> ask(const ChatService& s, common::ai::ChatRequestOptions options = {})
    {
        return s.sendMessageStream(kKey, QStringLiteral("room-1"), QStringLiteral("질문"), QStringLiteral("instant"),
                                   QStringLiteral("user-1"), options);
    }
    // Every item until the stream closes, stepping the pace between turns of
    // the event loop (a byte-by-byte answer takes many turns).
    std::shared_ptr<testing::Collected<StreamedResponseData>> drive(const state::Stream<StreamedResponseData>& stream)
    {
        auto out = testing::listenTo(stream);
        QElapsedTimer clock;
        clock.start();
        // Ten seconds is the limit for a stream that never closes. The loop then returns with done
        // still false, which callers can check.
        while (!out->done && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            ticks.step();
        }
        return out;
    }

private slots:
    // Runs once before all tests. The backend stays up throughout, so a reply set by one test
    // remains until the next one sets its own.
    void initTestCase() { backend = std::make_unique<FakeChatBackend>(); }
    // Runs before each test and each data row, so request counts do not carry over.
    void init() { backend->clearRequests(); }

    void events_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("split");
        // The blank line that ends the event is missing here; the last row adds it where the value
        // is used.
        const QByteArray progress = R"(data: {"type":"progress","progress":{"action":"web_search","step":1,"details":{"queries":["a"]}}})";
        struct Row {
            const char* name;
            QByteArray body;
            QStringList expected;
        };
        // Escapes do not work inside the raw strings, so their closing "\n\n" is a separate
        // literal. The rows differ from standard event streams: a second "data:" line begins a new
        // event, where the standard would join both, and a line without the prefix continues the
        // event before it. The blank before "data:" makes a line no data line, yet the end mark is
        // still found with blanks around it.
        const QList<Row> rows{
            {"continuation joined", "data: {\"type\":\"delta\",\n\"data\":\"hi\"}\n\n", {"text:hi"}},
            {"two data lines are two events",
             "data: {\"progress\":{\"action\":\"a\"}}\ndata: {\"progress\":{\"action\":\"b\"}}\n\n",
             {"progress:a", "progress:b"}},
            {"empty buffer before a data line", "data: \ndata: {\"text\":\"b\"}\n\n",
             {"error:Failed to process SSE message: JSON decoding failed*", "text:b"}},
            {"last event without a blank line", "data: {\"text\":\"end\"}", {"text:end"}},
            {"end mark with blanks", "data: {\"text\":\"a\"}\n\n  data: [DONE] \t\ndata: {\"text\":\"after\"}\n\n", {"text:a"}},
            {"blank before data is no data line", " data: {\"text\":\"x\"}\n\nstray\n\n", {}},
            {"crlf lines", "data: {\"text\":\"a\"}\r\n\r\ndata: {\"text\":\"b\"}\r\n\r\n", {"text:ab"}},
            {"step as text", R"(data: {"type":"progress","progress":{"action":"web_search","step":"1"}})" "\n\n",
             {"error:Failed to parse progress data: *"}},
            {"progress in data when null", R"(data: {"type":"progress","progress":null,"data":{"action":"extract_content"}})" "\n\n",
             {"progress:extract_content"}},
            {"urls", R"(data: {"type":"urls","data":{"referenced_urls":[{"title":"T","url":"u"}],"search_result_urls":null}})" "\n\n",
             {"urls:1/0"}},
            {"references in urls", R"(data: {"type":"references","urls":{"search_result_urls":[{},{"title":null}]}})" "\n\n",
             {"urls:0/2"}},
            {"urls of the wrong shape", R"(data: {"type":"urls","data":{"referenced_urls":"x"}})" "\n\n",
             {"error:Failed to parse URLs data: *"}},
            {"backend error goes on", "data: {\"type\":\"error\",\"data\":\"quota\"}\n\ndata: {\"type\":\"text-delta\",\"text\":\"go\"}\n\n",
             {"error:quota", "text:go"}},
            {"error without message", "data: {\"type\":\"error\",\"data\":null}\n\n", {"error:"}},
            {"done is nothing", "data: {\"type\":\"done\"}\n\n", {}},
            {"unknown type", "data: {\"type\":\"ping\"}\n\n",
             {"error:Failed to process SSE message: Unknown SSE message type: {\"type\":\"ping\"}"}},
            {"untyped: progress first", R"(data: {"text":"t","progress":{"action":"web_search"}})" "\n\n", {"progress:web_search"}},
            {"untyped: delta before text", "data: {\"text\":\"t\",\"delta\":\"d\"}\n\n", {"text:d"}},
            {"untyped: urls", "data: {\"urls\":{}}\n\n", {"urls:0/0"}},
            {"untyped: error", "data: {\"error\":\"e\"}\n\n", {"error:e"}},
            {"not an object", "data: [1,2]\n\n", {"error:Failed to process SSE message: the event is not a JSON object"}},
            {"text of the wrong kind", "data: {\"type\":\"delta\",\"data\":5}\n\n",
             {"error:Failed to process SSE message: a text member is not a text"}},
            {"invalid utf-8", "data: {\"text\":\"\xff\"}\n\n", {"error:Error: The stream is not valid UTF-8"}},
            {"progress then text", progress + "\n\ndata: {\"delta\":\"안녕하세요\"}\n\n", {"progress:web_search", "text:안녕하세요"}},
        };
        for (const Row& row : rows) {
            // Each row runs with three splits, named like "urls/split 7". One byte at a time cuts
            // inside the prefix, the CRLF pairs and the three-byte Hangul letters, so a parser
            // that decodes piece by piece would fail there.
            for (const int split : {0, 1, 7})
                QTest::addRow("%s/split %d", row.name, split) << row.body << row.expected << split;
        }
    }
    void events()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QFETCH(int, split);
        backend->setReply({.body = body, .splitEvery = split});
        // The client is a temporary but lives to the end of this statement, and so through the
        // whole drive.
        const auto out = drive(ask(service()));
        QVERIFY(out->done);
        // Failures reach the listener as error items in the list; the stream itself never fails,
        // even for the invalid UTF-8 row.
        QVERIFY(!out->error);
        const QStringList got = describe(out->items);
        // Reports the whole list received, since matches() only says yes or no.
        if (!matches(got, expected))
            QFAIL(qPrintable(QStringLiteral("got [%1]").arg(got.join(QStringLiteral(" | ")))));
    }

    // 30 syllables received at once leave as 12, 12 and 6, one per tick; a
    // progress step received after them overtakes them.
    void paceOnTicks()
    {
        const QString syllables = QStringLiteral("가나다라마바사아자차카타파하거너더러머버서어저처커터퍼허고노");
        // Each syllable is one UTF-16 unit, so size() equals the number of characters here and in
        // the checks below.
        QCOMPARE(syllables.size(), 30);
        // The stalled reply keeps the body open after both events, so the end of the stream cannot
        // push out the waiting text.
        backend->setReply({.body = FakeChatBackend::textEvent(syllables)
                                   + FakeChatBackend::event({{"type", "progress"}, {"progress", QJsonObject{{"action", "web_search"}}}}),
                           .stall = true});
        const auto out = testing::listenTo(ask(service()));
        // No tick has been stepped yet, so the text has to wait while the progress item comes
        // through.
        QVERIFY(testing::waitFor([&] { return !out->items.isEmpty(); }));
        QVERIFY(out->items.first().progress);
        // 12 + 12 + 6 = 30: two full portions and the rest. Each step adds exactly one item, so a
        // portion is neither split nor merged with the next.
        for (const int expected : {12, 12, 6}) {
            const qsizetype before = out->items.size();
            QCOMPARE(ticks.step(), 1);
            QCOMPARE(out->items.size(), before + 1);
            QCOMPARE(out->items.last().text->size(), expected);
        }
        // Joined again, the three portions give the full text, so none was lost or reordered.
        QCOMPARE(describe(out->items), (QStringList{"progress:web_search", "text:" + syllables}));
        // A tick with nothing left to send must not close the stream; that waits for the end of
        // the body.
        ticks.step();
        QVERIFY(!out->done); // the body is still open
        backend->streams().last()->finish();
        QVERIFY(testing::waitFor([&] { return out->done; }));
    }

    // An emoji sequence and a letter with combining marks count as one character each.
    void paceByClusters()
    {
        // Three pictographs and two joiners, 8 UTF-16 units in all, yet one character to the
        // reader.
        const QString family = QStringLiteral("👨‍👩‍👧");
        // The family and eleven accented letters make 12 characters, exactly one portion, and
        // "xyz" is left for the next. In UTF-16 units the first part is 8 + 22 = 30 long, so a
        // pace that counted units would cut it much earlier.
        const QString text = family + QStringLiteral("e\u0301").repeated(11) + QStringLiteral("xyz");
        backend->setReply({.body = FakeChatBackend::textEvent(text), .stall = true});
        const auto out = testing::listenTo(ask(service()));
        // The step sits inside the condition because the text may not have arrived at the first
        // tries; early ticks have nothing to send.
        QVERIFY(testing::waitFor([&] {
            ticks.step();
            return out->items.size() == 2;
        }));
        QCOMPARE(*out->items[0].text, family + QStringLiteral("e\u0301").repeated(11));
        QCOMPARE(*out->items[1].text, QStringLiteral("xyz"));
        backend->streams().last()->finish();
        QVERIFY(testing::waitFor([&] { return out->done; }));
    }

    // Items produced before anyone listens are held; a second listen is refused.
    void startsAtOnceAndHoldsItems()
    {
        backend->setReply({.body = FakeChatBackend::event({{"type", "error"}, {"data", "early"}}) + FakeChatBackend::textEvent("late")});
        const ChatService s = service();
        const auto stream = ask(s);
        // Nobody listens yet, so a request arriving here shows that the call itself starts the
        // exchange.
        QVERIFY(testing::waitFor([&] { return backend->requests().size() == 1; }));
        // Gives the reply time to arrive while there is still no listener, so that the items
        // really have to be held.
        QTest::qWait(100);
        const auto out = drive(stream);
        QCOMPARE(describe(out->items), (QStringList{"error:early", "text:late"}));
        QVERIFY_THROWS_EXCEPTION(Error, (void)stream.listen([](const StreamedResponseData&) {}));

        // A listener that cancels gets nothing more; the exchange still runs to its end.
        backend->setReply({.body = FakeChatBackend::event({{"type", "error"}, {"data", "first"}}), .stall = true});
        // The error item passes without a tick, so the cancel comes after the first delivery and
        // before the later text.
        const auto cancelled = testing::listenTo(ask(s));
        QVERIFY(testing::waitFor([&] { return cancelled->items.size() == 1; }));
        cancelled->subscription.cancel();
        backend->streams().last()->write(FakeChatBackend::textEvent("dropped"));
        backend->streams().last()->finish();
        // Nothing is expected to happen, so there is no condition to wait for. Twenty rounds of 5
        // ms with a tick each give the late text and the end of the body a fair chance to arrive.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(5);
            ticks.step();
        }
        QCOMPARE(cancelled->items.size(), 1);
        // The cancelled listener is not told about the end either, so done stays false though the
        // body has finished.
        QVERIFY(!cancelled->done);
    }

    void requestBody()
    {
        // The end mark alone closes the stream at once, as only the requests matter here.
        backend->setReply({.body = "data: [DONE]\n"});
        // The first request sets both options and the second leaves them at their defaults; the
        // checks below compare the two bodies.
        drive(ask(service(), {.additionalContext = QStringLiteral("노트 발췌"), .skipSave = true}));
        drive(ask(service()));
        QCOMPARE(backend->requests().size(), 2);
        const testing::RecordedRequest& first = backend->requests().first();
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QStringLiteral("/chat"));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(first.header("Accept"), QByteArray("text/event-stream"));
        // QJsonObject sorts its members by key and would hide the order they were sent in, so the
        // body is read with OrderedJson.
        const OrderedJson sent = OrderedJson::fromJsonText(first.body);
        QStringList keys;
        for (const OrderedJson::Member& m : sent.members())
            keys << m.key;
        QCOMPARE(keys, (QStringList{"chat_id", "user_id", "message", "provider", "model_name", "api_key", "skip_save",
                                    "additional_context"}));
        QCOMPARE(sent.value(u"provider").toString(), QStringLiteral("openRouter"));
        QCOMPARE(sent.value(u"model_name").toString(), QStringLiteral("perplexity/sonar"));
        QCOMPARE(sent.value(u"api_key").toString(), kKey.reveal());
        QCOMPARE(sent.value(u"skip_save").toBool(), true);
        QCOMPARE(sent.value(u"additional_context").toString(), QStringLiteral("노트 발췌"));
        const OrderedJson plain = OrderedJson::fromJsonText(backend->requests().last().body);
        // Without extra context the member is left out altogether, not sent as null or as an empty
        // text.
        QVERIFY(!plain.contains(u"additional_context"));
        // The fallback is true, so a missing skip_save fails this check and cannot pass for false.
        QCOMPARE(plain.value(u"skip_save").toBool(true), false);
    }

    void failures()
    {
        // The status and the body text both go into a single error item, and the stream then
        // closes normally.
        backend->setReply({.body = "backend exploded", .status = 500});
        QCOMPARE(describe(drive(ask(service()))->items), (QStringList{"error:Server error: 500 - backend exploded"}));

        const auto refused = drive(ask(service(FakeChatBackend::closedPortUrl())));
        QVERIFY(refused->done);
        // The text after "Error: " depends on the network layer, so just the prefix is compared.
        QVERIFY(matches(describe(refused->items), {"error:Error: *"}));

        // A stall: pending text is dropped with the time limit's error.
        ChatService slow = service();
        // Short enough for the test to wait for; the reply below sends one event and then goes
        // silent.
        slow.setIdleTimeout(std::chrono::milliseconds(300));
        backend->setReply({.body = FakeChatBackend::textEvent("never shown"), .stall = true});
        // collect() is used in place of drive(), so no tick is stepped and the text stays queued
        // until the time limit strikes. The single expected entry shows that the queued text is
        // dropped and not flushed ahead of the error.
        const auto stalled = testing::collect(ask(slow));
        QVERIFY(stalled->done);
        QVERIFY(matches(describe(stalled->items), {"error:Error: No data from*"}));

        // An empty key or an unknown label throws before any request.
        backend->clearRequests();
        // A plain try block is used because the message is compared too. The exception comes from
        // the call itself, before there is a stream to listen to.
        try {
            (void)service().sendMessageStream(Secret(), "room", "q", "instant", "user");
            QFAIL("an empty key must throw");
        } catch (const Error& e) {
            // The message names provider and model, so the label is looked up before the key is
            // checked.
            QCOMPARE(e.message(), QStringLiteral("No API key provided for openRouter / perplexity/sonar"));
        }
        try {
            (void)service().sendMessageStream(kKey, "room", "q", "no-such-model", "user");
            QFAIL("an unknown label must throw");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported model selected: no-such-model"));
        }
        // Leaves time for a request sent by mistake to reach the backend, as an empty list right
        // after the calls would prove little.
        QTest::qWait(50);
        QVERIFY(backend->requests().isEmpty());
    }

    void detailsDisplay_data()
    {
        QTest::addColumn<QJsonValue>("details");
        QTest::addColumn<QString>("expected");
        // A null value is no object, so detailsDisplay() leaves the member out and the text stays
        // empty.
        QTest::newRow("none") << QJsonValue() << QString();
        // At most two queries are shown and the rest are counted: 3 - 2 = 1 here and 4 - 2 = 2 in
        // the next row. A single query has no count after it.
        QTest::newRow("three queries") << QJsonValue(QJsonObject{{"queries", QJsonArray{"a", "b", "c"}}}) << "검색어: a, b 외 1개";
        QTest::newRow("four queries") << QJsonValue(QJsonObject{{"queries", QJsonArray{"a", "b", "c", "d"}}}) << "검색어: a, b 외 2개";
        QTest::newRow("one query") << QJsonValue(QJsonObject{{"queries", QJsonArray{"a"}}}) << "검색어: a";
        // Addresses are never listed, just counted: three entries give "3개".
        QTest::newRow("urls") << QJsonValue(QJsonObject{{"urls", QJsonArray{"u1", "u2", "u3"}}}) << "추출 대상: 3개 사이트";
        // Details with neither queries nor urls give an empty text, the same as no details at all.
        QTest::newRow("neither") << QJsonValue(QJsonObject{{"other", 1}}) << QString();
    }
    void detailsDisplay()
    {
        QFETCH(QJsonValue, details);
        QFETCH(QString, expected);
        QJsonObject step{{"action", "web_search"}, {"step", 2}};
        if (details.isObject())
            step.insert("details", details);
        QCOMPARE(ProgressInfo::fromJson(step).detailsDisplay(), expected);
    }
};

// The client needs an event loop but no windows, so this main creates a QCoreApplication and the
// test runs without a display.
QTEST_GUILESS_MAIN(ChatServiceTest)
#include "chat_service_test.moc"
