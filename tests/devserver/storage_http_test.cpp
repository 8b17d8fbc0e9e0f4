// The storage wire as the server reads it, for requests the client library
// never sends: request targets that try to leave an object name (dot segments,
// encoded slashes, backslashes, NUL, absolute names), multipart bodies in the
// forms of other clients, raw bodies without headers, refused keys, and signed
// addresses (one object, until the expiry).

#include "devserver/storage/storage_service.h"
#include "support/backend/backend_harness.h"
#include "support/backend/raw_http.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

using Headers = QList<std::pair<QByteArray, QByteArray>>;
// The alias is needed here as well as handy: the macro takes one argument, and the comma in
// std::pair<QByteArray, QByteArray> would split the spelled-out type in two. The declaration lets
// addColumn and QFETCH carry whole header lists in the data tables.
Q_DECLARE_METATYPE(Headers)

namespace {

// The two buckets differ only in the public flag: t-open can be read back through the public route
// without a key, t-closed needs a key or a signed address. The tests name both buckets literally,
// so a rename here has to be made in their targets too.
const char* kFixture = "insert into storage.buckets (id, name, public) values ('t-open', 't-open', true), ('t-closed', 't-closed', false);";

// exchange() fills this by position, so the order of the three data members matters. json() yields
// an empty object when the body is no JSON object, which makes a later value() lookup read as an
// empty string and the comparison fail rather than crash. A body that is a JSON array has to be
// parsed by hand, as signedAddresses() does.
struct Answer {
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

} // namespace

// One harness, with its database and file root, serves all test functions, and Qt Test runs them
// in the order of declaration. Objects stored by one function are still there for the next.
// unsafeNames() expects an empty storage.objects table, so it has to stay ahead of the functions
// that upload; later ones count only rows under their own names.
class StorageHttpTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;

    // One request with the target sent exactly as given (no client normalises it).
    Answer exchange(const QByteArray& method, const QByteArray& target, Headers headers,
                    const QByteArray& body = {}, bool withKey = true)
    {
        // The header list is taken by value, so the added key never reaches the caller's list.
        // Tests pass withKey as false to call without a key or to send an apikey of their own.
        if (withKey)
            headers.emplaceBack("apikey", harness->serviceKey().reveal().toUtf8());
        // The target is pasted in unencoded, so a space in it would end it early; callers write
        // %20 and the like themselves. Connection: close asks the server to end the connection
        // after this one answer.
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        // Values go out byte for byte, which is how a bare CR or a control character inside a
        // header value reaches the server.
        for (const auto& [key, value] : headers)
            request += key + ": " + value + "\r\n";
        // The length is counted from the body, so it may hold CR LF or be empty (a GET sends 0).
        // Callers must not add a Content-Length of their own, or the request would carry two.
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;

        const RawHttpAnswer raw = rawHttpExchange(harness->server().port(), request);
        return Answer{raw.status, raw.headers, raw.body};
    }

    // The service key doubles as the bearer token. Uploads that carry it along with the apikey
    // header should not fail for lack of rights, so a refusal there points to the name or the body
    // under test.
    QByteArray serviceBearer() const { return "Bearer " + harness->serviceKey().reveal().toUtf8(); }

