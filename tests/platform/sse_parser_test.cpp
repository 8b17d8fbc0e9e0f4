// The event-stream reader: the framing table fed in every split of its bytes
// (one byte at a time included), the line splitter's ends and decoding, and
// the cap on one event.

#include "core/error.h"
#include "platform/http/sse_parser.h"
#include "platform/http/utf8_line_splitter.h"

#include <QTest>

using vantorel::Error;
using vantorel::platform::SseEvent;
using vantorel::platform::SseParser;
using vantorel::platform::Utf8LineSplitter;

namespace {

// The last id is kept beside the events because it can change without one: "id: 7" with no data
// gives no event, yet leaves "7".
struct Outcome {
    QList<SseEvent> events;
    QString lastId;
};

// Uses a new parser per call, so nothing carries over between splits. What finish() returns is
// added too, so an event wrongly given out at the end of input would show up in the count.
Outcome parse(const QList<QByteArray>& pieces)
{
    SseParser parser;
    Outcome out;
    for (const QByteArray& piece : pieces)
        out.events += parser.feed(piece);
    out.events += parser.finish();
    out.lastId = parser.lastEventId();
    return out;
}

// The same bytes as one piece, cut in two at every position, and byte by byte.
QList<QList<QByteArray>> splits(const QByteArray& bytes)
{
    QList<QList<QByteArray>> all{{bytes}};
    // Starts at 1 and stops before the size, so neither half is empty: the 7 bytes of "data: a"
    // give six cuts.
    for (qsizetype at = 1; at < bytes.size(); ++at)
        all.append({bytes.left(at), bytes.mid(at)});
    QList<QByteArray> single;
    for (char c : bytes)
        single.append(QByteArray(1, c));
    all.append(single);
    return all;
}

// The defaults are what the parser reports when the stream names no event type and no id, so most
// rows give just the data.
SseEvent ev(const QString& data, const QString& type = QStringLiteral("message"), const QString& id = {})
{
    return SseEvent{type, data, id};
}

} // namespace

// Lets a list of events be a column type for addColumn() and QFETCH; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<SseEvent>)

