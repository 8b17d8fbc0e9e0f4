/*
 * Tests Delta as a value: reading and writing its JSON form, its length and text, the builders,
 * and the lines, slice, compose and normalized operations. The table tests parse a JSON fixture,
 * apply one operation and compare the result by value with json::equal, so key order and spacing
 * in the fixtures are free. Several tests share kNote, a note of 13 positions, and their rows use
 * fixed offsets into it. Changing the text or the embeds of kNote therefore shifts the expected
 * results of the lines, slice, compose and associativity tests.
 */
#include "core/delta/delta.h"
#include "core/error.h"
#include "core/json.h"

#include <QTest>

using namespace vantorel;

// The class comes before the JSON fixtures: moc loses its place at a \" inside
// a raw string and would find no class after one.
class DeltaTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void roundTripDropsNullAttributes();
    void malformedThrows_data();
    void malformedThrows();
    void lengthAndPlainText();
    void buildersMerge();
    void lines_data();
    void lines();
    void slice_data();
    void slice();
    void sliceCoversDocumentAtEveryCut();
    void compose_data();
    void compose();
    void composeIsAssociative_data();
    void composeIsAssociative();
    void composeLargeNoteEditsInPlace();
    void normalized_data();
    void normalized();
};

namespace {

// Takes the bytes up to the terminating zero, so the non-ASCII fixtures need this source to be
// stored and compiled as UTF-8.
QJsonValue parse(const char* text)
{
    return json::parse(QByteArray(text));
}

Delta delta(const char* text)
{
    return Delta::fromJson(parse(text));
}

// toObject() gives an empty object for any other JSON value, so a wrong literal shows up as
// missing attributes and not as an error.
QJsonObject attrs(const char* text)
{
    return parse(text).toObject();
}

// A note as the editor stores it: heading, Korean text with inline
// attributes, an image and a note link.
const char* const kNote = R"([
  {"insert": "회의록"}, {"insert": "\n", "attributes": {"header": 1}},
  {"insert": "안녕 "}, {"insert": "세상", "attributes": {"bold": true, "color": "#ff0000"}},
  {"insert": {"image": "https://cdn.example/a.png"}, "attributes": {"width": 350.0}},
  {"insert": "\n"},
  {"insert": {"noteLink": "{\"id\":\"n1\",\"title\":\"다음 노트\"}"}},
  {"insert": "\n", "attributes": {"list": "bullet"}}
])";

} // namespace

void DeltaTest::roundTrip_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "[]";
    QTest::newRow("note with embeds") << QString::fromUtf8(kNote);
    // Stored as it is: adjacent equal inserts are not merged on the way in.
    QTest::newRow("unmerged") << R"([{"insert":"가"},{"insert":"나"},{"insert":"\n"}])";
    // The null must survive the round trip, because in a change it means that the attribute is to
    // be removed.
    QTest::newRow("change") << R"([{"retain":3},{"retain":2,"attributes":{"bold":null}},{"delete":4},{"insert":"é😀"}])";
    // The embed's value is a string that happens to contain JSON. It has to come back as that
    // string and not as a nested object.
    QTest::newRow("table embed") << R"([{"insert":{"table":"{\"id\":\"t\",\"rows\":[[\"a\"]]}"}},{"insert":"\n"}])";
}

void DeltaTest::roundTrip()
{
    QFETCH(QString, stored);
    const QJsonArray in = json::parse(stored.toUtf8()).toArray();
    const Delta d = Delta::fromJson(in);
    QVERIFY(json::equal(d.toJson(), in));
    // The op count pins the rule that reading neither merges nor splits ops, so the "unmerged" row
    // must keep its three.
    QCOMPARE(d.ops().size(), std::size_t(in.size()));

    // The object form carries the same list.
    const Delta wrapped = Delta::fromJson(QJsonObject{{"ops", in}});
    QCOMPARE(wrapped, d);
}

