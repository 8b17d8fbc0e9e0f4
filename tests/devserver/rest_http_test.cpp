// The REST wire as the server answers it: status, Content-Range and body per
// operation and preference, and the refusals, for requests the client library
// does not send (other clients' header styles, Range, HEAD, malformed input).

#include "support/backend/backend_harness.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

using Headers = QList<std::pair<QByteArray, QByteArray>>;
// Needed for addColumn<Headers> and QFETCH. The alias matters too: the comma inside std::pair
// would split the macro's argument.
Q_DECLARE_METATYPE(Headers)

namespace {

// What fetch() keeps of a reply once the reply is gone. Names in headers are stored in lower case;
// contentRange and contentType are copies of two of them.
struct Answer {
    int status = 0;
    QByteArray contentRange;
    QByteArray contentType;
    QByteArray body;
    // A missing header gives an empty value, so a row that expects an empty Content-Range also
    // passes when the header is absent.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

// The brackets let a bare value such as 7 or "x" parse like an object or array, and first() takes
// it out again. Comparing the results ignores spacing and key order in objects, but not the order
// of array elements. Text that is not JSON gives an undefined value.
QJsonValue parse(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

} // namespace

// The tests share one harness and its database. init() refills rows_t before each test function
// and each data row, so writes there do not leak; other tables keep their contents, and the tests
// that use them seed them themselves. Requests go through fetch(), which waits for the answer,
// except where a test needs one left pending.
class RestHttpTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    QNetworkAccessManager network;

