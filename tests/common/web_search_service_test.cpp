// The web search against loopback fakes of the search engine, a forward proxy
// and the hosted search, with the proxy credentials from the devserver's
// function or the environment: link unwrapping and cleaning, blocked sites,
// the 30-hit cap, every blocking answer leading to the fall-back, and the
// fall-back's parsing and errors. No printed line holds the proxy password.

#include "backend/auth/auth_client.h"
#include "common/web_search/web_search_service.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_forward_proxy.h"
#include "support/fakes/fake_hosted_search.h"
#include "support/fakes/fake_search_engine.h"
#include "support/captured_output.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace vantorel;
using common::web::EngineHit;
using common::web::ProxyConfig;
using common::web::SearchEngineClient;
using common::web::WebSearchException;
using common::web::WebSearchResult;
using common::web::WebSearchService;
using testing::EngineFixtureHit;
using testing::FakeSearchEngine;

namespace {

// One constant serves as both the credential handed to the code and the text searched for in
// captured output, so the checks on printed lines look for the very value that was in use.
const QString kProxyPassword = QStringLiteral("pr0xy-s3cret-pw");

// Lets a row of hits be written as nested braces. A key given twice keeps its last value, since
// insert replaces.
QJsonObject entry(std::initializer_list<std::pair<QString, QJsonValue>> members)
{
    QJsonObject o;
    for (const auto& [k, v] : members)
        o.insert(k, v);
    return o;
}

} // namespace

// The tests share two loopback fakes, the process environment and the static state of
// WebSearchService. Whatever a test changes beyond what freshProcess puts back, such as the proxy
// variables or the fallback deadline, it has to restore itself, or the next test runs with it.
class WebSearchServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeSearchEngine> engine;
    // Both fakes live as long as the test object, so the addresses written to the environment stay
    // valid from test to test.
    std::unique_ptr<testing::FakeHostedSearch> hosted;

    // Builds a new container and service for each search and runs the task to its end. Anything
    // that carries over from one call to the next is therefore held by the process state of
    // WebSearchService, not by the service object.
    QList<WebSearchResult> search(const QString& query = QStringLiteral("서울 날씨"))
    {
        testing::AppContainer container;
        WebSearchService service(container);
        return testing::await(service.performWebSearch(query));
    }

    // Puts a test where a newly started program would be: the static state is dropped, the hosted
    // search's address is set, and both fakes go back to their plain behaviour with empty request
    // logs. The engine's hits and the stalled flag are not set here, so a test that counts engine
    // hits supplies its own and one that stalls the hosted search undoes it.
    void freshProcess(const QString& searchUrl)
    {
        WebSearchService::resetProcessState();
        qputenv("WEB_SEARCH_API_URL", searchUrl.toUtf8());
        engine->setMode(FakeSearchEngine::Mode::Results);
        engine->setWrappedLinks(false);
        engine->setPageSize(30);
        engine->clearRequests();
        hosted->clearRequests();
        // The title differs from those the engine tests use, so a result called Fallback shows
        // that the hosted search answered.
        hosted->setAnswer(QJsonObject{{"results", QJsonArray{entry({{"title", "Fallback"}, {"url", "https://fallback.example/"}})}}});
    }

