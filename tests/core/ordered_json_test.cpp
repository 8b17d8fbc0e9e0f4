/*
 * Checks a JSON value type that keeps member order and the spelling of numbers, and the Delta text
 * format built on it. Text is read and written back, then compared byte for byte, or compared
 * through the looser equivalent(), which ignores member order and number spelling. Other tables
 * list text that must be refused with Error. The Delta tests add the rules for single operations:
 * what a member means, what is dropped and how an error names its place.
 */
#include "core/delta/delta.h"
#include "core/error.h"
#include "core/ordered_json.h"

#include <QTest>

using namespace vantorel;

class OrderedJsonTest : public QObject {
    Q_OBJECT

private slots:
    void exactRoundTrip_data();
    void exactRoundTrip();
    void writerNormalises_data();
    void writerNormalises();
    void strictReaderRefuses_data();
    void strictReaderRefuses();
    void equivalence_data();
    void equivalence();
    void editsKeepPlaces();
    void builtNumbersKeepTheirForm();
    void deltaKeepsAttributeOrder();
    void deltaEquivalence_data();
    void deltaEquivalence();
    void deltaTextRefuses_data();
    void deltaTextRefuses();
    void deltaTextReadsOpsAsWritten_data();
    void deltaTextReadsOpsAsWritten();
};

void OrderedJsonTest::exactRoundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("member order") << QByteArray(R"({"width":350.0,"height":210.0,"style":"a"})");
    // Each number must return with its own spelling: 350 and 350.0 stay different, and so do the
    // exponent forms, the sign of -0 and the last zero of 1.50.
    QTest::newRow("number forms") << QByteArray(R"([350,350.0,1e3,-0.5,2E-7,0,-0,1.50])");
    QTest::newRow("escapes") << QByteArray(R"(["\"q\"\\b\n\r\t\u0001"])");
    QTest::newRow("hangul and emoji") << QByteArray("[\"한글 😀\",{\"키\":true}]");
    QTest::newRow("nesting") << QByteArray(R"({"a":[{"b":[[],{}]},null,false]})");
    // A lone surrogate has no valid UTF-8 form, so writing it back as an escape is what keeps it
    // from being lost.
    QTest::newRow("unpaired surrogate") << QByteArray(R"(["\ud800x"])");
    // Numbers are found in the text past strings holding separators and quotes.
    QTest::newRow("numbers among strings")
        << QByteArray(R"({"k:1":"a,\"b\":2]","n":[1.50,{"m":-0}],"e":[2E-7,"}"],"z":-1.0e+2})");
    // As a double 1e400 would become infinity, which JSON cannot express, so the number's text has
    // to survive.
    QTest::newRow("number past a double's range") << QByteArray("[1e400,-1e400]");
}

void OrderedJsonTest::exactRoundTrip()
{
    QFETCH(QByteArray, text);
    // The same text is both input and expectation, so rows may hold just the form the writer
    // itself produces: no white space and no needless escapes.
    QCOMPARE(OrderedJson::fromJsonText(text).toJsonText(), text);
}

void OrderedJsonTest::writerNormalises_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("white space") << QByteArray(" { \"a\" : [ 1 , 2 ] }\n") << QByteArray(R"({"a":[1,2]})");
    QTest::newRow("needless escapes") << QByteArray(R"(["\/\u0041\u00e9"])") << QByteArray("[\"/Aé\"]");
    QTest::newRow("repeated key: first place, last value")
        << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
    QTest::newRow("line separator unescaped") << QByteArray(R"(["\u2028"])") << QByteArray("[\"\u2028\"]");
    // The two escaped halves join into one character outside the basic plane, which is written as
    // plain UTF-8.
    QTest::newRow("surrogate pair escape") << QByteArray(R"(["\ud83d\ude00"])") << QByteArray("[\"😀\"]");
    // The byte ff cannot occur in UTF-8. It is replaced instead of refused, and EF BF BD are the
    // bytes of U+FFFD.
    QTest::newRow("bytes that are not UTF-8 read as U+FFFD")
        << QByteArray("[\"a\xff\"]") << QByteArray("[\"a\xef\xbf\xbd\"]");
    QTest::newRow("escapes and long text")
        << QByteArray(R"(["\u0001\u001f\"\\ plain ASCII text longer than sixteen units \u0009 é"])")
        << QByteArray("[\"\\u0001\\u001f\\\"\\\\ plain ASCII text longer than sixteen units \\t é\"]");
}