// Null and empty attributes both mean none, and none is written without an "attributes" key.
void DeltaTest::roundTripDropsNullAttributes()
{
    const Delta d = delta(R"([{"insert":"a","attributes":null},{"insert":"b","attributes":{}}])");
    QVERIFY(json::equal(d.toJson(), parse(R"([{"insert":"a"},{"insert":"b"}])")));
}

void DeltaTest::malformedThrows_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("number") << "3";
    // This is valid JSON holding only a string, so the refusal has to come from Delta and not from
    // the JSON parser.
    QTest::newRow("text") << R"("hello")";
    QTest::newRow("object without ops") << R"({"insert":"a"})";
    QTest::newRow("ops not a list") << R"({"ops":{"insert":"a"}})";
    QTest::newRow("op not an object") << R"(["a"])";
    QTest::newRow("op without kind") << R"([{"attributes":{"bold":true}}])";
    // An op must have exactly one of insert, retain and delete. The row above covers none, this
    // one covers two.
    QTest::newRow("two kinds") << R"([{"insert":"a","retain":1}])";
    QTest::newRow("insert number") << R"([{"insert":5}])";
    QTest::newRow("insert null") << R"([{"insert":null}])";
    QTest::newRow("insert list") << R"([{"insert":["a"]}])";
    QTest::newRow("retain text") << R"([{"retain":"3"}])";
    // Zero is refused in stored JSON, although the builders quietly ignore retain(0) and del(0),
    // as buildersMerge() shows.
    QTest::newRow("retain zero") << R"([{"retain":0}])";
    QTest::newRow("retain fraction") << R"([{"retain":1.5}])";
    QTest::newRow("delete negative") << R"([{"delete":-2}])";
    QTest::newRow("delete bool") << R"([{"delete":true}])";
    QTest::newRow("attributes list") << R"([{"insert":"a","attributes":["bold"]}])";
    // The first op is valid, so the check has to go through the whole list.
    QTest::newRow("attributes text") << R"([{"insert":"a"},{"insert":"b","attributes":"bold"}])";
}

void DeltaTest::malformedThrows()
{
    QFETCH(QString, json);
    // Parsing happens outside the try block, so a typing error in a row is not taken for a refused
    // Delta. The local variable named json does not hide the namespace, since a name before :: is
    // looked up only among namespaces and types.
    const QJsonValue value = json::parse(json.toUtf8());
    try {
        Delta::fromJson(value);
        // Reached only when nothing was thrown. The macro records the failure and returns from the
        // slot.
        QFAIL("accepted malformed Delta");
    } catch (const Error& e) {
        QCOMPARE(e.code(), QStringLiteral("invalid_delta"));
    }
}

// The expected length is added up op by op: heading with its break 4, "안녕 " 3, "세상" 2, then image,
// break, note link and break at 1 each, 13 in all.
void DeltaTest::lengthAndPlainText()
{
    const Delta note = delta(kNote);
    // UTF-16 units, embeds one each.
    QCOMPARE(note.length(), 4 + 3 + 2 + 1 + 1 + 1 + 1);
    // By default an embed becomes one U+FFFC, which keeps text offsets equal to document
    // positions, as the next check confirms.
    QCOMPARE(note.plainText(), QStringLiteral("회의록\n안녕 세상\uFFFC\n\uFFFC\n"));
    QCOMPARE(note.plainText().size(), note.length());
    // Omit drops both embeds, leaving 11 units, so offsets into this text no longer match document
    // positions.
    QCOMPARE(note.plainText(Delta::EmbedText::Omit), QStringLiteral("회의록\n안녕 세상\n\n"));
    // The function is asked for each embed and may return text of any length. The image becomes
    // five units here, so this form gives no usable positions either.
    const QString rendered = note.plainText([](const DeltaOp& op) {
        return op.embedType() == "image" ? QStringLiteral("[이미지]") : QStringLiteral("[%1]").arg(op.embedType());
    });
    QCOMPARE(rendered, QStringLiteral("회의록\n안녕 세상[이미지]\n[noteLink]\n"));

    // A surrogate pair is two positions; retains and deletes add no text.
    const Delta change = delta(R"([{"insert":"😀"},{"retain":2},{"delete":1}])");
    // Length counts what the ops span: 2 for the surrogate pair, 2 for the retain and 1 for the
    // delete.
    QCOMPARE(change.length(), 2 + 2 + 1);
    QCOMPARE(change.plainText(), QStringLiteral("😀"));
}

