// Requests built to hurt the server, sent as raw bytes: oversized request lines,
// headers and bodies, nesting that would exhaust the parser's stack, ranges at
// the edge of 64 bits, uploads over a bucket's limit, and stored markup that a
// browser would run. Each is refused with its status, and the server lives on.

#include "support/backend/backend_harness.h"
#include "support/backend/raw_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Builds HTTP/1.1 requests byte by byte and checks the status, headers and body that come back, so
// framing no client library would send still reaches the server. One BackendHarness serves all
// slots: initTestCase() creates it with the rows and buckets below, request() writes the bytes and
// exchange() sends them to its port. Nothing is reset between slots, and rangeBounds() counts on
// exactly rows 1 to 3, so a slot that adds a row has to delete it. Most refusals are followed by
// verifyAlive(), which fails if the refusal took the server down.
const char* const kFixture = R"sql(
create table public.hostile_rows (id int primary key, name text);
insert into public.hostile_rows values (1, 'a'), (2, 'b'), (3, 'c');
insert into storage.buckets (id, name, public) values ('h-open', 'h-open', true);
insert into storage.buckets (id, name, public, file_size_limit) values ('h-small', 'h-small', true, 1000);
)sql";

// Reserves the whole length first, so the thousands of appends in the nesting rows do not
// reallocate. With times 0 the result is empty, which groups(1) relies on.
QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared and fills the table of a slot from its
// _data partner, then calls the slot once per row.
class HostileInputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;

    // Sent as both apikey and bearer token, so a request is judged on its shape and not turned
    // away for missing rights.
    QByteArray key() const { return harness->serviceKey().reveal().toUtf8(); }

    // A request with the service key; `extra` is sent as it stands after the key header.
    QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& extra = {}, const QByteArray& body = {},
                       bool withLength = true) const
    {
        // No Connection header is written here. A caller that wants the connection closed after
        // the answer passes that header in `extra`, each line complete with its CRLF, because the
        // blank line ending the headers follows directly.
        QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key() + "\r\nAuthorization: Bearer " + key() + "\r\n";
        r += extra;
        // Switched off by rows that bring their own Content-Length or use chunks; a second length
        // here would change what they test.
        if (withLength)
            r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }

    RawHttpAnswer exchange(const QByteArray& bytes) { return rawHttpExchange(harness->server().port(), bytes); }

    // The server still answers an ordinary request.
    void verifyAlive()
    {
        // A QCOMPARE that fails inside this helper leaves the helper and marks the test failed,
        // but the calling slot runs on.
        const RawHttpAnswer alive = exchange(request("GET", "/rest/v1/hostile_rows?select=id&id=eq.1", "Connection: close\r\n"));
        QCOMPARE(alive.status, 200);
        QCOMPARE(alive.body, QByteArray(R"([{"id":1}])"));
    }

