// The texts a chat question carries (context blocks and prompts), the split of
// thinking sections, the titles of cited addresses and the entry maps: pure
// functions over small fixtures.

#include "features/command/services/chat_context_texts.h"
#include "features/command/view_models/chat/chat_citations.h"
#include "features/command/view_models/chat/chat_entry.h"
#include "features/command/view_models/chat/chat_thinking.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::command;
namespace text = vantorel::command::chat_text;

namespace {

// Builds a note whose author is fixed to "user-1". That id is what the block prints after
// "Author:", so the expected strings in noteBlock depend on it.
notes::NoteModel note(const QString& id, const QString& title, const QJsonArray& content, int likes = 0)
{
    notes::NoteModel n;
    n.id = id;
    n.title = title;
    n.content = content;
    n.creatorId = QStringLiteral("user-1");
    n.likesCount = likes;
    return n;
}

// Wraps the body as a single insert operation, adding no trailing line break, so the length given
// here is the length that is measured against the cut.
QJsonArray textOps(const QString& body) { return QJsonArray{QJsonObject{{"insert", body}}}; }

// One search result with fixed figures that later expectations spell out: max 0.8734 appears as
// 87.3%, the average 0.5 as 50.0%, the queries as "a, b", and the strategy and reasoning in the
// command prompt. Changing a value here breaks spaceBlocks or prompts.
QVariantMap spaceResult(const QString& content, const QVariantMap& metadata, double max = 0.8734)
{
    return {{"content", content}, {"metadata", metadata}, {"space_title", "내 공간"}, {"max_similarity", max},
            {"avg_similarity", 0.5}, {"matched_queries", QStringList{"a", "b"}}, {"query_count", 2},
            {"search_strategy", "multiple"}, {"decomposition_reasoning", "두 갈래"}};
}

} // namespace

// Each private slot is run by Qt Test as a test of its own. A slot ending in _data fills a table
// first, and the slot of the same name then runs once per row, so the column names must match the
// QFETCH names.
class ChatTextsTest : public QObject {
    Q_OBJECT

private slots:
    void plainTextOfDelta()
    {
        // Covers three things at once: a run of line breaks becomes one space, an insert that is
        // an object (an image) adds nothing, and the ends are trimmed.
        const QJsonArray ops{QJsonObject{{"insert", "첫 줄\n\n\n둘째"}}, QJsonObject{{"insert", QJsonObject{{"image", "x"}}}},
                             QJsonObject{{"insert", " 끝\n"}}};
        QCOMPARE(text::plainTextOfDelta(ops), QStringLiteral("첫 줄 둘째 끝"));
        // One operation that is not an object voids the whole delta: the readable "a" before the 3
        // is dropped too and the result is a null or empty string.
        QCOMPARE(text::plainTextOfDelta(QJsonArray{QJsonObject{{"insert", "a"}}, 3}), QString());
    }

    // Twelve notes over three keywords, five written in order; the 1000-character cut; empty and unreadable contents.
    void noteBlock()
    {
        QList<notes::NoteModel> found;
        // n0 sits exactly on the limit of 1000 characters and n1 one past it, so an off-by-one in
        // the cut fails one of the two. n2 to n4 cover no operations, an image without text, and
        // an operation that is a bare number.
        found << note("n0", "정확히 천", textOps(QString(1000, 'a'))) << note("n1", "천하나", textOps(QString(1001, 'b')), 3)
              << note("n2", "빈 노트", QJsonArray()) << note("n3", "그림만", QJsonArray{QJsonObject{{"insert", QJsonObject{{"image", "x"}}}}})
              << note("n4", "깨짐", QJsonArray{42});
        // Adds n5 to n11, which brings the list to twelve, well past the five that are written.
        for (int i = 5; i < 12; ++i)
            found << note(QStringLiteral("n%1").arg(i), QStringLiteral("노트 %1").arg(i), textOps("x"));
        const QString block = text::noteBlock(found);
        // The heading counts all twelve notes found, not the five written below it. The 1000
        // characters of n0 end without "...".
        QVERIFY(block.startsWith("## User's Personal Notes (12 relevant notes found):\n\n### Note Title: 정확히 천\nAuthor: user-1\nLikes: 0\n"
                                 "\nContent:\n" + QString(1000, 'a') + "\n\n---\n\n"));
        // From 1001 characters the first 1000 are kept and "..." is added, so the written text is
        // 1003 characters long.
        QVERIFY(block.contains("### Note Title: 천하나\nAuthor: user-1\nLikes: 3\n\nContent:\n" + QString(1000, 'b') + "...\n\n---\n\n"));
        // Notes with no text, whether empty or holding just an image, lose the "Content:" heading
        // altogether instead of showing it with nothing below.
        QVERIFY(block.contains("### Note Title: 빈 노트\nAuthor: user-1\nLikes: 0\n\n---\n\n### Note Title: 그림만\nAuthor: user-1\nLikes: 0\n\n---\n\n"));
        // Unreadable content is told apart from empty content by its own marker. Checking the end
        // of the block also proves that n4, the fifth note, is the last one written.
        QVERIFY(block.endsWith("### Note Title: 깨짐\nAuthor: user-1\nLikes: 0\n\n[Content unavailable]\n\n---\n\n"));
        QVERIFY(!block.contains("노트 5"));
        QCOMPARE(text::noteBlock({}), QString());
        // The rule between the parts is written when both are there. With one of them empty, the
        // other stands without a separator, as the next two checks show.
        QCOMPARE(text::withWebContent("N", "W"), QStringLiteral("N\n\n---\n\n## Web Content:\nW"));
        QCOMPARE(text::withWebContent("", "W"), QStringLiteral("## Web Content:\nW"));
        QCOMPARE(text::withWebContent("N", ""), QStringLiteral("N"));
    }

