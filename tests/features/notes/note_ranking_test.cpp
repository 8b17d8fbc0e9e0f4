// The local half of note search: the similarity score, keyword preparation,
// the word, spaceless and question tests, and the ranking of kept notes.

#include "features/notes/services/note_search.h"
#include "features/notes/services/text_similarity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantorel::notes;
using namespace vantorel::notes::search;

namespace {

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

[[maybe_unused]] QStringList ids(const QList<NoteModel>& notes)
{
    QStringList out;
    for (const NoteModel& n : notes)
        out << n.id.value_or(QString());
    return out;
}

QStringList keptIds(const QJsonArray& rows, const QString& keyword, const QString& question)
{
    QStringList out;
    for (const Candidate& c : keepMatchingRows(rows, sanitizeKeyword(keyword), Question(question)))
        out << *c.note.id;
    return out;
}

} // namespace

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
        QTest::newRow("hangul only on both sides") << QStringLiteral("회의록") << QStringLiteral("오늘회의") << 1.0;
        QTest::newRow("hangul against ascii") << QStringLiteral("회의") << QStringLiteral("plan") << 0.0;
        QTest::newRow("half the terms") << QStringLiteral("a b") << QStringLiteral("a c") << 0.5;
        QTest::newRow("counts weigh, rounded") << QStringLiteral("a a b") << QStringLiteral("a") << 0.89;
        QTest::newRow("punctuation dropped") << QStringLiteral("C++, plan!") << QStringLiteral("c plan") << 1.0;
    }
    void similarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, score);
        QCOMPARE(TextSimilarity().score(a, b), score);
    }

    void keywordPreparation_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("only removed characters") << QStringLiteral("!!!") << QString() << QStringLiteral("%%");
        QTest::newRow("hangul with marks") << QStringLiteral("  (회의, 록)! ") << QStringLiteral("회의, 록") << QStringLiteral("%회의, 록%");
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
        QCOMPARE(likePattern(QStringLiteral("5%_\\")), QStringLiteral("%5\\%\\_\\\\%"));
    }

    void wholeWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("found");
        QTest::newRow("ascii word") << QStringLiteral("the plan a") << QStringLiteral("plan") << true;
        QTest::newRow("inside a word") << QStringLiteral("planning") << QStringLiteral("plan") << false;
        QTest::newRow("second occurrence counts") << QStringLiteral("planning, plan") << QStringLiteral("plan") << true;
        QTest::newRow("hangul inside hangul") << QStringLiteral("회의록") << QStringLiteral("회의") << false;
        QTest::newRow("hangul between ascii") << QStringLiteral("a회의b") << QStringLiteral("회의") << true;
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

    void questionTest_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("passes");
        // title "Budget plan", content "review of q3 numbers"
        QTest::newRow("empty question") << QString() << true;
        QTest::newRow("whole question without spaces") << QStringLiteral("budget  PLAN") << true;
        QTest::newRow("stop words only") << QStringLiteral("의 는  및") << false;
        QTest::newRow("one of three words") << QStringLiteral("numbers cats dogs") << true;
        QTest::newRow("one of four words") << QStringLiteral("numbers cats dogs birds") << false;
        QTest::newRow("stop words do not count") << QStringLiteral("numbers 의 cats 는 dogs") << true;
    }
    void questionTest()
    {
        QFETCH(QString, question);
        QFETCH(bool, passes);
        QCOMPARE(questionMatches(QStringLiteral("Budget plan"), QStringLiteral("review of q3 numbers"), Question(question)), passes);
    }

    void contentTextOfOperations()
    {
        const QJsonArray ops{QJsonObject{{QStringLiteral("insert"), QStringLiteral("a")}},
                             QJsonObject{{QStringLiteral("insert"), QJsonObject{{QStringLiteral("image"), QStringLiteral("http://x/p.png")}}}},
                             QJsonObject{{QStringLiteral("retain"), 3}},
                             QJsonObject{{QStringLiteral("insert"), QStringLiteral("b\n")}}};
        QCOMPARE(contentText(ops), QStringLiteral("a{image: http://x/p.png}b\n"));
        QCOMPARE(contentText(QStringLiteral("plain")), QStringLiteral("plain"));
        QCOMPARE(contentText(QJsonValue(QJsonValue::Undefined)), QStringLiteral("null"));
    }

    void localTestsKeepWhatFits_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("word in title") << QStringLiteral("plan") << QStringLiteral("zzz") << QStringList{QStringLiteral("plan")};
        QTest::newRow("keyword inside a hangul word") << QStringLiteral("회의") << QStringLiteral("zzz") << QStringList{QStringLiteral("meeting")};
        QTest::newRow("spaceless containment") << QStringLiteral("budget re view") << QStringLiteral("zzz") << QStringList{QStringLiteral("plan")};
        QTest::newRow("question decides") << QStringLiteral("nothing") << QStringLiteral("image") << QStringList{QStringLiteral("photo")};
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
    }

    void rankingKeepsTheTenBest()
    {
        QJsonArray rows;
        for (int i = 0; i < 11; ++i)
            rows.append(row(QStringLiteral("other%1").arg(i), QStringLiteral("Plan %1").arg(i), delta(QStringLiteral("x\n"))));
        rows.append(row(QStringLiteral("best"), QStringLiteral("Plan A"), delta(QStringLiteral("plan a"))));
        const Question question(QStringLiteral("plan a"));
        const QList<Candidate> kept = keepMatchingRows(rows, QStringLiteral("plan"), question);
        QCOMPARE(kept.size(), 12);
        const QList<NoteModel> best = rankNotes(kept, question, TextSimilarity());
        QCOMPARE(best.size(), 10);
        QCOMPARE(*best.first().id, QStringLiteral("best"));
        QCOMPARE(noteScore(kept.last(), question, TextSimilarity()), 1.2);
        for (const Candidate& c : kept)
            QVERIFY(noteScore(c, question, TextSimilarity()) >= 0.2);
        QCOMPARE(noteScore(kept.first(), Question(QString()), TextSimilarity()), 0.2);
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
        QTest::newRow("dotted capital I lowers to i and a mark") << "İdea" << "x" << "i" << "idea" << true;
        QTest::newRow("kelvin sign lowers to k") << "\u212Aey" << "x" << "key" << "key" << true;
        QTest::newRow("capital umlaut") << "ÄPFEL" << "x" << "äpfel" << "äpfel" << true;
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
        const bool plain = containsWholeWord(title.toLower(), sanitizeKeyword(keyword).toLower()) ||
                           containsWholeWord(content.toLower(), sanitizeKeyword(keyword).toLower()) ||
                           withoutWhiteSpace(title.toLower()).contains(spacelessKeyword) ||
                           withoutWhiteSpace(content.toLower()).contains(spacelessKeyword) ||
                           questionMatches(title, content, asked);
        QCOMPARE(!found.isEmpty(), plain);
        QCOMPARE(!found.isEmpty(), kept);
        if (found.isEmpty())
            return;
        QVERIFY(found.first().folded);
        Candidate unfolded = found.first();
        unfolded.folded = false;
        for (const QString& q : {question, title, content, QStringLiteral("KEY"), QString()}) {
            const Question other(q);
            QCOMPARE(noteScore(found.first(), other, TextSimilarity()), noteScore(unfolded, other, TextSimilarity()));
        }
    }

    void hangulTitleAgainstHangulQuestionScoresFully()
    {
        const Candidate c{NoteModel::fromJson(withEmbeddedLikeCount(row(QStringLiteral("k"), QStringLiteral("회의록"), delta(QStringLiteral("x"))))),
                          QStringLiteral("x")};
        // title 1.00 (both become the empty term), content "x" against "" → 0.
        QCOMPARE(noteScore(c, Question(QStringLiteral("오늘 회의")), TextSimilarity()), 0.3 + 0.2);
    }
};

QTEST_GUILESS_MAIN(NoteRankingTest)
#include "note_ranking_test.moc"
