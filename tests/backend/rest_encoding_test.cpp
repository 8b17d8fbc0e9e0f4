// The wire form of REST queries: what the client puts in the query string and
// headers for each builder call. The server's reading of the same text is
// covered by rest_filters_test.

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "support/backend/settle.h"
#include "backend/rest/query_builder.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

using namespace vantorel;
using namespace vantorel::backend;

// Pins the exact text a query builder produces, without a server to answer. Rows in
// queryString_data chain builder calls on the notes table and give the percent-encoded query
// string expected, and queryString compares the two. The requestShape pair does the same for the
// HTTP method and headers, once a builder has been turned into a request. Two further tests cover
// the client itself: refusal of a path with dot segments, and the shared headers and URL joining.
// The metatype declaration lets a whole builder be stored as a test data column.
Q_DECLARE_METATYPE(vantorel::backend::QueryBuilder)

class RestEncodingTest : public QObject {
    Q_OBJECT
    BackendClient client{QUrl(QStringLiteral("http://127.0.0.1:9/")), Secret(QStringLiteral("anon"))};

    QueryBuilder notes() { return client.from(QStringLiteral("notes")); }

    // Takes the first header whose name matches, ignoring case as HTTP does. A missing header
    // yields a marker text rather than an empty value, so a table row can demand that a header is
    // not sent at all.
    static QByteArray header(const BackendRequest& r, const QByteArray& name)
    {
        for (const auto& [key, value] : r.headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return "<absent>";
    }

private slots:
    void queryString_data()
    {
        QTest::addColumn<QueryBuilder>("query");
        QTest::addColumn<QByteArray>("expected");
        // The zone is a fixed offset in seconds (9 * 3600 is +09:00), so the expected text does
        // not depend on the time zone of the machine running the test.
        const QDateTime nineAm(QDate(2024, 5, 1), QTime(9, 0), QTimeZone(9 * 3600));

        QTest::newRow("space and plus") << notes().eq(QStringLiteral("title"), QStringLiteral("a b+c")) << QByteArray("title=eq.a%20b%2Bc");
        // Raw means without double quotes: outside a list or tree a comma separates nothing, so
        // the value is only percent-encoded. The same kind of value gains quotes in the "in list
        // quoting" row.
        QTest::newRow("comma stays raw at top level") << notes().eq(QStringLiteral("title"), QStringLiteral("Smith, John")) << QByteArray("title=eq.Smith%2C%20John");
        QTest::newRow("parentheses and quotes") << notes().eq(QStringLiteral("title"), QStringLiteral("(x)\"q\"")) << QByteArray("title=eq.%28x%29%22q%22");
        QTest::newRow("backslash") << notes().eq(QStringLiteral("title"), QStringLiteral("a\\b")) << QByteArray("title=eq.a%5Cb");
        // The pattern's own backslash and percent signs pass through unchanged except for URL
        // encoding, so %100\%% arrives with its escape still in place.
        QTest::newRow("percent") << notes().ilike(QStringLiteral("title"), QStringLiteral("%100\\%%")) << QByteArray("title=ilike.%25100%5C%25%25");
        QTest::newRow("hangul") << notes().eq(QStringLiteral("title"), QStringLiteral("회의")) << QByteArray("title=eq.%ED%9A%8C%EC%9D%98");
        // Milliseconds and the offset are written out, and the offset's plus sign has to become
        // %2B.
        QTest::newRow("timestamp with offset") << notes().gte(QStringLiteral("at"), nineAm) << QByteArray("at=gte.2024-05-01T09%3A00%3A00.000%2B09%3A00");
        QTest::newRow("boolean and number") << notes().eq(QStringLiteral("done"), false).lt(QStringLiteral("n"), 3) << QByteArray("done=eq.false&n=lt.3");
        QTest::newRow("is null") << notes().is(QStringLiteral("deleted_at"), IsValue::Null) << QByteArray("deleted_at=is.null");
        QTest::newRow("negated term") << notes().where(Condition::eq(QStringLiteral("status"), QStringLiteral("done")).negated()) << QByteArray("status=not.eq.done");
        // Decoded, the list is ("a,b",plain,"q\"x","sp ace",""). Only items that need quotes get
        // them, an inner quote is escaped with a backslash, and a null QString becomes a pair of
        // quotes so that it still counts as an item.
        QTest::newRow("in list quoting")
            << notes().in(QStringLiteral("id"), {QStringLiteral("a,b"), QStringLiteral("plain"), QStringLiteral("q\"x"), QStringLiteral("sp ace"), QString()})
            << QByteArray("id=in.%28%22a%2Cb%22%2Cplain%2C%22q%5C%22x%22%2C%22sp%20ace%22%2C%22%22%29");
        QTest::newRow("in numbers") << notes().in(QStringLiteral("n"), {1, 2}) << QByteArray("n=in.%281%2C2%29");
        // Decodes to {"a,b",c}, a Postgres array literal: braces in place of parentheses, with the
        // comma inside the first element protected by quotes.
        QTest::newRow("array contains") << notes().contains(QStringLiteral("tags"), QStringList{QStringLiteral("a,b"), QStringLiteral("c")})
                                        << QByteArray("tags=cs.%7B%22a%2Cb%22%2Cc%7D");
        QTest::newRow("json contains") << notes().contains(QStringLiteral("meta"), QJsonValue(QJsonObject{{QStringLiteral("k"), 1}}))
                                       << QByteArray("meta=cs.%7B%22k%22%3A1%7D");
        // Decodes to or=(a.eq.1,and(b.gt.2,t.ilike."%a,b%")). Inside a tree the column moves from
        // the key into the term, and commas separate terms, so a value holding one must be quoted.
        QTest::newRow("or with nested and, quoted value")
            << notes().orFilter({Condition::eq(QStringLiteral("a"), 1),
                                 Condition::all({Condition::gt(QStringLiteral("b"), 2), Condition::ilike(QStringLiteral("t"), QStringLiteral("%a,b%"))})})
            << QByteArray("or=%28a.eq.1%2Cand%28b.gt.2%2Ct.ilike.%22%25a%2Cb%25%22%29%29");
        // Decodes to or=(id.in.("x,y"),d.not.is.null). For a single term the negation sits between
        // column and operator.
        QTest::newRow("or with in and negated is")
            << notes().orFilter({Condition::in(QStringLiteral("id"), {QStringLiteral("x,y")}), Condition::is(QStringLiteral("d"), IsValue::Null).negated()})
            << QByteArray("or=%28id.in.%28%22x%2Cy%22%29%2Cd.not.is.null%29");
        QTest::newRow("tree value escapes") << notes().orFilter({Condition::eq(QStringLiteral("t"), QStringLiteral("a\"b\\"))})
                                            << QByteArray("or=%28t.eq.%22a%5C%22b%5C%5C%22%29");
        // A group has no column, so its negation goes in front of the key: not.and instead of and.
        QTest::newRow("negated group") << notes().where(Condition::all({Condition::eq(QStringLiteral("a"), 1), Condition::eq(QStringLiteral("b"), 2)}).negated())
                                       << QByteArray("not.and=%28a.eq.1%2Cb.eq.2%29");
        QTest::newRow("embedded or") << notes().orFilter({Condition::eq(QStringLiteral("x"), 1)}, QStringLiteral("cells"))
                                     << QByteArray("cells.or=%28x.eq.1%29");
        // Spaces around commas are dropped, while the one inside the quoted name survives as %20.
        QTest::newRow("select compacted, quoted name kept")
            << notes().select(QStringLiteral("id, title ,\"my col\", n:note_likes(count)"))
            << QByteArray("select=id%2Ctitle%2C%22my%20col%22%2Cn%3Anote_likes%28count%29");
        // The escaped quote must not be taken for the end of the name. If it were, the space
        // before b would count as outside the quotes and be stripped.
        QTest::newRow("select keeps an escaped quote and the space after it")
            << notes().select(QStringLiteral("\"a\\\" b\" , c")) << QByteArray("select=%22a%5C%22%20b%22%2Cc");
        // Two order calls merge into one comma-separated parameter in call order. The nulls suffix
        // appears only where nullsFirst was set, so the first column has none.
        QTest::newRow("order, limit")
            << notes().order(QStringLiteral("created_at"), {.ascending = false}).order(QStringLiteral("id"), {.nullsFirst = false}).limit(20)
            << QByteArray("order=created_at.desc%2Cid.asc.nullslast&limit=20");
        // Both ends are inclusive: rows 20 to 39 give offset 20 and limit 39 - 20 + 1 = 20.
        QTest::newRow("range") << notes().range(20, 39) << QByteArray("offset=20&limit=20");
        QTest::newRow("embedded order and limit")
            << notes().order(QStringLiteral("cell_order"), {.referencedTable = QStringLiteral("cells")}).limit(5, {.referencedTable = QStringLiteral("cells")})
            << QByteArray("cells.order=cell_order.asc&cells.limit=5");
        // The parameter holds the union of keys over all rows, in order of first appearance and
        // without repeats. The first object lacks "done", so taking the columns from it alone
        // would lose that key.
        QTest::newRow("bulk insert names its columns")
            << notes().insert(QJsonArray{QJsonObject{{QStringLiteral("name"), 1}}, QJsonObject{{QStringLiteral("name"), 2}, {QStringLiteral("done"), true}}})
            << QByteArray("columns=%22name%22%2C%22done%22");
        QTest::newRow("upsert target") << notes().upsert(QJsonObject{{QStringLiteral("a"), 1}}, {.onConflict = QStringLiteral("note_id,user_id")})
                                       << QByteArray("on_conflict=note_id%2Cuser_id");
        // The select parameter comes first although select was called after eq, so parameter order
        // is not simply call order.
        QTest::newRow("update filters and select") << notes().update(QJsonObject{{QStringLiteral("a"), 1}}).eq(QStringLiteral("id"), QStringLiteral("x")).select(QStringLiteral("id"))
                                                   << QByteArray("select=id&id=eq.x");
    }

    void queryString()
    {
        QFETCH(QueryBuilder, query);
        QFETCH(QByteArray, expected);
        QCOMPARE(query.queryString(), expected);
        QVERIFY(!query.queryString().contains('+')); // a bare + would be read as a space
    }

    void requestShape_data()
    {
        // The first two columns are inputs and the rest are expectations. The last one names the
        // header that must carry the schema: Accept-Profile for reads, Content-Profile for writes.
        QTest::addColumn<QueryBuilder>("query");
        QTest::addColumn<bool>("singular");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("profileHeader");

        const QJsonObject row{{QStringLiteral("a"), 1}};
        QTest::newRow("select") << notes().select() << false << QByteArray("GET") << QByteArray("<absent>") << QByteArray("application/json") << QByteArray("Accept-Profile");
        QTest::newRow("select single") << notes().select() << true << QByteArray("GET") << QByteArray("<absent>") << QByteArray("application/vnd.pgrst.object+json") << QByteArray("Accept-Profile");
        QTest::newRow("insert") << notes().insert(row) << false << QByteArray("POST") << QByteArray("return=minimal") << QByteArray("application/json") << QByteArray("Content-Profile");
        // Adding select to a write switches Prefer from return=minimal to return=representation,
        // and singular changes only the Accept type.
        QTest::newRow("insert select single") << notes().insert(row).select() << true << QByteArray("POST") << QByteArray("return=representation")
                                              << QByteArray("application/vnd.pgrst.object+json") << QByteArray("Content-Profile");
        // An upsert without options merges duplicates. The resolution comes before the return
        // preference in a single comma-joined header, and the comparison is on the exact text.
        QTest::newRow("upsert merge") << notes().upsert(row) << false << QByteArray("POST") << QByteArray("resolution=merge-duplicates,return=minimal")
                                      << QByteArray("application/json") << QByteArray("Content-Profile");
        QTest::newRow("upsert ignore") << notes().upsert(row, {.ignoreDuplicates = true}).select(QStringLiteral("id")) << false << QByteArray("POST")
                                       << QByteArray("resolution=ignore-duplicates,return=representation") << QByteArray("application/json") << QByteArray("Content-Profile");
        QTest::newRow("update") << notes().update(row) << false << QByteArray("PATCH") << QByteArray("return=minimal") << QByteArray("application/json") << QByteArray("Content-Profile");
        QTest::newRow("remove") << notes().remove() << false << QByteArray("DELETE") << QByteArray("return=minimal") << QByteArray("application/json") << QByteArray("Content-Profile");
    }

    void requestShape()
    {
        QFETCH(QueryBuilder, query);
        QFETCH(bool, singular);
        // Building the request does not send it, so method, path and headers can be inspected
        // directly.
        const BackendRequest r = query.request(singular);
        QTEST(r.method, "method");
        QTEST(header(r, "Prefer"), "prefer");
        QTEST(header(r, "Accept"), "accept");
        QFETCH(QByteArray, profileHeader);
        QCOMPARE(header(r, profileHeader), QByteArray("public"));
        QCOMPARE(r.path, QStringLiteral("/rest/v1/notes"));
        // The body type is demanded for all the writing methods in the table, DELETE included; for
        // GET nothing is asserted about it.
        if (r.method != "GET")
            QCOMPARE(header(r, "Content-Type"), QByteArray("application/json"));
    }

    // The network layer would resolve ".." before sending: such an address is refused, not redirected.
    void dotSegmentsAreRefused()
    {
        BackendRequest request;
        request.path = QStringLiteral("/storage/v1/object/bucket/a/../b");
        // Checking the code, not just that the call failed, keeps an ordinary connection error
        // from passing as a refusal.
        const auto sent = testing::settle(client.send(request));
        QCOMPARE(sent.code(), QStringLiteral("invalid_request"));
    }

    void sharedHeaders()
    {
        // Signed out, the anonymous key serves twice, as apikey and as the bearer token. The
        // checks go by position, so reordering these headers breaks the test.
        const HeaderList signedOut = client.headersFor(client.anonKey());
        QCOMPARE(signedOut.value(0), (std::pair<QByteArray, QByteArray>("apikey", "anon")));
        QCOMPARE(signedOut.value(1), (std::pair<QByteArray, QByteArray>("Authorization", "Bearer anon")));
        // The query passed in is already encoded: %2B must come out neither decoded to a plus nor
        // encoded again to %252B. The base URL's trailing slash and the path's leading one must
        // also collapse into one.
        QCOMPARE(client.urlFor(QStringLiteral("/rest/v1/notes"), "a=eq.%2B").toEncoded(), QByteArray("http://127.0.0.1:9/rest/v1/notes?a=eq.%2B"));
    }
};

QTEST_GUILESS_MAIN(RestEncodingTest)
#include "rest_encoding_test.moc"