    // The same metadata is described by two functions that may disagree, so each row gives one
    // expectation for sourceLine and another for the source in the research passages.
    void sourceLines_data()
    {
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("researchSource");
        // A missing author and missing times are replaced by a fixed text and "-". The address is
        // added in the research passages but not in the plain source line.
        QTest::newRow("transcript without author or times")
            << QVariantMap{{"content_type", "youtube_transcript"}, {"title", "강의"}, {"original_url", "https://v/1"}}
            << "🎬 강의 (by 작성자 없음, -)" << "🎬 강의 (by 작성자 없음, -) - https://v/1";
        // With no file_type, the extension fills the brackets; spaceBlocks covers the case where
        // file_type is given.
        QTest::newRow("document with extension only")
            << QVariantMap{{"content_type", "document"}, {"file_name", "a.pdf"}, {"file_extension", "pdf"}}
            << "📄 a.pdf (pdf)" << "📄 a.pdf (pdf)";
        // Here the two functions part: a file name is enough for sourceLine to treat the result as
        // a document, while the research passages need the content type and fall back to the
        // space's title.
        QTest::newRow("no content type") << QVariantMap{{"file_name", "b.txt"}} << "📄 b.txt (문서)" << "📋 내 공간";
        QTest::newRow("other type") << QVariantMap{{"content_type", "web"}} << "📋 내 공간" << "📋 내 공간";
    }
    void sourceLines()
    {
        QFETCH(QVariantMap, metadata);
        QFETCH(QString, line);
        QFETCH(QString, researchSource);
        const QVariantMap r = spaceResult("내용", metadata);
        QCOMPARE(text::sourceLine(r), line);
        // The leading line break in the expected text means that a line comes before the source on
        // the command screen. The panel's passage starts with the source itself, as spaceBlocks
        // shows.
        QVERIFY(text::researchPassages(text::Screen::command, {r}).contains("\n출처: " + researchSource + "\n내용:\n"));
    }

    // 800 characters stay whole and 801 are cut in the ranked block; the plain block never cuts; 0.8734 is 87.3.
    void spaceBlocks()
    {
        const QVariantMap doc{{"content_type", "document"}, {"file_name", "f.txt"}, {"file_type", "txt"}};
        // The first content is 802 characters with its blanks, yet it must come out whole:
        // trimming happens before the length is compared with 800.
        const QList<QVariantMap> results{spaceResult(" " + QString(800, 'x') + " ", doc), spaceResult(QString(801, 'y'), doc)};
        const QString ranked = text::rankedSpaceBlock(results);
        QVERIFY(ranked.startsWith("## User's Space Documents (2 relevant documents found):\n\n### Document: 📄 f.txt (txt)\n"
                                  "Source: 📄 f.txt (txt)\nRelevance: 87.3%\n\nContent:\n" + QString(800, 'x') + "\n\n---\n\n"));
        QVERIFY(ranked.contains(QString(800, 'y') + "...\n"));
        const QString plain = text::plainSpaceBlock(results);
        QVERIFY(plain.startsWith("## User's Space Documents:\n\n### 📄 f.txt (txt)\nSource: "));
        QVERIFY(plain.contains(QString(801, 'y') + "\n"));
        QCOMPARE(text::plainSpaceBlock({}), QString());
        // The panel's form of a passage names the space as the source even though the metadata
        // describes a document with a file name, and it keeps all 801 characters.
        QCOMPARE(text::researchPassages(text::Screen::panel, {results[1]}),
                 "출처: 내 공간\n관련도: 87.3% (최고) / 50.0% (평균)\n매칭 쿼리: a, b\n매칭 수: 2개 쿼리\n내용:\n" + QString(801, 'y') + "\n");
    }

