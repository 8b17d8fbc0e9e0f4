// Sessions of /auth/v1 over raw HTTP: single-use refresh tokens and their reuse,
// logout scopes, and the two error shapes of every refusal the app can meet.

// Designated initializers below leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "auth_http.h"

#include <QJsonArray>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;

// Signs users in, refreshes, logs out and changes accounts over HTTP, and judges each session from
// outside: an access token is alive if GET user answers 200, a refresh token if the token route
// accepts it. One harness and one user, ann, are set up first and shared, while tests that end
// sessions create users of their own. The two data-driven tests build their rows once, and each
// row then runs against the same database, so what a row leaves behind is there for the next.
class AuthSessionsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    TestUser ann;
    // Taken in initTestCase and used by later tests as a bearer that must still work, so no test
    // may log ann out or change her password.
    QString annAccess; // a live session's access token

    // Returns the body whatever the status was. A refused sign-in has no access_token in it, which
    // is how updatePasswordAndMetadata tells that the old password is dead.
    QJsonObject signIn(const TestUser& user, const QString& password = QStringLiteral("password-123"))
    {
        return object(send(*harness, {.route = "token", .query = "grant_type=password", .body = {{"email", user.email}, {"password", password}}}));
    }
    backend::HttpResponse refresh(const QString& refreshToken)
    {
        return send(*harness, {.route = "token", .query = "grant_type=refresh_token", .body = {{"refresh_token", refreshToken}}});
    }
    // Answers 200 while the token's session lives and 403 once it has ended, even if the token
    // itself has not expired yet.
    int userStatus(const QString& accessToken)
    {
        return send(*harness, {.method = "GET", .route = "user", .bearer = Secret(accessToken)}).status;
    }
    // Moves the revocation times back instead of waiting. One minute is beyond the few seconds in
    // which a used token may be presented again, so the next reuse counts as a late one.
    void ageRevocations() { harness->sql("UPDATE auth.refresh_tokens SET revoked_at = revoked_at - interval '1 minute' WHERE revoked"); }

