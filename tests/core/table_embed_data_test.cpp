// The table embed's tolerant reader, its stored form and its limits.

#include "core/error.h"
#include "core/delta/table_embed_data.h"

#include <QTest>

using namespace vantorel;

namespace {

// Flattens the cells so that one string comparison checks shape and text together. No rows and a
// single empty cell both give "", so the row and column counts need their own checks where that
// matters.
QString grid(const TableEmbedData& t)
{
    QStringList rows;
    for (const QStringList& row : t.cells())
        rows << row.join(QLatin1Char(','));
    return rows.join(QLatin1Char('/'));
}

// The constructor wraps the text as a JSON string value without parsing it, so even 0 times leaves
// one string layer. Each pass serializes the value and wraps it again: 2 times gives three layers.
OrderedJson encoded(const QString& json, int times)
{
    OrderedJson value(json);
    for (int i = 0; i < times; ++i)
        value = OrderedJson(QString::fromUtf8(value.toJsonText()));
    return value;
}

} // namespace

class TableEmbedDataTest : public QObject {
    Q_OBJECT
private slots:
    void reads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // rows "/"-separated, cells ","-separated
        QTest::newRow("ragged rows padded") << R"({"cells":[["a"],["b","c"]]})" << "a,/b,c";
        QTest::newRow("rows and columns pad") << R"({"rows":3,"columns":2,"cells":[]})" << ",/,/,";
        // Without a column count the width falls back to one, so three empty one-cell rows leave
        // just the two separators.
        QTest::newRow("rows alone one column") << R"({"rows":3,"cells":[]})" << "//";
        QTest::newRow("empty") << R"({"cells":[]})" << "";
        QTest::newRow("rows cut") << R"({"rows":1,"cells":[["a"],["b"]]})" << "a";
        // A row count of 0 does not cut, unlike the 1 in the case above.
        QTest::newRow("rows 0 keeps") << R"({"rows":0,"cells":[["a"],["b"]]})" << "a/b";
        QTest::newRow("columns never cut") << R"({"columns":1,"cells":[["a","b"]]})" << "a,b";
        QTest::newRow("map rows by key") << R"({"cells":[{"1":"x","0":"y"}]})" << "y,x";
        // Keys sort as text, not as numbers: "10" comes before "2".
        QTest::newRow("keys as text") << R"({"cells":[{"10":"a","2":"b"}]})" << "a,b";
        // A bare 5 becomes a row with one cell and null an empty row; both are then padded to the
        // width of the longest row, three.
        QTest::newRow("odd elements") << R"({"cells":[5,null,["x",null,true]]})" << "5,,/,,/x,,true";
        // 2.7 counts as 2, so one empty row is added after "a".
        QTest::newRow("fraction cut") << R"({"rows":2.7,"cells":[["a"]]})" << "a/";
    }
    void reads()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(grid(TableEmbedData::fromRaw(OrderedJson(json))), expected);
    }

    void encodingsAndIds()
    {
        const QString json = QStringLiteral(R"({"id":"7","rows":2,"columns":2,"cells":[["a","b"],["c","d"]]})");
        const TableEmbedData plain = TableEmbedData::fromRaw(OrderedJson::fromJsonText(json));
        QCOMPARE(grid(plain), QStringLiteral("a,b/c,d"));
        for (int times = 0; times <= 2; ++times)
            QCOMPARE(TableEmbedData::fromRaw(encoded(json, times)), plain);
        // Four string layers are one more than the reader unwraps, so the result is an empty table
        // with no id instead of an error.
        const TableEmbedData tooDeep = TableEmbedData::fromRaw(encoded(json, 3));
        QVERIFY(tooDeep.isEmpty());
        QCOMPARE(tooDeep.id(), QString());
        QVERIFY(TableEmbedData::fromRaw(OrderedJson(QStringLiteral("not json"))).isEmpty());

        QCOMPARE(TableEmbedData::fromRaw(OrderedJson(QStringLiteral(R"({"id":7,"cells":[["a"]]})"))).id(), QStringLiteral("7"));
        const TableEmbedData noId = TableEmbedData::fromRaw(OrderedJson(QStringLiteral(R"({"cells":[["a"]]})")));
        // The comparison is on bytes, so it also fixes the key order. The counts come from the
        // cells, as the input had none.
        QCOMPARE(noId.toJson().toJsonText(), QByteArray(R"({"id":"","rows":1,"columns":1,"cells":[["a"]]})"));

        // Tolerance ends at the counts: a row count given as text throws, even though it reads as
        // a number.
        QVERIFY_THROWS_EXCEPTION(Error, TableEmbedData::fromRaw(OrderedJson(QStringLiteral(R"({"rows":"2","cells":[["a"]]})"))));
    }

    void createAndCopies()
    {
        // Counts below one are raised to one, each on its own: -2 rows and 5 columns still give
        // five columns.
        const TableEmbedData one = TableEmbedData::create(0, -1, QStringLiteral("1"));
        QCOMPARE(one.rowCount(), 1);
        QCOMPARE(one.columnCount(), 1);
        QCOMPARE(TableEmbedData::create(-2, 5, QString()).columnCount(), 5);
        QList<QStringList> cells = one.cloneCells();
        // Editing the clone must not reach the original, whose cell is checked to be still empty
        // after the copy is made.
        cells[0][0] = QStringLiteral("changed");
        const TableEmbedData copy = one.copyWith(cells);
        QCOMPARE(one.cells()[0][0], QString());
        QCOMPARE(copy.cells()[0][0], QStringLiteral("changed"));
        QCOMPARE(copy.id(), QStringLiteral("1"));
    }

    // A stored size beyond the limits would take every reader's memory: it is
    // read cut and marked, so that nothing rewrites it.
    void hugeStoredTablesAreCut()
    {
        const TableEmbedData huge =
            TableEmbedData::fromRaw(OrderedJson(QStringLiteral(R"({"rows":1000000000,"columns":1000000,"cells":[["a"]]})")));
        QCOMPARE(huge.rowCount(), TableEmbedData::maxRows);
        QCOMPARE(huge.columnCount(), TableEmbedData::maxColumns);
        QVERIFY(huge.overLimit());
        QVERIFY(!TableEmbedData::create(1000, 50, QString()).overLimit());
    }
};

QTEST_GUILESS_MAIN(TableEmbedDataTest)
#include "table_embed_data_test.moc"
