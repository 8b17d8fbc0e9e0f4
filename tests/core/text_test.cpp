#include "core/text.h"

#include <QTest>

using namespace vantorel;

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void lengths_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("utf16");
        QTest::addColumn<int>("graphemes");
        QTest::newRow("empty") << QString() << 0 << 0;
        QTest::newRow("ascii") << QStringLiteral("abc") << 3 << 3;
        QTest::newRow("hangul syllables") << QStringLiteral("한글") << 2 << 2;
        // 한 written as conjoining jamo: three code units, one character
        QTest::newRow("hangul jamo") << QString::fromUtf16(u"\u1112\u1161\u11AB") << 3 << 1;
        QTest::newRow("emoji") << QString::fromUtf16(u"\U0001F600") << 2 << 1;
        QTest::newRow("emoji skin tone") << QString::fromUtf16(u"\U0001F44D\U0001F3FD") << 4 << 1;
        QTest::newRow("family zwj") << QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467") << 8 << 1;
        QTest::newRow("flag") << QString::fromUtf16(u"\U0001F1F0\U0001F1F7") << 4 << 1;
        QTest::newRow("combining accent") << QString::fromUtf16(u"e\u0301x") << 3 << 2;
    }
    void lengths()
    {
        QFETCH(QString, s);
        QFETCH(int, utf16);
        QFETCH(int, graphemes);
        QCOMPARE(text::utf16Length(s), utf16);
        QCOMPARE(text::graphemeCount(s), graphemes);
        QCOMPARE(text::graphemeBoundaries(s).size(), graphemes + 1);
    }

    void positions()
    {
        const QString s = QString::fromUtf16(u"a\U0001F600한b");
        QCOMPARE(text::graphemeBoundaries(s), (QVector<qsizetype>{0, 1, 3, 4, 5}));
        QCOMPARE(text::graphemeIndexOf(s, 2), 1); // inside the emoji
        QCOMPARE(text::graphemeIndexOf(s, 3), 2);
        QCOMPARE(text::utf16PositionOf(s, 2), 3);
        QCOMPARE(text::utf16PositionOf(s, 9), s.size());
        QCOMPARE(text::leftGraphemes(s, 2), QString::fromUtf16(u"a\U0001F600"));
    }

    // Counting on from a position reads a window of the text: a cluster
    // longer than the window, or one cut by its end, still counts whole.
    void graphemesFrom()
    {
        const QString marks = QString(u'e') + QString(QChar(0x0301)).repeated(300);
        const QString s = QStringLiteral("ab") + marks + QStringLiteral("cd");
        QCOMPARE(text::graphemesEnd(s, 0, 2), 2);
        QCOMPARE(text::graphemesEnd(s, 2, 1), 2 + marks.size());
        QCOMPARE(text::graphemesEnd(s, 1, 3), 2 + marks.size() + 1);
        QCOMPARE(text::graphemesEnd(s, 2 + marks.size(), 5), s.size());
        QCOMPARE(text::graphemesEnd(s, s.size(), 1), s.size());
        QCOMPARE(text::graphemesEnd(s, 0, 0), 0);
        const QString flags = QString::fromUtf16(u"\U0001F1F0\U0001F1F7").repeated(40); // 40 regional-indicator pairs
        QCOMPARE(text::graphemesEnd(flags, 4, 12), 4 + 12 * 4);
    }

    // Long emoji sequences put the window's end inside a surrogate pair at
    // some offsets: counting from every boundary agrees with the whole text.
    void graphemesFromAcrossSurrogates()
    {
        const QString family = QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        const QString s = family.repeated(6) + QStringLiteral("aa") + QString::fromUtf16(u"\U0001F600") + family.repeated(6);
        const QVector<qsizetype> bounds = text::graphemeBoundaries(s);
        for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
            const qsizetype expected = bounds[std::min<qsizetype>(i + 12, bounds.size() - 1)];
            QCOMPARE(text::graphemesEnd(s, bounds[i], 12), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "text_test.moc"