void DeltaTest::buildersMerge()
{
    const QJsonObject bold = attrs(R"({"bold":true})");
    const QJsonObject image = attrs(R"({"image":"https://x/a.png"})");

    Delta d;
    // The two bold inserts merge, the plain "!" starts a new op, and the equal images stay two
    // ops. The empty insert, the zero retain and the zero delete add nothing.
    d.insert("안", bold).insert("녕", bold).insert("!").insert(image).insert(image).insert("").retain(0).del(0);
    QVERIFY(json::equal(d.toJson(), parse(R"([{"insert":"안녕","attributes":{"bold":true}},{"insert":"!"},
        {"insert":{"image":"https://x/a.png"}},{"insert":{"image":"https://x/a.png"}}])")));

    // Retains and deletes merge; an insert after a delete goes before it and
    // still merges with the insert in front.
    Delta c;
    // Traced: the retains become 5, "a" is added, the deletes become 3. "b" then moves in front of
    // the delete and joins "a" to "ab". The last two retains have equal attributes and merge to 2.
    c.retain(2).retain(3).insert("a").del(1).del(2).insert("b").retain(1, bold).retain(1, bold);
    QVERIFY(json::equal(c.toJson(), parse(R"([{"retain":5},{"insert":"ab"},{"delete":3},
        {"retain":2,"attributes":{"bold":true}}])")));

    Delta front;
    // There is no insert in front of the delete to merge with, so the new one becomes the first
    // op.
    front.del(2).insert("x");
    QVERIFY(json::equal(front.toJson(), parse(R"([{"insert":"x"},{"delete":2}])")));
}

void DeltaTest::lines_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("expected"); // [[content, attributes, start], ...]

    // A line's attributes are those of its break, and the break is not part of the content. Starts
    // are document positions: the heading fills 0 to 3, and 4 + 3 + 2 + 1 + 1 gives 11 for the
    // third line.
    QTest::newRow("note") << QString::fromUtf8(kNote) << R"([
        [[{"insert":"회의록"}], {"header":1}, 0],
        [[{"insert":"안녕 "},{"insert":"세상","attributes":{"bold":true,"color":"#ff0000"}},
          {"insert":{"image":"https://cdn.example/a.png"},"attributes":{"width":350}}], {}, 4],
        [[{"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"다음 노트\"}"}}], {"list":"bullet"}, 11]])";
    // One op with three breaks gives three lines. The empty one in the middle is just the break at
    // position 2, so the last line starts at 3.
    QTest::newRow("several lines in one op") << R"([{"insert":"가\n\n나\n","attributes":{"italic":true}}])" << R"([
        [[{"insert":"가","attributes":{"italic":true}}], {"italic":true}, 0],
        [[], {"italic":true}, 2],
        [[{"insert":"나","attributes":{"italic":true}}], {"italic":true}, 3]])";
    // Without a break there is nowhere to take line attributes from, so they are empty. The text
    // and the embed after it still form one last line.
    QTest::newRow("unterminated last line") << R"([{"insert":"a\nb"},{"insert":{"hr":""}}])" << R"([
        [[{"insert":"a"}], {}, 0],
        [[{"insert":"b"},{"insert":{"hr":""}}], {}, 2]])";
    // An empty document has no lines at all, not one empty line.
    QTest::newRow("empty") << "[]" << "[]";
    QTest::newRow("only newline") << R"([{"insert":"\n","attributes":{"align":"center"}}])"
                                  << R"([[[], {"align":"center"}, 0]])";
}