void OrderedJsonTest::writerNormalises()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QCOMPARE(OrderedJson::fromJsonText(text).toJsonText(), written);
}

void OrderedJsonTest::strictReaderRefuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    // One complete value is not enough; anything but white space after it is an error.
    QTest::newRow("two values") << QByteArray("1 2");
    QTest::newRow("leading zero") << QByteArray("01");
    QTest::newRow("bare fraction") << QByteArray("1.");
    QTest::newRow("plus sign") << QByteArray("+1");
    QTest::newRow("single quotes") << QByteArray("['a']");
    // The C++ escape puts a real line break inside the string, and JSON allows control characters
    // there just in escaped form.
    QTest::newRow("raw newline in string") << QByteArray("[\"a\nb\"]");
    QTest::newRow("bad escape") << QByteArray(R"(["\x"])");
    QTest::newRow("short unicode escape") << QByteArray(R"(["\u12"])");
    QTest::newRow("unterminated") << QByteArray(R"({"a":"b)");
    QTest::newRow("nan") << QByteArray("NaN");
    // All 600 brackets are closed, so the text is well formed and it is the depth alone that gets
    // it refused.
    QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']');
}

void OrderedJsonTest::strictReaderRefuses()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(Error, OrderedJson::fromJsonText(text));
}

void OrderedJsonTest::equivalence_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    // "exact" is what operator== must say and "equivalent" what the looser comparison must say. No
    // row is exact without also being equivalent.
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("equivalent");
    QTest::newRow("same") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})") << true << true;
    QTest::newRow("order") << QByteArray(R"({"a":1,"b":2})") << QByteArray(R"({"b":2,"a":1})") << false << true;
    QTest::newRow("whole float") << QByteArray("[350]") << QByteArray("[350.0]") << false << true;
    QTest::newRow("exponent") << QByteArray("1e3") << QByteArray("1000") << false << true;
    QTest::newRow("array order counts") << QByteArray("[1,2]") << QByteArray("[2,1]") << false << false;
    // A member holding null is not the same as no member, even under the looser comparison.
    QTest::newRow("missing key") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1,"b":null})") << false << false;
    QTest::newRow("string vs number") << QByteArray(R"("1")") << QByteArray("1") << false << false;
}

void OrderedJsonTest::equivalence()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, exact);
    QFETCH(bool, equivalent);
    const OrderedJson x = OrderedJson::fromJsonText(a);
    const OrderedJson y = OrderedJson::fromJsonText(b);
    QCOMPARE(x == y, exact);
    QCOMPARE(OrderedJson::equivalent(x, y), equivalent);
    // Asking both ways round matters for rows such as the missing key, where a check that walks
    // the members of one side would not see the extra one.
    QCOMPARE(OrderedJson::equivalent(y, x), equivalent);
}

void OrderedJsonTest::editsKeepPlaces()
{
    OrderedJson o = OrderedJson::fromJsonText(QByteArrayView(R"({"z":1,"a":2})"));
    // This copy is taken before the edits, so it shows whether an edit reaches data that two
    // values may share.
    const OrderedJson shared = o;
    // Inserting an existing key replaces its value in place, so "z" stays first; the new key "m"
    // goes to the end.
    o.insert("z", 3);
    o.insert("m", QStringLiteral("new"));
    QVERIFY(o.remove(u"a"));
    QCOMPARE(o.toJsonText(), QByteArray(R"({"z":3,"m":"new"})"));
    QCOMPARE(shared.toJsonText(), QByteArray(R"({"z":1,"a":2})")); // copies are not changed
}

