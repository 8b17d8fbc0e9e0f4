// Storage through the client against the devserver: uploads in both body
// forms, overwrites, who may read what, removal, listings, account deletion,
// and the public address the client builds without a request.

#include "backend/backend_client.h"
#include "backend/functions/functions_client.h"
#include "backend/storage/storage_client.h"
#include "devserver/storage/storage_service.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpServer>
#include <QTest>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;

namespace {

// Two test buckets whose objects belong to the user named by the first path segment.
const char* kFixture =
    "insert into storage.buckets (id, name, public) values ('t-public', 't-public', true), ('t-private', 't-private', false);\n"
    "create policy t_select on storage.objects for select to authenticated\n"
    "  using (bucket_id in ('t-public', 't-private') and (storage.foldername(name))[1] = auth.uid()::text);\n"
    "create policy t_insert on storage.objects for insert to authenticated\n"
    "  with check (bucket_id in ('t-public', 't-private') and (storage.foldername(name))[1] = auth.uid()::text);\n"
    "create policy t_update on storage.objects for update to authenticated\n"
    "  using (bucket_id in ('t-public', 't-private') and (storage.foldername(name))[1] = auth.uid()::text)\n"
    "  with check (bucket_id in ('t-public', 't-private') and (storage.foldername(name))[1] = auth.uid()::text);\n"
    "create policy t_delete on storage.objects for delete to authenticated\n"
    "  using (bucket_id in ('t-public', 't-private') and (storage.foldername(name))[1] = auth.uid()::text);\n";

// Failure text for QVERIFY2: "code: message" when the backend answered with an error, otherwise
// the plain otherError string. It returns bytes because QVERIFY2 takes a const char*, to which
// QByteArray converts.
template <typename T>
QByteArray why(const Settled<T>& s)
{
    return (s.error ? s.error->code() + QStringLiteral(": ") + s.error->message() : s.otherError).toUtf8();
}

// Keeps the order of the answer, so comparing the result with a fixed list also checks the
// sorting. Callers that don't care about the order sort it first, as remove() does.
QStringList names(const QList<FileObject>& objects)
{
    QStringList out;
    for (const FileObject& o : objects)
        out << o.name;
    return out;
}

// Result of fetchWithoutKey(). The status is 0 when no HTTP answer arrived, because the missing
// attribute converts to 0.
struct Fetched {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

} // namespace

// Lets list_data() keep ListOptions in a test column and list() fetch it back. The macro has to
// stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(vantorel::backend::ListOptions)

class StorageClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Both users are filled in by initTestCase(). Their ids are the first path segment that the
    // policies compare with auth.uid(), so they are empty and useless before that.
    TestUser alice;
    TestUser bob;
    // The clients are declared after the harness and therefore destroyed before it, while the
    // server they talk to still exists.
    std::unique_ptr<BackendClient> aliceClient;
    std::unique_ptr<BackendClient> bobClient;
    std::unique_ptr<BackendClient> anonClient;
    // Reads objects of other users too: download_data() expects 200 for it where bob and the anon
    // key get 404.
    std::unique_ptr<BackendClient> serviceClient;
    QNetworkAccessManager network;

    BucketApi aliceBucket(const char* bucket = "t-private") { return aliceClient->storage().from(QString::fromLatin1(bucket)); }
    // Puts a path into alice's folder: "rm/a.txt" becomes "<alice's id>/rm/a.txt". The bucket is
    // not part of it.
    QString own(const QString& path) const { return alice.id + QLatin1Char('/') + path; }

