// From apikey and Authorization to the database role and claims: every request
// either becomes one of the three roles with its token's claims, or is refused.

#include "devserver/jwt.h"
#include "devserver/migration_runner.h"
#include "support/backend/backend_harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using devserver::Jwt;
using devserver::JwtError;

namespace {

// Calls an SQL function through the REST route with various credentials and compares the role,
// claims and request facts that the database saw with those expected. The function whoami is
// installed as a fixture when the harness starts, and its JSON answer is the evidence for the
// accepted requests; refused ones are judged by status and error code. Forged tokens are put
// together by hand from base64url parts, the encoding JWTs use, without padding. The last tests
// check the keys, the migrations and the storage path functions directly.
QByteArray base64Url(const QByteArray& bytes) { return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); }

} // namespace

class CallerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    QNetworkAccessManager network;
    TestUser ann;

    // GET /rest/v1/rpc/whoami with the given credentials: (status, body).
    std::pair<int, QJsonObject> whoami(const QByteArray& apikey, const QByteArray& authorization)
    {
        QNetworkRequest request(QUrl(harness->baseUrl() + QStringLiteral("/rest/v1/rpc/whoami")));
        // An empty value leaves the header out, so the "no apikey" row sends none rather than a
        // blank one.
        if (!apikey.isEmpty())
            request.setRawHeader("apikey", apikey);
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply* reply = network.get(request);
        // The request runs asynchronously, so a local event loop waits for it. The connection is
        // made before exec, and finished is emitted from within the loop, so the signal can't be
        // missed.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Deletion waits until control is back in an event loop, so the reply can still be read in
        // the return below.
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QJsonDocument::fromJson(reply->readAll()).object()};
    }

    // Starts from the claims of a valid token for ann and lays the changes over them, so a row
    // differs from a good token just in what it names. An empty secret means the server's own
    // signer; another one gives a token the server must refuse.
    QByteArray userToken(const QJsonObject& changes, const Secret& secret = {})
    {
        QJsonObject claims = devserver::accessTokenClaims({.userId = ann.id, .email = ann.email}, QStringLiteral("test"));
        for (auto it = changes.begin(); it != changes.end(); ++it)
            claims.insert(it.key(), it.value());
        if (secret.isEmpty())
            return harness->server().jwt().sign(claims).reveal().toUtf8();
        return Jwt(secret).sign(claims).reveal().toUtf8();
    }

