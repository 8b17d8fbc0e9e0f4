// Hostile input at the devserver's auth: NUL characters and oversized fields,
// tokens that bend the JWT rules, and the answers of auth and storage while
// PostgreSQL cannot be reached.

// Designated initializers below leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "auth_http.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;

namespace {

const QString kNul = QString(QChar(u'\0'));

backend::HttpResponse raw(BackendHarness& harness, QByteArray method, QString path, QByteArray body = {}, const Secret& bearer = {})
{
    auto client = harness.anonClient();
    backend::BackendRequest request;
    if (!bearer.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + bearer.reveal().toUtf8());
    request.method = std::move(method);
    request.path = std::move(path);
    if (!body.isEmpty()) {
        request.headers.emplaceBack("Content-Type", "application/json");
        request.body = std::move(body);
    }
    Settled<backend::HttpResponse> done = settle(client->send(request));
    return done.value ? *done.value : backend::HttpResponse{};
}

} // namespace

class AuthHostileInputTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    TestUser ann;

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>(HarnessOptions{.autoConfirm = true});
        ann = harness->createUser("ann@example.com", "password-123");
    }

    void nulAndOversizedFields_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QString long72 = QString(72, QLatin1Char('p'));
        const QString email256 = QString(244, QLatin1Char('a')) + QStringLiteral("@example.com");
        QTest::newRow("NUL in a sign-up password") << "signup" << QByteArray() << QJsonObject{{"email", "nul1@example.com"}, {"password", "a" + kNul + "bcdefgh"}} << 400 << "validation_failed";
        QTest::newRow("NUL in a sign-up address") << "signup" << QByteArray() << QJsonObject{{"email", "nul2@example.com" + kNul + "x"}, {"password", "password-123"}} << 400 << "validation_failed";
        QTest::newRow("NUL in metadata") << "signup" << QByteArray() << QJsonObject{{"email", "nul3@example.com"}, {"password", "password-123"}, {"data", QJsonObject{{"name", "A" + kNul}}}} << 400 << "validation_failed";
        QTest::newRow("NUL in a metadata key") << "signup" << QByteArray() << QJsonObject{{"email", "nul4@example.com"}, {"password", "password-123"}, {"data", QJsonObject{{"n" + kNul, "A"}}}} << 400 << "validation_failed";
        QTest::newRow("NUL after the right password") << "token" << QByteArray("grant_type=password") << QJsonObject{{"email", "ann@example.com"}, {"password", "password-123" + kNul + "junk"}} << 400 << "validation_failed";
        QTest::newRow("NUL in a recovery address") << "recover" << QByteArray() << QJsonObject{{"email", "ann@example.com" + kNul}} << 400 << "validation_failed";
        QTest::newRow("NUL in a code") << "verify" << QByteArray() << QJsonObject{{"type", "recovery"}, {"email", "ann@example.com"}, {"token", "1" + kNul}} << 400 << "validation_failed";
        QTest::newRow("NUL in a query parameter") << "recover" << QByteArray("redirect_to=http%3A%2F%2Flocalhost%3A3000%00x") << QJsonObject{{"email", "ann@example.com"}} << 400 << "validation_failed";
        QTest::newRow("password of 72 bytes") << "signup" << QByteArray() << QJsonObject{{"email", "long72@example.com"}, {"password", long72}} << 200 << QString();
        QTest::newRow("password of 73 bytes") << "signup" << QByteArray() << QJsonObject{{"email", "long73@example.com"}, {"password", long72 + "q"}} << 422 << "validation_failed";
        QTest::newRow("25 Hangul syllables, 75 bytes") << "signup" << QByteArray() << QJsonObject{{"email", "hangul@example.com"}, {"password", QString(25, QChar(0xD55C))}} << 422 << "validation_failed";
        QTest::newRow("address of 256 characters") << "signup" << QByteArray() << QJsonObject{{"email", email256}, {"password", "password-123"}} << 422 << "validation_failed";
        QTest::newRow("sign-in with 256 characters") << "token" << QByteArray("grant_type=password") << QJsonObject{{"email", email256}, {"password", "password-123"}} << 422 << "validation_failed";
        QTest::newRow("address of 255 characters") << "signup" << QByteArray() << QJsonObject{{"email", email256.mid(1)}, {"password", "password-123"}} << 200 << QString();
    }
    void nulAndOversizedFields()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, query);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const backend::HttpResponse answer = send(*harness, {.route = route, .query = query, .body = body});
        QCOMPARE(answer.status, status);
        if (!code.isEmpty())
            QCOMPARE(object(answer).value("code").toString(), code);
    }

    void cutPasswordsDoNotSignIn()
    {
        // Refused as a whole, the sign-up left no account whose password is "a".
        QCOMPARE(send(*harness, {.route = "signup", .body = {{"email", "cut@example.com"}, {"password", "a" + kNul + "bcdefgh"}}}).status, 400);
        const backend::HttpResponse cut = send(*harness, {.route = "token", .query = "grant_type=password", .body = {{"email", "cut@example.com"}, {"password", "a"}}});
        QCOMPARE(cut.status, 400);
        QCOMPARE(object(cut).value("code").toString(), QStringLiteral("invalid_credentials"));
        // A new password over 72 bytes is refused, and the old one still holds.
        const QString token = object(send(*harness, {.route = "token", .query = "grant_type=password",
                                                     .body = {{"email", ann.email}, {"password", "password-123"}}}))
                                  .value("access_token").toString();
        const backend::HttpResponse update =
            send(*harness, {.method = "PUT", .route = "user", .body = {{"password", QString(80, QLatin1Char('x'))}}, .bearer = Secret(token)});
        QCOMPARE(update.status, 422);
        QCOMPARE(send(*harness, {.route = "token", .query = "grant_type=password", .body = {{"email", ann.email}, {"password", QString(72, QLatin1Char('x'))}}}).status, 400);
    }

    void tokensBendingTheRules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::newRow("as issued") << "none" << 200;
        QTest::newRow("without exp") << "drop exp" << 403;
        QTest::newRow("exp as text") << "exp text" << 403;
        QTest::newRow("without aud") << "drop aud" << 403;
        QTest::newRow("another aud") << "aud other" << 403;
        QTest::newRow("aud as a list naming it") << "aud list" << 200;
        QTest::newRow("signature with padding") << "pad" << 403;
        QTest::newRow("signature with stray low bits") << "low bits" << 403;
    }
    void tokensBendingTheRules()
    {
        QFETCH(QString, change);
        QFETCH(int, status);
        const QString issued = object(send(*harness, {.route = "token", .query = "grant_type=password",
                                                      .body = {{"email", ann.email}, {"password", "password-123"}}}))
                                   .value("access_token").toString();
        QVERIFY(!issued.isEmpty());
        QJsonObject claims = claimsOf(issued);
        QString token = issued;
        if (change == "drop exp" || change == "exp text" || change.startsWith("aud") || change == "drop aud") {
            if (change == "drop exp")
                claims.remove("exp");
            else if (change == "exp text")
                claims.insert("exp", QString::number(claims.value("exp").toInteger()));
            else if (change == "drop aud")
                claims.remove("aud");
            else if (change == "aud other")
                claims.insert("aud", "storage");
            else
                claims.insert("aud", QJsonArray{"other", "authenticated"});
            token = harness->server().jwt().sign(claims).reveal();
        } else if (change == "pad") {
            token += "=";
        } else if (change == "low bits") {
            // 32 bytes end in a character whose two low bits are unused: set one.
            const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
            const int last = int(alphabet.indexOf(token.back().toLatin1()));
            QCOMPARE(last % 4, 0);
            token.back() = QLatin1Char(alphabet.at(last + 1));
            QCOMPARE(QByteArray::fromBase64(token.section('.', 2).toLatin1(), QByteArray::Base64UrlEncoding),
                     QByteArray::fromBase64(issued.section('.', 2).toLatin1(), QByteArray::Base64UrlEncoding));
        }
        const backend::HttpResponse me = send(*harness, {.method = "GET", .route = "user", .bearer = Secret(token)});
        QCOMPARE(me.status, status);
        if (status != 200)
            QCOMPARE(object(me).value("code").toString(), QStringLiteral("bad_jwt"));
    }

    void keysWithoutAudienceStillWork()
    {
        // The project keys carry no aud, and a token of a key's role needs none.
        QVERIFY(!claimsOf(harness->anonKey().reveal()).contains("aud"));
        const QByteArray list = R"({"prefix":""})";
        QCOMPARE(raw(*harness, "POST", "/storage/v1/object/list/avatars", list).status, 200);
        const Secret anonToken = harness->server().jwt().sign({{"role", "anon"}, {"exp", devserver::Jwt::now() + 60}});
        QCOMPARE(raw(*harness, "POST", "/storage/v1/object/list/avatars", list, anonToken).status, 200);
        auto service = harness->serviceClient();
        backend::BackendRequest request;
        request.path = "/auth/v1/_dev/outbox";
        Settled<backend::HttpResponse> shown = settle(service->send(request));
        QVERIFY(shown.value);
        QCOMPARE(shown.value->status, 200);
    }

    void databaseDownAnswers503()
    {
        BackendHarness down;
        const TestUser bob = down.createUser("bob@example.com", "password-123");
        const Secret session(object(send(down, {.route = "token", .query = "grant_type=password",
                                                .body = {{"email", bob.email}, {"password", "password-123"}}}))
                                 .value("access_token").toString());
        const auto refuseConnections = [&](bool refuse) {
            devserver::PgConnection admin(BackendHarness::adminConninfo());
            admin.execScript(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS %2").arg(down.databaseName(), refuse ? "false" : "true"));
            if (refuse)
                admin.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND pid <> pg_backend_pid()"),
                           {down.databaseName()});
        };
        refuseConnections(true);
        const backend::HttpResponse signIn = send(down, {.route = "token", .query = "grant_type=password",
                                                         .body = {{"email", bob.email}, {"password", "password-123"}}});
        const backend::HttpResponse user = send(down, {.method = "GET", .route = "user", .bearer = session});
        const backend::HttpResponse listed = raw(down, "POST", "/storage/v1/object/list/avatars", R"({"prefix":""})");
        const backend::HttpResponse rest = raw(down, "GET", "/rest/v1/users?select=id");
        refuseConnections(false);

        QCOMPARE(signIn.status, 503);
        QCOMPARE(object(signIn).value("code").toString(), QStringLiteral("unexpected_failure"));
        QCOMPARE(user.status, 503);
        QCOMPARE(listed.status, 503);
        QCOMPARE(object(listed).value("statusCode").toString(), QStringLiteral("503"));
        QCOMPARE(rest.status, 503);
        // Each tells the client to ask again in a second.
        for (const backend::HttpResponse* answer : {&signIn, &user, &listed, &rest})
            QCOMPARE(answer->header("retry-after"), QByteArray("1"));
        // Back again once the database is.
        QCOMPARE(send(down, {.method = "GET", .route = "user", .bearer = session}).status, 200);
    }
};

QTEST_GUILESS_MAIN(AuthHostileInputTest)
#include "auth_hostile_input_test.moc"