void OrderedJsonTest::builtNumbersKeepTheirForm()
{
    // A number built from a double is written with a fraction and one built from an integer
    // without. The last value is 2^53 + 1, which a double cannot hold, so it must not pass through
    // one.
    const OrderedJson a(OrderedJson::Array{OrderedJson(350.0), OrderedJson(350), OrderedJson(0.1),
                                           OrderedJson(qint64(9007199254740993))});
    QCOMPARE(a.toJsonText(), QByteArray("[350.0,350,0.1,9007199254740993]"));
    // 350.0 is whole, but it was built from a double, and isInteger() goes by that form rather
    // than by the value.
    QVERIFY(!a.elements()[0].isInteger());
    QVERIFY(a.elements()[1].isInteger());
}

void OrderedJsonTest::deltaKeepsAttributeOrder()
{
    // QJson would give {"bold":true,"color":...} and 350: the text path keeps both.
    const QByteArray text = R"([{"insert":"a","attributes":{"color":"#ff0000","bold":true}},)"
                            R"({"insert":{"image":"x.png"},"attributes":{"width":350.0,"height":1e3}},)"
                            R"({"insert":"\n"}])";
    const Delta d = Delta::fromJsonText(text);
    QCOMPARE(d.toJsonText(), text);
    // The first member as written is "color", although "bold" sorts before it.
    QCOMPARE(d.ops()[0].attributes.members().front().key, QStringLiteral("color"));
    // The QJson adapter is lossy by design.
    QVERIFY(Delta::fromJson(d.toJson()).toJsonText() != text);
    // What the adapter loses is order and number spelling, which equivalent() ignores, so the two
    // still match.
    QVERIFY(Delta::equivalent(Delta::fromJson(d.toJson()), d));
}

void OrderedJsonTest::deltaEquivalence_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equivalent");
    // One run "ab" equals "a" followed by "b" when the attributes match, and those are compared
    // loosely too: another order, and 1 against 1.0.
    QTest::newRow("runs split differently")
        << QByteArray(R"([{"insert":"ab","attributes":{"bold":true,"i":1}}])")
        << QByteArray(R"([{"insert":"a","attributes":{"i":1.0,"bold":true}},{"insert":"b","attributes":{"bold":true,"i":1}}])")
        << true;
    // An empty attributes object must not make a run differ from one that has no attributes.
    QTest::newRow("empty attributes are none")
        << QByteArray(R"([{"insert":"a","attributes":{}}])") << QByteArray(R"([{"insert":"a"}])") << true;
    QTest::newRow("embed value differs")
        << QByteArray(R"([{"insert":{"hr":""}}])") << QByteArray(R"([{"insert":{"hr":"x"}}])") << false;
    QTest::newRow("text differs") << QByteArray(R"([{"insert":"ab"}])") << QByteArray(R"([{"insert":"a"}])") << false;
    QTest::newRow("attribute differs")
        << QByteArray(R"([{"insert":"a","attributes":{"bold":true}}])") << QByteArray(R"([{"insert":"a"}])") << false;
}

void OrderedJsonTest::deltaEquivalence()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equivalent);
    QCOMPARE(Delta::equivalent(Delta::fromJsonText(a), Delta::fromJsonText(b)), equivalent);
    QCOMPARE(Delta::equivalent(Delta::fromJsonText(b), Delta::fromJsonText(a)), equivalent);
}