private slots:
    void initTestCase()
    {
        // An exception must not leave a slot. QFAIL turns it into a failure of initTestCase(),
        // after which Qt Test skips the other slots, so none of them uses a null harness.
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromUtf8(kFixture), .secrets = {}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Refused as the bytes arrive, before the request is read whole: the status,
    // a JSON message, and the connection closed.
    void intakeLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const QByteArray rows = "/rest/v1/hostile_rows";
        // withinLimits() sends a list of about 30 KB in the same place and gets 200, so the two
        // tests hold the limit between them.
        QTest::newRow("request line of 40 KB") << request("GET", rows + "?select=" + QByteArray(40 * 1024, 'a')) << 414;
        QTest::newRow("a header of 40 KB") << request("GET", rows, "X-Pad: " + QByteArray(40 * 1024, 'a') + "\r\n") << 431;
        // 200 lines of 10 bytes are 2,000 bytes, far less than the 40 KB header above: this row is
        // about the number of headers, not their size.
        QTest::newRow("200 headers") << request("GET", rows, repeated("X-Pad: a\r\n", 200)) << 431;
        // 100 * 1024^3 bytes are announced and none are sent, so the refusal has to come from the
        // header alone; a server waiting for the body would never answer.
        QTest::newRow("100 GB announced") << request("POST", rows, "Content-Length: 107374182400\r\n", {}, false) << 413;
        // The fixture gives h-open no file_size_limit, so this 413 does not come from the bucket.
        QTest::newRow("upload of 60 MB announced")
            << request("POST", "/storage/v1/object/h-open/big.bin", "Content-Length: 62914560\r\n", {}, false) << 413;
        // Chunk sizes are hexadecimal: 10000000000 is 2^40. Only the size line is sent.
        QTest::newRow("one chunk of 1 TB") << request("POST", rows, "Transfer-Encoding: chunked\r\n", "10000000000\r\n", false) << 413;
        // 0x3000000 is 48 MB and is sent in full; 0x2000000 is 32 MB and is only announced. The
        // sum of 80 MB has to be checked when the second size line is read.
        QTest::newRow("chunks adding up past the limit")
            << request("POST", rows, "Transfer-Encoding: chunked\r\n", "3000000\r\n", false) + QByteArray(0x3000000, 'a') + "\r\n" +
                   "2000000\r\n"
            << 413;
        // Twenty F digits need 80 bits. The number cannot be held, so it is malformed (400) rather
        // than too large (413); a value that wrapped around could pass as a small chunk.
        QTest::newRow("chunk size past 64 bits") << request("POST", rows, "Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFFFFFFFFFF\r\n", false) << 400;
        QTest::newRow("Content-Length not a number") << request("POST", rows, "Content-Length: 12abc\r\n", {}, false) << 400;
        QTest::newRow("Content-Length past 64 bits") << request("POST", rows, "Content-Length: 99999999999999999999\r\n", {}, false) << 400;
        // With two lengths it is undecided where the body ends and the next request begins, so
        // neither may be picked.
        QTest::newRow("two different Content-Lengths") << request("POST", rows, "Content-Length: 1\r\nContent-Length: 2\r\n", {}, false) << 400;
    }

    void intakeLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const RawHttpAnswer answer = exchange(bytes);
        QCOMPARE(answer.status, status);
        QVERIFY2(!answer.json().value(QStringLiteral("message")).toString().isEmpty(), answer.body.constData());
        // The unread rest of a refused body would otherwise be taken for the next request on the
        // same connection.
        QCOMPARE(answer.headers.value("connection").toLower(), QByteArray("close"));
        verifyAlive();
    }

    // Ordinary traffic close to the limits still goes through: long filters, many
    // headers, bodies in chunks, and several requests on one connection.
    void withinLimits()
    {
        // Grows by two bytes a turn from 1 to 30,721 bytes, which is 15,361 times the same id. The
        // repeated id still gives one row.
        QByteArray ids = "1";
        while (ids.size() < 30 * 1024)
            ids += ",1";
        RawHttpAnswer answer = exchange(request("GET", "/rest/v1/hostile_rows?select=id&id=in.(" + ids + ")", repeated("X-Pad: a\r\n", 80)));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray(R"([{"id":1}])"));

        // The row is 19 bytes long and goes out as a chunk of 5 and one of 14, written as
        // hexadecimal e. The split falls right after the "id" key, so the parser has to join the
        // chunks before reading the JSON.
        const QByteArray row = R"({"id":4,"name":"d"})";
        answer = exchange(request("POST", "/rest/v1/hostile_rows", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
                                  "5\r\n" + row.left(5) + "\r\n" + QByteArray::number(row.size() - 5, 16) + "\r\n" + row.mid(5) + "\r\n0\r\n\r\n", false));
        QCOMPARE(answer.status, 201);
        // rangeBounds() runs later and expects three rows.
        harness->sql(QStringLiteral("delete from hostile_rows where id = 4"));

        // Three requests written at once, one with a body: three answers in order.
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), harness->server().port());
        // QTcpSocket buffers what is written before the connection is up. The {} of the second
        // request has to be consumed by its length, or the third request would not start at its
        // GET.
        socket.write(request("GET", "/rest/v1/hostile_rows?select=id&id=eq.1") +
                     request("POST", "/rest/v1/rpc/nothing_here", "Content-Type: application/json\r\n", "{}") +
                     request("GET", "/rest/v1/hostile_rows?select=id&id=eq.2", "Connection: close\r\n"));
        // Three status lines show that each request was answered, and the row with id 2 at the
        // very end shows that the last answer came last.
        QVERIFY(QTest::qWaitFor([&] { return received.count("HTTP/1.1 ") == 3 && received.endsWith(R"([{"id":2}])"); }, 10000));
    }

    // Groups and embeds nest at most 64 deep; deeper is the grammar's 400, however deep.
    void nestingIsBounded_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        // groups(3) gives or=(and(and(id.eq.1))): depth - 1 nested groups, the innermost
        // condition, and as many closing brackets as were opened.
        const auto groups = [](int depth) { return "or=" + repeated("(and", depth - 1) + "(id.eq.1" + QByteArray(depth, ')'); };
        QTest::newRow("64 groups") << groups(64) << 200;
        QTest::newRow("65 groups") << groups(65) << 400;
        QTest::newRow("5,000 groups") << groups(5000) << 400;
        // About 30,000 bytes, which still fits the request line, so the answer is the grammar's
        // 400 and not a 414. The target then holds select twice, and the nested one has to be
        // parsed too.
        QTest::newRow("10,000 embeds") << "select=" + repeated("a(", 10000) + "id" + QByteArray(10000, ')') << 400;
        // The outer and plus 3,000 negated groups make 3,001 levels, hence one more closing
        // bracket than repeats.
        QTest::newRow("negated groups") << "not.and=" + repeated("(not.or", 3000) + "(id.eq.1" + QByteArray(3001, ')') << 400;
    }

    void nestingIsBounded()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        const RawHttpAnswer answer = exchange(request("GET", "/rest/v1/hostile_rows?select=id&" + query, "Connection: close\r\n"));
        QCOMPARE(answer.status, status);
        if (status == 400) {
            QCOMPARE(answer.json().value(QStringLiteral("code")).toString(), QStringLiteral("PGRST100"));
            // Both keys have to be present, even if the value is null.
            QVERIFY(answer.json().contains(QStringLiteral("details")) && answer.json().contains(QStringLiteral("hint")));
            QVERIFY2(answer.json().value(QStringLiteral("details")).toString().contains(QStringLiteral("nesting deeper than 64")), answer.body.left(300).constData());
        }
        verifyAlive();
    }

    // Range bounds at and past the edge of 64 bits are read without overflow.
    void rangeBounds_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("body");
        // The length of this range, last - first + 1, would be 2^63 and no longer fit a signed
        // 64-bit integer.
        QTest::newRow("to the largest integer") << QByteArray("0-9223372036854775807") << QByteArray("0-2/*") << QByteArray(R"([{"id":1},{"id":2},{"id":3}])");
        // Here the length fits, but first + length is 2^63 and would overflow instead.
        QTest::newRow("from 1 to the largest") << QByteArray("1-9223372036854775807") << QByteArray("1-2/*") << QByteArray(R"([{"id":2},{"id":3}])");
        QTest::newRow("a bound past 64 bits is not read") << QByteArray("0-99999999999999999999") << QByteArray("0-2/*") << QByteArray(R"([{"id":1},{"id":2},{"id":3}])");
        // A start behind the last row gives an empty list with status 200, not an error.
        QTest::newRow("from the largest integer") << QByteArray("9223372036854775807-") << QByteArray("*/*") << QByteArray("[]");
    }

    void rangeBounds()
    {
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, body);
        const RawHttpAnswer answer = exchange(request("GET", "/rest/v1/hostile_rows?select=id&order=id", "Range: " + range + "\r\nConnection: close\r\n"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.headers.value("content-range"), contentRange);
        // Compared as parsed JSON, so spacing does not matter.
        QCOMPARE(QJsonDocument::fromJson(answer.body), QJsonDocument::fromJson(body));
    }

    // A bucket's file_size_limit holds for raw and multipart uploads alike.
    void bucketSizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("multipart");
        QTest::addColumn<int>("status");
        QTest::newRow("raw, at the limit") << 1000 << false << 200;
        QTest::newRow("raw, one byte over") << 1001 << false << 413;
        QTest::newRow("form, at the limit") << 1000 << true << 200;
        QTest::newRow("form, one byte over") << 1001 << true << 413;
    }

    void bucketSizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, multipart);
        QFETCH(int, status);
        const QByteArray bytes(size, 'x');
        // The form body is longer than the file by its boundary and part headers. A file of 1,000
        // bytes still has to pass, so the limit counts the file and not the request body.
        const QByteArray body = multipart ? "--b\r\nContent-Disposition: form-data; name=\"\"; filename=\"f\"\r\nContent-Type: text/plain\r\n\r\n" + bytes + "\r\n--b--\r\n" : bytes;
        const QByteArray type = multipart ? "multipart/form-data; boundary=b" : "text/plain";
        // Two rows store f.txt successfully; without x-upsert the second would meet an existing
        // object.
        const RawHttpAnswer answer = exchange(request("POST", "/storage/v1/object/h-small/f.txt", "x-upsert: true\r\nContent-Type: " + type + "\r\nConnection: close\r\n", body));
        QCOMPARE(answer.status, status);
        if (status == 413) {
            QCOMPARE(answer.json().value(QStringLiteral("statusCode")).toString(), QStringLiteral("413"));
            QCOMPARE(answer.json().value(QStringLiteral("error")).toString(), QStringLiteral("Payload too large"));
        }
    }

    // A page whose site name a DNS answer points at 127.0.0.1 (DNS rebinding)
    // sends its own name as Host: only this server's address and localhost are answered.
    void onlyOwnHostsAreAnswered_data()
    {
        QTest::addColumn<QByteArray>("host"); // "<port>" stands for the server's
        QTest::addColumn<bool>("answered");
        QTest::newRow("own address with the port") << QByteArray("127.0.0.1:<port>") << true;
        QTest::newRow("own address") << QByteArray("127.0.0.1") << true;
        QTest::newRow("localhost in capitals") << QByteArray("LocalHost:<port>") << true;
        QTest::newRow("another site") << QByteArray("rebound.example:<port>") << false;
        QTest::newRow("another site without a port") << QByteArray("rebound.example") << false;
        QTest::newRow("own address, another port") << QByteArray("127.0.0.1:1") << false;
        // Comparing only the beginning of the name would let this one through.
        QTest::newRow("a site named after localhost") << QByteArray("localhost.rebound.example") << false;
        // Also a loopback address, but not the one the server answers for.
        QTest::newRow("another loopback address") << QByteArray("127.0.0.2:<port>") << false;
        QTest::newRow("no host") << QByteArray() << false;
    }

    void onlyOwnHostsAreAnswered()
    {
        QFETCH(QByteArray, host);
        QFETCH(bool, answered);
        host.replace("<port>", QByteArray::number(harness->server().port()));
        // The requests are put together by hand because request() always writes a Host of
        // 127.0.0.1.
        const QByteArray hostLine = host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n";
        const QByteArray auth = "apikey: " + key() + "\r\nAuthorization: Bearer " + key() + "\r\n";
        // One request each for the REST, storage and realtime paths, so the host check has to come
        // before any of them; the storage one carries no key.
        const QList<QByteArray> requests{
            "GET /rest/v1/hostile_rows?select=id&id=eq.1 HTTP/1.1\r\n" + hostLine + auth + "Connection: close\r\n\r\n",
            "GET /storage/v1/object/public/h-open/none HTTP/1.1\r\n" + hostLine + "Connection: close\r\n\r\n",
            "GET /realtime/v1/websocket?apikey=" + key() + "&vsn=1.0.0 HTTP/1.1\r\n" + hostLine +
                "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
        };
        for (const QByteArray& bytes : requests) {
            const RawHttpAnswer a = exchange(bytes);
            if (answered) {
                // 200 is the row, 400 the object that does not exist and 101 the accepted upgrade.
                // As a refused host is a 400 too, the message is checked as well.
                QVERIFY2(a.status == 200 || a.status == 400 || a.status == 101, bytes.left(60).constData());
                QVERIFY2(a.json().value(QStringLiteral("message")).toString() != QLatin1String("Host not allowed"), bytes.left(60).constData());
            } else {
                QCOMPARE(a.status, 400);
                QCOMPARE(a.json().value(QStringLiteral("message")).toString(), QStringLiteral("Host not allowed"));
            }
        }
        verifyAlive();
    }

    // Stored objects are served without sniffing, and markup (anything not known
    // to be inert) only as a download, on the public and on the signed-in address alike.
    void servedObjectHeaders_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("attachment");
        QTest::newRow("HTML") << QByteArray("text/html") << true;
        QTest::newRow("HTML with a charset, in capitals") << QByteArray("Text/HTML; charset=utf-8") << true;
        QTest::newRow("XHTML") << QByteArray("application/xhtml+xml") << true;
        QTest::newRow("SVG") << QByteArray("image/svg+xml") << true;
        QTest::newRow("XML") << QByteArray("application/xml") << true;
        QTest::newRow("text XML") << QByteArray("text/xml") << true;
        QTest::newRow("PNG") << QByteArray("image/png") << false;
        QTest::newRow("plain text") << QByteArray("text/plain") << false;
        QTest::newRow("no type (octet-stream, a download)") << QByteArray() << true;
    }

    void servedObjectHeaders()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, attachment);
        // The hash gives each type an object of its own, and .bin hints at none of the types under
        // test.
        const QByteArray name = "page-" + QByteArray::number(qHash(type)) + ".bin";
        const QByteArray typeHeader = type.isEmpty() ? QByteArray() : "Content-Type: " + type + "\r\n";
        QCOMPARE(exchange(request("POST", "/storage/v1/object/h-open/" + name, "x-upsert: true\r\n" + typeHeader + "Connection: close\r\n",
                                  "<script>alert(1)</script>")).status, 200);
        for (const QByteArray& target : {"/storage/v1/object/public/h-open/" + name, "/storage/v1/object/authenticated/h-open/" + name}) {
            const RawHttpAnswer answer = exchange(request("GET", target, "Connection: close\r\n"));
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.headers.value("x-content-type-options"), QByteArray("nosniff"));
            // Checked in both directions: markup has to be an attachment and the inert types must
            // not be. A missing header counts as no attachment.
            QCOMPARE(answer.headers.value("content-disposition").startsWith("attachment"), attachment);
            QCOMPARE(answer.body, QByteArray("<script>alert(1)</script>"));
        }
    }
};

QTEST_GUILESS_MAIN(HostileInputTest)
#include "hostile_input_test.moc"