private slots:
    void initTestCase()
    {
        // current_user is the role the statement really runs as, while auth.role() comes from the
        // request's claims; returning both lets the test see that they agree. The function must
        // keep running with its caller's rights, since as security definer it would report its
        // owner. The true in current_setting gives null for a missing setting instead of an error.
        const char* fixture = R"SQL(
create function public.whoami() returns jsonb language sql stable as $$
  select jsonb_build_object('role', current_user, 'auth_role', auth.role(), 'uid', auth.uid(), 'email', auth.email(),
                            'method', current_setting('request.method', true),
                            'path', current_setting('request.path', true),
                            'has_apikey_header', (current_setting('request.headers', true)::jsonb ? 'apikey'))
$$;
)SQL";
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromUtf8(fixture), .secrets = {}});
            ann = harness->createUser(QStringLiteral("ann@example.com"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void roles_data()
    {
        QTest::addColumn<QByteArray>("apikey");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("role"); // the database role, or the error code

        const QByteArray anon = harness->anonKey().reveal().toUtf8();
        const QByteArray service = harness->serviceKey().reveal().toUtf8();
        const QByteArray user = ann.accessToken.reveal().toUtf8();
        // The rows, with their tokens, are built before the first one runs, so the offsets below
        // need room for the time the run takes.
        const qint64 now = Jwt::now();

        QTest::newRow("anon key alone") << anon << QByteArray() << 200 << QStringLiteral("anon");
        QTest::newRow("anon key as bearer") << anon << "Bearer " + anon << 200 << QStringLiteral("anon");
        QTest::newRow("user token") << anon << "Bearer " + user << 200 << QStringLiteral("authenticated");
        QTest::newRow("bearer in lower case") << anon << "bearer " + user << 200 << QStringLiteral("authenticated");
        QTest::newRow("service key") << service << "Bearer " + service << 200 << QStringLiteral("service_role");
        QTest::newRow("service key as bearer of the anon key") << anon << "Bearer " + service << 200 << QStringLiteral("service_role");
        // Ten seconds past expiry still passes, while the "expired" row, at 120 seconds, is
        // refused; the tolerated clock skew lies between the two.
        QTest::newRow("expired within the skew") << anon << "Bearer " + userToken({{QStringLiteral("exp"), now - 10}}) << 200 << QStringLiteral("authenticated");
        QTest::newRow("no apikey") << QByteArray() << "Bearer " + user << 401 << QString();
        QTest::newRow("unknown apikey") << QByteArray("sb_publishable_nope") << QByteArray() << 401 << QString();
        // The same token is accepted as a bearer above; as an apikey it is not, since that header
        // takes the project keys.
        QTest::newRow("user token as apikey") << user << QByteArray() << 401 << QString();
        QTest::newRow("expired") << anon << "Bearer " + userToken({{QStringLiteral("exp"), now - 120}}) << 401 << QStringLiteral("PGRST303");
        QTest::newRow("not yet valid") << anon << "Bearer " + userToken({{QStringLiteral("nbf"), now + 600}}) << 401 << QStringLiteral("PGRST301");
        QTest::newRow("other secret") << anon << "Bearer " + userToken({}, Secret(QStringLiteral("another-secret"))) << 401 << QStringLiteral("PGRST301");
        // Of header.claims.signature this keeps the header with its dot and the signature with its
        // dot, and swaps the middle. The signature was made over the old claims, so it no longer
        // matches.
        QTest::newRow("tampered claims") << anon << "Bearer " + user.left(user.indexOf('.') + 1) + base64Url(R"({"sub":"x","role":"service_role"})") + user.mid(user.lastIndexOf('.'))
                                         << 401 << QStringLiteral("PGRST301");
        // The closing dot leaves an empty signature, so the token still has its three parts and is
        // refused for what it says, not for its shape.
        QTest::newRow("alg none") << anon << "Bearer " + base64Url(R"({"alg":"none","typ":"JWT"})") + '.' + base64Url(R"({"role":"service_role"})") + '.'
                                  << 401 << QStringLiteral("PGRST301");
        QTest::newRow("garbage") << anon << QByteArray("Bearer abc") << 401 << QStringLiteral("PGRST301");
        QTest::newRow("basic scheme") << anon << QByteArray("Basic dXNlcjpwYXNz") << 401 << QStringLiteral("PGRST301");
        // The signature is good here, so the refusal comes from the role itself: 403 with 42501,
        // PostgreSQL's code for insufficient privilege, and not the 401 of a bad token.
        QTest::newRow("role outside the three") << anon << "Bearer " + userToken({{QStringLiteral("role"), QStringLiteral("postgres")}}) << 403 << QStringLiteral("42501");
    }

    void roles()
    {
        QFETCH(QByteArray, apikey);
        QFETCH(QByteArray, authorization);
        QFETCH(QString, role);
        const auto [status, body] = whoami(apikey, authorization);
        // QTEST fetches the "status" column itself, which is why there is no QFETCH for it.
        QTEST(status, "status");
        if (status == 200) {
            QCOMPARE(body.value(QStringLiteral("role")).toString(), role);
            QCOMPARE(body.value(QStringLiteral("auth_role")).toString(), role);
            // The anon and service keys stand for no user, so auth.uid() is null and reads as an
            // empty string here.
            QCOMPARE(body.value(QStringLiteral("uid")).toString(), role == QLatin1String("authenticated") ? ann.id : QString());
        } else if (role.isEmpty()) {
            QVERIFY(body.value(QStringLiteral("message")).isString()); // the gateway's answer
        } else {
            QCOMPARE(body.value(QStringLiteral("code")).toString(), role);
        }
    }

    void requestFactsReachSql()
    {
        const auto [status, body] = whoami(harness->anonKey().reveal().toUtf8(), "Bearer " + ann.accessToken.reveal().toUtf8());
        QCOMPARE(status, 200);
        QCOMPARE(body.value(QStringLiteral("email")).toString(), ann.email);
        QCOMPARE(body.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(body.value(QStringLiteral("path")).toString(), QStringLiteral("/rest/v1/rpc/whoami"));
        QCOMPARE(body.value(QStringLiteral("has_apikey_header")).toBool(), true);
    }

    void keysAreTokensOfThisRun()
    {
        const QJsonObject anonClaims = harness->server().jwt().verify(harness->anonKey().reveal());
        QCOMPARE(anonClaims.value(QStringLiteral("role")).toString(), QStringLiteral("anon"));
        QCOMPARE(harness->server().jwt().verify(harness->serviceKey().reveal()).value(QStringLiteral("role")).toString(), QStringLiteral("service_role"));
        // A second server without a configured secret makes keys of its own.
        QVERIFY_THROWS_EXCEPTION(JwtError, Jwt(Jwt::randomSecret()).verify(harness->anonKey().reveal()));
    }

    void migrationsApplyOnce()
    {
        // Works on the server's own database, which the harness has already migrated, so applying
        // the platform's migrations again must return an empty list.
        devserver::MigrationRunner runner(harness->server().database().connection());
        const QStringList applied = runner.applied();
        QVERIFY(applied.contains(QStringLiteral("0001_roles.sql")));
        QVERIFY(applied.contains(QStringLiteral("test_fixture.sql")));
        QCOMPARE(runner.applyWithPlatform(QStringLiteral(VANTOREL_MIGRATIONS_DIR)), QStringList());
        // The statement would fail with a division by zero if it ran. Getting false back shows
        // that a name already applied is skipped without running its SQL.
        QCOMPARE(runner.apply(QStringLiteral("test_fixture.sql"), QStringLiteral("select 1/0")), false);
        // The table is created before the division fails, so this tells a whole rollback from a
        // partial one. Neither the name nor the table may remain.
        QVERIFY_THROWS_EXCEPTION(devserver::PgError, runner.apply(QStringLiteral("broken.sql"), QStringLiteral("create table t1 (a int); select 1/0")));
        QVERIFY(!runner.applied().contains(QStringLiteral("broken.sql")));
        QVERIFY(harness->sql(QStringLiteral("select to_regclass('public.t1')")).isNull(0, 0)); // rolled back whole
    }

    void storagePathHelpers()
    {
        // The folders come as an array, cast to text so that they can be compared. A file at the
        // top gives the empty array {} and not null, and the extension is what follows the last
        // dot: "png" for a.b.png.
        const devserver::PgResult r = harness->sql(QStringLiteral(
            "select storage.foldername('uid/sub/a.b.png')::text, storage.filename('uid/sub/a.b.png'), storage.extension('uid/sub/a.b.png'),"
            " storage.foldername('top.png')::text"));
        QCOMPARE(r.text(0, 0), QStringLiteral("{uid,sub}"));
        QCOMPARE(r.text(0, 1), QStringLiteral("a.b.png"));
        QCOMPARE(r.text(0, 2), QStringLiteral("png"));
        QCOMPARE(r.text(0, 3), QStringLiteral("{}"));
    }
};

QTEST_GUILESS_MAIN(CallerTest)
#include "caller_test.moc"