    void pdfPassages()
    {
        // chunk_index counts from 0 and the text from 1, so indexes 0 and 4 are printed as 1 and
        // 5. The gap between them shows that the number comes from the index and not from the
        // position in the list.
        const QList<QJsonObject> chunks{{{"content", " 첫 \n"}, {"chunk_index", 0}}, {{"content", "둘"}, {"chunk_index", 4}}};
        QCOMPARE(text::pdfPassages(chunks, std::nullopt), QStringLiteral("📄 PDF: Unknown\n📖 청크 1:\n첫\n\n---\n\n📄 PDF: Unknown\n📖 청크 5:\n둘\n"));
        QVERIFY(text::pdfAnalysisPrompt(std::nullopt, "P").contains("document titled \"Unknown\". \n\n📚 **How this works:**"));
        QVERIFY(text::pdfAnalysisPrompt(QStringLiteral("a.pdf"), "P").contains("\n\nRetrieved PDF chunks:\n\nP\n\n**Your Role:**"));
    }

    void prompts()
    {
        const QVariantMap doc{{"content_type", "document"}, {"file_name", "f.txt"}};
        // The last argument, the web content, is empty, so the web section's heading must be
        // missing from the prompt; line breaks around the other parts are compared exactly.
        const QString command = text::commandResearchPrompt("질문", {spaceResult("내용", doc)}, QString());
        QVERIFY(command.contains("- **Original Question**: 질문\n- **Search Strategy**: multiple\n- **Search Analysis**: 두 갈래\n\n"
                                 "**Search Results:**\n## 📚 Space 문서 정보\n제목: "));
        QVERIFY(!command.contains("WebContent 문서 정보"));
        // The headings hold emoji, so they are decoded as UTF-8 before the search. The raw bytes
        // are passed on to QVERIFY2, which makes a failure name the heading that was not found.
        for (const char* heading : {"## 🎯 **Response Guidelines**", "### 2. 🔗 **Source Integration** \n", "## 📖 Citation Guidelines",
                                    "## 🎯 **Final Goal**", "**Remember**: "})
            QVERIFY2(command.contains(QString::fromUtf8(heading)), heading);

        // Panel without results but with pages; without PDF and web nothing optional is added.
        const QString withWeb = text::panelResearchPrompt("질문", {}, QString(), "WEB");
        // An empty result list gives "unknown" and "N/A" for the strategy and analysis, and leaves
        // its section blank instead of removing it.
        QVERIFY(withWeb.contains("Search Strategy: unknown\nSearch Analysis: N/A\n\nMulti-Query Search Results:\n\n\n\n\nAdditional Web Content:\nWEB"));
        QVERIFY(withWeb.contains("\"[🌐 Web]\""));
        const QString bare = text::panelResearchPrompt("질문", {}, QString(), QString());
        // Without pages, item 3 of the list follows directly on the line before it, so no blank
        // line or gap is left where an optional item would stand.
        QVERIFY(bare.contains("matched multiple search queries\n3. **Prioritized"));
        QVERIFY(bare.contains("by leveraging the multi-dimensional search results.\n"));

        // The line of twelve blanks belongs to the expected text. It is built with QString(12, '
        // ') so that the count can be read.
        QVERIFY(text::spaceFallbackMessage("Q").endsWith("명시해주세요.\n" + QString(12, ' ') + "\n\n사용자 질문: Q"));
        QVERIFY(text::webContentPrompt(text::Screen::command, "W").contains("**Web Content Information:**\nW\n\n## 🚨 **CRITICAL CONSTRAINT"));
        QVERIFY(text::webContentPrompt(text::Screen::panel, "W").endsWith("Remember: Your credibility depends on strict adherence to the provided web content only."));
    }