void DeltaTest::lines()
{
    QFETCH(QString, doc);
    QFETCH(QString, expected);
    const auto lines = Delta::fromJson(json::parse(doc.toUtf8())).lines();
    const QJsonArray want = json::parse(expected.toUtf8()).toArray();
    // The sizes must agree before the loop, which indexes both lists by the same i.
    QCOMPARE(qsizetype(lines.size()), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QJsonArray w = want.at(i).toArray();
        const DeltaLine& line = lines[std::size_t(i)];
        // json::equal compares by value, so the image width stored as 350.0 matches the 350
        // written in the row.
        QVERIFY2(json::equal(line.content.toJson(), w.at(0)), qPrintable(QString("line %1 content").arg(i)));
        QVERIFY2(json::equal(line.attributes.toQJsonObject(), w.at(1)), qPrintable(QString("line %1 attributes").arg(i)));
        QCOMPARE(line.start, w.at(2).toInteger());
    }
}

// Positions in kNote: heading text 0 to 2, its break 3, "안녕 " 4 to 6, "세상" 7 and 8, image 9, break
// 10, note link 11, break 12. The end of a slice is exclusive.
void DeltaTest::slice_data()
{
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inside Korean text") << qsizetype(1) << qsizetype(3) << R"([{"insert":"의록"}])";
    // Position 6 is the space and 7 to 8 are the bold word, so the first op is cut and the second
    // is taken whole.
    QTest::newRow("across ops keeps attributes")
        << qsizetype(6) << qsizetype(9)
        << R"([{"insert":" "},{"insert":"세상","attributes":{"bold":true,"color":"#ff0000"}}])";
    QTest::newRow("embed alone") << qsizetype(9) << qsizetype(10)
                                 << R"([{"insert":{"image":"https://cdn.example/a.png"},"attributes":{"width":350.0}}])";
    QTest::newRow("to the end") << qsizetype(11) << Delta::npos
                                << R"([{"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"다음 노트\"}"}},
                                       {"insert":"\n","attributes":{"list":"bullet"}}])";
    // A negative start counts as 0, so the two units 0 and 1 come back.
    QTest::newRow("clamped") << qsizetype(-5) << qsizetype(2) << R"([{"insert":"회의"}])";
    // 13 is the length of the note, so nothing lies at or after this start and the end of 20 does
    // no harm.
    QTest::newRow("past the end") << qsizetype(13) << qsizetype(20) << "[]";
    // An end before the start gives an empty Delta. The bounds are not swapped.
    QTest::newRow("reversed") << qsizetype(5) << qsizetype(2) << "[]";
}

void DeltaTest::slice()
{
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, end);
    QFETCH(QString, expected);
    const Delta got = delta(kNote).slice(start, end);
    QVERIFY2(json::equal(got.toJson(), json::parse(expected.toUtf8())),
             qPrintable(json::stableText(got.toJson())));
}

void DeltaTest::sliceCoversDocumentAtEveryCut()
{
    const Delta note = delta(kNote);
    const QString text = note.plainText();
    // Runs up to and including the length, so an empty tail is tested as well as the empty head at
    // 0.
    for (qsizetype k = 0; k <= note.length(); ++k) {
        const Delta head = note.slice(0, k);
        const Delta tail = note.slice(k);
        QCOMPARE(head.length(), k);
        // The default text has one unit per embed, so a cut next to an embed loses or doubles
        // nothing.
        QCOMPARE(head.plainText() + tail.plainText(), text);
        // Putting the two halves back together gives the document again.
        Delta joined = head;
        // push() has to merge again what the cut separated. At k = 8 the bold "세상" is split in
        // two, and the joined document must have it as one op.
        for (const DeltaOp& op : tail.ops())
            joined.push(op);
        QCOMPARE(joined, note.normalized());
    }
}

