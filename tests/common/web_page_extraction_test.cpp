// Page extraction over fixture pages served on 127.0.0.1: furniture removed,
// the scored winner or the fall-back paragraphs, titles, Markdown with nested
// tables flattened, the too-little-content failures with their prefixes, and
// the download's limits (schemes, size, redirects, charset).

#include "common/web_search/html_dom.h"
#include "common/web_search/web_page_extractor.h"
#include "common/web_search/web_search_service.h"
#include "core/state/provider_container.h"
#include "support/fakes/fake_page_server.h"
#include "support/widgets/await.h"

#include <QFile>
#include <QTest>

using namespace vantorel;
using namespace vantorel::common::web;

namespace {

// Serves fixture and inline pages from a local server and runs them through WebSearchService, then
// checks title, plain text and Markdown or the failure message. initTestCase() registers every
// page before the tests ask for one. Most tests go through extract(), which waits for the result,
// or failure(), which turns the exception into its text. Scoring, table flattening, text
// collection and furniture removal are also called directly on inline HTML, without a download.
QByteArray fixture(const QString& name)
{
    // Looks the file up through Qt's test data search, so the working directory of the run does
    // not have to be the source folder.
    QFile file(QFINDTESTDATA(QStringLiteral("fixtures/web_pages/") + name));
    // Stops the whole run: an empty page would otherwise surface later as a misleading extraction
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

const QString kWrap = QStringLiteral("웹페이지 내용 추출 실패: ");
// A failure raised during extraction is wrapped with its class name inside, giving for a 404 "웹페이지
// 내용 추출 실패: WebSearchException: HTTP 404: …". Failures with only the outer prefix are matched
// through kWrap.
const QString kNested = kWrap + QStringLiteral("WebSearchException: ");
const QString kScriptPage = QStringLiteral("이 페이지는 iframe 또는 JavaScript를 사용하여 콘텐츠를 로드합니다. 직접 접근할 수 없습니다.");
const QString kTooLittle = QStringLiteral("페이지에서 충분한 콘텐츠를 찾을 수 없습니다.");
// The sentence is 65 characters long with its space, so four of them give 260, enough for the
// title tests not to end in a too-little-content failure.
const QByteArray kBody = "<p>" + QByteArray("Enough words in one paragraph to pass every limit of the reader. ").repeated(4) + "</p>";

} // namespace

class WebPageExtractionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakePageServer> pages;
    state::ProviderContainer container;

