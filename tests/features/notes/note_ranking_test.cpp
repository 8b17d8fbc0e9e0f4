// The local half of note search: the similarity score, keyword preparation,
// the word, spaceless and question tests, and the ranking of kept notes.

#include "core/error.h"
#include "features/notes/services/note_search.h"
#include "features/notes/services/text_similarity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vantorel::notes;
using namespace vantorel::notes::search;

namespace {

// Building a NoteModel from a row without creator_id or created_at throws, so both are filled in
// even where a test looks at neither. The content may be any JSON value, so a test can pass
// operations or something else.
QJsonObject row(const QString& id, const QString& title, const QJsonValue& content)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("creator_id"), QStringLiteral("u1")},
                       {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00+00:00")},
                       {QStringLiteral("note_likes"), QJsonArray{QJsonObject{{QStringLiteral("count"), 0}}}}};
}

QJsonArray delta(const QString& text) { return QJsonArray{QJsonObject{{QStringLiteral("insert"), text}}}; }

// The id of a NoteModel is optional. An absent one becomes an empty text, so the list keeps its
// length and order when two rankings are compared.
[[maybe_unused]] QStringList ids(const QList<NoteModel>& notes)
{
    QStringList out;
    for (const NoteModel& n : notes)
        out << n.id.value_or(QString());
    return out;
}

// Takes the route over built rows. The id is read through note() and dereferenced unchecked, so a
// row passed here must read as a full note and have an id.
QStringList keptIds(const QJsonArray& rows, const QString& keyword, const QString& question)
{
    QStringList out;
    for (const Candidate& c : keepMatchingRows(rows, sanitizeKeyword(keyword), Question(question)))
        out << *c.note().id;
    return out;
}

// JSON text written with ' for " (the texts below hold no ').
QByteArray quoted(QByteArray text) { return text.replace('\'', '"'); }

// The rows as one answer text, read without building them.
QByteArray answerOf(const QJsonArray& rows) { return QJsonDocument(rows).toJson(QJsonDocument::Compact); }

// Reads the id from the row object and not through note(), because the rows of the answer tests
// have no creator_id or created_at and would not read as notes.
QStringList idsOf(const QList<Candidate>& kept)
{
    QStringList out;
    for (const Candidate& c : kept)
        out << c.rowObject().value(QStringLiteral("id")).toString();
    return out;
}

// A text that was not read gives a list of one marker, so it cannot be mistaken for an answer that
// was read but kept nothing, which gives an empty list.
QStringList keptIdsFromText(const QJsonArray& rows, const QString& keyword, const QString& question)
{
    const std::optional<KeptRows> read = keepMatchingRows(answerOf(rows), sanitizeKeyword(keyword), Question(question));
    return read ? idsOf(read->kept) : QStringList{QStringLiteral("(not read)")};
}