void DeltaTest::compose_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    const QString note = QString::fromUtf8(kNote);
    // The inserted text has no attributes in the change and gets none from the bold run around it,
    // which is cut in two.
    QTest::newRow("insert inside a bold run inherits nothing")
        << R"([{"insert":"세상","attributes":{"bold":true}}])" << R"([{"retain":1},{"insert":"계"}])"
        << R"([{"insert":"세","attributes":{"bold":true}},{"insert":"계"},{"insert":"상","attributes":{"bold":true}}])";
    // Once the two units between them are gone, "가" and "라" are neighbours with equal attributes
    // and have to become one op.
    QTest::newRow("delete across ops merges neighbours")
        << R"([{"insert":"가나"},{"insert":"다","attributes":{"bold":true}},{"insert":"라"}])"
        << R"([{"retain":1},{"delete":2}])" << R"([{"insert":"가라"}])";
    // The retains cut "abc" into three parts. The "c" lies past the end of the change and is kept
    // as it is.
    QTest::newRow("format adds and overrides")
        << R"([{"insert":"abc","attributes":{"color":"#111111"}}])"
        << R"([{"retain":1},{"retain":1,"attributes":{"color":"#222222","bold":true}}])"
        << R"([{"insert":"a","attributes":{"color":"#111111"}},
               {"insert":"b","attributes":{"color":"#222222","bold":true}},
               {"insert":"c","attributes":{"color":"#111111"}}])";
    QTest::newRow("null removes an attribute")
        << R"([{"insert":"ab","attributes":{"bold":true,"tag":"#a"}}])"
        << R"([{"retain":2,"attributes":{"tag":null}}])" << R"([{"insert":"ab","attributes":{"bold":true}}])";
    // Position 3 is the heading's break. Without its header it has no attributes left, so it
    // merges with the plain text on both sides into one op.
    QTest::newRow("null on a line's newline removes the block attribute")
        << note << R"([{"retain":3},{"retain":1,"attributes":{"header":null}}])"
        << R"([{"insert":"회의록\n안녕 "},{"insert":"세상","attributes":{"bold":true,"color":"#ff0000"}},
               {"insert":{"image":"https://cdn.example/a.png"},"attributes":{"width":350.0}},{"insert":"\n"},
               {"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"다음 노트\"}"}},
               {"insert":"\n","attributes":{"list":"bullet"}}])";
    // An embed has length 1, so a retain of 1 with attributes formats it and leaves its value
    // alone.
    QTest::newRow("resize an embed")
        << R"([{"insert":"x"},{"insert":{"image":"a.png"}}])"
        << R"([{"retain":1},{"retain":1,"attributes":{"width":200.0,"height":100.0}}])"
        << R"([{"insert":"x"},{"insert":{"image":"a.png"},"attributes":{"width":200.0,"height":100.0}}])";
    QTest::newRow("delete an embed") << note << R"([{"retain":9},{"delete":1}])"
        << R"([{"insert":"회의록"},{"insert":"\n","attributes":{"header":1}},{"insert":"안녕 "},
               {"insert":"세상","attributes":{"bold":true,"color":"#ff0000"}},{"insert":"\n"},
               {"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"다음 노트\"}"}},
               {"insert":"\n","attributes":{"list":"bullet"}}])";
    // A null in an insert has nothing to remove and must not be stored in the document. Once it is
    // dropped, the new text merges with the plain break.
    QTest::newRow("replace: delete then insert")
        << R"([{"insert":"안녕\n"}])" << R"([{"delete":2},{"insert":"반가워","attributes":{"bold":null}}])"
        << R"([{"insert":"반가워\n"}])";
    QTest::newRow("onto empty") << "[]" << R"([{"insert":{"hr":""}},{"insert":"\n"}])"
                                << R"([{"insert":{"hr":""}},{"insert":"\n"}])";
    QTest::newRow("surrogate pair counts two") << R"([{"insert":"😀a"}])" << R"([{"retain":2},{"insert":"b"}])"
                                               << R"([{"insert":"😀ba"}])";
    // Here the left side is itself a change, so bold null has to stay: the document it will be
    // applied to may have bold at that place. The second unit is not reached by the second change
    // and keeps bold true.
    QTest::newRow("two changes keep the null")
        << R"([{"retain":2,"attributes":{"bold":true}}])" << R"([{"retain":1,"attributes":{"bold":null,"italic":true}}])"
        << R"([{"retain":1,"attributes":{"bold":null,"italic":true}},{"retain":1,"attributes":{"bold":true}}])";
    // The second change keeps the original unit and "x", then deletes "y". That text exists only
    // in the first change, so insert and delete cancel, and the first change's own delete remains.
    QTest::newRow("two changes: delete of an insert cancels")
        << R"([{"retain":1},{"insert":"xy"},{"delete":1}])" << R"([{"retain":2},{"delete":1}])"
        << R"([{"retain":1},{"insert":"x"},{"delete":1}])";
    // The attributes arrive as bold then italic on one side and italic then bold on the other, so
    // merging must not depend on key order.
    QTest::newRow("neighbours with the same attributes in another order merge")
        << R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b","attributes":{"italic":true}},{"insert":"\n"}])"
        << R"([{"retain":1,"attributes":{"italic":true}},{"retain":1,"attributes":{"bold":true}}])"
        << R"([{"insert":"ab","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])";
    QTest::newRow("plain retain past the end is dropped")
        << R"([{"insert":"ab"}])" << R"([{"retain":5}])" << R"([{"insert":"ab"}])";
    // Two of the three units format "ab". The last one has attributes and nothing to apply them
    // to, so it stays as a retain, while a plain leftover as in the row above has no effect and is
    // dropped.
    QTest::newRow("retain past the end stays a change")
        << R"([{"insert":"ab"}])" << R"([{"retain":3,"attributes":{"bold":true}}])"
        << R"([{"insert":"ab","attributes":{"bold":true}},{"retain":1,"attributes":{"bold":true}}])";
}

