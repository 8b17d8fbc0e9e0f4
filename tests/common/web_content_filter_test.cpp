// The section filter over picked pages and the provider container's web
// state: Korean particles, heading splits, scores, the 10-best and three-first
// rules, source lines, and the notifiers' new collections and identities.

#include "common/web_search/web_content_filter_service.h"
#include "common/web_search/web_content_providers.h"
#include "core/state/provider_container.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::common::web;
using Filter = WebContentFilterService;

namespace {

// Checks the filter's static steps one at a time on short Korean texts, then the whole filter over
// built pages, and last the notifiers that hold pages and results. Expected lists and scores are
// exact, so a changed weight, pattern order or sort order shows up. The provider tests each make
// their own container, which keeps their counts and lists independent of one another.
QString headed(int count, const QString& word, int withWord)
{
    QStringList lines;
    // Each heading gets one body line, and only the first withWord bodies hold the word.
    // headed(25, "사과", 12) gives 25 sections, of which 제목 0 to 제목 11 match and the other 13 say
    // 바나나.
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("## 제목 %1").arg(i) << (i < withWord ? word + QStringLiteral(" 이야기") : QStringLiteral("바나나"));
    return lines.join(QLatin1Char('\n'));
}

// Joins header and address, as in "제목 0@p0", so one list comparison covers order, heading and page
// of origin.
QStringList headersOf(const QList<MarkdownSection>& sections)
{
    QStringList headers;
    for (const MarkdownSection& s : sections)
        headers << s.header + QLatin1Char('@') + s.sourceUrl;
    return headers;
}

// Makes a new shared entry on each call. Shared pointers compare by identity, so two results with
// the same address are still different entries in the list comparisons below.
WebResultEntry result(const QString& url, const QString& title = QStringLiteral("t"))
{
    return std::make_shared<const WebSearchResult>(WebSearchResult{title, url, {}});
}

} // namespace

