// Inline tags: normal forms, what the pattern finds in text and in Delta
// operations, set equality and the palette index of a tag.

#include "common/utils/tag_utils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantorel::tag_utils;

namespace {

// One Delta insert operation. The attributes key is left out when there are none, as in a plain
// text run.
QJsonObject text(const QString& s, const QJsonObject& attributes = {})
{
    QJsonObject op{{QStringLiteral("insert"), s}};
    if (!attributes.isEmpty())
        op.insert(QStringLiteral("attributes"), attributes);
    return op;
}

} // namespace

// The tables go from the normal form of a single tag, through finding tags in text and operations,
// to the palette index worked out from a tag. The functions under test are free functions, and the
// tests keep no state between them.
class TagUtilsTest : public QObject {
    Q_OBJECT

private slots:
    void normalForms_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case") << QStringLiteral("#AI") << QStringLiteral("#ai");
        QTest::newRow("without #") << QStringLiteral("ai") << QStringLiteral("#ai");
        // The hyphen belongs to a tag and stays; the exclamation mark does not and is dropped.
        QTest::newRow("punctuation") << QStringLiteral("#Meeting-Notes!") << QStringLiteral("#meeting-notes");
        QTest::newRow("hangul") << QStringLiteral("#회의록") << QStringLiteral("#회의록");
        // With no usable character left the result is an empty string, not a lone "#".
        QTest::newRow("other script") << QStringLiteral("#日本") << QString();
        QTest::newRow("only #") << QStringLiteral("#") << QString();
        QTest::newRow("spaces and emoji") << QStringLiteral("  #to do 🎉 ") << QStringLiteral("#todo");
        QTest::newRow("underscore") << QStringLiteral("#Snake_Case") << QStringLiteral("#snake_case");
    }
    void normalForms()
    {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QCOMPARE(normalizeTag(written), expected);
    }

    void tagsOfADocument_data()
    {
        QTest::addColumn<QJsonArray>("ops");
        QTest::addColumn<QStringList>("expected");
        // A "#" followed by a space, another "#" or the end of the text starts no tag.
        QTest::newRow("lone #, # tag, ##") << QJsonArray{text(QStringLiteral("# and # tag and ##"))} << QStringList();
        // The second "#" ends the first tag but starts none of its own, because it follows a
        // letter directly.
        QTest::newRow("#tag#more") << QJsonArray{text(QStringLiteral("#tag#more"))} << QStringList{QStringLiteral("#tag")};
        // Neither a letter nor an opening bracket may stand right before the "#".
        QTest::newRow("a#b and (#tag)") << QJsonArray{text(QStringLiteral("a#b (#tag)"))} << QStringList();
        QTest::newRow("#tag!") << QJsonArray{text(QStringLiteral("see #tag!"))} << QStringList{QStringLiteral("#tag")};
        // "#Plan" and "#plan" share one normal form, so the second is dropped and the order is
        // that of first appearance. The line break before "#ai" separates tags as a space does.
        QTest::newRow("same tag twice, first place kept")
            << QJsonArray{text(QStringLiteral("#Plan #회의 #plan\n#ai"))}
            << QStringList{QStringLiteral("#plan"), QStringLiteral("#회의"), QStringLiteral("#ai")};
        // Operations are read one at a time: the "n" that opens the second one does not complete
        // "#pla", even though a reader sees "#plan".
        QTest::newRow("split across operations")
            << QJsonArray{text(QStringLiteral("x #pla"), QJsonObject{{QStringLiteral("bold"), true}}), text(QStringLiteral("n #b"))}
            << QStringList{QStringLiteral("#pla"), QStringLiteral("#b")};
        // The start of an operation counts as the start of a text, so "#next" is found although
        // "word" comes right before it in the document.
        QTest::newRow("an operation starting with #")
            << QJsonArray{text(QStringLiteral("word")), text(QStringLiteral("#next"))} << QStringList{QStringLiteral("#next")};
        // An embed's insert is an object, not a string, and the "#x" inside it is not read as
        // text.
        QTest::newRow("embeds only")
            << QJsonArray{QJsonObject{{QStringLiteral("insert"), QJsonObject{{QStringLiteral("image"), QStringLiteral("#x")}}}}}
            << QStringList();
    }
    void tagsOfADocument()
    {
        QFETCH(QJsonArray, ops);
        QFETCH(QStringList, expected);
        QCOMPARE(extractTagsFromDelta(ops), expected);
    }

    void matchesGiveTheirSpans()
    {
        // Positions count from 0: "#a" starts at 0, "#cd" at 5. The length includes the "#" (3 for
        // "#cd") while the text leaves it out. "#e" is no match, since it follows "d" directly.
        const QList<TagMatch> matches = findTagMatches(QStringLiteral("#a b #cd#e"));
        // A wrong count ends the test here, before the list is indexed.
        QCOMPARE(matches.size(), 2);
        QCOMPARE(matches[0], (TagMatch{0, 2, QStringLiteral("a")}));
        QCOMPARE(matches[1], (TagMatch{5, 3, QStringLiteral("cd")}));
    }

    void setsCompareWithoutOrder()
    {
        QVERIFY(tagSetEquality({QStringLiteral("#a"), QStringLiteral("#b")}, {QStringLiteral("#b"), QStringLiteral("#a")}));
        // A subset is not enough: all of the first set is in the second, yet they differ.
        QVERIFY(!tagSetEquality({QStringLiteral("#a")}, {QStringLiteral("#a"), QStringLiteral("#b")}));
    }

    void paletteIndexes_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("index");
        // The first four spellings share the normal form "#ai" and so must share an index;
        // otherwise one tag would change colour with the way it is written.
        QTest::newRow("#AI") << QStringLiteral("#AI") << 4;
        QTest::newRow("#ai") << QStringLiteral("#ai") << 4;
        QTest::newRow("ai") << QStringLiteral("ai") << 4;
        QTest::newRow("(#ai).") << QStringLiteral("(#ai).") << 4;
        QTest::newRow("#Meeting-Notes!") << QStringLiteral("#Meeting-Notes!") << 3;
        QTest::newRow("#회의") << QStringLiteral("#회의") << 0;
        // A tag with nothing valid in it falls back to 0. That is also the index of "#회의", so 0
        // does not signal a bad tag.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("no valid character") << QStringLiteral("#!!!") << 0;
    }
    void paletteIndexes()
    {
        QFETCH(QString, tag);
        QFETCH(int, index);
        QCOMPARE(colorIndexForTag(tag), index);
        // Ties the colour to the index: it must be the palette entry at that place, alpha
        // included.
        QCOMPARE(colorForTag(tag).rgba(), tagPalette[std::size_t(index)]);
    }

    void longTagsStayInRange()
    {
        // Five thousand characters with high code units make any running sum large. A signed
        // overflow could turn a remainder negative, which the lower bound would catch.
        const int index = colorIndexForTag(QStringLiteral("#") + QString(5000, QChar(u'힣')));
        QVERIFY(index >= 0 && index < 10);
    }
};

QTEST_GUILESS_MAIN(TagUtilsTest)
#include "tag_utils_test.moc"