void DeltaTest::compose()
{
    QFETCH(QString, doc);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    const Delta got = Delta::fromJson(json::parse(doc.toUtf8())).compose(Delta::fromJson(json::parse(change.toUtf8())));
    QVERIFY2(json::equal(got.toJson(), json::parse(expected.toUtf8())),
             qPrintable(json::stableText(got.toJson())));
}

void DeltaTest::composeIsAssociative_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // "새 글" lands on positions 4 to 6 and the second change formats 5 and 6, so its retain begins
    // inside text that only the first change holds.
    QTest::newRow("insert then format it") << R"([{"retain":4},{"insert":"새 글"}])"
                                           << R"([{"retain":5},{"retain":2,"attributes":{"bold":true}}])";
    // The ranges 0 to 5 and 2 to 6 overlap. On the overlap tag null must win over the new tag,
    // while bold null is kept. Unit 6 is touched by the second change only.
    QTest::newRow("format then remove") << R"([{"retain":6,"attributes":{"bold":null,"tag":"#x"}}])"
                                        << R"([{"retain":2},{"retain":5,"attributes":{"tag":null,"italic":true}}])";
    // After the first change "가" stands at position 2. The second deletes 1 to 3, which is an
    // original unit, the new "가" and the original unit from position 8.
    QTest::newRow("delete then insert over it") << R"([{"retain":2},{"delete":6},{"insert":"가"}])"
                                                << R"([{"retain":1},{"delete":3},{"insert":{"hr":""}}])";
    // Of the inserted "abc" at 8, the second change keeps "a", deletes "b" and colours "c".
    QTest::newRow("second deletes first's insert") << R"([{"retain":8},{"insert":"abc"},{"delete":1}])"
                                                   << R"([{"retain":9},{"delete":1},{"retain":1,"attributes":{"color":"#00ff00"}}])";
}

