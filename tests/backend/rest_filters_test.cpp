// Filter values travel from the client's encoder through the server's parser
// to a bound parameter: each awkward value must find exactly its own row by
// every route a filter can take (eq, in, or-trees, array and JSON-path filters).

#include "backend/rest/query_builder.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QTest>
#include <QTimeZone>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;

// Runs filters against a real database table and checks which row ids come back. initTestCase
// starts the harness, creates and fills the samples table, and takes a client from it; the tests
// then only read, so they share that data without affecting each other. Most go through samples,
// which selects just the id, and fetch, which runs the query and returns the ids in ascending
// order. The metatype declaration allows builders as test data columns.
Q_DECLARE_METATYPE(vantorel::backend::QueryBuilder)

namespace {

// Position fixes identity: the value at index i is stored under id i + 1. Expected ids elsewhere
// rely on this, such as 3 for "a,b", 8 for "100%" and 9 for the Hangul text, so add new values at
// the end and stay below id 100, which the timed rows use.
const QStringList kValues = {
    QStringLiteral("a b"),     QStringLiteral("a+b"),      QStringLiteral("a,b"),      QStringLiteral("(a)"),
    QStringLiteral("a)b"),     QStringLiteral("a\"b"),     QStringLiteral("a\\b"),     QStringLiteral("100%"),
    QStringLiteral("회의 (1)"), QStringLiteral(" lead"),    QStringLiteral("trail "),   QStringLiteral("x.y:z"),
    QStringLiteral("{brace}"), QStringLiteral(""),         QStringLiteral("null"),     QStringLiteral("NULL"),
    QStringLiteral("*"),       QStringLiteral("a&b=c#d"),  QStringLiteral("😀 é"),     QStringLiteral("tab\there"),
    QStringLiteral("eq.1"),    QStringLiteral("\"q\",\"r\""),
};

// Keeps the order in which rows arrived, which orderLimitRangeCount depends on. An id that is
// missing or not a number would read as 0.
QList<int> ids(const QJsonArray& rows)
{
    QList<int> out;
    for (const QJsonValue& r : rows)
        out << r[QStringLiteral("id")].toInt();
    return out;
}

} // namespace

class RestFiltersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Declared after the harness it comes from, so it is destroyed first.
    std::unique_ptr<BackendClient> client;

    QueryBuilder samples() const { return client->from(QStringLiteral("samples")).select(QStringLiteral("id")); }

    QList<int> fetch(const QueryBuilder& q)
    {
        // Without an explicit order the database may return rows in any sequence, and the list
        // comparisons would be unreliable.
        const auto r = settle(q.order(QStringLiteral("id")).execute());
        if (!r.ok()) {
            qWarning() << "query failed:" << r.status() << r.code() << (r.error ? r.error->message() : r.otherError);
            // No stored row has id -1, so a failed query cannot be mistaken for an expected
            // result, not even an empty one.
            return {-1};
        }
        return ids(*r.value);
    }