    // Tests take this list before and after a refused request and compare the two whole, so an
    // added, removed or renamed file shows. Contents are not compared, and a directory left behind
    // without files does not count.
    QStringList filesOnDisk() const
    {
        QStringList files;
        // The root is asked from the running server's own storage service, so the walk covers the
        // directory this server instance writes to.
        QDirIterator it(harness->server().service<devserver::StorageService>()->files().root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

private slots:
    void initTestCase()
    {
        // An exception must not leave a test slot, so it is turned into a failure with its
        // message. When initTestCase fails, Qt Test skips the test functions, and none of them
        // meets the null harness.
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromLatin1(kFixture), .secrets = {}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // The method and the route choose the operation: upload, replace, download or list. The code
    // column tells which part of the target was refused, the object name or the bucket name.
    void unsafeNames_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("code");

        // A client that resolves dot segments would send /storage/v1/escape here, since three
        // steps up remove u, t-open and object. The upload route would never see the dots, which
        // is why the target is sent raw.
        QTest::newRow("dot-dot segments") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/../../../escape") << "InvalidKey";
        QTest::newRow("encoded dot-dot") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/%2E%2E/%2e%2e/escape") << "InvalidKey";
        // Split at slashes before decoding, this is one harmless-looking segment; decoded, it is
        // ../../escape. The row holds only if the name is checked in its decoded form.
        QTest::newRow("encoded slash in dot-dot") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/..%2F..%2Fescape") << "InvalidKey";
        QTest::newRow("dot segment") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/./x") << "InvalidKey";
        // The first slash ends the bucket and the second belongs to the name, which is therefore
        // /etc/passwd. Joined to a directory by a path function, an absolute name can replace that
        // directory.
        QTest::newRow("absolute name") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open//etc/passwd") << "InvalidKey";
        QTest::newRow("backslash") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/..%5C..%5Cescape") << "InvalidKey";
        // A C string made from this name would end at the NUL, so the name checked (x, NUL, .png)
        // and the file opened (x) could differ.
        QTest::newRow("NUL") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/x%00.png") << "InvalidKey";
        QTest::newRow("empty name") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/") << "InvalidKey";
        QTest::newRow("trailing slash") << QByteArray("PUT") << QByteArray("/storage/v1/object/t-open/u/") << "InvalidKey";
        // The bucket is a path part too, so dot-dot is refused there as well, under its own code.
        QTest::newRow("dot-dot bucket") << QByteArray("POST") << QByteArray("/storage/v1/object/%2E%2E/x") << "InvalidBucketName";
        QTest::newRow("download with dot-dot") << QByteArray("GET") << QByteArray("/storage/v1/object/authenticated/t-open/u/%2E%2E/x") << "InvalidKey";
        QTest::newRow("public download with dot-dot") << QByteArray("GET") << QByteArray("/storage/v1/object/public/t-open/%2E%2E/x") << "InvalidKey";
        QTest::newRow("list of a dot-dot bucket") << QByteArray("POST") << QByteArray("/storage/v1/object/list/%2E%2E") << "InvalidBucketName";
        // Names that show as other names, or that Windows cannot save.
        QTest::newRow("right-to-left override") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/photo%E2%80%AEgnp.exe") << "InvalidKey";
        // The bytes E2 80 8F are U+200F, an invisible character that affects the direction of the
        // text around it; E2 81 A6 in the next row is U+2066, which opens an isolate and stands
        // here in a folder name.
        QTest::newRow("right-to-left mark") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/a%E2%80%8F.png") << "InvalidKey";
        QTest::newRow("isolate") << QByteArray("PUT") << QByteArray("/storage/v1/object/t-open/%E2%81%A6u/x") << "InvalidKey";
        QTest::newRow("carriage return") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/a%0Db") << "InvalidKey";
        QTest::newRow("unit separator") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/a%1Fb") << "InvalidKey";
        // U+0085 is a control character but takes two bytes in UTF-8, C2 85. A check for single
        // bytes below 0x20 would let it pass; the decoded character has to be looked at.
        QTest::newRow("C1 control") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/a%C2%85b") << "InvalidKey";
        // Windows reserves these names in any letter case, in any folder and with any extension.
        // The rows vary each of these: nul as a folder, Com1 before .tar.gz, where the part up to
        // the first dot counts, and aux followed by a space, which Windows drops.
        QTest::newRow("device name") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/CON") << "InvalidKey";
        QTest::newRow("device name as a folder") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/nul/x.png") << "InvalidKey";
        QTest::newRow("device name with an extension") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/Com1.tar.gz") << "InvalidKey";
        QTest::newRow("printer port") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/lpt9.txt") << "InvalidKey";
        QTest::newRow("device name before a space") << QByteArray("POST") << QByteArray("/storage/v1/object/t-open/u/aux%20.txt") << "InvalidKey";
        QTest::newRow("device name as a bucket") << QByteArray("POST") << QByteArray("/storage/v1/object/prn/x") << "InvalidBucketName";
        QTest::newRow("download of a device name") << QByteArray("GET") << QByteArray("/storage/v1/object/public/t-open/u/NUL") << "InvalidKey";
    }

    // Each row must end in a 400 with the expected code, no change on disk and no database row.
    // The body goes along even with GET rows, so the one call fits all methods.
    void unsafeNames()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, code);
        const QStringList before = filesOnDisk();
        const Answer a = exchange(method, target, {{"Authorization", serviceBearer()}, {"Content-Type", "text/plain"}}, "payload");
        QCOMPARE(a.status, 400);
        // The JSON repeats the status as a string, not a number; toString() on a JSON number would
        // give an empty string and fail here.
        QCOMPARE(a.json().value(QStringLiteral("statusCode")).toString(), QStringLiteral("400"));
        QCOMPARE(a.json().value(QStringLiteral("code")).toString(), code);
        QCOMPARE(filesOnDisk(), before);
        // This counts the whole table, not just the row's name, so a name stored under some
        // altered form is caught too.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects")).text(0, 0), QStringLiteral("0"));
    }