void OrderedJsonTest::deltaTextRefuses_data()
{
    QTest::addColumn<QByteArray>("text");
    // A piece of text the error message must contain: the zero-based position of the bad
    // operation, or "byte" where the JSON itself is broken.
    QTest::addColumn<QString>("names");
    QTest::newRow("not an object") << QByteArray(R"([{"insert":"a"},1])") << "operation 1";
    QTest::newRow("insert of a number") << QByteArray(R"([{"insert":1}])") << "operation 0";
    // The first operation is fine, so the message has to name the second, which is operation 1; a
    // retain of zero length is refused.
    QTest::newRow("zero retain") << QByteArray(R"([{"insert":"a"},{"retain":0}])") << "operation 1";
    QTest::newRow("fraction delete") << QByteArray(R"([{"delete":1.5}])") << "operation 0";
    QTest::newRow("two kinds") << QByteArray(R"([{"insert":"a","delete":1}])") << "operation 0";
    QTest::newRow("attributes not an object") << QByteArray(R"([{"insert":"a","attributes":[1]}])") << "operation 0";
    QTest::newRow("trailing comma") << QByteArray(R"([{"insert":"a"},])") << "byte";
    QTest::newRow("text after the list") << QByteArray(R"([{"insert":"a"}] x)") << "byte";
    // The text is valid JSON, but the value under "ops" is a number and not a list, so the message
    // names that key instead of an operation.
    QTest::newRow("ops object without a list") << QByteArray(R"({"ops":1})") << "ops";
}

void OrderedJsonTest::deltaTextRefuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, names);
    // Written out by hand because the message has to be examined, not just the type of the
    // exception.
    try {
        Delta::fromJsonText(text);
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains(names), qPrintable(e.message()));
    }
}

// What the members of an op object mean, as the stored text has them.
void OrderedJsonTest::deltaTextReadsOpsAsWritten_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");
    // The first values, 5 and 0, would be refused if they were checked as they are met. The last
    // one counts, so both operations are valid.
    QTest::newRow("a repeated key takes its last value")
        << QByteArray(R"([{"insert":5,"insert":"a"},{"retain":0,"retain":2}])")
        << QByteArray(R"([{"insert":"a"},{"retain":2}])");
    // A string would not do as attributes on an insert, but a delete carries none, so the member
    // is dropped without an error.
    QTest::newRow("a delete ignores its attributes")
        << QByteArray(R"([{"delete":2,"attributes":"bold"}])") << QByteArray(R"([{"delete":2}])");
    // 2.0 and 3e0 are whole, so they serve as counts and are written as 2 and 3. The unknown "x"
    // and the empty attributes vanish.
    QTest::newRow("other keys ignored, whole counts in any form")
        << QByteArray(R"([{"retain":2.0,"x":[{"y":1}]},{"delete":3e0},{"insert":"b","attributes":{}}])")
        << QByteArray(R"([{"retain":2},{"delete":3},{"insert":"b"}])");
    // Two operations with the same attributes, separated by an embed, must both keep them, and the
    // embed must not gain any.
    QTest::newRow("repeated attributes shared, embeds kept")
        << QByteArray(R"([{"insert":"a","attributes":{"b":1}},{"insert":{"image":"x","w":1.0}},{"insert":"c","attributes":{"b":1}}])")
        << QByteArray(R"([{"insert":"a","attributes":{"b":1}},{"insert":{"image":"x","w":1.0}},{"insert":"c","attributes":{"b":1}}])");
    // The ignored member holds a brace inside a string, which must not upset the search for the
    // numbers after it. Those keep their spelling, and "insert" is written before "attributes"
    // whatever the order read.
    QTest::newRow("numbers found past an ignored member and keys in any order")
        << QByteArray(R"([{"x":{"a":[1,{"b":"}"}]},"attributes":{"width":350.0},"insert":{"image":"a.png","w":2E-1}}])")
        << QByteArray(R"([{"insert":{"image":"a.png","w":2E-1},"attributes":{"width":350.0}}])");
    QTest::newRow("unpaired surrogate in an insert")
        << QByteArray(R"([{"insert":"\udc00"}])") << QByteArray(R"([{"insert":"\udc00"}])");
}

void OrderedJsonTest::deltaTextReadsOpsAsWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QCOMPARE(Delta::fromJsonText(text).toJsonText(), written);
}

QTEST_APPLESS_MAIN(OrderedJsonTest)
#include "ordered_json_test.moc"