private slots:
    void initTestCase()
    {
        // Without automatic confirmation an account made by sign-up stays unconfirmed, which the
        // "unconfirmed" and "wrong code" rows of errorShapes need. Users from createUser can sign
        // in all the same, as ann does here.
        harness = std::make_unique<BackendHarness>(HarnessOptions{.autoConfirm = false});
        ann = harness->createUser("ann@example.com");
        annAccess = signIn(ann).value("access_token").toString();
        QVERIFY(!annAccess.isEmpty());
    }

    void refreshTokensAreSingleUse()
    {
        const TestUser user = harness->createUser("rotate@example.com");
        const QJsonObject first = signIn(user);
        const QString a = first.value("refresh_token").toString();
        QVERIFY(a.size() >= 40);

        const backend::HttpResponse rotated = refresh(a);
        QCOMPARE(rotated.status, 200);
        const QString b = object(rotated).value("refresh_token").toString();
        QVERIFY(b != a);
        QCOMPARE(object(rotated).value("user").toObject().value("id").toString(), user.id);
        // Rotation revokes the old token and adds one, so a single unrevoked row, that of b, is
        // left for this user.
        QCOMPARE(harness->sql("SELECT count(*) FROM auth.refresh_tokens WHERE NOT revoked AND user_id = $1::uuid", {user.id}).text(0, 0),
                 QStringLiteral("1"));

        // A client that lost the answer may present the used token again for a few seconds.
        const backend::HttpResponse retried = refresh(a);
        QCOMPARE(retried.status, 200);
        const QString c = object(retried).value("refresh_token").toString();
        // The retry hands out a third token rather than repeating b.
        QVERIFY(c != a && c != b);

        // Later, the used token is refused and the whole session ends with it.
        ageRevocations();
        // Must come after ageRevocations; without it this would be one more accepted retry, like
        // the one above.
        const backend::HttpResponse reused = refresh(a);
        QCOMPARE(reused.status, 400);
        QCOMPARE(object(reused).value("code").toString(), QStringLiteral("refresh_token_already_used"));
        // Token c was never used, yet it is not found: the late reuse of a ended the session and
        // took its other tokens along.
        const backend::HttpResponse afterwards = refresh(c);
        QCOMPARE(object(afterwards).value("code").toString(), QStringLiteral("refresh_token_not_found"));
        QCOMPARE(userStatus(object(retried).value("access_token").toString()), 403);
        QCOMPARE(userStatus(annAccess), 200); // another user's session is untouched
    }

    void logoutScopes_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QList<bool>>("alive"); // this session, the user's two others, another user's
        // An empty scope makes the test send no query at all, so this row checks the server's
        // default.
        QTest::newRow("default is global") << QString() << QList<bool>{false, false, false, true};
        QTest::newRow("global") << "global" << QList<bool>{false, false, false, true};
        QTest::newRow("local") << "local" << QList<bool>{false, true, true, true};
        QTest::newRow("others") << "others" << QList<bool>{true, false, false, true};
    }
    void logoutScopes()
    {
        QFETCH(QString, scope);
        QFETCH(QList<bool>, alive);
        const TestUser user = harness->createUser(QStringLiteral("scope.%1@example.com").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' '));
        const TestUser other = harness->createUser(QStringLiteral("bystander.%1@example.com").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' '));
        // The order matches the alive column. The first session is the one that logs out, the next
        // two belong to the same user, the last to a bystander.
        QList<QJsonObject> sessions{signIn(user), signIn(user), signIn(user), signIn(other)};

        const backend::HttpResponse out =
            send(*harness, {.route = "logout", .query = scope.isEmpty() ? QByteArray() : "scope=" + scope.toLatin1(),
                            .bearer = Secret(sessions[0].value("access_token").toString())});
        QCOMPARE(out.status, 204);
        // Checks both tokens of each session. For "local" the first must give 403 and 400, the
        // other three 200 and 200. Refreshing uses up a token, but each session is visited once.
        for (int i = 0; i < sessions.size(); ++i) {
            QCOMPARE(userStatus(sessions[i].value("access_token").toString()), alive[i] ? 200 : 403);
            QCOMPARE(refresh(sessions[i].value("refresh_token").toString()).status, alive[i] ? 200 : 400);
        }
    }

    void updatePasswordAndMetadata()
    {
        const TestUser user = harness->createUser("update@example.com", "old-password", QJsonObject{{"theme", "dark"}, {"lang", "ko"}});
        const QString token = signIn(user, "old-password").value("access_token").toString();
        // The data object is merged into the stored metadata: a null removes its key, a new key is
        // added and a key left out stays. From theme and lang, with lang null and name "Ann",
        // theme and name remain.
        const backend::HttpResponse updated =
            send(*harness, {.method = "PUT", .route = "user", .body = {{"password", "new-password"}, {"data", QJsonObject{{"lang", QJsonValue()}, {"name", "Ann"}}}},
                            .bearer = Secret(token)});
        QCOMPARE(updated.status, 200);
        QCOMPARE(object(updated).value("user_metadata").toObject(), (QJsonObject{{"theme", "dark"}, {"name", "Ann"}}));
        QVERIFY(signIn(user, "old-password").value("access_token").isUndefined());
        QVERIFY(!signIn(user, "new-password").value("access_token").toString().isEmpty());
        QCOMPARE(userStatus(token), 200); // a password change keeps the session
    }

    void errorShapes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        // Signs up and never confirms. The rows below need just the address, so the id and the
        // token stay empty.
        const TestUser pending = [&] {
            send(*harness, {.route = "signup", .body = {{"email", "pending@example.com"}, {"password", "password-123"}}});
            return TestUser{QString(), "pending@example.com", {}};
        }();
        const QString expired = harness->mintToken(ann, -120).reveal();
        // Correctly signed and not expired, but made without a sign-in, so there is no session
        // behind it. That is why its row expects session_not_found where the expired token gives
        // bad_jwt.
        const QString sessionless = harness->mintToken(ann).reveal();
        const QJsonObject wrong{{"email", ann.email}, {"password", "not-it"}};
        const QJsonObject unknown{{"email", "nobody@example.com"}, {"password", "password-123"}};
        const QJsonObject unconfirmed{{"email", pending.email}, {"password", "password-123"}};

        // One row of the table, with its fields in the order of the columns above; the loop at the
        // end streams them in that order.
        struct Case {
            const char* name;
            QByteArray method;
            QString route;
            QByteArray query;
            QJsonObject body;
            QString bearer;
            int status;
            QString code;
        };
        // A wrong password and an unknown address must give the same answer, so that a caller
        // can't learn which addresses have accounts. The "unconfirmed" row sends the right
        // password, since its code is about the address and not the password. The last two rows
        // act on ann's live session; being refused, they leave her password as it was.
        const QList<Case> cases{
            {"wrong password", "POST", "token", "grant_type=password", wrong, {}, 400, "invalid_credentials"},
            {"unknown address", "POST", "token", "grant_type=password", unknown, {}, 400, "invalid_credentials"},
            {"unconfirmed", "POST", "token", "grant_type=password", unconfirmed, {}, 400, "email_not_confirmed"},
            {"unsupported grant", "POST", "token", "grant_type=magic", {}, {}, 400, "invalid_credentials"},
            {"unknown refresh token", "POST", "token", "grant_type=refresh_token", {{"refresh_token", "m3l2k1j9h8g7"}}, {}, 400, "refresh_token_not_found"},
            {"unknown code", "POST", "token", "grant_type=pkce", {{"auth_code", "009e5066-fc11-4eca-8c8c-6fd82aa263f2"}, {"code_verifier", QString(43, 'a')}}, {}, 404, "flow_state_not_found"},
            {"empty verifier", "POST", "token", "grant_type=pkce", {{"auth_code", "x"}, {"code_verifier", ""}}, {}, 400, "validation_failed"},
            {"weak password", "POST", "signup", {}, {{"email", "weak@example.com"}, {"password", "12345"}}, {}, 422, "weak_password"},
            {"bad address", "POST", "signup", {}, {{"email", "not-an-address"}, {"password", "password-123"}}, {}, 400, "validation_failed"},
            {"bad challenge method", "POST", "signup", {}, {{"email", "m@example.com"}, {"password", "password-123"}, {"code_challenge", QString(43, 'c')}, {"code_challenge_method", "md5"}}, {}, 400, "validation_failed"},
            {"wrong code", "POST", "verify", {}, {{"type", "signup"}, {"email", pending.email}, {"token", "000000"}}, {}, 403, "otp_expired"},
            {"user without bearer", "GET", "user", {}, {}, {}, 401, "no_authorization"},
            {"expired token", "GET", "user", {}, {}, expired, 403, "bad_jwt"},
            {"token of no session", "GET", "user", {}, {}, sessionless, 403, "session_not_found"},
            {"logout without bearer", "POST", "logout", {}, {}, {}, 401, "no_authorization"},
            {"same password", "PUT", "user", {}, {{"password", "password-123"}}, annAccess, 422, "same_password"},
            {"short new password", "PUT", "user", {}, {{"password", "abc"}}, annAccess, 422, "weak_password"},
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << c.method << c.route << c.query << c.body << c.bearer << c.status << c.code;
    }
    void errorShapes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QByteArray, query);
        QFETCH(QJsonObject, body);
        QFETCH(QString, bearer);
        QFETCH(int, status);
        QFETCH(QString, code);

        // Each row is sent twice, so its request has to be refused the same way again; a refused
        // sign-up, say, must not leave an account that changes the second answer.
        for (const bool versioned : {true, false}) {
            const backend::HttpResponse r =
                send(*harness, {.method = method, .route = route, .query = query, .body = body, .bearer = Secret(bearer), .versioned = versioned});
            QCOMPARE(r.status, status);
            QCOMPARE(QString::fromUtf8(r.header("x-sb-error-code")), code);
            const QJsonObject o = object(r);
            // The field "code" changes its meaning with the version. For a wrong password the
            // versioned body has code "invalid_credentials" and a message; the other has code 400,
            // with the name in error_code and the text in msg. The x-sb-error-code header carries
            // the name in both.
            if (versioned) {
                QCOMPARE(r.header("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
                QCOMPARE(o.value("code").toString(), code);
                QVERIFY(!o.value("message").toString().isEmpty());
                QVERIFY(!o.contains("msg"));
            } else {
                QVERIFY(r.header("X-Supabase-Api-Version").isEmpty());
                QCOMPARE(o.value("code").toInt(), status);
                QCOMPARE(o.value("error_code").toString(), code);
                QVERIFY(!o.value("msg").toString().isEmpty());
            }
            // Both weak passwords in the rows, "12345" and "abc", are refused for their length, so
            // that is the one reason expected.
            if (code == QLatin1String("weak_password"))
                QCOMPARE(o.value("weak_password").toObject().value("reasons").toArray(), QJsonArray{"length"});
        }
    }
};

QTEST_GUILESS_MAIN(AuthSessionsTest)
#include "auth_sessions_test.moc"