    // A path with a colon is taken as a full address and passed on untouched, which is how the
    // file:, data: and qrc: rows reach the service. Anything else is put behind the server's
    // address. The service is a local, so it lives until await() has the result.
    WebPageContent extract(const QString& path)
    {
        WebSearchService service(container);
        return testing::await(service.extractWebPageContent(path.contains(QLatin1Char(':')) ? path : pages->baseUrl() + path));
    }
    // Returns the message of a WebSearchException, or a marker text when extraction succeeds, so a
    // missing failure shows up as a readable mismatch. Exceptions of other types pass through.
    QString failure(const QString& path)
    {
        try {
            extract(path);
        } catch (const WebSearchException& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

private slots:
    void initTestCase()
    {
        pages = std::make_unique<testing::FakePageServer>();
        for (const char* name : {"news_article", "blog_post", "footer_nav_only", "script_shell", "tiny_page", "short_winner", "nested_tables"})
            pages->page(QStringLiteral("/%1").arg(QLatin1String(name)), fixture(QLatin1String(name) + QStringLiteral(".html")));
        // The content type names no charset, which leaves the page's own meta tag to decide the
        // decoding.
        pages->page(QStringLiteral("/euc_kr"), fixture(QStringLiteral("euc_kr.html")), "text/html");
        pages->page(QStringLiteral("/title4"), "<html><head><title>제목네개</title></head><body>" + kBody + "</body></html>");
        pages->page(QStringLiteral("/title3"), "<html><head><title>세글자</title></head><body>" + kBody + "</body></html>");
        pages->page(QStringLiteral("/missing"), "<html><body>gone</body></html>", "text/html", 404);
        pages->page(QStringLiteral("/huge"), "<html><body><p>" + QByteArray(20 * 1024 * 1024, 'x') + "</p></body></html>");
        // Builds a chain from /hop1 to /hop7, which then leads to /title4. Starting at /hop1 takes
        // seven redirects, at /hop6 only two, so one chain serves both the refused and the
        // followed case.
        for (int i = 1; i <= 6; ++i)
            pages->redirect(QStringLiteral("/hop%1").arg(i), QStringLiteral("/hop%1").arg(i + 1));
        pages->redirect(QStringLiteral("/hop7"), QStringLiteral("/title4"));
        // The first address is plain http, so only a scheme check on the redirect's target can
        // stop this one.
        pages->redirect(QStringLiteral("/to-file"), QStringLiteral("file:///etc/passwd"));
    }

    void newsArticle()
    {
        const WebPageContent page = extract(QStringLiteral("/news_article"));
        QCOMPARE(page.url, pages->baseUrl() + QStringLiteral("/news_article"));
        // og:title: one pass of double spaces, then line breaks as spaces.
        QCOMPARE(page.title, QStringLiteral("서울 시내버스   노선 개편 발표"));
        QVERIFY(page.content.startsWith(QStringLiteral("시내버스 노선 개편\n서울시는 다음 달부터")));
        // Text around an inline element is trimmed and joined without a space, so the number
        // sticks to its neighbours. The Markdown keeps it apart as bold.
        QVERIFY(page.content.contains(QStringLiteral("평균 대기 시간이3분줄어들")));
        // Words from the page's furniture must be missing from both outputs, since text and
        // Markdown are checked separately.
        for (const QString& furniture : {QStringLiteral("광고"), QStringLiteral("공유하기"), QStringLiteral("댓글"), QStringLiteral("무단"),
                                         QStringLiteral("정치"), QStringLiteral("트래커")}) {
            QVERIFY2(!page.content.contains(furniture), qPrintable(furniture));
            QVERIFY2(!page.markdown.contains(furniture), qPrintable(furniture));
        }
        QVERIFY2(page.markdown.startsWith(QStringLiteral("## 시내버스 노선 개편\n\n서울시는")), qPrintable(page.markdown));
        QVERIFY(page.markdown.contains(QStringLiteral("**3분**")));
        QVERIFY(page.markdown.contains(QStringLiteral("* 간선 노선 확대\n* 지선 노선 정리")));
        QVERIFY(page.markdown.contains(QStringLiteral("[안내 페이지](https://news.example/bus)")));
    }

    void blogPost()
    {
        const WebPageContent page = extract(QStringLiteral("/blog_post"));
        QCOMPARE(page.title, QStringLiteral("Qt로 만드는 데스크톱 앱"));
        QVERIFY(page.content.startsWith(QStringLiteral("Qt로 만드는 데스크톱 앱\nQt는 크로스 플랫폼")));
        QVERIFY(!page.content.contains(QStringLiteral("사이드바")));
        QVERIFY(page.markdown.startsWith(QStringLiteral("# Qt로 만드는 데스크톱 앱")));
        // Line breaks inside the code block have to survive, unlike those in ordinary text, where
        // blanks are folded.
        QVERIFY(page.markdown.contains(QStringLiteral("```\ncmake -S . -B build\ncmake --build build\n```")));
        QVERIFY(page.markdown.contains(QStringLiteral("| 모듈 | 용도 |\n| --- | --- |\n| Widgets | 화면 |")));
    }

    void classAndIdBonus()
    {
        const QString text = QString(QStringLiteral("Words. ")).repeated(30);
        // Both blocks hold the same text and differ in attributes only, so the subtraction below
        // leaves just the bonus. The mixed-case class and the upper-case id show that letter case
        // does not matter.
        const HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<div id=x>%1</div><div class='Main-Content' id='MAIN'>%1</div>").arg(text));
        const QList<HtmlNode*> divs = selectAll(doc.root(), u"div");
        QCOMPARE(contentScore(text, *divs[1]) - contentScore(text, *divs[0]), 100);
        QCOMPARE(contentScore(text, *divs[0]), 2 + 31 + 2); // 210/100 → 2, 30 stops → 31 pieces, one line
    }

    void fallbackParagraphs()
    {
        const WebPageContent page = extract(QStringLiteral("/short_winner"));
        // Fall-back paragraphs are joined by a blank line, so splitting on it recovers them one by
        // one.
        const QStringList parts = page.content.split(QStringLiteral("\n\n"));
        QCOMPARE(parts.size(), 5);
        QVERIFY(parts.first().startsWith(QStringLiteral("Paragraph four")));
        // The limit is strict: a paragraph needs more than 50 characters to be used.
        for (const QString& part : parts)
            QVERIFY(part.size() > 50);
        // The short winner is replaced by the paragraphs, not placed in front of them.
        QVERIFY(!page.content.contains(QStringLiteral("Short article")));
        QVERIFY(!page.content.contains(QStringLiteral("Paragraph seven")));
        QVERIFY(!page.content.contains(QStringLiteral("Exactly fifty")));
    }

    void nestedTables()
    {
        const WebPageContent page = extract(QStringLiteral("/nested_tables"));
        // In the outer table's cell the flattened rows stand on one line, their bars escaped.
        QVERIFY2(page.markdown.contains(QStringLiteral("| 서울 지역 **구분 \\| 요금** --- \\| --- 성인 \\| 1,500원 | 비고 |")), qPrintable(page.markdown));
        const HtmlDocument doc = HtmlDocument::parse(QStringLiteral(
            "<table><tr><th> A </th><th>B\n b</th></tr><tr><td>1</td><td></td><td>2</td></tr><tr></tr><tr><td>3</td></tr></table>"));
        // Header cells become one bold row followed by a divider. Blanks fold to one, so "B\n b"
        // reads "B b". An empty cell is dropped and its neighbour moves up (1, empty, 2 gives "1 |
        // 2"), a row without cells leaves no line, and a short row is not padded.
        QCOMPARE(flattenNestedTable(*selectFirst(doc.root(), u"table")), QStringLiteral("**A | B b**\n--- | ---\n1 | 2\n3"));
    }

    void furnitureGoesByTagOrAnyClassName()
    {
        const QString words = QString(QStringLiteral("Enough words in one paragraph to pass every limit. ")).repeated(6);
        // The class attribute is split at any whitespace and whole names are compared:
        // "x\n\tshare" and "ad " match, "sharer" does not. The aside goes by its tag alone. The
        // long first paragraph keeps the page above the content limits.
        const WebPageContent page = extractPageContent(
            QStringLiteral("https://x.test/"),
            QStringLiteral("<html><body><main><p>%1</p><div class=\"x\n\tshare\">SHARED</div><div class=\"sharer\">KEPT</div>"
                           "<aside>ASIDE</aside><p class=\"ad \">AD</p></main></body></html>")
                .arg(words));
        QVERIFY(page.content.contains(QStringLiteral("KEPT")));
        for (const QString& gone : {QStringLiteral("SHARED"), QStringLiteral("ASIDE"), QStringLiteral("AD")})
            QVERIFY2(!page.content.contains(gone) && !page.markdown.contains(gone), qPrintable(gone));
    }

    void textWalk()
    {
        const HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<div><p>plain <b>bold</b></p><ul><li>one</li><li>two</li></ul>tail</div>"));
        // Each text piece is trimmed, so "plain " and "bold" join without a space. A break follows
        // the paragraph and the first item, but none separates the last item from the text after
        // the list.
        QCOMPARE(collectText(*selectFirst(doc.root(), u"div")), QStringLiteral("plainbold\none\ntwotail\n"));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // Four characters are the shortest title accepted; with three, the page is reported as
        // having no title.
        QTest::newRow("four characters") << "/title4" << "제목네개";
        QTest::newRow("three characters") << "/title3" << "제목 없음";
    }

    void titles()
    {
        QFETCH(QString, path);
        QTEST(extract(path).title, "title");
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // exact, or a prefix ending in "…"
        QTest::newRow("empty address") << "" << "URL이 비어있습니다";
        // Once footer and navigation are removed nothing readable is left, so this page gets the
        // same message as the script-only shell. The 30-character page does have text and gets the
        // other message.
        QTest::newRow("text only in footer and nav") << "/footer_nav_only" << kNested + kScriptPage;
        QTest::newRow("script-only shell") << "/script_shell" << kNested + kScriptPage;
        QTest::newRow("30 characters") << "/tiny_page" << kNested + kTooLittle;
        QTest::newRow("status 404") << "/missing" << kNested + QStringLiteral("HTTP 404: 페이지를 불러올 수 없습니다");
        QTest::newRow("file") << "file:///etc/passwd" << kWrap + QStringLiteral("…");
        QTest::newRow("data") << "data:text/html,<p>secret</p>" << kWrap + QStringLiteral("…");
        QTest::newRow("qrc") << "qrc:/fonts/x.ttf" << kWrap + QStringLiteral("…");
        QTest::newRow("redirect to a file") << "/to-file" << kWrap + QStringLiteral("…");
        QTest::newRow("20 MB body") << "/huge" << kWrap + QStringLiteral("…");
        QTest::newRow("seven redirects") << "/hop1" << kWrap + QStringLiteral("…");
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // extract() would put the server's address in front of an empty path and so ask for a real
        // page. The service is therefore called directly, and its message carries neither prefix.
        if (path.isEmpty()) {
            WebSearchService service(container);
            try {
                testing::await(service.extractWebPageContent(QString()));
                QFAIL("no failure");
            } catch (const WebSearchException& e) {
                QCOMPARE(e.message(), message);
            }
            return;
        }
        const QString got = failure(path);
        // chopped(1) takes off the "…" to leave the prefix. The "root:" check makes sure that
        // nothing read from the password file ends up in the message.
        if (message.endsWith(QStringLiteral("…")))
            QVERIFY2(got.startsWith(message.chopped(1)) && !got.contains(QStringLiteral("root:")), qPrintable(got));
        else
            QCOMPARE(got, message);
    }

    // Two redirects, /hop6 to /hop7 to /title4, stay within the limit that seven exceed.
    void fewRedirectsAreFollowed() { QCOMPARE(extract(QStringLiteral("/hop6")).title, QStringLiteral("제목네개")); }

    void eucKrByMetaCharset()
    {
        const WebPageContent page = extract(QStringLiteral("/euc_kr"));
        // Bytes decoded with the wrong charset would garble the Hangul, so the exact title proves
        // the meta tag was used.
        QCOMPARE(page.title, QStringLiteral("한글 인코딩 페이지"));
        QVERIFY2(page.content.startsWith(QStringLiteral("이 페이지는 EUC-KR로 저장되어 있습니다.")), qPrintable(page.content));
    }
};

QTEST_MAIN(WebPageExtractionTest)
#include "web_page_extraction_test.moc"