class SseParserTest : public QObject {
    Q_OBJECT

private slots:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<SseEvent>>("expected");
        QTest::addColumn<QString>("lastId");
        const QString none;
        QTest::newRow("LF") << QByteArray("data: a\n\ndata: b\n\n") << QList<SseEvent>{ev("a"), ev("b")} << none;
        QTest::newRow("CRLF") << QByteArray("data: a\r\n\r\n") << QList<SseEvent>{ev("a")} << none;
        // A CR may be the first half of a CR LF pair, so the parser has to tell the two cases
        // apart by the byte after it.
        QTest::newRow("lone CR") << QByteArray("data: a\r\rdata: b\r\r") << QList<SseEvent>{ev("a"), ev("b")} << none;
        // Among the splits of these bytes, the cut at 8 ends the first piece with CR and starts
        // the second with LF; that LF must not count as another line end.
        QTest::newRow("CR LF pair across reads") << QByteArray("data: a\r\n\r\n") << QList<SseEvent>{ev("a")} << none;
        QTest::newRow("no space") << QByteArray("data:a\n\n") << QList<SseEvent>{ev("a")} << none;
        // Just one space after the colon belongs to the framing; the second is part of the data.
        QTest::newRow("two spaces") << QByteArray("data:  a\n\n") << QList<SseEvent>{ev(" a")} << none;
        QTest::newRow("multi-line data") << QByteArray("data: {\"x\":\ndata: 1}\n\n") << QList<SseEvent>{ev("{\"x\":\n1}")} << none;
        QTest::newRow("comment only") << QByteArray(": ping\n\n") << QList<SseEvent>{} << none;
        QTest::newRow("event and id without data") << QByteArray("event: x\nid: 7\n\n") << QList<SseEvent>{} << QStringLiteral("7");
        QTest::newRow("named event") << QByteArray("event: message_delta\ndata: {}\n\n")
                                     << QList<SseEvent>{ev("{}", QStringLiteral("message_delta"))} << none;
        // A field name without a colon is a field with an empty value, so this gives an event with
        // empty data, unlike the row above with no data line.
        QTest::newRow("empty data line") << QByteArray("data\n\n") << QList<SseEvent>{ev("")} << none;
        // The literal is broken after the BOM because the hex escape would otherwise swallow the
        // "da" of "data" as further hex digits.
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF" "data: a\n\n") << QList<SseEvent>{ev("a")} << none;
        QTest::newRow("UTF-8 split") << QByteArray("data: \xC3\xA9\n\n") << QList<SseEvent>{ev(QStringLiteral("é"))} << none;
        QTest::newRow("bad retry") << QByteArray("retry: 10s\n") << QList<SseEvent>{} << none;
        // The explicit length of 15 keeps the NUL and what follows it, where a plain literal would
        // end. The id containing it is ignored, so the earlier "1" stays.
        QTest::newRow("id with NUL") << QByteArray("id: 1\n\nid: a\0b\n", 15) << QList<SseEvent>{} << QStringLiteral("1");
        // No blank line closes the event, so it is dropped at the end of input and not given out
        // half read.
        QTest::newRow("unfinished event at EOF") << QByteArray("data: a") << QList<SseEvent>{} << none;
        QTest::newRow("unknown field") << QByteArray("foo: bar\ndata: a\n\n") << QList<SseEvent>{ev("a")} << none;
        QTest::newRow("id kept across events") << QByteArray("id: 3\ndata: a\n\ndata: b\n\n")
                                               << QList<SseEvent>{ev("a", "message", "3"), ev("b", "message", "3")} << QStringLiteral("3");
        QTest::newRow("OpenRouter comments") << QByteArray(": OPENROUTER PROCESSING\n\n: OPENROUTER PROCESSING\n\ndata: [DONE]\n\n")
                                             << QList<SseEvent>{ev("[DONE]")} << none;
    }

    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<SseEvent>, expected);
        QFETCH(QString, lastId);
        for (const QList<QByteArray>& pieces : splits(bytes)) {
            const Outcome out = parse(pieces);
            // The sizes are compared first, so the indexing below stays in range.
            QCOMPARE(out.events.size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i) {
                QCOMPARE(out.events[i].type, expected[i].type);
                QCOMPARE(out.events[i].data, expected[i].data);
                QCOMPARE(out.events[i].lastEventId, expected[i].lastEventId);
            }
            QCOMPARE(out.lastId, lastId);
        }
    }

    void retryTakesDigitsOnly()
    {
        SseParser parser;
        parser.feed("retry: 1500\n");
        QCOMPARE(parser.retryMs(), std::optional<qint64>(1500));
        // The refused value leaves the earlier 1500 in place instead of clearing it.
        parser.feed("retry: 10s\n");
        QCOMPARE(parser.retryMs(), std::optional<qint64>(1500));
    }

    // Line ends of every kind in every split give the same lines; a final line
    // without an end comes with finish().
    void splitterLines()
    {
        // The CR LF right after "c" and its LF is an empty line of its own. Both Korean characters
        // take three bytes, so many of the splits cut through the middle of one.
        const QByteArray bytes("\xEF\xBB\xBF" "a\r\nb\rc\n\r\n\xED\x95\x9C\xEA\xB8\x80\rtail");
        const QStringList expected{"a", "b", "c", "", QStringLiteral("한글"), "tail"};
        for (const QList<QByteArray>& pieces : splits(bytes)) {
            Utf8LineSplitter splitter;
            QStringList lines;
            for (const QByteArray& piece : pieces)
                lines += splitter.feed(piece);
            lines += splitter.finish();
            QCOMPARE(lines, expected);
        }
    }

    // A BOM after the start is text; bad bytes and a character cut off at the end fail.
    void splitterRefuses()
    {
        Utf8LineSplitter later;
        QCOMPARE(later.feed("a\n\xEF\xBB\xBF" "b\n"), (QStringList{"a", QStringLiteral("\uFEFFb")}));
        Utf8LineSplitter bad;
        QVERIFY_THROWS_EXCEPTION(Error, bad.feed("a\xFF\n"));
        Utf8LineSplitter cut;
        // C3 opens a two-byte character, so feed() has to hold it back without failing, as the
        // rest might still come. Only finish() knows that it won't.
        cut.feed("data: \xC3");
        QVERIFY_THROWS_EXCEPTION(Error, cut.finish());
    }

    // An event or a line beyond the cap fails cleanly instead of growing.
    void capsOneEvent()
    {
        // Each line is 46 bytes and fits within 64, but the data of the two together makes 80, so
        // the limit must count the whole event and not single lines.
        SseParser parser(64);
        parser.feed("data: " + QByteArray(40, 'x') + "\n");
        try {
            parser.feed("data: " + QByteArray(40, 'y') + "\n");
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.code(), QStringLiteral("too_large"));
        }
        SseParser endless(64);
        // There is no line end here, so the limit must also hold for a line still being collected.
        QVERIFY_THROWS_EXCEPTION(Error, endless.feed("data: " + QByteArray(100, 'z')));
    }
};

QTEST_GUILESS_MAIN(SseParserTest)
#include "sse_parser_test.moc"