// (doc ∘ a) ∘ b == doc ∘ (a ∘ b): the two changes squashed into one must
// have the same effect as applying them in turn.
void DeltaTest::composeIsAssociative()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const Delta note = delta(kNote);
    const Delta a = Delta::fromJson(json::parse(first.toUtf8()));
    const Delta b = Delta::fromJson(json::parse(second.toUtf8()));
    const Delta stepwise = note.compose(a).compose(b);
    // The inner compose works without the note, so any null or leftover delete it lost would show
    // up as a difference here.
    const Delta squashed = note.compose(a.compose(b));
    QVERIFY2(stepwise == squashed, qPrintable(json::stableText(stepwise.toJson()) + " != "
                                              + json::stableText(squashed.toJson())));
    // Retains and deletes count towards the length but add no text, so equality shows that none
    // was left in the composed document.
    QCOMPARE(stepwise.length(), stepwise.plainText().size());
}

// A note of a hundred thousand characters in many runs: an edit in the
// middle touches only its place, and the text matches a plain string edit.
void DeltaTest::composeLargeNoteEditsInPlace()
{
    Delta doc;
    const QJsonObject bold = attrs(R"({"bold":true})");
    // A round adds four characters and a break, so line i starts at 5 * i and 20000 rounds give
    // 100000 units. Odd lines are bold, which keeps neighbouring runs from merging into one.
    for (int i = 0; i < 20000; ++i)
        doc.insert(QStringLiteral("가나다라"), i % 2 ? bold : QJsonObject()).insert("\n");
    QString text = doc.plainText();
    QCOMPARE(text.size(), 100000);

    Delta change;
    change.retain(50001).del(7).insert(QStringLiteral("바뀜"), attrs(R"({"color":"#123456"})"))
        .retain(3, attrs(R"({"bold":null})"));
    const Delta edited = doc.compose(change);
    text.replace(50001, 7, QStringLiteral("바뀜"));
    QCOMPARE(edited.plainText(), text);
    // The deleted range holds exactly one break, so two lines become one.
    QCOMPARE(edited.lines().size(), std::size_t(20000 - 1));
    QCOMPARE(edited.slice(0, 50001), doc.slice(0, 50001));
    // Seven units went out and two came in, so positions after the edit move down by 5. The
    // formatted units end at old position 50010, which makes 50011 the first untouched one, now at
    // 50006.
    QCOMPARE(edited.slice(50006), doc.slice(50011));
}

void DeltaTest::normalized_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Attributes are compared by value: 1 equals 1.0 and the key order is ignored, so the two
    // inserts become one.
    QTest::newRow("equal attributes in any key order and number form")
        << R"([{"insert":"가","attributes":{"a":1,"b":"x"}},{"insert":"나","attributes":{"b":"x","a":1.0}}])"
        << R"([{"insert":"가나","attributes":{"a":1,"b":"x"}}])";
    // Dropping the empty insert makes "a" and "b" neighbours, and they merge. The two equal embeds
    // must stay two ops, since each takes up a position.
    QTest::newRow("empty inserts dropped, embeds kept apart")
        << R"([{"insert":""},{"insert":{"hr":""}},{"insert":{"hr":""}},{"insert":"a"},{"insert":""},{"insert":"b"}])"
        << R"([{"insert":{"hr":""}},{"insert":{"hr":""}},{"insert":"ab"}])";
    QTest::newRow("different attributes stay apart")
        << R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])"
        << R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])";
    // Normalizing follows the builder rules: the retains add up to 3, the deletes to 2, and the
    // insert that came after the deletes is placed before them.
    QTest::newRow("change") << R"([{"retain":1},{"retain":2},{"delete":1},{"delete":1},{"insert":"x"}])"
                            << R"([{"retain":3},{"insert":"x"},{"delete":2}])";
}

void DeltaTest::normalized()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const Delta got = Delta::fromJson(json::parse(input.toUtf8())).normalized();
    QVERIFY2(json::equal(got.toJson(), json::parse(expected.toUtf8())),
             qPrintable(json::stableText(got.toJson())));
}

// Creates a QCoreApplication for the run, without any GUI part. The moc output below belongs to
// the class declared in this source.
QTEST_GUILESS_MAIN(DeltaTest)
#include "delta_test.moc"