    // Sends one request and spins a local event loop until it has finished. Error statuses come
    // back in the Answer like successes, which the refusal tests rely on.
    Answer fetch(const QByteArray& method, const QByteArray& pathAndQuery, const Headers& headers, const QByteArray& body = {},
                 bool withKey = true)
    {
        // Takes the path already encoded, so a row decides itself whether the server sees + or
        // %2B. Strict parsing refuses a malformed URL instead of repairing it.
        QNetworkRequest request(QUrl::fromEncoded(harness->baseUrl().toUtf8() + pathAndQuery, QUrl::StrictMode));
        if (withKey)
            request.setRawHeader("apikey", harness->serviceKey().reveal().toUtf8());
        for (const auto& [key, value] : headers)
            request.setRawHeader(key, value);
        // head() tells Qt that no body follows, even if the answer announces a length. The other
        // methods go out by name with the given body.
        QNetworkReply* reply = method == "HEAD" ? network.head(request) : network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Header names are case-insensitive in HTTP; lower-casing them here matches the lookup in
        // Answer::header().
        for (const auto& [key, value] : reply->rawHeaderPairs())
            a.headers.insert(key.toLower(), value);
        a.contentRange = a.header("content-range");
        a.contentType = a.header("content-type");
        a.body = reply->readAll();
        reply->deleteLater();
        return a;
    }

private slots:
    void initTestCase()
    {
        try {
            // The columns of rows_t besides id may be NULL. In defaults_t, name and tags are NOT
            // NULL with defaults, so a left-out key that becomes NULL is refused, while one that
            // takes the default is stored.
            harness = std::make_unique<BackendHarness>(HarnessOptions{
                .extraSql = QStringLiteral("create table public.rows_t (id int primary key, name text, grp int);"
                                          "create table public.defaults_t (id int primary key, name text not null default 'unnamed',"
                                          " tags text[] not null default '{}', grp int);"),
                .secrets = {}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void init()
    {
        // Ids 1 and 2 share grp 1 and id 3 has grp 2, which gives the filters below two matches or
        // one. The names 'a b' and 'a+b' differ only in the character that the plus rows tell
        // apart.
        harness->sql(QStringLiteral("delete from rows_t"));
        harness->sql(QStringLiteral("insert into rows_t values (1, 'a b', 1), (2, 'a+b', 1), (3, 'c', 2)"));
    }

    // (method, query, headers, body) → (status, Content-Range, body). An empty
    // expected body means none; "-" skips the body check.
    void operations_data()
    {
        // The order of the columns is the order of the << values in the rows; Qt Test checks their
        // types at run time.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("expected");

        const Headers none;
        const Headers count{{"Prefer", "count=exact"}};
        const Headers json{{"Content-Type", "application/json"}};
        // Takes the list by value, so the shared json list stays as it is for the next row.
        const auto with = [](Headers h, const QByteArray& key, const QByteArray& value) {
            h.emplaceBack(key, value);
            return h;
        };
        // Id 4 is free after init(), so the insert does not conflict.
        const QByteArray newRow = R"({"id":4,"name":"d","grp":3})";

        // Three rows are positions 0 to 2; the total stays * because no count was asked for.
        QTest::newRow("GET rows") << QByteArray("GET") << QByteArray("select=id&order=id") << none << QByteArray() << 200 << QByteArray("0-2/*")
                                  << QByteArray(R"([{"id":1},{"id":2},{"id":3}])");
        QTest::newRow("GET nothing") << QByteArray("GET") << QByteArray("id=eq.9") << none << QByteArray() << 200 << QByteArray("*/*") << QByteArray("[]");
        QTest::newRow("GET count, all rows") << QByteArray("GET") << QByteArray("select=id") << count << QByteArray() << 200 << QByteArray("0-2/3") << QByteArray("-");
        // With a known total, a partial result is 206: two of three rows give 0-1/3. Without a
        // count, the Range rows below stay at 200.
        QTest::newRow("GET count, limited") << QByteArray("GET") << QByteArray("select=id&order=id&limit=2") << count << QByteArray() << 206 << QByteArray("0-1/3")
                                            << QByteArray(R"([{"id":1},{"id":2}])");
        // Skipping one of three rows leaves positions 1 to 2, so the range starts at the offset
        // and not at 0.
        QTest::newRow("GET count, offset") << QByteArray("GET") << QByteArray("select=id&order=id&offset=1") << count << QByteArray() << 206 << QByteArray("1-2/3") << QByteArray("-");
        QTest::newRow("GET count, none") << QByteArray("GET") << QByteArray("id=eq.9") << count << QByteArray() << 200 << QByteArray("*/0") << QByteArray("[]");
        QTest::newRow("GET count, offset past end") << QByteArray("GET") << QByteArray("offset=5") << count << QByteArray() << 416 << QByteArray() << QByteArray("-");
        // Two rows have grp 1, and the expected total is that real number, so an estimate that
        // differs fails the row.
        QTest::newRow("GET planned count") << QByteArray("GET") << QByteArray("grp=eq.1") << Headers{{"Prefer", "count=planned"}} << QByteArray() << 200 << QByteArray("0-1/2") << QByteArray("-");
        // Both ends are zero-based and inclusive: 1-1 is one row, the second, with id 2.
        QTest::newRow("GET Range header") << QByteArray("GET") << QByteArray("select=id&order=id") << Headers{{"Range", "1-1"}, {"Range-Unit", "items"}} << QByteArray()
                                          << 200 << QByteArray("1-1/*") << QByteArray(R"([{"id":2}])");
        // Without an end the range runs to the last row: position 2 of three, id 3.
        QTest::newRow("GET open Range") << QByteArray("GET") << QByteArray("select=id&order=id") << Headers{{"Range", "2-"}} << QByteArray() << 200 << QByteArray("2-2/*")
                                        << QByteArray(R"([{"id":3}])");
        // The same status and range as the GET with a count, but no body.
        QTest::newRow("HEAD count") << QByteArray("HEAD") << QByteArray("select=id") << count << QByteArray() << 200 << QByteArray("0-2/3") << QByteArray();
        // The filter becomes 'a b', which is id 1; in the next row the encoded plus gives 'a+b',
        // id 2.
        QTest::newRow("plus is a space") << QByteArray("GET") << QByteArray("select=id&name=eq.a+b") << none << QByteArray() << 200 << QByteArray("0-0/*")
                                         << QByteArray(R"([{"id":1}])");
        QTest::newRow("%2B is a plus") << QByteArray("GET") << QByteArray("select=id&name=eq.a%2Bb") << none << QByteArray() << 200 << QByteArray("0-0/*")
                                       << QByteArray(R"([{"id":2}])");
        // gte.2 leaves ids 2 and 3, lte.2 leaves 1 and 2; only id 2 passes both. If the last key
        // replaced the first, id 1 would come back as well.
        QTest::newRow("repeated key ANDs") << QByteArray("GET") << QByteArray("select=id&id=gte.2&id=lte.2") << none << QByteArray() << 200 << QByteArray("0-0/*")
                                           << QByteArray(R"([{"id":2}])");
        // The star already covers name; naming it again must neither fail the query nor change the
        // object.
        QTest::newRow("select a column twice") << QByteArray("GET") << QByteArray("select=*,name&id=eq.3") << none << QByteArray() << 200 << QByteArray("0-0/*")
                                               << QByteArray(R"([{"id":3,"name":"c","grp":2}])");
        // With this media type the row comes as a bare object, not as an array of one.
        QTest::newRow("object, one row") << QByteArray("GET") << QByteArray("select=name&id=eq.3") << Headers{{"Accept", "application/vnd.pgrst.object+json"}}
                                         << QByteArray() << 200 << QByteArray("0-0/*") << QByteArray(R"({"name":"c"})");
        // Two rows have grp 1, so no single object can be formed; the number found appears in
        // details.
        QTest::newRow("object, two rows") << QByteArray("GET") << QByteArray("grp=eq.1") << Headers{{"Accept", "application/vnd.pgrst.object+json"}} << QByteArray()
                                          << 406 << QByteArray()
                                          << QByteArray(R"({"code":"PGRST116","details":"The result contains 2 rows","hint":null,"message":"Cannot coerce the result to a single JSON object"})");
        // Without return=representation an insert answers 201 with no body.
        QTest::newRow("POST minimal") << QByteArray("POST") << QByteArray() << json << newRow << 201 << QByteArray("*/*") << QByteArray();
        // The empty item before the comma is passed over, and the preference after it still
        // counts.
        QTest::newRow("POST, empty first Prefer item") << QByteArray("POST") << QByteArray("select=id") << with(json, "Prefer", ",return=representation") << newRow
                                                       << 201 << QByteArray("*/*") << QByteArray(R"([{"id":4}])");
        QTest::newRow("POST, empty Prefer") << QByteArray("POST") << QByteArray() << with(json, "Prefer", "") << newRow << 201 << QByteArray("*/*") << QByteArray();
        QTest::newRow("POST, unknown Prefer item") << QByteArray("POST") << QByteArray("select=name") << with(json, "Prefer", "foo=bar, return=representation")
                                                   << newRow << 201 << QByteArray("*/*") << QByteArray(R"([{"name":"d"}])");
        // Two inserted rows show only in the total; the range part stays * for an insert.
        QTest::newRow("POST count") << QByteArray("POST") << QByteArray() << with(json, "Prefer", "count=exact") << QByteArray(R"([{"id":4},{"id":5}])") << 201
                                    << QByteArray("*/2") << QByteArray();
        // Id 1 exists, so the row is updated instead of refused, and the status is still 201.
        QTest::newRow("POST merge, existing row") << QByteArray("POST") << QByteArray("select=name")
                                                  << with(json, "Prefer", "resolution=merge-duplicates, return=representation")
                                                  << QByteArray(R"({"id":1,"name":"merged"})") << 201 << QByteArray("*/*") << QByteArray(R"([{"name":"merged"}])");
        // The columns parameter decides what is written: grp 5 in the first object is dropped
        // because grp is not listed, and its missing name becomes NULL.
        QTest::newRow("POST missing columns of a bulk body") << QByteArray("POST") << QByteArray("columns=%22id%22,%22name%22&select=id,name,grp")
                                                             << with(json, "Prefer", "return=representation") << QByteArray(R"([{"id":7,"grp":5},{"id":8,"name":"h"}])")
                                                             << 201 << QByteArray("*/*") << QByteArray(R"([{"id":7,"name":null,"grp":null},{"id":8,"name":"h","grp":null}])");
        QTest::newRow("PATCH minimal") << QByteArray("PATCH") << QByteArray("grp=eq.1") << json << QByteArray(R"({"name":"z"})") << 204 << QByteArray("0-1/*") << QByteArray();
        // Asking for the rows turns 204 into 200; the delete rows below follow the same rule.
        QTest::newRow("PATCH representation, count") << QByteArray("PATCH") << QByteArray("grp=eq.1&select=id") << with(json, "Prefer", "return=representation,count=exact")
                                                     << QByteArray(R"({"name":"z"})") << 200 << QByteArray("0-1/2") << QByteArray("-");
        QTest::newRow("PATCH nothing") << QByteArray("PATCH") << QByteArray("grp=eq.9") << json << QByteArray(R"({"name":"z"})") << 204 << QByteArray("*/*") << QByteArray();
        QTest::newRow("DELETE minimal") << QByteArray("DELETE") << QByteArray("id=eq.1") << json << QByteArray() << 204 << QByteArray("*/*") << QByteArray();
        QTest::newRow("DELETE count") << QByteArray("DELETE") << QByteArray("grp=eq.1") << with(json, "Prefer", "count=exact") << QByteArray() << 204 << QByteArray("*/2") << QByteArray();
        QTest::newRow("DELETE representation") << QByteArray("DELETE") << QByteArray("id=eq.3&select=name") << with(json, "Prefer", "return=representation")
                                               << QByteArray() << 200 << QByteArray("*/*") << QByteArray(R"([{"name":"c"}])");
        // Two rows have grp 1. The limit is answered with 400 rather than ignored, which would
        // delete both.
        QTest::newRow("DELETE with limit is refused") << QByteArray("DELETE") << QByteArray("grp=eq.1&limit=1") << json << QByteArray() << 400 << QByteArray() << QByteArray("-");
    }

    void operations()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, query);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        // The question mark is added only when there is a query, so the rows with an empty one
        // request the bare table path.
        const Answer a = fetch(method, "/rest/v1/rows_t" + (query.isEmpty() ? QByteArray() : "?" + query), headers, body);
        // QTEST compares with the column of that name in the current row, which is why status and
        // contentRange are not fetched above.
        QTEST(a.status, "status");
        QTEST(a.contentRange, "contentRange");
        if (expected == "-")
            return;
        // An expected empty body is compared as bytes, so even [] or null would fail. Other bodies
        // are compared as JSON values.
        if (expected.isEmpty())
            QCOMPARE(a.body, QByteArray());
        else
            QCOMPARE(parse(a.body), parse(expected));
    }

    // Prefer: missing=default: keys a row leaves out take the column default,
    // row by row; without it they are NULL (and a NOT NULL column refuses it).
    void missingDefault_data()
    {
        // Each body is posted to a table that holds only id 9 ('kept', {k}, 9), which
        // missingDefault() puts there first.
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("rows"); // the table afterwards, by id; "-" for unchanged

        QTest::newRow("one row") << QByteArray("missing=default") << QByteArray(R"({"id":1})") << 201
                                 << QByteArray(R"([{"id":1,"name":"unnamed","tags":[],"grp":null},{"id":9,"name":"kept","tags":["k"],"grp":9}])");
        // The first object lacks tags and gets the empty array, the second lacks name and gets
        // 'unnamed'. The explicit null for grp stays NULL.
        QTest::newRow("bulk, keys per row") << QByteArray("missing=default") << QByteArray(R"([{"id":1,"name":"x"},{"id":2,"tags":["a"],"grp":null}])") << 201
                                            << QByteArray(R"([{"id":1,"name":"x","tags":[],"grp":null},{"id":2,"name":"unnamed","tags":["a"],"grp":null},)"
                                                          R"({"id":9,"name":"kept","tags":["k"],"grp":9}])");
        // The first object lacks tags and the second lacks name, both NOT NULL. The whole body is
        // refused, so no row of it may remain.
        QTest::newRow("without it, NULL") << QByteArray() << QByteArray(R"([{"id":1,"name":"x"},{"id":2,"tags":["a"]}])") << 400 << QByteArray("-");
        QTest::newRow("missing=null") << QByteArray("missing=null") << QByteArray(R"([{"id":1,"name":"x"},{"id":2,"tags":["a"]}])") << 400 << QByteArray("-");
        // Only id and grp are named in the body, so the existing name and tags survive the update.
        QTest::newRow("upsert keeps columns no row names") << QByteArray("missing=default, resolution=merge-duplicates") << QByteArray(R"({"id":9,"grp":7})") << 201
                                                           << QByteArray(R"([{"id":9,"name":"kept","tags":["k"],"grp":7}])");
        // The columns written are those that at least one object names: id, grp and name. Id 9 has
        // no name of its own and is therefore set to 'unnamed', not kept. No object names tags, so
        // id 9 keeps its k, while the new id 3 takes the default.
        QTest::newRow("bulk upsert") << QByteArray("missing=default, resolution=merge-duplicates") << QByteArray(R"([{"id":9,"grp":7},{"id":3,"name":"n"}])") << 201
                                     << QByteArray(R"([{"id":3,"name":"n","tags":[],"grp":null},{"id":9,"name":"unnamed","tags":["k"],"grp":7}])");
    }

    void missingDefault()
    {
        QFETCH(QByteArray, prefer);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, rows);
        // init() refills only rows_t, so this table is reset here for each data row.
        harness->sql(QStringLiteral("delete from defaults_t"));
        harness->sql(QStringLiteral("insert into defaults_t values (9, 'kept', '{k}', 9)"));
        Headers headers{{"Content-Type", "application/json"}};
        // An empty column means that no Prefer header is sent at all, which is not the same as an
        // empty one.
        if (!prefer.isEmpty())
            headers.append({"Prefer", prefer});
        const Answer a = fetch("POST", "/rest/v1/defaults_t", headers, body);
        QTEST(a.status, "status");
        // Must match the row inserted above: after a refused request that row alone is left.
        if (rows == "-")
            rows = R"([{"id":9,"name":"kept","tags":["k"],"grp":9}])";
        // Arrays compare by position, so the rows are read back ordered by id.
        QCOMPARE(parse(fetch("GET", "/rest/v1/defaults_t?order=id", {}).body), parse(rows));
    }

    void singularContentType()
    {
        // The answer names the media type that was asked for, with the charset added; without an
        // Accept header from the test it is plain JSON.
        const Answer a = fetch("GET", "/rest/v1/rows_t?id=eq.1", {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(a.contentType, QByteArray("application/vnd.pgrst.object+json; charset=utf-8"));
        QCOMPARE(fetch("GET", "/rest/v1/rows_t", {}).contentType, QByteArray("application/json; charset=utf-8"));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        const Headers json{{"Content-Type", "application/json"}};
        // Reads choose the schema with Accept-Profile, writes with Content-Profile as in the next
        // row. A schema other than the served one gives 406 in both cases.
        QTest::newRow("other schema") << QByteArray("GET") << QByteArray("/rest/v1/rows_t") << Headers{{"Accept-Profile", "auth"}} << QByteArray() << 406 << QStringLiteral("PGRST106");
        QTest::newRow("other schema on write") << QByteArray("POST") << QByteArray("/rest/v1/rows_t") << Headers{{"Content-Profile", "storage"}, {"Content-Type", "application/json"}}
                                               << QByteArray("{}") << 406 << QStringLiteral("PGRST106");
        QTest::newRow("unacceptable media type") << QByteArray("GET") << QByteArray("/rest/v1/rows_t") << Headers{{"Accept", "text/csv"}} << QByteArray() << 406 << QStringLiteral("PGRST107");
        QTest::newRow("invalid json") << QByteArray("POST") << QByteArray("/rest/v1/rows_t") << json << QByteArray("{oops") << 400 << QStringLiteral("PGRST102");
        // An empty body gets the same code as broken JSON; it is not taken as an insert of no
        // rows.
        QTest::newRow("empty body") << QByteArray("POST") << QByteArray("/rest/v1/rows_t") << json << QByteArray() << 400 << QStringLiteral("PGRST102");
        // Unknown operators, unclosed lists, bad values and bad orderings in the query string
        // share the code PGRST100.
        QTest::newRow("unknown operator") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?id=xeq.1") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        QTest::newRow("unterminated in-list") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?id=in.(1,2") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        QTest::newRow("bad is value") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?id=is.maybe") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        QTest::newRow("negative limit") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?limit=-1") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        QTest::newRow("bad order") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?order=id.sideways") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        // Text after the column name makes the select list invalid. The row count at the end of
        // refusals() shows that the delete did not run.
        QTest::newRow("statement in select") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?select=id;delete%20from%20rows_t") << Headers{} << QByteArray() << 400
                                             << QStringLiteral("PGRST100");
        QTest::newRow("cast to no type") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?select=id::text);drop") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        // A NUL in a value is answered with an SQLSTATE, while one in an alias, as in the next
        // row, already fails as a malformed query.
        QTest::newRow("NUL in a value") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?name=eq.a%00b") << Headers{} << QByteArray() << 400 << QStringLiteral("22021");
        QTest::newRow("NUL in an alias") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?select=a%00b:id") << Headers{} << QByteArray() << 400 << QStringLiteral("PGRST100");
        // Only a single name may follow /rest/v1/ for a table; a further segment is answered as
        // not found, not as a row id.
        QTest::newRow("nested path") << QByteArray("GET") << QByteArray("/rest/v1/rows_t/1") << Headers{} << QByteArray() << 404 << QStringLiteral("PGRST205");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("/rest/v1/rows_t?id=eq.1") << json << QByteArray("{}") << 405 << QStringLiteral("PGRST117");
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        const Answer a = fetch(method, path, headers, body);
        QTEST(a.status, "status");
        const QJsonObject error = parse(a.body).toObject();
        QTEST(error.value(QStringLiteral("code")).toString(), "code");
        // keys() returns the names sorted, so the list must be in alphabetical order. The
        // comparison is exact: details and hint must be present even when they are null.
        QCOMPARE(error.keys(), (QStringList{QStringLiteral("code"), QStringLiteral("details"), QStringLiteral("hint"), QStringLiteral("message")}));
        // init() put three rows there, so this fails if a refused request still wrote or deleted
        // something.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from rows_t")).text(0, 0), QStringLiteral("3"));
    }