    // Names that only look like the refused ones are names like any other.
    void namesNearTheRefusedOnes()
    {
        // Each name misses a refused one by a little: console and con2 only begin with con, com10
        // has two digits, lpt has none, and nul is followed by more than a space. The last two
        // show that non-ASCII is allowed: two Hangul syllables, and U+200B, which is invisible but
        // does not reorder text.
        for (const QByteArray& name : {QByteArray("console"), QByteArray("con2.png"), QByteArray("icon.png"), QByteArray("com10"),
                                       QByteArray("lpt.txt"), QByteArray("nul%20x"), QByteArray("%ED%95%9C%EA%B8%80.png"), QByteArray("a%E2%80%8Bb")}) {
            const Answer a = exchange("POST", "/storage/v1/object/t-open/near/" + name, {{"Authorization", serviceBearer()}, {"Content-Type", "text/plain"}}, "x");
            QVERIFY2(a.status == 200, name.constData());
        }
    }

    // The first three columns are what is sent, the last three what the later download must give
    // back: the file's bytes, its type and its Cache-Control header.
    void uploadBodies_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QString>("cacheControl");

        const QByteArray file("line 1\r\n--not-the-boundary\r\nline 3");
        // Defaults: without a Content-Type the object is served as application/octet-stream,
        // without a cache control as no-cache.
        QTest::newRow("raw without type or cache control") << QByteArray() << Headers{} << file << file
                                                           << "application/octet-stream" << "no-cache";
        // A raw upload's Cache-Control header is kept as it came, while the form field in the next
        // row is a bare number of seconds: 3600 comes back as max-age=3600.
        QTest::newRow("raw with cache control header")
            << QByteArray("image/webp") << Headers{{"Cache-Control", "max-age=86400"}} << file << file
            << "image/webp" << "max-age=86400";
        QTest::newRow("multipart, unnamed file part after the field")
            << QByteArray("multipart/form-data; boundary=XyZ") << Headers{}
            << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
                          "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n") +
                   file + "\r\n--XyZ--\r\n"
            << file << "image/png" << "max-age=3600";
        // The quotes are not part of the boundary, which contains a colon and an equals sign. The
        // text before the first delimiter is dropped, part header names match in lower case, the
        // field counts although it follows the file, and the body may end right after the closing
        // dashes.
        QTest::newRow("multipart, quoted boundary, preamble, field after the file")
            << QByteArray("multipart/form-data; boundary=\"b:q=1\"") << Headers{}
            << QByteArray("preamble\r\n--b:q=1\r\ncontent-disposition: form-data; name=\"file\"; filename=\"\xEC\x82\xAC.pdf\"\r\n"
                          "content-type: application/pdf\r\n\r\n") +
                   file + "\r\n--b:q=1\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n60\r\n--b:q=1--"
            << file << "application/pdf" << "max-age=60";
        // The CR LF before a delimiter belongs to the delimiter. After the blank line that ends
        // the part's headers only that CR LF is left, so the file has zero bytes, which is a valid
        // upload.
        QTest::newRow("multipart, empty file") << QByteArray("multipart/form-data; boundary=E") << Headers{}
                                               << QByteArray("--E\r\nContent-Disposition: form-data; name=\"\"; filename=\"e\"\r\n\r\n\r\n--E--\r\n")
                                               << QByteArray() << "application/octet-stream" << "no-cache";
    }

    void uploadBodies()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mimetype);
        QFETCH(QString, cacheControl);
        // The row's tag becomes the object name, so no row meets another's object. Encoding is
        // needed because tags hold spaces and commas; the Key in the answer shows the decoded name
        // again.
        const QByteArray name = "forms/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        headers.emplaceBack("Authorization", serviceBearer());
        // An empty column means that no header is sent at all, which is a different case from a
        // header with an empty value.
        if (!contentType.isEmpty())
            headers.emplaceBack("Content-Type", contentType);

        const Answer up = exchange("POST", "/storage/v1/object/t-open/" + name, headers, body);
        QCOMPARE(up.status, 200);
        QCOMPARE(up.json().value(QStringLiteral("Key")).toString(), QStringLiteral("t-open/forms/") + QString::fromUtf8(QTest::currentDataTag()));
        QVERIFY(!up.json().value(QStringLiteral("Id")).toString().isEmpty());

        // Read back without key or bearer: the public flag of t-open is enough on this route.
        const Answer down = exchange("GET", "/storage/v1/object/public/t-open/" + name, {}, {}, false);
        QCOMPARE(down.status, 200);
        QCOMPARE(down.body, bytes);
        QCOMPARE(down.headers.value("content-type"), mimetype.toUtf8());
        QCOMPARE(down.headers.value("cache-control"), cacheControl.toUtf8());
        QCOMPARE(down.headers.value("content-length"), QByteArray::number(bytes.size()));
    }

    // Three bodies without a usable file: one cut off before its closing delimiter, which must not
    // be stored as if complete, one whose header names no boundary, and one that has a field but
    // no file part.
    void refusedBodies_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("no closing delimiter") << QByteArray("multipart/form-data; boundary=B")
                                              << QByteArray("--B\r\nContent-Disposition: form-data; name=\"\"; filename=\"x\"\r\n\r\nbytes");
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << QByteArray("--B\r\n\r\nx\r\n--B--");
        QTest::newRow("fields only") << QByteArray("multipart/form-data; boundary=B")
                                     << QByteArray("--B\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n60\r\n--B--\r\n");
    }

    // All rows use the same object name, which works because none of them may store anything.
    void refusedBodies()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const QStringList before = filesOnDisk();
        const Answer a = exchange("POST", "/storage/v1/object/t-open/refused/x",
                                  {{"Authorization", serviceBearer()}, {"Content-Type", contentType}}, body);
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json().value(QStringLiteral("code")).toString(), QStringLiteral("InvalidRequest"));
        QCOMPARE(filesOnDisk(), before);
    }

    // A value that becomes a header of later answers may not hold a control
    // character: a CR would end the line and start a header of the uploader's.
    void headerInjectionsAreRefused_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        // Builds a form with a cacheControl field and a small HTML file, pasting both arguments in
        // unchecked so that a row can place control characters in either value.
        const auto form = [](const QByteArray& cacheControl, const QByteArray& type) {
            return QByteArray("--B\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n") + cacheControl +
                   "\r\n--B\r\nContent-Disposition: form-data; name=\"\"; filename=\"x\"\r\nContent-Type: " + type + "\r\n\r\n<b>x</b>\r\n--B--\r\n";
        };
        const QByteArray multipart = "multipart/form-data; boundary=B";
        QTest::newRow("raw type with a bare CR") << Headers{{"Content-Type", "image/png\rContent-Type: text/html"}} << QByteArray("x");
        QTest::newRow("raw type with another control") << Headers{{"Content-Type", "image/png\x01"}} << QByteArray("x");
        QTest::newRow("raw cache control with a bare CR") << Headers{{"Content-Type", "image/png"}, {"Cache-Control", "max-age=1\rSet-Cookie: a=b"}}
                                                          << QByteArray("x");
        // Line breaks are legal inside a form field, whose value runs up to the next CR LF with
        // --B. The value is thus two lines, and sent back as Cache-Control its second line would
        // become a header of its own.
        QTest::newRow("form field cacheControl with CR LF") << Headers{{"Content-Type", multipart}}
                                                            << form("60\r\nContent-Type: text/html", "image/png");
        // A TAB would not end a header line, but the rule covers control characters in general.
        // DEL, in the last row, is 0x7F and lies outside the range below 0x20, so it needs its own
        // test.
        QTest::newRow("form field cacheControl with a TAB") << Headers{{"Content-Type", multipart}} << form("60\t", "image/png");
        QTest::newRow("form file type with a bare CR") << Headers{{"Content-Type", multipart}}
                                                       << form("60", "image/png\rContent-Type: text/html");
        QTest::newRow("form file type with DEL") << Headers{{"Content-Type", multipart}} << form("60", "image/png\x7f");
    }

    void headerInjectionsAreRefused()
    {
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        headers.emplaceBack("Authorization", serviceBearer());
        const QStringList before = filesOnDisk();
        const Answer a = exchange("POST", "/storage/v1/object/t-open/injected/x", headers, body);
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json().value(QStringLiteral("code")).toString(), QStringLiteral("InvalidRequest"));
        QCOMPARE(filesOnDisk(), before);
        // Earlier functions have left objects in the table, so only this name is counted.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects where name = 'injected/x'")).text(0, 0), QStringLiteral("0"));
    }

    // Rows stored before uploads were checked: their values never end a header line.
    void storedValuesNeverSplitAnAnswer()
    {
        // The upload itself is ordinary and passes the checks; the bad values are then written
        // straight into its row, past the upload code.
        QCOMPARE(exchange("POST", "/storage/v1/object/t-open/old/page", {{"Authorization", serviceBearer()}, {"Content-Type", "image/png"}}, "<script>1</script>").status,
                 200);
        // The doubled backslashes leave \r and \n for PostgreSQL, whose E'' strings turn them into
        // real control characters. The || operator replaces the three keys and keeps the rest of
        // the metadata.
        harness->sql(QStringLiteral("update storage.objects set metadata = metadata || jsonb_build_object("
                                    "'mimetype', E'image/png\\r\\nContent-Type: text/html', 'cacheControl', E'max-age=1\\rSet-Cookie: a=b', "
                                    "'eTag', E'\"e\"\\nX-Injected: 1') where name = 'old/page'"));
        // Makes sure the CR really is in the row; otherwise the checks below would pass without
        // having tried anything.
        QVERIFY(harness->sql(QStringLiteral("select metadata->>'mimetype' from storage.objects where name = 'old/page'")).text(0, 0).contains(QLatin1Char('\r')));
        const Answer a = exchange("GET", "/storage/v1/object/public/t-open/old/page", {}, {}, false);
        QCOMPARE(a.status, 200);
        // An unusable stored type falls back to application/octet-stream, which is served as a
        // download, and an unusable cache control is left out of the answer.
        QCOMPARE(a.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(a.headers.value("content-disposition"), QByteArray("attachment"));
        QVERIFY(!a.headers.contains("set-cookie") && !a.headers.contains("x-injected") && !a.headers.contains("cache-control"));
        QCOMPARE(a.body, QByteArray("<script>1</script>"));
    }

    // Inline only what cannot run script; everything else is a download. Every
    // answer of storage, errors and lists too, forbids sniffing and sandboxes.
    void servedTypes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("inlined");
        // Letter case and parameters do not change the verdict: Application/JSON and text/plain
        // with a charset are both shown inline.
        for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/avif", "image/bmp", "image/tiff", "image/heic",
                                 "application/pdf", "text/plain; charset=utf-8", "Application/JSON", "audio/mpeg", "video/mp4", "video/webm"})
            QTest::newRow(type) << QByteArray(type) << true;
        // Beside the types that can carry script or markup stand some that only begin like an
        // inline one, such as text/plain-html and image/png+html. They fail if the type is matched
        // by its prefix.
        for (const char* type : {"application/octet-stream", "text/html", "text/xsl", "text/rdf", "application/rdf+xml", "multipart/x-mixed-replace",
                                 "image/svg+xml", "text/xml", "application/xhtml+xml", "text/css", "text/javascript", "application/javascript",
                                 "text/vtt", "application/x-shockwave-flash", "text/plain-html", "video/../html", "image/png+html"})
            QTest::newRow(type) << QByteArray(type) << false;
    }

    void servedTypes()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, inlined);
        // The type cannot serve as the name: video/../html would be refused for its dot segment. A
        // hash gives digits only, and x-upsert asks to replace the object should two types ever
        // share a number.
        const QByteArray name = "types/" + QByteArray::number(qHash(type));
        const Answer up = exchange("POST", "/storage/v1/object/t-open/" + name, {{"Authorization", serviceBearer()}, {"Content-Type", type}, {"x-upsert", "true"}},
                                   "<html><script>alert(1)</script></html>");
        QCOMPARE(up.status, 200);
        const Answer down = exchange("GET", "/storage/v1/object/public/t-open/" + name, {}, {}, false);
        QCOMPARE(down.status, 200);
        QCOMPARE(down.headers.value("content-type"), type);
        // A missing header reads as an empty QByteArray, so the inline rows expect no
        // Content-Disposition.
        QCOMPARE(down.headers.value("content-disposition"), inlined ? QByteArray() : QByteArray("attachment"));
        // An absent object answers 400, not 404; it stands for the error answers in the header
        // check below.
        const Answer missing = exchange("GET", "/storage/v1/object/public/t-open/types/none", {}, {}, false);
        const Answer listed = exchange("POST", "/storage/v1/object/list/t-open", {{"Authorization", serviceBearer()}, {"Content-Type", "application/json"}},
                                       R"({"prefix":"types"})");
        QCOMPARE(missing.status, 400);
        QCOMPARE(listed.status, 200);
        for (const Answer* a : {&up, &down, &missing, &listed}) {
            QCOMPARE(a->headers.value("x-content-type-options"), QByteArray("nosniff"));
            QCOMPARE(a->headers.value("content-security-policy"), QByteArray("sandbox"));
        }
    }

    // Follows addresses from signing to use: first one object and attempts to use its token
    // elsewhere, then refused signing requests, then a batch, and last the expiry. The order keeps
    // the wait of about three seconds at the end.
    void signedAddresses()
    {
        const Headers service{{"Authorization", serviceBearer()}, {"Content-Type", "text/plain"}};
        QCOMPARE(exchange("POST", "/storage/v1/object/t-closed/docs/a.txt", service, "alpha").status, 200);
        QCOMPARE(exchange("POST", "/storage/v1/object/t-closed/docs/b.txt", service, "beta").status, 200);
        const Headers json{{"Authorization", serviceBearer()}, {"Content-Type", "application/json"}};

        const Answer signedA = exchange("POST", "/storage/v1/object/sign/t-closed/docs/a.txt", json, R"({"expiresIn":60})");
        QCOMPARE(signedA.status, 200);
        const QByteArray addressA = signedA.json().value(QStringLiteral("signedURL")).toString().toUtf8();
        QVERIFY2(addressA.startsWith("/object/sign/t-closed/docs/a.txt?token="), addressA.constData());
        // Six is the length of "token=", so this is the bare token, ready to be put on other
        // addresses. The address itself is relative to /storage/v1, which is added before each
        // use.
        const QByteArray token = addressA.mid(addressA.indexOf("token=") + 6);

        // Without any key, and only for the object it names.
        const Answer down = exchange("GET", "/storage/v1" + addressA, {}, {}, false);
        QCOMPARE(down.status, 200);
        QCOMPARE(down.body, QByteArray("alpha"));
        QCOMPARE(down.headers.value("content-type"), QByteArray("text/plain"));
        // Another object, another bucket, and a name that merely begins with the signed one:
        // a.txt2 would pass if the token's name were compared as a prefix.
        for (const QByteArray& other : {QByteArray("/storage/v1/object/sign/t-closed/docs/b.txt?token="), QByteArray("/storage/v1/object/sign/t-open/docs/a.txt?token="),
                                        QByteArray("/storage/v1/object/sign/t-closed/docs/a.txt2?token=")}) {
            const Answer refused = exchange("GET", other + token, {}, {}, false);
            QVERIFY2(refused.status == 400 && refused.json().value(QStringLiteral("error")).toString() == QLatin1String("InvalidSignature"), other.constData());
        }
        // Swapping the last two characters for others keeps the length, so the refusal has to come
        // from the token's content.
        QCOMPARE(exchange("GET", "/storage/v1/object/sign/t-closed/docs/a.txt?token=" + token.chopped(2) + "xx", {}, {}, false).status, 400);
        QCOMPARE(exchange("GET", "/storage/v1/object/sign/t-closed/docs/a.txt", {}, {}, false).status, 400);
        // The token is no access token: as a bearer it opens nothing.
        const Answer asBearer = exchange("GET", "/storage/v1/object/authenticated/t-closed/docs/a.txt", {{"Authorization", "Bearer " + token}});
        // The service apikey goes along with this request, so a bad bearer must be refused and not
        // passed over in favour of the key.
        QVERIFY(asBearer.status >= 400 && asBearer.body != "alpha");

        // Only what the caller may read is signed: anon sees nothing of the closed bucket.
        QCOMPARE(exchange("POST", "/storage/v1/object/sign/t-closed/docs/a.txt", {{"apikey", harness->anonKey().reveal().toUtf8()}, {"Content-Type", "application/json"}},
                          R"({"expiresIn":60})", false).json().value(QStringLiteral("error")).toString(),
                 QStringLiteral("not_found"));
        QCOMPARE(exchange("POST", "/storage/v1/object/sign/t-closed/docs/a.txt", json, R"({"expiresIn":0})").status, 400);
        // An absent object gives the same error as the closed one gave to anon, so that error does
        // not reveal whether an object exists.
        QCOMPARE(exchange("POST", "/storage/v1/object/sign/t-closed/docs/none.txt", json, R"({"expiresIn":60})").json().value(QStringLiteral("error")).toString(),
                 QStringLiteral("not_found"));

        // Several at once: an address for each readable one, an error for the rest.
        const Answer many = exchange("POST", "/storage/v1/object/sign/t-closed", json, R"({"expiresIn":60,"paths":["docs/b.txt","docs/none.txt"]})");
        QCOMPARE(many.status, 200);
        const QJsonArray entries = QJsonDocument::fromJson(many.body).array();
        QCOMPARE(entries.size(), 2);
        // Entries follow the order of the paths sent. isNull() is false for an absent key, so the
        // unused one of error and signedURL must be present as JSON null.
        QVERIFY(entries[0][QStringLiteral("error")].isNull());
        QCOMPARE(exchange("GET", "/storage/v1" + entries[0][QStringLiteral("signedURL")].toString().toUtf8(), {}, {}, false).body, QByteArray("beta"));
        QVERIFY(entries[1][QStringLiteral("signedURL")].isNull());
        QVERIFY(!entries[1][QStringLiteral("error")].toString().isEmpty());

        // Until the expiry, not after it.
        const Answer shortLived = exchange("POST", "/storage/v1/object/sign/t-closed/docs/a.txt", json, R"({"expiresIn":2})");
        const QByteArray address = "/storage/v1" + shortLived.json().value(QStringLiteral("signedURL")).toString().toUtf8();
        QCOMPARE(exchange("GET", address, {}, {}, false).status, 200);
        // Waits 1.1 seconds beyond the two-second life, which leaves room for times kept in whole
        // seconds.
        QTest::qWait(3100);
        const Answer expired = exchange("GET", address, {}, {}, false);
        QCOMPARE(expired.status, 400);
        // The signature still holds here, so the error is InvalidJWT and not the InvalidSignature
        // of a token used for another object.
        QCOMPARE(expired.json().value(QStringLiteral("error")).toString(), QStringLiteral("InvalidJWT"));
    }

    // An empty error column means that only the status is checked. In the last row a valid key
    // goes along, so the request gets past the key check and fails on its bearer token, with 400
    // instead of 401.
    void refusedCallers_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        QTest::newRow("no key") << Headers{} << false << 401 << "";
        QTest::newRow("foreign key") << Headers{{"apikey", "not-a-key"}} << false << 401 << "";
        QTest::newRow("bad token") << Headers{{"Authorization", "Bearer x.y.z"}} << true << 400 << "InvalidJWT";
    }

    void refusedCallers()
    {
        QFETCH(Headers, headers);
        QFETCH(bool, withKey);
        QFETCH(int, status);
        QFETCH(QString, error);
        const Answer a = exchange("POST", "/storage/v1/object/t-open/callers/x", headers, "x", withKey);
        QCOMPARE(a.status, status);
        if (!error.isEmpty())
            QCOMPARE(a.json().value(QStringLiteral("error")).toString(), error);
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects where name like 'callers/%'")).text(0, 0), QStringLiteral("0"));
    }
};

// The tests need an event loop for sockets and qWait but no display, so the main function creates
// a QCoreApplication. The moc include after it is required because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(StorageHttpTest)
#include "storage_http_test.moc"