private slots:
    void initTestCase()
    {
        // pacing() returns a reference, so this assignment holds for the whole process. Paged
        // searches send several requests, and this value is kept small for them.
        SearchEngineClient::pacing() = std::chrono::milliseconds(5);
        engine = std::make_unique<FakeSearchEngine>();
        hosted = std::make_unique<testing::FakeHostedSearch>();
        // Set once for all tests, since freshProcess only rewrites the hosted search's address.
        qputenv("SEARCH_ENGINE_BASE_URL", engine->baseUrl().toUtf8());
        // Values inherited from the shell would give the searches a proxy that the test did not
        // set up.
        qunsetenv("PROXY_AUTH");
        qunsetenv("PROXY_ENDPOINT");
    }

    // Qt Test runs this before each test function and again before each data row, so a mode set by
    // one row does not reach the next.
    void init() { freshProcess(hosted->baseUrl()); }

    void linkTargets_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("target");
        QTest::newRow("wrapped with rut") << "//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.com%2Fpage&rut=abc" << "https://example.com/page";
        QTest::newRow("direct") << "https://example.com/a?b=1" << "https://example.com/a?b=1";
        // The target is percent-decoded exactly once: %2526 becomes %26 and %26 becomes &, giving
        // q=a%26b&x=1. A second decoding would turn the remaining %26 into & and split the value
        // of q in two.
        QTest::newRow("wrapped target with %26 and ?") << "//duckduckgo.com/l/?uddg=https%3A%2F%2Fex.com%2Fs%3Fq%3Da%2526b%26x%3D1&rut=r"
                                                      << "https://ex.com/s?q=a%26b&x=1";
        // An address that starts with two slashes and is not a wrapper is completed with https.
        QTest::newRow("scheme-relative direct") << "//example.org/x" << "https://example.org/x";
        QTest::newRow("javascript target") << "//duckduckgo.com/l/?uddg=javascript%3Aalert(1)" << "";
        QTest::newRow("ad link") << "https://duckduckgo.com/y.js?ad_domain=shop.example" << "";
        QTest::newRow("scheme-relative ad") << "//duckduckgo.com/y.js?ad=1" << "";
        QTest::newRow("internal") << "/html/?q=more" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("empty") << "" << "";
    }

    void linkTargets()
    {
        QFETCH(QString, href);
        QTEST(SearchEngineClient::targetOf(href), "target");
    }

    // Wrapped links, ads, entities decoded once, tags and spaces cleaned, repeats dropped, paging.
    void enginePagesAreReadAndCleaned()
    {
        // Of these five hits the ad, the repeated address and the javascript link are dropped,
        // which leaves two. The four numbered ones added below bring the expected count to 6.
        QList<EngineFixtureHit> hits{
            {"Rust &amp;lt;async&amp;gt; &#x27;guide&#x27;", "https://a.example/p?x=1&y=2", "Learn <b>Rust</b>\n   now"},
            {"Sponsored", "https://shop.example/", "", true},
            {"Second", "https://b.example/", ""},
            {"Repeat of first", "https://a.example/p?x=1&y=2", "again"},
            {"Bad scheme", "javascript:alert(1)", ""},
        };
        hits += FakeSearchEngine::numberedHits(4);
        engine->setHits(hits);
        engine->setWrappedLinks(true);
        // Nine hits at three a page make three pages, so dropped hits still take up room on a page
        // and the search has to follow the Next form twice.
        engine->setPageSize(3);
        const QList<WebSearchResult> results = search(QStringLiteral("rust async"));
        QCOMPARE(results.size(), 6);
        // Entities are decoded in one pass: &amp;lt; becomes &lt; and stays so, while &#x27;
        // becomes an apostrophe. Decoding again would produce a literal <async>.
        QCOMPARE(results[0].title, QStringLiteral("Rust &lt;async&gt; 'guide'"));
        QCOMPARE(results[0].url, QStringLiteral("https://a.example/p?x=1&y=2"));
        // The b tags vanish without leaving a gap, and the line break with its three spaces
        // shrinks to a single space.
        QCOMPARE(results[0].snippet, QStringLiteral("Learn Rust now"));
        QCOMPARE(results[1].url, QStringLiteral("https://b.example/"));
        QCOMPARE(results[1].snippet, QString());
        // The numbered hits follow in page order, so Title 1 to Title 4 fill places 2 to 5.
        QCOMPARE(results[2].title, QStringLiteral("Title 1"));
        QCOMPARE(results[5].title, QStringLiteral("Title 4"));
        // The query and region first, then each Next form's hidden fields as they were.
        const QList<testing::RecordedRequest> sent = engine->requestsTo(QStringLiteral("/html/"));
        QCOMPARE(sent.size(), 3);
        // Compared as whole bodies, so the order of the fields and the empty ones count as well as
        // the values.
        QCOMPARE(sent[0].body, QByteArray("q=rust%20async&b=&kl=wt-wt&df="));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(sent[1].body, QByteArray("q=rust%20async&s=3&nextParams=&v=l&o=json&dc=4&api=d.js&vqd=4-1672&kl=wt-wt"));
        // The offset moves on by the three hits of each page, counting dropped ones: 3 for the
        // second request, 6 for the third.
        QVERIFY(sent[2].body.contains("&s=6&"));
        // As long as the engine yields usable hits, the hosted search is not asked at all.
        QVERIFY(hosted->requests().isEmpty());
    }

    void blockedSitesAndTheCap_data()
    {
        QTest::addColumn<int>("blocked");
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("firstKept");
        // Both rows make 60 hits. With 40 blocked all 20 others are kept, below the cap; with 10
        // blocked the 50 others are cut to 30.
        QTest::newRow("40 of 60 blocked") << 40 << 20 << 20 << "Title 1";
        QTest::newRow("50 allowed") << 10 << 50 << 30 << "Title 1";
    }

    void blockedSitesAndTheCap()
    {
        QFETCH(int, blocked);
        QFETCH(int, allowed);
        QList<EngineFixtureHit> hits;
        const QList<EngineFixtureHit> good = FakeSearchEngine::numberedHits(allowed);
        const int total = blocked + allowed;
        for (int i = 0, g = 0; i < total; ++i) {
            // Spreads the blocked hits evenly by integer division: a hit is blocked where i *
            // blocked / total steps up. For 40 of 60, i = 0 stays at 0 and is allowed, i = 1 goes
            // from 0 to 1 and i = 2 from 1 to 2, both blocked, and so on in threes. The quotient
            // climbs from 0 to blocked in all, so exactly that many are blocked and g never runs
            // past the end of good.
            if ((i * blocked) / total != ((i + 1) * blocked) / total)
                hits.append({QStringLiteral("Video %1").arg(i), QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i), ""});
            else
                hits.append(good[g++]);
        }
        engine->setHits(hits);
        const QList<WebSearchResult> results = search();
        QTEST(int(results.size()), "kept");
        QTEST(results.first().title, "firstKept");
        for (const WebSearchResult& r : results)
            QVERIFY(!r.url.contains(QLatin1String("youtube")));
        QCOMPARE(engine->requestsTo(QStringLiteral("/html/")).size(), 2); // 60 asked for, 30 a page
    }

    void blockedNameInPathOrQuery()
    {
        // A blocked name counts wherever it stands in the address, in the path or the query as
        // well as the host, and in either case of letters. Only the last of the four hits gets
        // through.
        engine->setHits({{"In path", "https://mirror.example/youtube.com/watch", ""},
                         {"In query", "https://go.example/?to=https://youtu.be/x", ""},
                         {"Upper case", "https://WWW.MSN.COM/news", ""},
                         {"Plain", "https://ok.example/", ""}});
        const QList<WebSearchResult> results = search();
        // Results compare equal by address alone, so the titles and snippets left out here are not
        // checked.
        QCOMPARE(results, (QList<WebSearchResult>{{"", "https://ok.example/", ""}}));
    }

    void engineFailuresFallBack_data()
    {
        // The mode travels as an int, which QFETCH can read without registering the enum as a
        // metatype, and is cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::newRow("challenge 202") << int(FakeSearchEngine::Mode::Challenge);
        QTest::newRow("403") << int(FakeSearchEngine::Mode::Forbidden);
        QTest::newRow("429") << int(FakeSearchEngine::Mode::RateLimited);
        QTest::newRow("redirect") << int(FakeSearchEngine::Mode::Redirect);
        QTest::newRow("drifted layout") << int(FakeSearchEngine::Mode::Drifted);
        QTest::newRow("no results") << int(FakeSearchEngine::Mode::NoResults);
    }

    // Each mode must lead to one engine request and one hosted request, with the hosted answer
    // returned to the caller and no error reaching it.
    void engineFailuresFallBack()
    {
        QFETCH(int, mode);
        engine->setMode(FakeSearchEngine::Mode(mode));
        const QList<WebSearchResult> results = search(QStringLiteral("질문"));
        QCOMPARE(results, (QList<WebSearchResult>{{"Fallback", "https://fallback.example/", ""}}));
        QCOMPARE(engine->requestsTo(QStringLiteral("/html/")).size(), 1); // not retried
        const QList<testing::RecordedRequest> asked = hosted->requestsTo(QStringLiteral("/search"));
        QCOMPARE(asked.size(), 1);
        // The body is checked byte for byte: the Korean text goes out as plain UTF-8, and query
        // stands before max_results. QJsonObject keeps its keys sorted, so serialising one would
        // swap the two. The 60 asked for is twice the 30 that are kept.
        QCOMPARE(asked[0].body, QByteArray("{\"query\":\"질문\",\"max_results\":60}"));
        QCOMPARE(asked[0].header("content-type"), QByteArray("application/json"));
    }

    void onlyBlockedHitsFallBack()
    {
        // The engine answers normally here, but filtering leaves nothing, and an empty remainder
        // is handled like a failed search.
        engine->setHits({{"Video", "https://m.youtube.com/watch?v=1", ""}});
        QCOMPARE(search().first().title, QStringLiteral("Fallback"));
    }

    void proxyAddress_data()
    {
        QTest::addColumn<QString>("endpoint");
        // The endpoint may carry a scheme or not; both rows must come out as the same host and
        // port.
        QTest::newRow("bare") << "proxy.example:12321";
        QTest::newRow("with http://") << "http://proxy.example:12321";
    }

    void proxyAddress()
    {
        QFETCH(QString, endpoint);
        const auto proxy = WebSearchService::proxyFor({Secret(QStringLiteral("user-1:") + kProxyPassword), endpoint});
        // The result is empty when there is no proxy. A failed QVERIFY leaves the function, so the
        // dereferences below are reached only with a value.
        QVERIFY(proxy);
        QCOMPARE(proxy->type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy->hostName(), QStringLiteral("proxy.example"));
        QCOMPARE(proxy->port(), quint16(12321));
        QCOMPARE(proxy->user(), QStringLiteral("user-1"));
        QCOMPARE(proxy->password(), kProxyPassword);
        // User data without an address, or an address without user data, gives no proxy at all
        // rather than a partly filled one.
        QVERIFY(!WebSearchService::proxyFor({Secret(QStringLiteral("u:p")), std::nullopt}));
        QVERIFY(!WebSearchService::proxyFor({std::nullopt, endpoint}));
    }

    void printedErrorsHoldNoUserInfo()
    {
        // Two addresses stand in one text, so replacing only the first would fail. The host, port,
        // path and the words around them have to survive.
        QCOMPARE(WebSearchService::withoutUserInfo(QStringLiteral("proxy http://user:pw@host:1 refused; https://a:b@c/d")),
                 QStringLiteral("proxy http://host:1 refused; https://c/d"));
    }

    // Credentials from the devserver's function; the proxy fake sees them and no line prints the password.
    void proxyFromTheBackendFunction()
    {
        // The password's route is from the harness secrets through the signed-in app to the engine
        // client, and from there to the proxy fake, which records what it was sent. The secrets go
        // into the options before the harness is built from them, and the sign-in comes before the
        // first search, which settles the proxy for the process.
        testing::FakeForwardProxy proxy(QStringLiteral("user-1"), kProxyPassword);
        testing::HarnessOptions options;
        options.secrets.insert(QStringLiteral("IPROYAL_PROXY_AUTH"), Secret(QStringLiteral("user-1:") + kProxyPassword));
        options.secrets.insert(QStringLiteral("IPROYAL_PROXY_ENDPOINT"), Secret(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())));
        testing::BackendHarness harness(options);
        const testing::TestUser user = harness.createUser(QStringLiteral("ann@example.com"), QStringLiteral("password-123"));
        QVERIFY(testing::connectApp(harness));
        testing::await(testing::appClient().auth().signInWithPassword(user.email, Secret(QStringLiteral("password-123"))));
        engine->setHits(FakeSearchEngine::numberedHits(2));
        engine->setMode(FakeSearchEngine::Mode::Forbidden); // the failure line is printed too
        // Capturing starts just before the searches and ends right after them, so it covers the
        // proxy line and the failure line of the first search as well as the second search.
        testing::CapturedOutput output;
        const QList<WebSearchResult> results = search();
        engine->setMode(FakeSearchEngine::Mode::Results);
        const QList<WebSearchResult> second = search();
        const QString printed = output.finish();
        // Disconnecting comes before the checks, because a failed check returns at once and would
        // leave the app connected for the following tests.
        testing::disconnectApp();
        QCOMPARE(results.first().title, QStringLiteral("Fallback"));
        QCOMPARE(second.size(), 2);
        QVERIFY(WebSearchService::engineClient()->usesProxy());
        // Both searches have to pass through the proxy, the refused one included, which makes at
        // least two forwarded requests.
        QVERIFY(proxy.forwarded() >= 2);
        QVERIFY(proxy.credentialsSeen().contains(QStringLiteral("user-1:") + kProxyPassword));
        QVERIFY(printed.contains(QStringLiteral("🌐 DuckDuckGoSearch with proxy")));
        QVERIFY(printed.contains(QStringLiteral("DuckDuckGo 검색 실패: ")));
        QVERIFY2(!printed.contains(kProxyPassword), qPrintable(QStringLiteral("the password was printed")));
    }

    // Without a backend the environment's values serve.
    void proxyFromTheEnvironment()
    {
        // The environment is set after init has reset the process state, so the first search finds
        // it when it picks the proxy.
        testing::FakeForwardProxy proxy(QStringLiteral("envuser"), kProxyPassword);
        qputenv("PROXY_AUTH", (QStringLiteral("envuser:") + kProxyPassword).toUtf8());
        qputenv("PROXY_ENDPOINT", QByteArray::number(proxy.port()).prepend("127.0.0.1:"));
        engine->setHits(FakeSearchEngine::numberedHits(3));
        testing::CapturedOutput output;
        const QList<WebSearchResult> results = search();
        const QString printed = output.finish();
        // Cleared before the checks, so that a failed one cannot leave the proxy set for later
        // tests.
        qunsetenv("PROXY_AUTH");
        qunsetenv("PROXY_ENDPOINT");
        QCOMPARE(results.size(), 3);
        QVERIFY(proxy.credentialsSeen().contains(QStringLiteral("envuser:") + kProxyPassword));
        // The backend lookup is tried first and its failure is printed; only then do the
        // environment's values come into use.
        QVERIFY(printed.contains(QStringLiteral("Failed to get IpRoyal proxy config: ")));
        QVERIFY(!printed.contains(kProxyPassword));
    }

    // One value missing: no proxy, and the client stays without one for the process.
    void halfConfiguredProxyStaysOff()
    {
        testing::FakeForwardProxy proxy(QStringLiteral("envuser"), kProxyPassword);
        qputenv("PROXY_AUTH", (QStringLiteral("envuser:") + kProxyPassword).toUtf8());
        engine->setHits(FakeSearchEngine::numberedHits(1));
        QCOMPARE(search().size(), 1);
        QVERIFY(!WebSearchService::engineClient()->usesProxy());
        // Now both values are present, but the first search has already settled the client. The
        // second one reuses it, so the proxy fake must still have forwarded nothing.
        qputenv("PROXY_ENDPOINT", QByteArray::number(proxy.port()).prepend("127.0.0.1:"));
        QCOMPARE(search().size(), 1);
        qunsetenv("PROXY_AUTH");
        qunsetenv("PROXY_ENDPOINT");
        QVERIFY(!WebSearchService::engineClient()->usesProxy());
        QCOMPARE(proxy.forwarded(), 0);
    }

    void endpointPath_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("path");
        // An address with no path, or with a bare slash, is given /search; a path of its own is
        // kept as it is.
        QTest::newRow("no path") << "" << "/search";
        QTest::newRow("slash") << "/" << "/search";
        QTest::newRow("own path") << "/api" << "/api";
    }

    void endpointPath()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, path);
        testing::FakeHostedSearch service(path);
        service.setAnswer(QJsonObject{{"results", QJsonArray{entry({{"title", "T"}, {"url", "https://t.example/"}})}}});
        // init has already pointed the search at the shared fake, so the state is reset again for
        // this local one. The engine's mode must be set afterwards, because freshProcess puts it
        // back to Results.
        freshProcess(service.baseUrl() + suffix);
        engine->setMode(FakeSearchEngine::Mode::NoResults);
        QCOMPARE(search().size(), 1);
        QCOMPARE(service.requestsTo(path).size(), 1);
    }

    void endpointWithoutScheme()
    {
        freshProcess(QStringLiteral("search.example/api"));
        // The hosted address only matters once the engine has found nothing, so without this mode
        // the faulty address would go unnoticed.
        engine->setMode(FakeSearchEngine::Mode::NoResults);
        testing::AppContainer container;
        WebSearchService service(container);
        try {
            testing::await(service.performWebSearch(QStringLiteral("q")));
            QFAIL("no failure");
        } catch (const WebSearchException& e) {
            // The message comes without the general failure prefix that the answers in
            // fallbackAnswers_data carry.
            QCOMPARE(e.message(), QStringLiteral("WEB_SEARCH_API_URL이 올바르지 않습니다: scheme missing"));
        }
    }

    void fallbackAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("urls");   // of the results
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("error");      // the message, when it fails
        // Of five entries two survive. name and link stand in for title and url, a null title
        // becomes Untitled, and a null is_news or a numeric date does no harm. The entry without
        // an address and the bare string are skipped one by one, and the youtu.be entry is
        // blocked.
        QTest::newRow("name and link") << QByteArray("{\"results\":[{\"name\":\"N\",\"link\":\"https://n.example/\",\"description\":\"D\",\"is_wiki\":true,\"date\":5},"
                                                     "{\"title\":\"No address\"},\"not an object\",{\"title\":\"Blocked\",\"url\":\"https://youtu.be/x\"},"
                                                     "{\"url\":\"https://u.example/\",\"title\":null,\"is_news\":null}]}")
                                       << 200 << QStringList{"https://n.example/", "https://u.example/"} << QStringList{"N", "Untitled"} << "";
        // A missing list counts as no results, while a results member of the wrong type, as in a
        // row below, is an error.
        QTest::newRow("no results member") << QByteArray("{}") << 200 << QStringList{} << QStringList{} << "";
        // A flag that is neither a boolean nor null fails the whole search, not just its own
        // entry.
        QTest::newRow("is_news yes") << QByteArray("{\"results\":[{\"url\":\"https://a.example/\",\"is_news\":\"yes\"}]}") << 200
                                     << QStringList{} << QStringList{} << "웹 검색 실패: \"is_news\" is not a boolean";
        QTest::newRow("results not a list") << QByteArray("{\"results\":{}}") << 200 << QStringList{} << QStringList{}
                                            << "웹 검색 실패: 검색 API 응답의 results가 목록이 아닙니다";
        QTest::newRow("not an object") << QByteArray("[1]") << 200 << QStringList{} << QStringList{}
                                       << "웹 검색 실패: 검색 API 응답이 JSON 객체가 아닙니다";
        // The HTTP error is itself a WebSearchException that gets wrapped once more, which is why
        // its class name appears inside the message.
        QTest::newRow("HTTP 500") << QByteArray("{\"detail\":\"boom\"}") << 500 << QStringList{} << QStringList{}
                                  << "웹 검색 실패: WebSearchException: 검색 API 호출 실패 (HTTP 500): {\"detail\":\"boom\"}";
    }

    void fallbackAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, titles);
        QFETCH(QString, error);
        engine->setMode(FakeSearchEngine::Mode::NoResults);
        hosted->setRawAnswer(body, status);
        testing::AppContainer container;
        WebSearchService service(container);
        try {
            const QList<WebSearchResult> results = testing::await(service.performWebSearch(QStringLiteral("q")));
            // A row that expects an error must not get this far. The other way round, an
            // unexpected error lands in the catch below and fails against the row's message.
            QVERIFY2(error.isEmpty(), "no failure");
            QStringList gotUrls, gotTitles;
            for (const WebSearchResult& r : results) {
                gotUrls << r.url;
                gotTitles << r.title;
            }
            QCOMPARE(gotUrls, urls);
            QCOMPARE(gotTitles, titles);
        } catch (const WebSearchException& e) {
            QCOMPARE(e.message(), error);
        }
    }

    void fallbackStopsAtThirty()
    {
        QJsonArray many;
        for (int i = 0; i < 35; ++i)
            many.append(entry({{"url", QStringLiteral("https://r%1.example/").arg(i)}}));
        // A non-boolean is_news makes the search throw, so reading on to this entry would end the
        // test with an exception instead of 30 results.
        many.append(entry({{"url", "https://late.example/"}, {"is_news", "late"}})); // never read
        engine->setMode(FakeSearchEngine::Mode::NoResults);
        hosted->setAnswer(QJsonObject{{"results", many}});
        const QList<WebSearchResult> results = search();
        QCOMPARE(results.size(), 30);
        // The addresses count from 0, so the thirtieth is r29.
        QCOMPARE(results.last().url, QStringLiteral("https://r29.example/"));
    }

    void fallbackDeadline()
    {
        // auto drops the reference, so this is a copy of the old value; a reference would change
        // along with the next line.
        const auto saved = WebSearchService::fallbackDeadline();
        WebSearchService::fallbackDeadline() = std::chrono::milliseconds(200);
        engine->setMode(FakeSearchEngine::Mode::NoResults);
        hosted->setStalled(true);
        testing::AppContainer container;
        WebSearchService service(container);
        // The message is kept and checked only after the fake and the deadline are restored. If
        // nothing is thrown it stays empty and the last check fails.
        QString message;
        try {
            testing::await(service.performWebSearch(QStringLiteral("q")));
        } catch (const WebSearchException& e) {
            message = e.message();
        }
        hosted->setStalled(false);
        WebSearchService::fallbackDeadline() = saved;
        QVERIFY2(message.startsWith(QStringLiteral("웹 검색 실패: ")), qPrintable(message));
    }

    void resultsCompareByAddress()
    {
        QCOMPARE((WebSearchResult{"A", "https://x/", "s"}), (WebSearchResult{"B", "https://x/", ""}));
        QVERIFY(!(WebSearchResult{"A", "https://x/", ""} == WebSearchResult{"A", "https://y/", ""}));
        // The snippet is compared on its own because equality of results would not notice its
        // loss.
        QCOMPARE(WebSearchService::fromSearchResult(EngineHit{"t", "u", "s"}).snippet, QStringLiteral("s"));
    }
};

QTEST_MAIN(WebSearchServiceTest)
#include "web_search_service_test.moc"