    // In each row the answer is what came in, and the other two columns are how it is split. When
    // no thinking is found, normal equals the answer unchanged.
    void thinking_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("thinking");
        QTest::addColumn<QString>("normal");
        QTest::newRow("plan and greeting") << "<think> 계획 </think>\n\n안녕하세요" << "계획" << "안녕하세요";
        QTest::newRow("closing tag not yet") << "<think>계획 중\n\n안녕" << "" << "<think>계획 중\n\n안녕";
        // A section holding nothing but blanks does not count as thinking, so the tags stay, and
        // so do the four line breaks after them.
        QTest::newRow("blank section") << "<think>  </think>답\n\n\n\n끝" << "" << "<think>  </think>답\n\n\n\n끝";
        QTest::newRow("two sections") << "<think>a</think>x<think>b</think>" << "a\n\nb" << "x";
        // The whole paragraph with the capitalised word moves to the thinking part, and the line
        // breaks around the hole shrink to a single blank line.
        QTest::newRow("Function anywhere") << "앞\n\nCalls a Function here\n\n\n\n뒤" << "Calls a Function here" << "앞\n\n뒤";
        // "Extracted content" in the middle of a paragraph and "function" in lower case both leave
        // their paragraphs in the normal text.
        QTest::newRow("Extracted content only at the start")
            << "Extracted content: page\n\nnot Extracted content\n\nfunction lower" << "Extracted content: page"
            << "not Extracted content\n\nfunction lower";
    }
    void thinking()
    {
        QFETCH(QString, answer);
        QFETCH(QString, thinking);
        QFETCH(QString, normal);
        // The parentheses around ThinkingSplit are needed: the preprocessor would otherwise take
        // the comma inside the braces as separating macro arguments.
        QCOMPARE(parseThinkingContent(answer), (ThinkingSplit{thinking, normal}));
    }

    void urlTitles_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::newRow("segments") << "https://www.example.com/news/2024/tech/story.html" << "example.com - news/tech";
        QTest::newRow("three at most") << "https://a.org/x/y/z/w" << "a.org - x/y/z";
        QTest::newRow("host only") << "https://www.b.net/123/index.php" << "b.net";
        QTest::newRow("unparsable") << "not a url" << "not a url";
    }
    void urlTitles()
    {
        QFETCH(QString, url);
        QFETCH(QString, title);
        QCOMPARE(extractTitleFromUrl(url), title);
    }

    void citations()
    {
        // Two results share one address with different titles. The expected entry takes both title
        // and snippet from the second, so the later result wins.
        const QList<common::ai::PerplexitySearchResult> results{{"https://a/1", "첫", "s1"}, {"https://a/1", "나중", "s2"}};
        // The second address has no search result, so its title comes from the function passed in
        // and its snippet stays empty.
        const auto urls = citationsToUrls({"https://a/1", "https://www.example.com/news/2024/tech/story.html"}, results, extractTitleFromUrl);
        QCOMPARE(urls.referencedUrls,
                 (QList<common::ai::UrlInfo>{{"나중", "https://a/1", "s2"},
                                             {"example.com - news/tech", "https://www.example.com/news/2024/tech/story.html", ""}}));
        QVERIFY(urls.searchResultUrls.isEmpty());
    }

    // Keys keep their first order; a replaced value stays in place; null addresses are a present key.
    void entries()
    {
        // urlValue(std::nullopt) stores a null value under the key, which is different from never
        // setting the key: contains is true while urls() gives nothing.
        ChatEntry e = ChatEntry::answer("a").with(ChatEntry::thinking, "t").with(ChatEntry::urlData, urlValue(std::nullopt));
        e.set(ChatEntry::ai, "b");
        QCOMPARE(e.keys(), (QStringList{"AI", "thinking", "urlData"}));
        QCOMPARE(e.text(ChatEntry::ai), QStringLiteral("b"));
        QVERIFY(e.contains(ChatEntry::urlData) && !e.urls());
        e.set(ChatEntry::urlData, QVariant::fromValue(common::ai::ChatResponse{{{"t", "u", ""}}, {}}));
        QCOMPARE(e.urls()->referencedUrls.size(), 1);
        // The text is "b" in both, but e also carries thinking and urlData, so equality must look
        // at more than the answer's text.
        QVERIFY(!(e == ChatEntry::answer("b")));
    }
};

// Starts the tests with a QCoreApplication and no GUI, which is enough because nothing here
// creates a widget.
QTEST_GUILESS_MAIN(ChatTextsTest)
#include "chat_texts_test.moc"