private slots:
    void initTestCase()
    {
        // An exception from starting the harness or running the SQL becomes a test failure with
        // its message. When initTestCase fails, Qt Test skips the remaining tests, so they do not
        // run without a client.
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{
                .extraSql = QStringLiteral("create table public.samples (id int primary key, body text, tags text[] not null default '{}',"
                                           " meta jsonb, at timestamptz);"),
                .secrets = {}});
            // One value fills three columns, as plain text, as a one-element array and under the
            // JSON key k, so the same id is expected whichever column is filtered. The id travels
            // as text and is cast in the SQL.
            for (qsizetype i = 0; i < kValues.size(); ++i)
                harness->sql(QStringLiteral("insert into samples (id, body, tags, meta) values ($1::int, $2, array[$2], jsonb_build_object('k', $2))"),
                             {QString::number(i + 1), kValues[i]});
            // These two rows alone have a time, and they leave meta null; the null checks and
            // timestamp tests build on that.
            harness->sql(QStringLiteral("insert into samples (id, body, at) values (100, 'timed', '2024-05-01T00:00:00Z'), (101, 'later', '2024-05-02T00:00:00Z')"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        client = harness->serviceClient();
    }

    void valueFindsItsRow_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("id");
        // The value is inserted by the last arg call, so a percent sign in it is not taken for a
        // placeholder.
        for (qsizetype i = 0; i < kValues.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 [%2]").arg(i + 1).arg(kValues[i]))) << kValues[i] << int(i + 1);
    }

    void valueFindsItsRow()
    {
        QFETCH(QString, value);
        QFETCH(int, id);
        const QList<int> expected{id};
        QCOMPARE(fetch(samples().eq(QStringLiteral("body"), value)), expected);
        // The decoy matches no row but contains a comma and a closing parenthesis, which would
        // split or end the list early if left unquoted.
        QCOMPARE(fetch(samples().in(QStringLiteral("body"), {value, QStringLiteral("decoy,)")})), expected);
        // The second branch matches nothing, so the row must be found through the value itself.
        QCOMPARE(fetch(samples().orFilter({Condition::eq(QStringLiteral("body"), value), Condition::eq(QStringLiteral("id"), -1)})), expected);
        QCOMPARE(fetch(samples().orFilter({Condition::all({Condition::in(QStringLiteral("body"), {value}), Condition::gt(QStringLiteral("id"), 0)})})), expected);
        // In a Postgres array literal an unquoted NULL, in either case, is a null element, so the
        // texts "null" and "NULL" are found only if quoted.
        QCOMPARE(fetch(samples().contains(QStringLiteral("tags"), QStringList{value})), expected);
        QCOMPARE(fetch(samples().orFilter({Condition::eq(QStringLiteral("meta->>k"), value)})), expected);
        QCOMPARE(fetch(samples().eq(QStringLiteral("meta->>k"), value).neq(QStringLiteral("id"), 0)), expected);
    }

    void patternsAndNegation_data()
    {
        QTest::addColumn<QueryBuilder>("query");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("ilike hangul with star") << samples().ilike(QStringLiteral("body"), QStringLiteral("*회의*")) << QList<int>{9};
        QTest::newRow("like escaped percent") << samples().like(QStringLiteral("body"), QStringLiteral("100\\%")) << QList<int>{8};
        QTest::newRow("ilike in or-tree") << samples().orFilter({Condition::ilike(QStringLiteral("body"), QStringLiteral("%(1)%"))}) << QList<int>{9};
        // Ids up to 4 minus 1 and 2 leave 3 and 4.
        QTest::newRow("not in") << samples().where(Condition::in(QStringLiteral("id"), {1, 2, 100}).negated()).lte(QStringLiteral("id"), 4) << QList<int>{3, 4};
        // Negating the whole group keeps what lies outside 2 to 100: ids 1 and 101.
        QTest::newRow("not and group")
            << samples().where(Condition::all({Condition::gte(QStringLiteral("id"), 2), Condition::lte(QStringLiteral("id"), 100)}).negated())
            << QList<int>{1, 101};
        QTest::newRow("is null") << samples().is(QStringLiteral("meta"), IsValue::Null) << QList<int>{100, 101};
        QTest::newRow("not is null inside or") << samples().orFilter({Condition::is(QStringLiteral("at"), IsValue::Null).negated()}) << QList<int>{100, 101};
        QTest::newRow("json contains") << samples().contains(QStringLiteral("meta"), QJsonValue(QJsonObject{{QStringLiteral("k"), QStringLiteral("a,b")}}))
                                       << QList<int>{3};
    }

    void patternsAndNegation()
    {
        QFETCH(QueryBuilder, query);
        QTEST(fetch(query), "expected");
    }

    void timestamps_data()
    {
        QTest::addColumn<QueryBuilder>("query");
        QTest::addColumn<QList<int>>("expected");
        // 09:00 at +09:00 is midnight UTC, the instant stored in row 100.
        const QDateTime nineAmSeoul(QDate(2024, 5, 1), QTime(9, 0), QTimeZone(9 * 3600));
        QTest::newRow("same instant, +09:00") << samples().eq(QStringLiteral("at"), nineAmSeoul) << QList<int>{100};
        QTest::newRow("Z text") << samples().gte(QStringLiteral("at"), QStringLiteral("2024-05-01T12:00:00Z")) << QList<int>{101};
        // This is 23:59:59 UTC on 1 May, one second before row 101. Rows with a null time never
        // satisfy a comparison, so only 100 remains.
        QTest::newRow("offset text with plus") << samples().lt(QStringLiteral("at"), QStringLiteral("2024-05-02T08:59:59+09:00")) << QList<int>{100};
    }

    void timestamps()
    {
        QFETCH(QueryBuilder, query);
        QTEST(fetch(query), "expected");
    }

    void timestampComesBackWithOffset()
    {
        const auto row = settle(client->from(QStringLiteral("samples")).select(QStringLiteral("at")).eq(QStringLiteral("id"), 100).single());
        QVERIFY(row.ok());
        // Stored with Z, the time is returned with a numeric offset; the comparison is on text,
        // not on the instant.
        QCOMPARE(row.value->value(QStringLiteral("at")).toString(), QStringLiteral("2024-05-01T00:00:00+00:00"));
    }

    void orderLimitRangeCount()
    {
        // Ordering is under test here, so these queries bypass fetch, which adds its own sort by
        // id.
        QCOMPARE(ids(QCoro::waitFor(samples().order(QStringLiteral("id"), {.ascending = false}).limit(2).execute())), (QList<int>{101, 100}));
        // Range positions start at zero and include both ends: 1 to 2 covers the second and third
        // rows.
        QCOMPARE(ids(QCoro::waitFor(samples().order(QStringLiteral("id")).range(1, 2).execute())), (QList<int>{2, 3}));
        QCOMPARE(QCoro::waitFor(client->from(QStringLiteral("samples")).gt(QStringLiteral("id"), 99).count()), 2);
        QCOMPARE(QCoro::waitFor(client->from(QStringLiteral("samples")).eq(QStringLiteral("id"), -5).count()), 0);
    }
};

QTEST_GUILESS_MAIN(RestFiltersTest)
#include "rest_filters_test.moc"