// An answer of more than a few megabytes, so it is read in parts at once:
// rows with and without the keyword, some with text only the JSON reader
// reads plainly. With `nestedOpenings` one row in the middle holds megabytes
// of operations that open as a row does (their first key "id"): parts read
// from a place inside it read as lists of rows.
// `untitledRow` leaves that row's title out (the tests throw on it).
QByteArray largeAnswer(int rows, bool nestedOpenings, int untitledRow = -1)
{
    // A row of eight operations takes a little over 600 bytes, so 9000 rows make more than 5 MB.
    // The nested row adds 60000 operations of almost 80 bytes, over 4 MB more.
    QByteArray out = "[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            out += ", \n ";
        out += "{\"id\":\"" + QByteArray::number(i) + "\",";
        // The title brings its own comma, so leaving it out still gives valid JSON: the row then
        // fails for its missing title and not for its syntax.
        if (i != untitledRow)
            out += "\"title\":\"" + QByteArray(i % 13 == 0 ? "Quarterly plan " : "회의록 ") + QByteArray::number(i) + "\",";
        out += "\"content\":[";
        // For 9000 rows this is row 4500. About as much text lies before it as after it, so a cut
        // near the middle of the answer falls among its operations.
        const bool nested = nestedOpenings && i == rows / 2;
        for (int op = 0; op < (nested ? 60000 : 8); ++op) {
            if (op > 0)
                out += ", ";
            out += nested ? "{\"id\":\"op\",\"insert\":\"" : "{\"insert\":\"";
            out += i % 17 == 0 && op == 3 ? "Café budget" : "오늘 회의 정리 and notes of the sprint review";
            out += "\\n\"}";
        }
        out += "],\"note_likes\":[{\"count\":" + QByteArray::number(i % 5) + "}]}";
    }
    return out + "]";
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once per row of
// that table. A failing QCOMPARE or QVERIFY returns from the slot, so later lines may rely on what
// earlier ones checked.
class NoteRankingTest : public QObject {
    Q_OBJECT

private slots:
    void similarity_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("score");
        QTest::newRow("same words, other case") << QStringLiteral("Plan A") << QStringLiteral("plan a") << 1.0;
        QTest::newRow("spaceless, other word") << QStringLiteral("PlanA") << QStringLiteral("planb") << 0.0;
        // Text of Hangul alone leaves one empty term on either side, and two empty terms are
        // equal. The score is therefore 1 for any such pair, not a measure of the shared 회의.
        QTest::newRow("hangul only on both sides") << QStringLiteral("회의록") << QStringLiteral("오늘회의") << 1.0;
        QTest::newRow("hangul against ascii") << QStringLiteral("회의") << QStringLiteral("plan") << 0.0;
        // Each side has two terms and shares one: 1 / (√2 · √2) = 0.5.
        QTest::newRow("half the terms") << QStringLiteral("a b") << QStringLiteral("a c") << 0.5;
        // The term counts are (2, 1) for a and b against (1, 0), so the cosine is 2 / √5 = 0.894,
        // which is rounded to two places.
        QTest::newRow("counts weigh, rounded") << QStringLiteral("a a b") << QStringLiteral("a") << 0.89;
        QTest::newRow("punctuation dropped") << QStringLiteral("C++, plan!") << QStringLiteral("c plan") << 1.0;
    }
    void similarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, score);
        // QCOMPARE allows doubles only a tiny relative difference, so an unrounded 0.8944 would
        // not pass for 0.89.
        QCOMPARE(TextSimilarity().score(a, b), score);
    }

    // Sanitizing decides which characters of the keyword survive, and likePattern then escapes
    // what LIKE would read as a wildcard and puts % on both ends. An empty keyword gives %%, which
    // matches any text.
    void keywordPreparation_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("only removed characters") << QStringLiteral("!!!") << QString() << QStringLiteral("%%");
        QTest::newRow("hangul with marks") << QStringLiteral("  (회의, 록)! ") << QStringLiteral("회의, 록") << QStringLiteral("%회의, 록%");
        // Sanitizing lets the underscore through, and in LIKE it stands for any one character.
        // Without the escape, a_b would also match axb.
        QTest::newRow("underscore is escaped") << QStringLiteral("a_b") << QStringLiteral("a_b") << QStringLiteral("%a\\_b%");
        QTest::newRow("wildcards and backslash go") << QStringLiteral("50%\\*x") << QStringLiteral("50x") << QStringLiteral("%50x%");
        QTest::newRow("jamo and ideographic marks") << QStringLiteral("ㅋㅋ。、🎉") << QStringLiteral("ㅋㅋ。、") << QStringLiteral("%ㅋㅋ。、%");
    }
    void keywordPreparation()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, sanitized);
        QFETCH(QString, pattern);
        QCOMPARE(sanitizeKeyword(keyword), sanitized);
        QCOMPARE(likePattern(sanitizeKeyword(keyword)), pattern);
        // Checks likePattern on its own with characters that sanitizing would have removed: %, _
        // and the backslash each get a backslash in front, so it does not depend on a sanitized
        // keyword.
        QCOMPARE(likePattern(QStringLiteral("5%_\\")), QStringLiteral("%5\\%\\_\\\\%"));
    }

    // The expected values fit word edges that only ASCII word characters make. In a회의b the edges
    // lie between a and 회 and between 의 and b, while 회의록 has no ASCII letter and so no edge at
    // all.
    void wholeWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("found");
        QTest::newRow("ascii word") << QStringLiteral("the plan a") << QStringLiteral("plan") << true;
        QTest::newRow("inside a word") << QStringLiteral("planning") << QStringLiteral("plan") << false;
        // The first plan is followed by n and fails, so the search has to go on to later
        // occurrences before it gives up.
        QTest::newRow("second occurrence counts") << QStringLiteral("planning, plan") << QStringLiteral("plan") << true;
        QTest::newRow("hangul inside hangul") << QStringLiteral("회의록") << QStringLiteral("회의") << false;
        QTest::newRow("hangul between ascii") << QStringLiteral("a회의b") << QStringLiteral("회의") << true;
        // With an empty word the result depends on whether the text has an edge anywhere: x has
        // one at its start, 회의 has none.
        QTest::newRow("empty word, ascii text") << QStringLiteral("x") << QString() << true;
        QTest::newRow("empty word, hangul text") << QStringLiteral("회의") << QString() << false;
    }
    void wholeWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(bool, found);
        QCOMPARE(containsWholeWord(text, word), found);
    }

    // A question passes when its text without spaces lies in the title or content, or when enough
    // of its words are found. One word of three is enough and one of four is not, so the limit
    // lies above 1/4 and at or below 1/3.
    void questionTest_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("passes");
        // title "Budget plan", content "review of q3 numbers"
        QTest::newRow("empty question") << QString() << true;
        QTest::newRow("whole question without spaces") << QStringLiteral("budget  PLAN") << true;
        // With the stop words gone no word is left to find, and that fails, whereas the empty
        // question passes.
        QTest::newRow("stop words only") << QStringLiteral("의 는  및") << false;
        QTest::newRow("one of three words") << QStringLiteral("numbers cats dogs") << true;
        QTest::newRow("one of four words") << QStringLiteral("numbers cats dogs birds") << false;
        // Only numbers is found. Counted with the two stop words it would be one of five and fail;
        // without them it is one of three and passes.
        QTest::newRow("stop words do not count") << QStringLiteral("numbers 의 cats 는 dogs") << true;
    }
    void questionTest()
    {
        QFETCH(QString, question);
        QFETCH(bool, passes);
        QCOMPARE(questionMatches(QStringLiteral("Budget plan"), QStringLiteral("review of q3 numbers"), Question(question)), passes);
    }

    // The inserts are joined with nothing between them. An embedded object is written as {key:
    // value}, and an operation without an insert adds nothing, so the retain leaves no trace
    // between the image and b.
    void contentTextOfOperations()
    {
        const QJsonArray ops{QJsonObject{{QStringLiteral("insert"), QStringLiteral("a")}},
                             QJsonObject{{QStringLiteral("insert"), QJsonObject{{QStringLiteral("image"), QStringLiteral("http://x/p.png")}}}},
                             QJsonObject{{QStringLiteral("retain"), 3}},
                             QJsonObject{{QStringLiteral("insert"), QStringLiteral("b\n")}}};
        QCOMPARE(contentText(ops), QStringLiteral("a{image: http://x/p.png}b\n"));
        QCOMPARE(contentText(QStringLiteral("plain")), QStringLiteral("plain"));
        // A missing content becomes the word null and not an empty text.
        QCOMPARE(contentText(QJsonValue(QJsonValue::Undefined)), QStringLiteral("null"));
    }

    // The question zzz occurs in none of the three rows, so in the cases that use it the keyword
    // alone decides.
    void localTestsKeepWhatFits_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("word in title") << QStringLiteral("plan") << QStringLiteral("zzz") << QStringList{QStringLiteral("plan")};
        // 회의 is no whole word inside 회의록, so the row is kept by the test that drops white space
        // and looks for the keyword anywhere.
        QTest::newRow("keyword inside a hangul word") << QStringLiteral("회의") << QStringLiteral("zzz") << QStringList{QStringLiteral("meeting")};
        // Both sides lose their spaces: budgetreview is found in budgetreview, although re and
        // view are split in the keyword.
        QTest::newRow("spaceless containment") << QStringLiteral("budget re view") << QStringLiteral("zzz") << QStringList{QStringLiteral("plan")};
        QTest::newRow("question decides") << QStringLiteral("nothing") << QStringLiteral("image") << QStringList{QStringLiteral("photo")};
        // The keyword is empty after sanitizing, and an empty text is contained in any text, so no
        // row is dropped.
        QTest::newRow("empty keyword keeps all") << QStringLiteral("!!!") << QStringLiteral("zzz")
                                                 << QStringList{QStringLiteral("plan"), QStringLiteral("meeting"), QStringLiteral("photo")};
    }
    void localTestsKeepWhatFits()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, question);
        QFETCH(QStringList, kept);
        const QJsonArray rows{
            row(QStringLiteral("plan"), QStringLiteral("Plan A"), delta(QStringLiteral("budget review\n"))),
            row(QStringLiteral("meeting"), QStringLiteral("회의록"), delta(QStringLiteral("오늘 회의\n"))),
            row(QStringLiteral("photo"), QStringLiteral("사진"),
                QJsonArray{QJsonObject{{QStringLiteral("insert"), QJsonObject{{QStringLiteral("image"), QStringLiteral("http://x/p.png")}}}}}),
        };
        QCOMPARE(keptIds(rows, keyword, question), kept);
        // The same rows go through the second reader as one JSON text and must give the same ids
        // in the same order.
        QCOMPARE(keptIdsFromText(rows, keyword, question), kept);
    }

    void rankingKeepsTheTenBest()
    {
        QJsonArray rows;
        for (int i = 0; i < 11; ++i)
            rows.append(row(QStringLiteral("other%1").arg(i), QStringLiteral("Plan %1").arg(i), delta(QStringLiteral("x\n"))));
        // The best row is appended last, so it can come first only by its score and not by the
        // order of the rows.
        rows.append(row(QStringLiteral("best"), QStringLiteral("Plan A"), delta(QStringLiteral("plan a"))));
        const Question question(QStringLiteral("plan a"));
        const QList<Candidate> kept = keepMatchingRows(rows, QStringLiteral("plan"), question);
        // Filtering sets no limit and keeps the row order, so kept.last() below is the best row.
        // The cut to ten belongs to rankNotes.
        QCOMPARE(kept.size(), 12);
        const QList<NoteModel> best = rankNotes(kept, question, TextSimilarity());
        QCOMPARE(best.size(), 10);
        QCOMPARE(*best.first().id, QStringLiteral("best"));
        // Title and content both equal the question once case is folded: 0.3 · 1 for the title,
        // 0.7 · 1 for the content and a fixed 0.2 make 1.2.
        QCOMPARE(noteScore(kept.last(), question, TextSimilarity()), 1.2);
        for (const Candidate& c : kept)
            QVERIFY(noteScore(c, question, TextSimilarity()) >= 0.2);
        // Nothing resembles an empty question here, so the fixed 0.2 is what remains.
        QCOMPARE(noteScore(kept.first(), Question(QString()), TextSimilarity()), 0.2);
        const std::optional<KeptRows> read = keepMatchingRows(answerOf(rows), QStringLiteral("plan"), question);
        QVERIFY(read.has_value());
        QCOMPARE(read->rows, 12);
        // The other eleven rows tie at 0.3 · 0.5 + 0.2 = 0.35, so equal id lists also require that
        // both readings order and cut the ties alike.
        QCOMPARE(ids(rankNotes(read->kept, question, TextSimilarity())), ids(best));
    }

    // Filtering reads each text once in a folded form (with a shortcut for ASCII and
    // Hangul); what it keeps and how it scores must equal the plain reading,
    // characters whose lower case is longer or ASCII included.
    void foldedTextsReadAsThePlainOnes_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("kept");
        QTest::newRow("capitals") << "PLAN A" << "Budget" << "plan" << "plan a" << true;
        // The lower case is i, a combining dot and then dea, one character longer than the title.
        // The keyword i fits, but the dot keeps idea from being found as one piece.
        QTest::newRow("dotted capital I lowers to i and a mark") << "İdea" << "x" << "i" << "idea" << true;
        // The title is not ASCII, but its lower case is, so a choice made on the unfolded
        // characters must not miss the plain key.
        QTest::newRow("kelvin sign lowers to k") << "\u212Aey" << "x" << "key" << "key" << true;
        QTest::newRow("capital umlaut") << "ÄPFEL" << "x" << "äpfel" << "äpfel" << true;
        // Both kinds of space count as white space: the content becomes 회의 for the keyword and the
        // title becomes ab for the question.
        QTest::newRow("no-break and ideographic spaces") << "a\u00A0b" << "회\u3000의" << "회의" << "ab" << true;
        QTest::newRow("hangul only") << "회의록" << "오늘 회의" << "없음" << "오늘 회의" << true;
        QTest::newRow("nothing fits") << "Plan" << "budget" << "zzz" << "qqq" << false;
    }
    void foldedTextsReadAsThePlainOnes()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, keyword);
        QFETCH(QString, question);
        QFETCH(bool, kept);
        const QJsonArray rows{row(QStringLiteral("n"), title, delta(content))};
        const Question asked(question);
        const QList<Candidate> found = keepMatchingRows(rows, sanitizeKeyword(keyword), asked);
        const QString spacelessKeyword = withoutWhiteSpace(sanitizeKeyword(keyword)).toLower();
        // The plain rule spelled out: a row stays if the keyword is a whole word of the title or
        // the content, lies in either one without white space, or if the question matches. Title
        // and content are tested apart, never joined.
        const bool plain = containsWholeWord(title.toLower(), sanitizeKeyword(keyword).toLower()) ||
                           containsWholeWord(content.toLower(), sanitizeKeyword(keyword).toLower()) ||
                           withoutWhiteSpace(title.toLower()).contains(spacelessKeyword) ||
                           withoutWhiteSpace(content.toLower()).contains(spacelessKeyword) ||
                           questionMatches(title, content, asked);
        QCOMPARE(!found.isEmpty(), plain);
        QCOMPARE(!found.isEmpty(), kept);
        // The case that fits nothing ends here, as first() below needs a list that is not empty.
        if (found.isEmpty())
            return;
        QVERIFY(found.first().folded);
        // A copy with the flag cleared keeps the same row, so its score comes from the plain texts
        // and serves as the measure for both folded candidates.
        Candidate unfolded = found.first();
        unfolded.folded = false;
        const std::optional<KeptRows> read = keepMatchingRows(answerOf(rows), sanitizeKeyword(keyword), asked);
        QVERIFY(read.has_value());
        QCOMPARE(read->kept.size(), 1);
        QVERIFY(read->kept.first().folded);
        // Title and content as questions give high scores, KEY tests the folding of the question
        // itself, and the empty text tests the lower end.
        for (const QString& q : {question, title, content, QStringLiteral("KEY"), QString()}) {
            const Question other(q);
            QCOMPARE(noteScore(found.first(), other, TextSimilarity()), noteScore(unfolded, other, TextSimilarity()));
            QCOMPARE(noteScore(read->kept.first(), other, TextSimilarity()), noteScore(unfolded, other, TextSimilarity()));
        }
    }

    // An answer's text is read without building its rows where it can be, and
    // what it keeps and scores is what reading the text as JSON gives; a text
    // it cannot read is left to the JSON reader (not read).
    void answerTextsReadAsTheirJson_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("read");
        const QByteArray plan = quoted("'title':'Plan A','content':[{'insert': 'Budget review\\n'}]");
        QTest::newRow("the backend's layout") << quoted("[{'id':'1'," + plan + "}, \n {'id':'2'," + plan + "}]") << "budget" << "plan" << true;
        // Decoded, the insert is aAb/c"d\e and a line break, so the keyword aab fits only after
        // both decoding and folding.
        const QByteArray escapes = quoted("[{'id':'1','title':'T','content':[{'insert':'a\\u0041b\\/c\\'d\\\\e\\n'}]}]");
        QTest::newRow("escapes read as text") << escapes << "aab" << "c\"d\\e" << true;
        QTest::newRow("question across escapes") << escapes << "zzz" << "aab/c\"d\\e" << true;
        QTest::newRow("escaped accent") << quoted("[{'id':'1','title':'Caf\\u00e9','content':[]}]") << "zzz" << "café" << true;
        // The escape is a real character between a and b. Dropping it would join them and let the
        // keyword fit.
        QTest::newRow("escaped NUL") << quoted("[{'id':'1','title':'T','content':[{'insert':'a\\u0000b'}]}]") << "ab" << "zzz" << true;
        // The inserts join to 오늘 회의 정리, so the keyword is found although neither operation holds
        // it whole.
        QTest::newRow("keyword across two inserts") << quoted("[{'id':'1','title':'T','content':[{'insert':'오늘 회'},{'insert':'의 정리\\n'}]}]")
                                                    << "회의" << "zzz" << true;
        // Reading the title and content as one run would give 오늘회의 and keep the row wrongly.
        QTest::newRow("never across title and content") << quoted("[{'id':'1','title':'오늘 회','content':[{'insert':'의'}]}]")
                                                        << "회의" << "zzz" << true;
        QTest::newRow("content before title") << quoted("[{'id':'1','content':[{'insert':'의'}],'title':'회'}]") << "회의" << "의" << true;
        QTest::newRow("embed of texts in key order")
            << quoted("[{'id':'1','title':'T','content':[{'insert':{'alt':'Photo','image':'http://x/p.png'}}]}]")
            << "zzz" << "{alt: photo, image" << true;
        // QJsonObject holds its keys sorted, so the JSON reading writes alt before image. The text
        // reader has to give that order too, whatever order the answer has.
        QTest::newRow("embed keys out of order")
            << quoted("[{'id':'1','title':'T','content':[{'insert':{'image':'http://x/p.png','alt':'Photo'}}]}]")
            << "zzz" << "{alt: photo, image" << true;
        QTest::newRow("embed with a number") << quoted("[{'id':'1','title':'T','content':[{'insert':{'image':'p','width':300}}]}]")
                                             << "zzz" << "width: 300}" << true;
        const QByteArray twoTitles = quoted("[{'id':'1','title':'alpha','title':'beta','content':[]}]");
        QTest::newRow("repeated title, the last counts") << twoTitles << "beta" << "zzz" << true;
        // The JSON reading keeps beta alone, so a reader that tests each title as it passes must
        // take back its match on alpha.
        QTest::newRow("repeated title, the first is gone") << twoTitles << "alpha" << "zzz" << true;
        QTest::newRow("escaped key") << quoted("[{'id':'1','\\u0074itle':'beta','content':[]}]") << "beta" << "zzz" << true;
        QTest::newRow("content as a text") << quoted("[{'id':'1','title':'T','content':'plain words'}]") << "words" << "zzz" << true;
        QTest::newRow("operations without text")
            << quoted("[{'id':'1','title':'T','content':[{'retain':3},5,{'insert':'hello'},{'delete':1}]}]") << "hello" << "zzz" << true;
        // Counts as read because throwing is an outcome of its own; the JSON route must throw the
        // same error type for this row.
        QTest::newRow("a row without title throws") << quoted("[{'id':'1','content':[]}]") << "x" << "zzz" << true;
        QTest::newRow("jamo and marks are plain") << quoted("[{'id':'1','title':'ㅋㅋ 회의。','content':[]}]") << "ㅋㅋ회의" << "zzz" << true;
        QTest::newRow("ideographic space is white space") << quoted("[{'id':'1','title':'회\u3000의','content':[]}]") << "회의" << "zzz" << true;
        QTest::newRow("capitals fold") << quoted("[{'id':'1','title':'QUARTERLY Plan','content':[]}]") << "Quarterly" << "PLAN" << true;
        QTest::newRow("white space inside the text") << quoted("[{'id':'1','title':'T','content':[{'insert':'b u\\td\\nget'}]}]")
                                                     << "budget" << "zzz" << true;
        // The keyword starts to match and the text ends one letter short. The question, budge
        // without its space, is what keeps the row.
        QTest::newRow("text ends inside the keyword") << quoted("[{'id':'1','title':'T','content':[{'insert':'budge'}]}]")
                                                      << "budget" << "bud ge" << true;
        const QByteArray many(3000, 'a');
        // Each start in the text matches up to 40 letters before the b is missing, the costly case
        // for a search that compares letter by letter.
        QTest::newRow("repetitive text, long keyword not in it")
            << quoted("[{'id':'1','title':'T','content':[{'insert':'" + many + "'}]}]") << QString(40, u'a') + u'b' << "zzz" << true;
        // The one match starts at index 2960 of 3001 characters, so a search that skips too far
        // after a near match would miss it.
        QTest::newRow("repetitive text, long question in it")
            << quoted("[{'id':'1','title':'T','content':[{'insert':'" + many + "b'}]}]") << "zzz" << QString(40, u'a') + u'b' << true;
        // A bare literal would be stored as a QString, but this column holds a QByteArray, hence
        // the explicit type.
        QTest::newRow("empty list") << QByteArray("[]") << "x" << "y" << true;
        QTest::newRow("truncated") << quoted("[{'id':'1','title':'T'") << "t" << "t" << false;
        // Valid JSON in a column that the filter does not test, yet the whole answer is left to
        // the JSON reader.
        QTest::newRow("number with an exponent elsewhere") << quoted("[{'id':'1','title':'T','content':[],'likes_count':1e3}]")
                                                           << "t" << "t" << false;
        QTest::newRow("bad UTF-8 elsewhere") << quoted("[{'id':'\xff','title':'T','content':[]}]") << "t" << "t" << false;
        // These three bytes encode a surrogate, which UTF-8 does not allow.
        QTest::newRow("bad UTF-8 in the title") << quoted("[{'id':'1','title':'a\xed\xa0\x80','content':[]}]") << "a" << "a" << false;
        QTest::newRow("a list of other values") << QByteArray("[1]") << "t" << "t" << false;
        // The keyword fits rows 0, 13, 26 and so on, 693 of them; the question fits the 530 with
        // Café budget. 41 rows have both, so 1182 are kept, spread over the whole text.
        QTest::newRow("a large answer read in parts") << largeAnswer(9000, false) << "quarterly" << "budget" << true;
        QTest::newRow("a large answer whose operations open as rows") << largeAnswer(9000, true) << "quarterly" << "budget" << true;
        // The error arises deep in the text, so it must reach the caller even from a part that
        // does not start the answer.
        QTest::newRow("a large answer with an untitled row late in it") << largeAnswer(9000, false, 8000) << "x" << "zzz" << true;
        // The cut falls in the last row, and the thousands of complete rows before it must not be
        // returned as a partial result.
        QTest::newRow("a large answer cut short") << largeAnswer(9000, false).chopped(40) << "t" << "t" << false;
    }
    void answerTextsReadAsTheirJson()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, keyword);
        QFETCH(QString, question);
        QFETCH(bool, read);
        const QByteArray& text = rows;
        const Question asked(question);
        std::optional<KeptRows> fromText;
        bool textThrew = false;
        try {
            fromText = keepMatchingRows(text, sanitizeKeyword(keyword), asked);
        } catch (const vantorel::Error&) {
            textThrew = true;
        }
        // Throwing leaves fromText empty, so it has to be counted apart from a text that was not
        // read.
        QCOMPARE(fromText.has_value() || textThrew, read);
        if (!read)
            return;
        QJsonParseError error;
        const QJsonArray all = QJsonDocument::fromJson(text, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QList<Candidate> fromJson;
        bool jsonThrew = false;
        try {
            fromJson = keepMatchingRows(all, sanitizeKeyword(keyword), asked);
        } catch (const vantorel::Error&) {
            jsonThrew = true;
        }
        QCOMPARE(textThrew, jsonThrew);
        if (jsonThrew)
            return;
        QCOMPARE(fromText->rows, all.size());
        QCOMPARE(idsOf(fromText->kept), idsOf(fromJson));
        // The id lists were equal, so both lists have the same length and the index is valid in
        // each.
        for (qsizetype i = 0; i < fromJson.size(); ++i)
            QCOMPARE(noteScore(fromText->kept[i], asked, TextSimilarity()), noteScore(fromJson[i], asked, TextSimilarity()));
    }

    void hangulTitleAgainstHangulQuestionScoresFully()
    {
        Candidate c;
        // Any title of Hangul alone would score the same against this question. The candidate is
        // built by hand, without the filter, so it is scored from its row.
        c.row = row(QStringLiteral("k"), QStringLiteral("회의록"), delta(QStringLiteral("x")));
        // title 1.00 (both become the empty term), content "x" against "" → 0.
        QCOMPARE(noteScore(c, Question(QStringLiteral("오늘 회의")), TextSimilarity()), 0.3 + 0.2);
    }
};

// Runs without a GUI, so no display is needed. The moc include has to follow because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(NoteRankingTest)
#include "note_ranking_test.moc"