    void castsAndJsonPaths()
    {
        // Created after the server read the schema: the first request finds it by reloading.
        harness->sql(QStringLiteral("create table if not exists public.docs (id int primary key, meta jsonb, n numeric)"));
        // The table outlives this test, so the insert tolerates a row that is already there.
        harness->sql(QStringLiteral("insert into docs values (1, '{\"c\":\"red\",\"tags\":[\"x\",\"y\"],\"rank\":5}', 1.50) on conflict do nothing"));
        // The > of the JSON arrows is encoded because the strict parsing in fetch() refuses it
        // raw. The ->> operator gives text and -> keeps the JSON type, so rank is the number 5 and
        // passes gt.4. The cast makes id the string "1", and tags->>0 is the first element, x. A
        // path without an alias is named after its last key.
        const Answer a = fetch("GET", QByteArray("/rest/v1/docs?select=id::text,color:meta->>c,first:meta->tags->>0,meta->rank,n::float8&meta->>c=eq.red&meta->rank=gt.4").replace(">", "%3E"), {});
        QCOMPARE(a.status, 200);
        QCOMPARE(parse(a.body), parse(R"([{"id":"1","color":"red","first":"x","rank":5,"n":1.5}])"));

        // Columns named like the statement's own aliases still come back as columns.
        harness->sql(QStringLiteral("create table if not exists public.odd (_src int, v text, _t0 int)"));
        // One row only, because the object media type below is refused for more than one.
        harness->sql(QStringLiteral("insert into odd values (1, 'x', 2)"));
        const Answer odd = fetch("GET", "/rest/v1/odd?select=*,_e1:v", {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(parse(odd.body), parse(R"({"_src":1,"v":"x","_t0":2,"_e1":"x"})"));

        // An alias may hold any character: it is quoted, never spliced.
        const Answer quoted = fetch("GET", "/rest/v1/docs?select=%22we%5C%22ird%20%29%22:id", {});
        QCOMPARE(quoted.status, 200);
        // The requested alias decodes to "we\"ird )": the outer quotes delimit it and the
        // backslash keeps the inner quote, leaving we"ird ) as the key.
        QCOMPARE(parse(quoted.body), QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("we\"ird )"), 1}}}));
    }

    // A request's opening, statement and commit go out together: one round trip.
    void aRequestIsOneRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("read by id") << QByteArray("GET") << QByteArray("/rest/v1/rows_t?id=eq.1") << QByteArray() << 200;
        QTest::newRow("insert") << QByteArray("POST") << QByteArray("/rest/v1/rows_t") << QByteArray(R"({"id":9,"name":"n"})") << 201;
        QTest::newRow("update") << QByteArray("PATCH") << QByteArray("/rest/v1/rows_t?id=eq.2") << QByteArray(R"({"name":"m"})") << 204;
        // Id 1 is already there from init(), so the insert breaks the primary key and is answered
        // with 409.
        QTest::newRow("failing insert") << QByteArray("POST") << QByteArray("/rest/v1/rows_t") << QByteArray(R"({"id":1})") << 409;
    }
    void aRequestIsOneRoundTrip()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Loading the schema or opening a connection would add round trips of its own, so an
        // uncounted request comes first.
        fetch("GET", "/rest/v1/rows_t?id=eq.3", {}); // the schema is loaded
        devserver::Database& database = harness->server().database();
        // Taken right before the request and compared before the sql() call below, so that nothing
        // else falls between the two readings.
        const quint64 before = database.roundTrips();
        QCOMPARE(fetch(method, path, {{"Content-Type", "application/json"}}, body).status, status);
        // A failure costs one more: the ROLLBACK of the failed transaction.
        QCOMPARE(database.roundTrips() - before, quint64(status < 400 ? 1 : 2));
        // Only the insert that succeeds adds a row, 3 to 4; the update and the failed insert leave
        // three.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from rows_t")).text(0, 0), status == 201 ? QStringLiteral("4") : QStringLiteral("3"));
    }

    // After the database ended the server's connections (as a restart does), the
    // next request is served on a new one, not failed.
    void aStaleConnectionIsReplaced()
    {
        // Makes sure that the server has already used a connection, so that there is one to break.
        QCOMPARE(fetch("GET", "/rest/v1/rows_t?id=eq.1", {}).status, 200);
        // A connection of the test's own to the same database, not taken from the server.
        devserver::PgConnection outside(devserver::withConnOption(BackendHarness::adminConninfo(), QStringLiteral("dbname"), harness->databaseName()));
        // Ends the other sessions on this database; without the pid condition the statement would
        // also end the session it runs in.
        outside.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        const Answer a = fetch("GET", "/rest/v1/rows_t?id=eq.1", {});
        QCOMPARE(a.status, 200);
        QCOMPARE(parse(a.body).toArray().size(), 1);
    }

    // A read waiting on a lock holds no other reader: the second request is
    // answered first, the first once the lock is free.
    void aWaitingReadHoldsNoOtherRead()
    {
        // The function waits while another session holds lock 4242 exclusively, then frees the
        // lock again and returns 7. Taking it shared is enough to block against the exclusive lock
        // below.
        harness->sql(QStringLiteral("create or replace function public.after_lock() returns int language sql stable as "
                                    "$$ select pg_advisory_lock_shared(4242); select pg_advisory_unlock_shared(4242); select 7 $$"));
        harness->sql(QStringLiteral("grant execute on function public.after_lock() to anon, authenticated, service_role"));
        devserver::PgConnection outside(devserver::withConnOption(BackendHarness::adminConninfo(), QStringLiteral("dbname"), harness->databaseName()));
        // A session lock: it stays with this connection until the unlock below, however many
        // statements run in between.
        outside.exec(QStringLiteral("select pg_advisory_lock(4242)"));

        QNetworkRequest slow(QUrl(harness->baseUrl() + QStringLiteral("/rest/v1/rpc/after_lock")));
        slow.setRawHeader("apikey", harness->serviceKey().reveal().toUtf8());
        // Sent directly, because fetch() would not return before the lock is free, and the lock is
        // freed only further down.
        QNetworkReply* waiting = network.get(slow);
        // Waits until the database shows one advisory lock request not granted. Without this the
        // second request might run before the first is blocked, and the test would prove nothing.
        QVERIFY(waitFor([&] {
            return outside.exec(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and not granted")).text(0, 0) == QLatin1String("1");
        }, 5000));
        // Qt opens a further connection to the same host when one is busy, so this request does
        // not queue behind the waiting one on the client side.
        QCOMPARE(fetch("GET", "/rest/v1/rows_t?id=eq.1", {}).status, 200);
        // Checked before the unlock: the first request must still be open after the second has
        // been answered.
        QVERIFY(!waiting->isFinished());

        outside.exec(QStringLiteral("select pg_advisory_unlock(4242)"));
        QVERIFY(waitFor([&] { return waiting->isFinished(); }, 5000));
        QCOMPARE(waiting->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // A function that returns a single value answers with the bare value, not with an array or
        // object.
        QCOMPARE(waiting->readAll(), QByteArray("7"));
        waiting->deleteLater();
    }
};

// Network access needs a QCoreApplication and its event loop but no display, so the test runs
// without a GUI.
QTEST_GUILESS_MAIN(RestHttpTest)
#include "rest_http_test.moc"
