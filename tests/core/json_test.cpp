/*
 * Checks the JSON helpers on small literal documents: how a member is classified, which typed
 * reads accept a value and which throw Error, and when two values count as equal. Each kinds row
 * is parsed and asked for its member "v", while the other tests call the helpers directly. The
 * tests share no state, so each can run alone.
 */
#include "core/error.h"
#include "core/json.h"

#include <QTest>

using namespace vantorel;

class JsonTest : public QObject {
    Q_OBJECT
private slots:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        // There is no "v" here at all, which must stay distinct from the explicit null in the next
        // row.
        QTest::newRow("absent") << QByteArray("{}") << int(json::Kind::Absent);
        QTest::newRow("null") << QByteArray(R"({"v":null})") << int(json::Kind::Null);
        QTest::newRow("integer") << QByteArray(R"({"v":1})") << int(json::Kind::Integer);
        // The classification goes by value, not spelling: 1.0 has no fractional part, so it counts
        // as Integer, while 0.25 is Double.
        QTest::newRow("whole double") << QByteArray(R"({"v":1.0})") << int(json::Kind::Integer);
        QTest::newRow("fraction") << QByteArray(R"({"v":0.25})") << int(json::Kind::Double);
        QTest::newRow("text") << QByteArray(R"({"v":"1"})") << int(json::Kind::String);
        QTest::newRow("bool") << QByteArray(R"({"v":false})") << int(json::Kind::Bool);
        QTest::newRow("array") << QByteArray(R"({"v":[]})") << int(json::Kind::Array);
    }
    void kinds()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QCOMPARE(int(json::kindOf(json::parseObject(text), QStringLiteral("v"))), kind);
    }

    void strictReads()
    {
        const QJsonObject o = json::parseObject(R"({"n":3,"d":2.5,"s":"x","z":null})");
        QCOMPARE(json::requireInt(o, "n"), 3);
        // A whole number may be read as a double, but requireInt refuses 2.5 rather than rounding
        // it.
        QCOMPARE(json::requireNumber(o, "n"), 3.0);
        QCOMPARE(json::requireNumber(o, "d"), 2.5);
        QVERIFY_THROWS_EXCEPTION(Error, json::requireInt(o, "d"));
        QVERIFY_THROWS_EXCEPTION(Error, json::requireInt(o, "s"));
        QVERIFY_THROWS_EXCEPTION(Error, json::requireString(o, "z"));
        QVERIFY_THROWS_EXCEPTION(Error, json::requireString(o, "missing"));
        // Null and missing both give nullopt, but a present value of the wrong type, such as the
        // number "n", throws instead of passing for missing.
        QCOMPARE(json::optString(o, "z"), std::nullopt);
        QCOMPARE(json::optString(o, "missing"), std::nullopt);
        QCOMPARE(json::optString(o, "s"), std::optional<QString>(QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(Error, json::optString(o, "n"));
    }

    void equalityAndStableText()
    {
        const QJsonValue a = json::parse(R"({"b":[1,{"y":2,"x":"한"}],"a":null})");
        const QJsonValue b = json::parse(R"({"a":null,"b":[1.0,{"x":"한","y":2}]})");
        QVERIFY(json::equal(a, b));
        QVERIFY(!json::equal(a, json::parse(R"({"a":null,"b":[1,{"x":"한","y":3}]})")));
        QVERIFY(!json::equal(json::parse("[1,2]"), json::parse("[2,1]")));
        QCOMPARE(json::stableText(a), json::stableText(json::parse(R"({"a":null,"b":[1,{"x":"한","y":2}]})")));
        // Keys come out sorted at every level, "x" before "y" although a has them the other way
        // round.
        QCOMPARE(json::stableText(a), QStringLiteral(R"({"a":null,"b":[1,{"x":"한","y":2}]})"));
        QCOMPARE(json::stableText(QJsonValue(QStringLiteral("q\""))), QStringLiteral("\"q\\\"\""));
    }

    void malformedThrows()
    {
        QVERIFY_THROWS_EXCEPTION(Error, json::parse("{"));
        // Putting brackets around this text gives [1],[2], so a reader that wraps bare values must
        // still refuse it.
        QVERIFY_THROWS_EXCEPTION(Error, json::parse("1],[2"));
        QVERIFY_THROWS_EXCEPTION(Error, json::parseObject("[]"));
        QCOMPARE(json::parse("7").toInteger(), 7);
    }
};

QTEST_GUILESS_MAIN(JsonTest)
#include "json_test.moc"