class WebContentFilterTest : public QObject {
    Q_OBJECT

private slots:
    void preprocessing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object particle") << "날씨를" << "날씨";
        // A pattern removes one match and is not run again, so the second 를 survives.
        QTest::newRow("one character per pattern") << "사과를를" << "사과를";
        // Only 요 goes. The 지 it uncovers would be stripped if it ended the text from the start,
        // but its turn does not come again. The Latin letters are lowercased as well.
        QTest::newRow("patterns in their order") << "Seoul이는지요" << "seoul이는지";
        // The 를 inside the sentence stays because the patterns look at the end of the text, not of
        // each word; 다 is what goes.
        QTest::newRow("only at the end of the whole text") << "사과를 먹는다" << "사과를 먹는";
        QTest::newRow("trimmed after") << " 서울 " << "서울";
    }

    void preprocessing()
    {
        QFETCH(QString, text);
        QTEST(Filter::preprocessKoreanText(text), "expected");
    }

    void keywords_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("keywords");
        // List order counts: the stripped 날씨 comes before 날씨를 as typed, and 서울, which has nothing
        // to strip, is listed once.
        QTest::newRow("particle kept and stripped") << "서울 날씨를" << QStringList{"서울", "날씨", "날씨를"};
        QTest::newRow("single syllable") << "가" << QStringList{};
        // Lowercasing comes before the test for repeats, so Qt and qt become one keyword.
        QTest::newRow("case and repeats") << "Qt qt 위젯" << QStringList{"qt", "위젯"};
    }

    void keywords()
    {
        QFETCH(QString, question);
        QTEST(Filter::extractKoreanKeywords(question), "keywords");
    }

    void sections_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("contents");
        // Text that stands under no heading is filed under the label (도입부).
        QTest::newRow("no heading") << "첫 줄\n둘째 줄" << QStringList{"(도입부)"} << QStringList{"첫 줄\n둘째 줄"};
        // The blank line counts as text before the heading and yields an introduction with empty
        // content. In the next row the heading is the very first line, so no introduction appears.
        QTest::newRow("blank line then heading") << "\n## 제목\n본문" << QStringList{"(도입부)", "제목"} << QStringList{"", "## 제목\n본문"};
        // The marks are removed from the header only; the content keeps its heading line exactly
        // as written.
        QTest::newRow("every # goes") << "## C# 기초\n내용" << QStringList{"C 기초"} << QStringList{"## C# 기초\n내용"};
        // A # at the start of a line opens a section even without a space after it, while one
        // further along the line is ordinary text.
        QTest::newRow("#tag opens, inner mark does not") << "글 #아님\n#tag\n끝" << QStringList{"(도입부)", "tag"} << QStringList{"글 #아님", "#tag\n끝"};
        // With nothing left after the marks are removed, the header falls back to the
        // introduction's label, and the section still starts at the ### line.
        QTest::newRow("empty heading") << "###\n내용" << QStringList{"(도입부)"} << QStringList{"###\n내용"};
        // Empty markdown still gives one section, so callers splitting a page do not get an empty
        // list here.
        QTest::newRow("empty markdown") << "" << QStringList{"(도입부)"} << QStringList{""};
    }

    void sections()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, contents);
        const QList<MarkdownSection> got = Filter::splitIntoSections(markdown, QStringLiteral("https://a"));
        QStringList h, c;
        for (const MarkdownSection& s : got) {
            h << s.header;
            c << s.content;
            QCOMPARE(s.sourceUrl, QStringLiteral("https://a"));
        }
        QCOMPARE(h, headers);
        QCOMPARE(c, contents);
    }

    // One match in the header, 10 on the raw text plus 8 on the preprocessed, outweighs two in the
    // content at 5 + 3 each: 18 against 16. Pair points come on top, 1 for a header and 0.5 for a
    // content.
    void scores_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("content");
        QTest::addColumn<double>("score");
        // 서울 19 (10 + 8 + pair 1), 날씨 19, 날씨를: pair "날씨" 1.
        QTest::newRow("header 서울 날씨") << "서울 날씨를" << "서울 날씨" << "" << 39.0;
        // 5 x 3 raw, 3 x 3 preprocessed, pair 0.5.
        QTest::newRow("three times in content") << "사과" << "과일" << "사과 한 개, 사과 두 개, 사과 세 개" << 24.5;
        // Keywords 사과 and 사과지; the preprocessed content "사과지 사과" lost the last 지:
        // 사과 10 + 6 + 0.5, 사과지 10 + 3 (once) + 0.5 + 0.5.
        QTest::newRow("end stripped") << "사과지" << "" << "사과지 사과지" << 30.5;
        // A single syllable makes no keyword, so the score stays 0 although header and content
        // both equal the question.
        QTest::newRow("no keywords") << "가" << "가" << "가" << 0.0;
    }

    void scores()
    {
        QFETCH(QString, question);
        QFETCH(QString, header);
        QFETCH(QString, content);
        QTEST(Filter::calculateKeywordScore(question, {header, content, {}}), "score");
    }

    void filtering_data()
    {
        QTest::addColumn<QStringList>("markdowns"); // one per page
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        // Twelve sections score and the two beyond the limit are cut. The empty "first" leaves the
        // leading section unchecked.
        QTest::newRow("12 of 25 score: the 10 best") << QStringList{headed(25, "사과", 12)} << "사과" << 10 << "";
        // 포도 occurs in no section, so the first three in page order come back instead of an empty
        // list.
        QTest::newRow("none scores: first three") << QStringList{headed(25, "사과", 12)} << "포도" << 3 << "제목 0@p0";
        QTest::newRow("first page has fewer") << QStringList{headed(2, "x", 0), headed(23, "x", 0)} << "포도" << 3 << "제목 0@p0";
        // Without pages there is nothing to fall back on, so the result is empty.
        QTest::newRow("no pages") << QStringList{} << "사과" << 0 << "";
    }

    void filtering()
    {
        QFETCH(QStringList, markdowns);
        QFETCH(QString, question);
        QFETCH(QString, first);
        QList<WebPageContent> pages;
        // Addresses p0, p1 and so on let headersOf() tell which page a section came from.
        for (int i = 0; i < markdowns.size(); ++i)
            pages.append({QStringLiteral("p%1").arg(i), QStringLiteral("T"), {}, markdowns[i]});
        const QList<MarkdownSection> got = Filter::filterWebContents(question, pages);
        QTEST(int(got.size()), "count");
        // Skipping rows without an expected header also keeps first() from being called on the
        // empty result of "no pages".
        if (!first.isEmpty())
            QCOMPARE(headersOf(got).first(), first);
        // Two sections of p0 and one of p1: the three are counted over all pages in order, not per
        // page.
        if (QByteArray(QTest::currentDataTag()) == "first page has fewer")
            QCOMPARE(headersOf(got), (QStringList{"제목 0@p0", "제목 1@p0", "제목 0@p1"}));
        // Once any section scores, sections without the word must not fill up the list.
        if (QByteArray(QTest::currentDataTag()).startsWith("12 of 25"))
            for (const MarkdownSection& s : got)
                QVERIFY(s.content.contains(QStringLiteral("사과")));
    }

    void context()
    {
        QCOMPARE(Filter::sectionsToContext({}), QString());
        // A source line is written when the address differs from the section before, not once per
        // address: a, a, b, a gives three lines, with a named twice.
        const QString text = Filter::sectionsToContext({{"가", "A1", "https://a"}, {"나", "A2", "https://a"}, {"다", "B1", "https://b"}, {"라", "A3", "https://a"}});
        QCOMPARE(text, QStringLiteral("## 🌐 웹에서 가져온 관련 정보\n\n**출처**: https://a\n\n### 가\nA1\n\n### 나\nA2\n\n"
                                      "**출처**: https://b\n\n### 다\nB1\n\n**출처**: https://a\n\n### 라\nA3\n\n"));
        QCOMPARE(text.count(QStringLiteral("**출처**")), 3);
    }

    void pagesProvider()
    {
        state::ProviderContainer container;
        int changes = 0;
        // Counts published collections. The six expected below are three adds, one removal and two
        // clears, so the initial empty list is not reported.
        container.watch(webContentProvider, nullptr, [&](const WebPages&) { ++changes; });
        auto& pages = container.notifier(webContentProvider);
        const WebPageContent a{"https://a", "A", "text", "md"};
        pages.addWebContent(a);
        pages.addWebContent(a); // no test for repeats
        pages.addWebContent({"https://b", "B", "b", "b"});
        QCOMPARE(container.read(webContentProvider)->size(), 3);
        // Removal goes by address and takes both copies of a, leaving b alone.
        pages.removeWebContentByUrl(QStringLiteral("https://a"));
        QCOMPARE(*container.read(webContentProvider), (QList<WebPageContent>{{"https://b", "B", "b", "b"}}));
        pages.clearWebContents();
        pages.clearWebContents(); // an equal empty list is still a new one
        QCOMPARE(changes, 6);
        QVERIFY(container.read(webContentProvider)->isEmpty());
    }

    void selectedAndCheckedProviders()
    {
        state::ProviderContainer container;
        auto& chat = container.notifier(selectedWebResultsProvider);
        auto& space = container.notifier(spaceSelectedWebResultsProvider);
        const WebResultEntry first = result(QStringLiteral("https://x"), QStringLiteral("first"));
        const WebResultEntry sameAddress = result(QStringLiteral("https://x"), QStringLiteral("second"));
        const WebResultEntry noAddress = result(QString());
        // Two of the four entries are kept: the repeated address loses to the earlier entry, and
        // an entry without an address is dropped.
        chat.addResults({first, sameAddress, noAddress, result(QStringLiteral("https://y"))});
        // Holds on to the published list, so the later pointer comparison can tell a new
        // collection from the same one with equal contents.
        const WebResultList before = container.read(selectedWebResultsProvider);
        QCOMPARE(before->size(), 2);
        QCOMPARE(before->first()->title, QStringLiteral("first"));
        chat.addResults({});
        QVERIFY(container.read(selectedWebResultsProvider) != before); // published anew
        QCOMPARE(*container.read(selectedWebResultsProvider), *before);
        QVERIFY(container.read(spaceSelectedWebResultsProvider)->isEmpty()); // independent instances
        space.addResults({first});
        QCOMPARE(container.read(selectedWebResultsProvider)->size(), 2);

        auto& checked = container.notifier(checkedWebResultsProvider);
        checked.toggle(first);
        checked.toggle(sameAddress); // another entry with the same address: both held
        QCOMPARE(*container.read(checkedWebResultsProvider), (QList<WebResultEntry>{first, sameAddress}));
        // The first toggle takes the entry out and the second appends it, which is why sameAddress
        // now leads.
        checked.toggle(first);
        checked.toggle(first); // twice: as it was, now at the end
        QCOMPARE(*container.read(checkedWebResultsProvider), (QList<WebResultEntry>{sameAddress, first}));
        QVERIFY(container.read(spaceCheckedWebResultsProvider)->isEmpty());
        checked.clear();
        QVERIFY(container.read(checkedWebResultsProvider)->isEmpty());
    }
};

QTEST_MAIN(WebContentFilterTest)
#include "web_content_filter_test.moc"