    // A plain GET without any key or token, as an image view or a browser opens an address.
    Fetched fetchWithoutKey(const QString& url)
    {
        // Strict parsing keeps QUrl from repairing a badly escaped address, which would hide a
        // mistake made by getPublicUrl().
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url, QUrl::StrictMode)));
        QEventLoop loop;
        // Connecting after get() is early enough, since finished is delivered from the event loop
        // that starts below.
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The body has to be read before the reply is handed to deleteLater(). An error status is
        // not treated as a failure here; the caller compares it.
        Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Type"), reply->readAll()};
        reply->deleteLater();
        return f;
    }

    // Every object row has its file on disk, and no file is left without a row.
    void filesMatchRows()
    {
        // A QVERIFY or QCOMPARE that fails in a helper leaves only the helper: the test is marked
        // as failed, but the calling function goes on. The tests therefore call this as their last
        // step.
        const auto* storage = harness->server().service<devserver::StorageService>();
        QVERIFY(storage);
        QSet<QString> expected;
        // A file is located by bucket and version, not by object name. The query has no filter, so
        // objects left by earlier tests are checked as well.
        const devserver::PgResult rows = harness->sql(QStringLiteral("select bucket_id, version from storage.objects"));
        for (int row = 0; row < rows.rows(); ++row)
            expected.insert(storage->files().pathOf(rows.text(row, 0), rows.text(row, 1)));
        // Comparing the two sets for equality catches both directions at once: a row whose file is
        // gone, and a file that no row names.
        QSet<QString> actual;
        QDirIterator it(storage->files().root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            actual.insert(it.next());
        QCOMPARE(actual, expected);
    }

    // Folds success and failure into one value, so a single QCOMPARE covers both. A refused
    // download gives its code in angle brackets, for example "<NoSuchKey>".
    QByteArray downloaded(BackendClient& client, const QString& bucket, const QString& path)
    {
        auto got = settle(client.storage().from(bucket).download(path));
        return got.ok() ? *got.value : QByteArray("<" + got.code().toUtf8() + ">");
    }

private slots:
    // Runs once before the other tests, which share this server and its rows. They stay apart by
    // using their own folders (up/, over/, refused/, read/, pics/, rm/, ls/, kept/); a new test
    // needs a folder of its own too.
    void initTestCase()
    {
        // An exception must not leave a test function. QFAIL here makes Qt Test skip the remaining
        // tests, so none of them reaches the clients that are still null.
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromLatin1(kFixture), .secrets = {}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        alice = harness->createUser(QStringLiteral("alice@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        aliceClient = harness->userClient(alice);
        bobClient = harness->userClient(bob);
        anonClient = harness->anonClient();
        serviceClient = harness->serviceClient();
    }

    // The form selects the call in upload(): "raw" is upload(), "multipart" is uploadMultipart()
    // and "put" is update(). Each row needs its own path, because the options leave upsert off and
    // a second upload to the same name would be a duplicate.
    void upload_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("cacheSeconds");
        QTest::addColumn<QString>("storedType");

        QTest::newRow("raw image") << "raw" << "up/photo.png" << "image/png" << "3600" << "image/png";
        QTest::newRow("multipart pdf, Hangul and spaces") << "multipart" << "up/문서/보고서 초안 1.pdf" << "application/pdf" << "60"
                                                         << "application/pdf";
        // '#', '?' and '%' have a meaning of their own in an address. If one went out unescaped,
        // the object would end up under another name and the lookup by own(path) would find no
        // row.
        QTest::newRow("raw text with charset, reserved characters") << "raw" << "up/a+b #1?&=%.txt" << "text/plain;charset=UTF-8"
                                                                   << "3600" << "text/plain;charset=UTF-8";
        // With no type given, the stored type must fall back to application/octet-stream, so this
        // row's last column differs from its contentType.
        QTest::newRow("multipart without a type") << "multipart" << "up/blob" << "" << "3600" << "application/octet-stream";
        QTest::newRow("multipart file name with quotes") << "multipart" << "up/say \"hi\".txt" << "text/plain" << "10" << "text/plain";
        // update() also has to work when nothing exists under the name yet; overwrite() covers the
        // case where something does.
        QTest::newRow("put creates") << "put" << "up/new.bin" << "application/octet-stream" << "120" << "application/octet-stream";
    }

    void upload()
    {
        QFETCH(QString, form);
        QFETCH(QString, path);
        QFETCH(QString, contentType);
        QFETCH(QString, cacheSeconds);
        QFETCH(QString, storedType);

        // The tail holds a NUL byte, a line break and two dashes. A body cut at the NUL, or a
        // multipart body split at something that resembles a boundary, would change the size and
        // the downloaded bytes.
        QByteArray bytes("bytes of " + path.toUtf8());
        bytes.append('\0').append("\r\n--tail");
        const UploadOptions options{.contentType = contentType, .cacheControl = cacheSeconds, .upsert = false};
        const BucketApi bucket = aliceBucket();
        auto sent = settle(form == QLatin1String("raw")         ? bucket.upload(own(path), bytes, options)
                           : form == QLatin1String("multipart") ? bucket.uploadMultipart(own(path), bytes, options)
                                                                : bucket.update(own(path), bytes, options));
        QVERIFY2(sent.ok(), why(sent));
        // The returned fullPath starts with the bucket, while the path passed to the call does
        // not.
        QCOMPARE(sent.value->fullPath, QStringLiteral("t-private/") + own(path));
        QVERIFY(!sent.value->id.isEmpty());

        // The name is bound as $1, so the quotes and percent signs in the test paths need no SQL
        // escaping. The column numbers used below follow the order of this select list.
        const devserver::PgResult row = harness->sql(
            QStringLiteral("select id, owner, metadata->>'mimetype', metadata->>'cacheControl', (metadata->>'size')::int "
                           "from storage.objects where bucket_id = 't-private' and name = $1"),
            {own(path)});
        QCOMPARE(row.rows(), 1);
        QCOMPARE(row.text(0, 0), sent.value->id);
        QCOMPARE(row.text(0, 1), alice.id);
        QCOMPARE(row.text(0, 2), storedType);
        // The option carries bare seconds, but what is stored is the header form: "60" becomes
        // "max-age=60".
        QCOMPARE(row.text(0, 3), QStringLiteral("max-age=") + cacheSeconds);
        QCOMPARE(row.text(0, 4).toInt(), bytes.size());

        QCOMPARE(downloaded(*aliceClient, QStringLiteral("t-private"), own(path)), bytes);
        // downloaded() yields only the bytes, so a second, hand-built GET is needed to see the
        // headers. The slash is left out of the escaping to keep the folders: "up/a+b #1?&=%.txt"
        // becomes "up/a%2Bb%20%231%3F%26%3D%25.txt".
        BackendRequest raw;
        raw.path = QStringLiteral("/storage/v1/object/t-private/") + QString::fromLatin1(QUrl::toPercentEncoding(own(path), "/"));
        auto answer = settle(aliceClient->send(raw));
        QVERIFY2(answer.ok(), why(answer));
        QCOMPARE(answer.value->status, 200);
        QCOMPARE(answer.value->header("Content-Type"), storedType.toUtf8());
        QCOMPARE(answer.value->header("Cache-Control"), "max-age=" + cacheSeconds.toUtf8());
        QVERIFY(!answer.value->header("ETag").isEmpty());
        QVERIFY(!answer.value->header("Last-Modified").isEmpty());
    }

    // Each row writes "first" and then "second" to one path. The text in the column is parsed by
    // overwrite(): its start selects the call and the ending "upsert" sets the flag.
    void overwrite_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("replaced");

        QTest::newRow("post without upsert is a duplicate") << "post" << false;
        QTest::newRow("multipart without upsert is a duplicate") << "multipart" << false;
        QTest::newRow("post with upsert") << "post upsert" << true;
        QTest::newRow("multipart with upsert") << "multipart upsert" << true;
        QTest::newRow("put") << "put" << true;
    }

    void overwrite()
    {
        QFETCH(QString, second);
        QFETCH(bool, replaced);
        // Naming the object after the row gives each row a fresh path, for example "over/put". The
        // first upload runs without upsert and would fail on a name that is already taken.
        const QString path = own(QStringLiteral("over/") + QString::fromLatin1(QTest::currentDataTag()));
        const BucketApi bucket = aliceBucket();
        auto first = settle(bucket.upload(path, "first", {.contentType = QStringLiteral("text/plain")}));
        QVERIFY2(first.ok(), why(first));
        const QString firstId = first.value->id;

        // "put" doesn't end in "upsert", so update() runs with the flag off and must still replace
        // the object.
        const UploadOptions options{.contentType = QStringLiteral("text/csv"), .upsert = second.endsWith(QLatin1String("upsert"))};
        auto again = settle(second.startsWith(QLatin1String("multipart")) ? bucket.uploadMultipart(path, "second", options)
                            : second == QLatin1String("put")              ? bucket.update(path, "second", options)
                                                                          : bucket.upload(path, "second", options));
        if (replaced) {
            QVERIFY2(again.ok(), why(again));
            QCOMPARE(again.value->id, firstId); // the same object, new bytes
        } else {
            QVERIFY(again.error);
            // The refusal is described in two ways that both have to hold: the client's status and
            // code, and the raw body, where statusCode is the string "409" and error is
            // "Duplicate".
            QCOMPARE(again.status(), 409);
            QCOMPARE(again.code(), QStringLiteral("ResourceAlreadyExists"));
            QCOMPARE(again.error->body().toObject().value(QStringLiteral("statusCode")).toString(), QStringLiteral("409"));
            QCOMPARE(again.error->body().toObject().value(QStringLiteral("error")).toString(), QStringLiteral("Duplicate"));
        }
        QCOMPARE(downloaded(*aliceClient, QStringLiteral("t-private"), path), replaced ? QByteArray("second") : QByteArray("first"));
        // The type must change together with the bytes: text/csv after a replacement, still
        // text/plain after a refusal.
        const devserver::PgResult type = harness->sql(
            QStringLiteral("select metadata->>'mimetype' from storage.objects where bucket_id = 't-private' and name = $1"), {path});
        QCOMPARE(type.text(0, 0), replaced ? QStringLiteral("text/csv") : QStringLiteral("text/plain"));
        filesMatchRows(); // neither the replaced bytes nor the refused ones stay behind
    }

    void refusedUpload_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("path"); // %1: alice's id
        QTest::addColumn<bool>("upsert");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        QTest::newRow("another user's folder") << "bob" << "t-private" << "%1/intrude.txt" << false << 403 << "AccessDenied";
        // The target is the object that refusedUpload() stores for alice beforehand, so this row
        // tests replacing a foreign object, whereas the row above tests creating a new one.
        QTest::newRow("another user's object, upsert") << "bob" << "t-private" << "%1/refused/kept.txt" << true << 403 << "AccessDenied";
        // The insert policy is granted to authenticated users only. That the bucket is public
        // doesn't let the anon key write.
        QTest::newRow("anon key") << "anon" << "t-public" << "%1/anon.txt" << false << 403 << "AccessDenied";
        QTest::newRow("missing bucket") << "alice" << "no-such-bucket" << "%1/x.txt" << false << 404 << "NoSuchBucket";
        // The path would resolve to "%1/x.txt", inside alice's own folder, where she may write. It
        // is refused for its form, not for lack of rights.
        QTest::newRow("dot-dot segment") << "alice" << "t-private" << "%1/../%1/x.txt" << false << 400 << "InvalidKey";
        QTest::newRow("backslash") << "alice" << "t-private" << "%1/..\\x.txt" << false << 400 << "InvalidKey";
        QTest::newRow("dot-dot bucket") << "alice" << ".." << "%1/x.txt" << false << 400 << "InvalidBucketName";
    }

    void refusedUpload()
    {
        QFETCH(QString, who);
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        QFETCH(bool, upsert);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Every row repeats this upload, hence upsert. It gives the foreign upsert a target and
        // lets each row prove that alice's bytes survive.
        auto kept = settle(aliceBucket().upload(own(QStringLiteral("refused/kept.txt")), "alice's", {.upsert = true}));
        QVERIFY2(kept.ok(), why(kept));

        BackendClient& client = who == QLatin1String("bob") ? *bobClient : who == QLatin1String("anon") ? *anonClient : *aliceClient;
        // arg() replaces every %1, which the dot-dot row relies on because it contains two.
        auto sent = settle(client.storage().from(bucket).upload(path.arg(alice.id), "intruder", {.upsert = upsert}));
        QVERIFY(sent.error);
        QCOMPARE(sent.status(), status);
        QCOMPARE(sent.code(), code);
        QCOMPARE(downloaded(*aliceClient, QStringLiteral("t-private"), own(QStringLiteral("refused/kept.txt"))), QByteArray("alice's"));
        // The patterns search all buckets and users, so no test that runs earlier may leave such a
        // name behind. list() stores bob's "ls/x.txt", which would match '%/x.txt', but it is
        // declared later and so runs later.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects where name like '%intrude%' or name like '%/x.txt' "
                                             "or name like '%anon.txt'"))
                     .text(0, 0),
                 QStringLiteral("0"));
        filesMatchRows();
    }

    void download_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        QTest::newRow("owner") << "alice" << 200 << "";
        QTest::newRow("service key") << "service" << 200 << "";
        // Reading a foreign object reports it as missing (404), unlike writing into a foreign
        // folder, which refusedUpload_data() expects to end in 403.
        QTest::newRow("another user") << "bob" << 404 << "NoSuchKey";
        QTest::newRow("anon key") << "anon" << 404 << "NoSuchKey";
        // The token names the owner, yet the answer is a token error with status 400, not the 404
        // that users without access get.
        QTest::newRow("expired token of the owner") << "expired" << 400 << "InvalidJWT";
    }

    void download()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString path = own(QStringLiteral("read/비공개 문서.pdf"));
        auto sent = settle(aliceBucket().upload(path, "%PDF-1.7 private", {.contentType = QStringLiteral("application/pdf"), .upsert = true}));
        QVERIFY2(sent.ok(), why(sent));

        // Declared outside the condition because the reference chosen below may point to this
        // client and needs it until the end. It stays null in the other rows, which never reach
        // the last branch of the choice.
        std::unique_ptr<BackendClient> expired;
        if (who == QLatin1String("expired"))
            expired = harness->userClient({alice.id, alice.email, harness->mintToken(alice, -120)});
        BackendClient& client = who == QLatin1String("alice")     ? *aliceClient
                                : who == QLatin1String("service") ? *serviceClient
                                : who == QLatin1String("bob")     ? *bobClient
                                : who == QLatin1String("anon")    ? *anonClient
                                                                  : *expired;
        auto got = settle(client.storage().from(QStringLiteral("t-private")).download(path));
        if (status == 200) {
            QVERIFY2(got.ok(), why(got));
            QCOMPARE(*got.value, QByteArray("%PDF-1.7 private"));
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.status(), status);
            QCOMPARE(got.code(), code);
        }
    }

    // A server that accepts and then says nothing: the idle limit ends the download.
    void stalledDownloadTimesOut()
    {
        // Nothing takes the connection or writes to it. The system still completes the connect, so
        // the client is left waiting for an answer, not refused.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        BackendClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), harness->anonKey());
        auto got = settle(client.storage().from(QStringLiteral("t-private")).download(QStringLiteral("a/b.pdf"),
                                                                                      std::chrono::milliseconds(300)));
        QVERIFY(got.error);
        // Status 0 stands for no HTTP answer at all, so the code is what tells the caller that the
        // limit of 300 ms ended the download.
        QCOMPARE(got.status(), 0);
        QCOMPARE(got.code(), QStringLiteral("timeout"));
    }

    void publicAddress_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("path"); // uploaded under alice's folder
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        QTest::newRow("public bucket") << "t-public" << "pics/사진 1.png" << "pics/사진 1.png" << 200 << "";
        QTest::newRow("public bucket, reserved characters") << "t-public" << "pics/a+b#c?.png" << "pics/a+b#c?.png" << 200 << "";
        // The object does exist here, but the answer names the bucket as not found and so doesn't
        // reveal a private one. The path and asked columns differ only in the last row, where the
        // object itself is missing.
        QTest::newRow("private bucket") << "t-private" << "pics/secret.png" << "pics/secret.png" << 400 << "Bucket not found";
        QTest::newRow("missing object") << "t-public" << "pics/there.png" << "pics/not-there.png" << 400 << "not_found";
    }

    void publicAddress()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        QFETCH(QString, asked);
        QFETCH(int, status);
        QFETCH(QString, error);
        const BucketApi api = aliceClient->storage().from(bucket);
        // The escape \x89 ends before the P, which is no hex digit. The byte is not valid UTF-8 on
        // its own, so a body passed through text would not come back equal.
        auto sent = settle(api.upload(own(path), "\x89PNG image", {.contentType = QStringLiteral("image/png"), .upsert = true}));
        QVERIFY2(sent.ok(), why(sent));

        // The address comes from the anon client although alice uploaded the object: building it
        // takes no session, only the bucket and the path.
        const Fetched got = fetchWithoutKey(anonClient->storage().from(bucket).getPublicUrl(own(asked)));
        QCOMPARE(got.status, status);
        if (status == 200) {
            QCOMPARE(got.body, QByteArray("\x89PNG image"));
            QCOMPARE(got.contentType, QByteArray("image/png"));
        } else {
            QCOMPARE(QJsonDocument::fromJson(got.body).object().value(QStringLiteral("error")).toString(), error);
            // The HTTP status and the body disagree on purpose of this check: the request ends
            // with 400 while statusCode in the body is the string "404".
            QCOMPARE(QJsonDocument::fromJson(got.body).object().value(QStringLiteral("statusCode")).toString(), QStringLiteral("404"));
        }
    }

    void publicUrlForm_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "note-images" << "u1/1715000000000.png" << "/note-images/u1/1715000000000.png";
        // Leading, doubled and trailing slashes disappear: "/u1//avatar_u1/" becomes
        // "u1/avatar_u1" below the bucket.
        QTest::newRow("slashes normalised") << "avatars" << "/u1//avatar_u1/" << "/avatars/u1/avatar_u1";
        QTest::newRow("space and Hangul") << "b" << "u1/사진 1.png" << "/b/u1/%EC%82%AC%EC%A7%84%201.png";
        QTest::newRow("reserved characters") << "b" << "u1/a+b#c?d&e=f%.png" << "/b/u1/a%2Bb%23c%3Fd%26e%3Df%25.png";
        // Left as they are, the dots would let "u1/../x" collapse to "x" and so leave the user's
        // folder. Escaped, the path keeps its three segments.
        QTest::newRow("dot segments escaped") << "b" << "u1/../x" << "/b/u1/%2E%2E/x";
    }

    void publicUrlForm()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The base address ends in a slash, yet the expected result has just one before "storage".
        // The host need not exist, as nothing is sent.
        BackendClient client(QUrl(QStringLiteral("https://project.example/")), Secret(QStringLiteral("anon")));
        QCOMPARE(client.storage().from(bucket).getPublicUrl(path), QStringLiteral("https://project.example/storage/v1/object/public") + expected);
    }

    void remove()
    {
        const BucketApi bucket = aliceBucket();
        // The name doubles as the content, which is why the surviving file is later expected to
        // read "rm/b.txt".
        for (const char* name : {"rm/a.txt", "rm/b.txt", "rm/sub/c.txt"}) {
            auto sent = settle(bucket.upload(own(QString::fromLatin1(name)), name));
            QVERIFY2(sent.ok(), why(sent));
        }

        // Another user's removal matches nothing the policies let them touch.
        auto byBob = settle(bobClient->storage().from(QStringLiteral("t-private")).remove({own(QStringLiteral("rm/b.txt"))}));
        QVERIFY2(byBob.ok(), why(byBob));
        // Removing what the caller may not touch is a success with an empty list, not an error.
        // Callers have to look at the returned objects to learn what was really deleted.
        QVERIFY(byBob.value->isEmpty());

        // Missing names and the folder path itself are ignored.
        auto removed = settle(bucket.remove({own(QStringLiteral("rm/a.txt")), own(QStringLiteral("rm/sub/c.txt")),
                                             own(QStringLiteral("rm/missing.txt")), own(QStringLiteral("rm/"))}));
        QVERIFY2(removed.ok(), why(removed));
        // Sorted because the test does not depend on the order in which removed objects are
        // reported.
        QStringList gone = names(*removed.value);
        gone.sort();
        QCOMPARE(gone, QStringList({own(QStringLiteral("rm/a.txt")), own(QStringLiteral("rm/sub/c.txt"))}));
        QCOMPARE(removed.value->first().bucketId, QStringLiteral("t-private"));
        QVERIFY(!removed.value->first().id.isEmpty());

        QCOMPARE(downloaded(*aliceClient, QStringLiteral("t-private"), own(QStringLiteral("rm/a.txt"))), QByteArray("<NoSuchKey>"));
        QCOMPARE(downloaded(*aliceClient, QStringLiteral("t-private"), own(QStringLiteral("rm/b.txt"))), QByteArray("rm/b.txt"));
        auto left = settle(bucket.list(own(QStringLiteral("rm"))));
        QVERIFY2(left.ok(), why(left));
        // "sub" is gone from the listing too: a folder exists only as part of its objects' names,
        // and its single file was removed above.
        QCOMPARE(names(*left.value), QStringList({QStringLiteral("b.txt")}));
        filesMatchRows();
    }

    void list_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("prefix"); // %1: alice's id
        QTest::addColumn<ListOptions>("options");
        QTest::addColumn<QStringList>("expected");

        const QString folders = QStringLiteral("%1/ls");
        // Folders come first, then files, each group by name. "a_1.txt" precedes "ab.txt" because
        // '_' sorts before 'b'.
        QTest::newRow("one level, folders first") << "alice" << folders << ListOptions{}
                                                  << QStringList{"sub", "zeta", "a_1.txt", "ab.txt", "alpha.txt", "beta.txt"};
        QTest::newRow("trailing slash") << "alice" << "%1/ls/" << ListOptions{}
                                        << QStringList{"sub", "zeta", "a_1.txt", "ab.txt", "alpha.txt", "beta.txt"};
        QTest::newRow("deeper") << "alice" << "%1/ls/sub" << ListOptions{} << QStringList{"deep", "one.txt"};
        // Folders and files count as one sequence: skipping "sub" and taking two gives the last
        // folder and the first file.
        QTest::newRow("limit and offset") << "alice" << folders << ListOptions{.limit = 2, .offset = 1} << QStringList{"zeta", "a_1.txt"};
        // Descending order reverses each group on its own, so the folders still lead.
        QTest::newRow("name descending") << "alice" << folders << ListOptions{.ascending = false}
                                         << QStringList{"zeta", "sub", "beta.txt", "alpha.txt", "ab.txt", "a_1.txt"};
        QTest::newRow("search ignores case") << "alice" << folders << ListOptions{.search = QStringLiteral("AL")} << QStringList{"alpha.txt"};
        // As an SQL LIKE pattern "a_" would also match "ab.txt" and "alpha.txt", since '_' stands
        // for any character there. Taken literally, it matches one file.
        QTest::newRow("search is no pattern") << "alice" << folders << ListOptions{.search = QStringLiteral("a_")} << QStringList{"a_1.txt"};
        QTest::newRow("prefix is a whole folder name") << "alice" << "%1/l" << ListOptions{} << QStringList{};
        QTest::newRow("prefix keeps its case") << "alice" << "%1/LS" << ListOptions{} << QStringList{};
        QTest::newRow("another user sees nothing") << "bob" << folders << ListOptions{} << QStringList{};
        // %2 stands for bob's id, which list() fills in. Alice's folder lies at the same level but
        // is hidden by the select policy.
        QTest::newRow("top level shows only the caller's folder") << "bob" << "" << ListOptions{} << QStringList{"%2"};
    }

    void list()
    {
        QFETCH(QString, who);
        QFETCH(QString, prefix);
        QFETCH(ListOptions, options);
        QFETCH(QStringList, expected);
        for (const char* name : {"ls/alpha.txt", "ls/beta.txt", "ls/ab.txt", "ls/a_1.txt", "ls/sub/one.txt", "ls/sub/deep/two.txt",
                                 "ls/zeta/three.txt"}) {
            // The ten bytes of content are the size checked for each file at the end of the test.
            auto sent = settle(aliceBucket().upload(own(QString::fromLatin1(name)), "0123456789", {.upsert = true}));
            QVERIFY2(sent.ok(), why(sent));
        }
        // Gives bob a folder at the top level; without it his listing there would have nothing to
        // show.
        auto bobs = settle(bobClient->storage().from(QStringLiteral("t-private")).upload(bob.id + QStringLiteral("/ls/x.txt"), "x", {.upsert = true}));
        QVERIFY2(bobs.ok(), why(bobs));

        BackendClient& client = who == QLatin1String("bob") ? *bobClient : *aliceClient;
        // Uses replace() and not arg(), because the prefix may be empty and arg() warns when it
        // finds no marker to fill.
        auto listed = settle(client.storage().from(QStringLiteral("t-private")).list(QString(prefix).replace(QStringLiteral("%1"), alice.id), options));
        QVERIFY2(listed.ok(), why(listed));
        for (QString& name : expected)
            name = name.replace(QStringLiteral("%2"), bob.id);
        QCOMPARE(names(*listed.value), expected);
        for (const FileObject& entry : *listed.value) {
            // Works only while the test names keep to the rule that files contain a dot and
            // folders don't. A folder entry has size 0 and no updatedAt.
            const bool folder = !entry.name.contains(QLatin1Char('.'));
            QCOMPARE(entry.isFolder(), folder);
            QCOMPARE(entry.size(), folder ? 0 : 10);
            QCOMPARE(entry.updatedAt.has_value(), !folder);
        }
    }

    void deletedAccountTakesItsObjects()
    {
        // A user of its own, because the account is gone afterwards and the other tests still need
        // alice and bob.
        const TestUser carol = harness->createUser(QStringLiteral("carol@example.com"));
        auto carolClient = harness->userClient(carol);
        for (const char* bucket : {"t-private", "t-public"}) {
            auto sent = settle(carolClient->storage().from(QString::fromLatin1(bucket)).upload(carol.id + QStringLiteral("/f/x.bin"), "carol's"));
            QVERIFY2(sent.ok(), why(sent));
        }
        auto kept = settle(aliceBucket().upload(own(QStringLiteral("kept/y.bin")), "alice's", {.upsert = true}));
        QVERIFY2(kept.ok(), why(kept));

        // Carol deletes herself with her own client, passing her id as userId. Her objects are
        // never removed by the test itself.
        auto deleted = settle(carolClient->functions().invoke(QStringLiteral("deleteUser"), QJsonObject{{QStringLiteral("userId"), carol.id}}));
        QVERIFY2(deleted.ok(), why(deleted));
        // The count covers both buckets, since only the name is matched. The closing
        // filesMatchRows() then shows that the files went along with the rows.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects where name like $1"), {carol.id + QStringLiteral("/%")}).text(0, 0),
                 QStringLiteral("0"));
        QCOMPARE(downloaded(*aliceClient, QStringLiteral("t-private"), own(QStringLiteral("kept/y.bin"))), QByteArray("alice's"));
        filesMatchRows();
    }
};

// Runs the tests with a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(StorageClientTest)
#include "storage_client_test.moc"
