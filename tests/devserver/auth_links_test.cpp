// The e-mailed links of /auth/v1 over raw HTTP: sign-up confirmation and
// recovery in the implicit and the PKCE flow, the verify redirects, codes typed
// instead of links, the redirect allow list and the outbox.

// Designated initializers below leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "devserver/auth/auth_service.h"
#include "auth_http.h"

#include <QJsonArray>
#include <QTest>
#include <QUuid>

using namespace vantorel;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;

namespace {

const QString kCallback = QStringLiteral("http://127.0.0.1:53682/callback");
const QString kSite = QStringLiteral("http://localhost:3000");
// The example pair of RFC 7636.
const QString kVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString kChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

QByteArray redirectQuery(const QString& url) { return "redirect_to=" + QUrl::toPercentEncoding(url); }

} // namespace

class AuthLinksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;

    backend::HttpResponse signUp(const QString& email, const QString& password, const QString& challenge = {},
                                 const QString& method = {}, const QString& redirect = kCallback)
    {
        return send(*harness, {.route = QStringLiteral("signup"),
                               .query = redirectQuery(redirect),
                               .body = {{"email", email},
                                        {"password", password},
                                        {"data", QJsonObject{{"display_name", "Ann"}}},
                                        {"gotrue_meta_security", QJsonObject()},
                                        {"code_challenge", challenge.isEmpty() ? QJsonValue() : QJsonValue(challenge)},
                                        {"code_challenge_method", method.isEmpty() ? QJsonValue() : QJsonValue(method)}}});
    }
    backend::HttpResponse recover(const QString& email, const QString& redirect, bool pkce)
    {
        QJsonObject body{{"email", email}, {"gotrue_meta_security", QJsonObject()}};
        if (pkce)
            body.insert("code_challenge", kChallenge), body.insert("code_challenge_method", "s256");
        return send(*harness, {.route = QStringLiteral("recover"), .query = redirectQuery(redirect), .body = body});
    }
    backend::HttpResponse signIn(const QString& email, const QString& password)
    {
        return send(*harness, {.route = QStringLiteral("token"), .query = "grant_type=password", .body = {{"email", email}, {"password", password}}});
    }
    backend::HttpResponse exchange(const QString& code, const QString& verifier)
    {
        return send(*harness, {.route = QStringLiteral("token"), .query = "grant_type=pkce", .body = {{"auth_code", code}, {"code_verifier", verifier}}});
    }
    QString codeFromRecovery(const QString& email)
    {
        recover(email, kCallback, true);
        const QString location = QString::fromUtf8(follow(*harness, lastMail(*harness, email, "recovery").link.reveal()).header("Location"));
        return formItems(queryOf(location)).value("code");
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>(HarnessOptions{.autoConfirm = false});
        auth(*harness).setRedirectUrls({kCallback, QStringLiteral("https://app.vantorel.test/*")});
    }

    void signUpIsConfirmedByTheLink_data()
    {
        QTest::addColumn<QString>("method"); // empty: implicit flow
        QTest::addColumn<QString>("challenge");
        QTest::newRow("implicit") << QString() << QString();
        QTest::newRow("pkce s256") << "s256" << kChallenge;
        QTest::newRow("pkce S256 in capitals") << "S256" << kChallenge;
        QTest::newRow("pkce plain") << "plain" << kVerifier;
    }
    void signUpIsConfirmedByTheLink()
    {
        QFETCH(QString, method);
        QFETCH(QString, challenge);
        const bool pkce = !method.isEmpty();
        const QString email = QStringLiteral("Ann.%1@Example.com").arg(QString::fromLatin1(QTest::currentDataTag()).remove(' '));

        const backend::HttpResponse created = signUp(email, "s3cret-pw", challenge, method);
        QCOMPARE(created.status, 200);
        const QJsonObject user = object(created);
        QVERIFY(!user.contains("access_token"));
        QCOMPARE(user.value("email").toString(), email.toLower());
        QCOMPARE(user.value("user_metadata").toObject().value("display_name").toString(), QStringLiteral("Ann"));
        QVERIFY(user.contains("confirmation_sent_at"));
        QVERIFY(!user.contains("email_confirmed_at"));
        QCOMPARE(user.value("identities").toArray().size(), 1);

        const backend::HttpResponse early = signIn(email, "s3cret-pw");
        QCOMPARE(early.status, 400);
        QCOMPARE(object(early).value("code").toString(), QStringLiteral("email_not_confirmed"));

        const devserver::OutboxMessage mail = lastMail(*harness, email, "signup");
        QCOMPARE(mail.redirectTo, kCallback);
        QCOMPARE(mail.token.reveal().size(), 6);
        QCOMPARE(mail.link.reveal().contains("token=pkce_"), pkce);
        QVERIFY(mail.link.reveal().startsWith(harness->baseUrl() + "/auth/v1/verify?"));

        const backend::HttpResponse clicked = follow(*harness, mail.link.reveal());
        QCOMPARE(clicked.status, 303);
        const QString location = QString::fromUtf8(clicked.header("Location"));
        QString accessToken;
        if (pkce) {
            QVERIFY2(location.startsWith(kCallback + "?code="), qPrintable(location));
            QVERIFY(!location.contains('#'));
            const QString code = formItems(queryOf(location)).value("code");
            QVERIFY(!QUuid::fromString(code).isNull());
            const backend::HttpResponse session = exchange(code, kVerifier);
            QCOMPARE(session.status, 200);
            accessToken = object(session).value("access_token").toString();
            QCOMPARE(claimsOf(accessToken).value("amr").toArray().first().toObject().value("method").toString(), QStringLiteral("email/signup"));
            QCOMPARE(object(exchange(code, kVerifier)).value("code").toString(), QStringLiteral("flow_state_not_found"));
        } else {
            QVERIFY2(location.startsWith(kCallback + "#"), qPrintable(location));
            const QString fragment = fragmentOf(location);
            QStringList keys;
            for (const QString& pair : fragment.split('&'))
                keys << pair.section('=', 0, 0);
            QCOMPARE(keys, QStringList({"access_token", "expires_at", "expires_in", "refresh_token", "sb", "token_type", "type"}));
            const QMap<QString, QString> items = formItems(fragment);
            QCOMPARE(items.value("type"), QStringLiteral("signup"));
            QCOMPARE(items.value("token_type"), QStringLiteral("bearer"));
            QCOMPARE(items.value("expires_at").toLongLong(), claimsOf(items.value("access_token")).value("exp").toInteger());
            accessToken = items.value("access_token");
        }
        const backend::HttpResponse me = send(*harness, {.method = "GET", .route = "user", .bearer = Secret(accessToken)});
        QCOMPARE(me.status, 200);
        QCOMPARE(object(me).value("id").toString(), user.value("id").toString());
        QVERIFY(object(me).contains("email_confirmed_at"));

        // A link works once.
        const QString again = QString::fromUtf8(follow(*harness, mail.link.reveal()).header("Location"));
        const QMap<QString, QString> refused = formItems(fragmentOf(again));
        QCOMPARE(refused.value("error"), QStringLiteral("access_denied"));
        QCOMPARE(refused.value("error_code"), QStringLiteral("otp_expired"));
        QCOMPARE(refused.value("error_description"), QStringLiteral("Email link is invalid or has expired"));
        QCOMPARE(formItems(queryOf(again)).value("error_code"), pkce ? QStringLiteral("otp_expired") : QString());

        QCOMPARE(signIn(email, "s3cret-pw").status, 200);
    }

    void pkceLinkWithoutItsPrefixStillNeedsTheVerifier()
    {
        QCOMPARE(signUp("stripped@example.com", "s3cret-pw", kChallenge, "s256").status, 200);
        const QString link = QString(lastMail(*harness, "stripped@example.com", "signup").link.reveal()).replace("token=pkce_", "token=");
        const QString location = QString::fromUtf8(follow(*harness, link).header("Location"));
        QVERIFY2(location.startsWith(kCallback + "?code="), qPrintable(location.left(60)));
        QVERIFY(!location.contains("access_token"));
    }

    void recoveryCodeExchange_data()
    {
        QTest::addColumn<int>("agedSeconds");
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("fresh") << 0 << kVerifier << 200 << QString();
        QTest::newRow("wrong verifier") << 0 << QString(kVerifier).replace('d', 'e') << 400 << "bad_code_verifier";
        QTest::newRow("just inside 300 s") << 290 << kVerifier << 200 << QString();
        QTest::newRow("past 300 s") << 301 << kVerifier << 422 << "flow_state_expired";
    }
    void recoveryCodeExchange()
    {
        QFETCH(int, agedSeconds);
        QFETCH(QString, verifier);
        QFETCH(int, status);
        QFETCH(QString, code);
        const TestUser user = harness->createUser(QStringLiteral("rec.%1@example.com").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' '), "old-password");
        const QString authCode = codeFromRecovery(user.email);
        QVERIFY(!authCode.isEmpty());
        harness->sql("UPDATE auth.flow_state SET created_at = now() - make_interval(secs => $2::int) WHERE auth_code = $1",
                     {authCode, QString::number(agedSeconds)});

        const backend::HttpResponse answer = exchange(authCode, verifier);
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QCOMPARE(object(answer).value("code").toString(), code);
            return;
        }
        const QJsonObject session = object(answer);
        QCOMPARE(session.value("user").toObject().value("id").toString(), user.id);
        QCOMPARE(claimsOf(session.value("access_token").toString()).value("amr").toArray().first().toObject().value("method").toString(),
                 QStringLiteral("recovery"));
    }

    void wrongVerifierLeavesTheCodeUsable()
    {
        const TestUser user = harness->createUser("retry@example.com", "old-password");
        const QString authCode = codeFromRecovery(user.email);
        QCOMPARE(exchange(authCode, QString(kVerifier).replace('d', 'e')).status, 400);
        QCOMPARE(exchange(authCode, kVerifier).status, 200);
    }

    void codesInPlaceOfLinks_data()
    {
        QTest::addColumn<bool>("byHash");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("status");
        QTest::newRow("six-digit code") << false << "signup" << 200;
        QTest::newRow("token hash") << true << "signup" << 200;
        QTest::newRow("code of another kind") << false << "recovery" << 403;
    }
    void codesInPlaceOfLinks()
    {
        QFETCH(bool, byHash);
        QFETCH(QString, type);
        QFETCH(int, status);
        const QString email = QStringLiteral("code.%1@example.com").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' ');
        QCOMPARE(signUp(email, "s3cret-pw", kChallenge, "s256").status, 200);
        const devserver::OutboxMessage mail = lastMail(*harness, email, "signup");
        const QJsonObject body = byHash ? QJsonObject{{"type", type}, {"token_hash", mail.tokenHash.reveal()}}
                                        : QJsonObject{{"type", type}, {"email", email}, {"token", mail.token.reveal()}};

        const backend::HttpResponse verified = send(*harness, {.route = "verify", .body = body});
        QCOMPARE(verified.status, status);
        if (status != 200) {
            QCOMPARE(object(verified).value("code").toString(), QStringLiteral("otp_expired"));
            return;
        }
        QCOMPARE(object(verified).value("user").toObject().value("email").toString(), email);
        QVERIFY(object(verified).value("user").toObject().contains("email_confirmed_at"));
        QCOMPARE(send(*harness, {.route = "verify", .body = body}).status, 403); // used up
        QCOMPARE(follow(*harness, mail.link.reveal()).status, 303);              // and so is the link
        QVERIFY(fragmentOf(QString::fromUtf8(follow(*harness, mail.link.reveal()).header("Location"))).contains("otp_expired"));
    }

    void redirectAllowList_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("listed exactly") << kCallback << kCallback;
        QTest::newRow("under a listed prefix") << "https://app.vantorel.test/reset-password" << "https://app.vantorel.test/reset-password";
        QTest::newRow("the site itself") << kSite << kSite;
        QTest::newRow("the site's confirmation page") << kSite + "/email-confirmation" << kSite + "/email-confirmation";
        QTest::newRow("the site's reset page with a query") << kSite + "/reset-password?lang=ko" << kSite + "/reset-password?lang=ko";
        // Any other page of the site could be one that a user uploaded.
        QTest::newRow("another page of the site") << kSite + "/welcome" << kSite;
        QTest::newRow("an uploaded page of the site") << kSite + "/storage/v1/object/public/avatars/x.html" << kSite;
        QTest::newRow("below a link page") << kSite + "/reset-password/x.html" << kSite;
        QTest::newRow("dot segments out of a link page") << kSite + "/reset-password/../welcome" << kSite;
        QTest::newRow("encoded slash after a link page") << kSite + "/reset-password%2F..%2Fwelcome" << kSite;
        QTest::newRow("a link page on another port") << "http://localhost:3001/reset-password" << kSite;
        QTest::newRow("another port of the listed host") << "http://127.0.0.1:53683/callback" << kSite;
        QTest::newRow("foreign") << "https://elsewhere.test/steal" << kSite;
        QTest::newRow("listed host as a label") << "https://app.vantorel.test.elsewhere.test/x" << kSite;
        QTest::newRow("site as user info") << "http://localhost:3000@elsewhere.test/" << kSite;
        QTest::newRow("none") << QString() << kSite;
    }
    void redirectAllowList()
    {
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        const TestUser user = harness->createUser(QStringLiteral("redirect.%1@example.com").arg(QString::fromLatin1(QTest::currentDataTag())).remove(' '));
        QCOMPARE(recover(user.email, requested, false).status, 200);
        const devserver::OutboxMessage mail = lastMail(*harness, user.email, "recovery");
        QCOMPARE(mail.redirectTo, expected);
        const QString location = QString::fromUtf8(follow(*harness, mail.link.reveal()).header("Location"));
        QVERIFY2(location.startsWith(expected + "#access_token="), qPrintable(location.left(80)));
        QCOMPARE(formItems(fragmentOf(location)).value("type"), QStringLiteral("recovery"));
    }

    void recoveryForUnknownAddressSendsNothing()
    {
        const qsizetype before = auth(*harness).outbox().messages().size();
        const backend::HttpResponse answer = recover("nobody@example.com", kCallback, true);
        QCOMPARE(answer.status, 200);
        QCOMPARE(object(answer), QJsonObject());
        QCOMPARE(auth(*harness).outbox().messages().size(), before);
    }

    void signUpAgain()
    {
        // A confirmed address: a decoy user, no mail, the account untouched.
        const TestUser taken = harness->createUser("taken@example.com", "first-password");
        const qsizetype before = auth(*harness).outbox().messages().size();
        const backend::HttpResponse decoy = signUp(taken.email, "other-password");
        QCOMPARE(decoy.status, 200);
        QVERIFY(object(decoy).value("id").toString() != taken.id);
        QCOMPARE(object(decoy).value("identities").toArray().size(), 0);
        QCOMPARE(auth(*harness).outbox().messages().size(), before);
        QCOMPARE(signIn(taken.email, "first-password").status, 200);
        QCOMPARE(signIn(taken.email, "other-password").status, 400);

        // Never confirmed: a new link that replaces the old one, and the new password.
        QCOMPARE(signUp("twice@example.com", "first-password").status, 200);
        const QString firstLink = lastMail(*harness, "twice@example.com", "signup").link.reveal();
        QCOMPARE(signUp("twice@example.com", "second-password").status, 200);
        const QString secondLink = lastMail(*harness, "twice@example.com", "signup").link.reveal();
        QVERIFY(firstLink != secondLink);
        QVERIFY(fragmentOf(QString::fromUtf8(follow(*harness, firstLink).header("Location"))).contains("error_code=otp_expired"));
        QVERIFY(fragmentOf(QString::fromUtf8(follow(*harness, secondLink).header("Location"))).startsWith("access_token="));
        QCOMPARE(signIn("twice@example.com", "first-password").status, 400);
        QCOMPARE(signIn("twice@example.com", "second-password").status, 200);
    }

    void outboxIsForTheServiceKey()
    {
        QCOMPARE(signUp("outbox@example.com", "s3cret-pw").status, 200);
        const backend::HttpResponse refused = send(*harness, {.method = "GET", .route = "_dev/outbox", .query = "email=outbox%40example.com"});
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.body.contains("verify?token"));

        const backend::HttpResponse shown =
            send(*harness, {.method = "GET", .route = "_dev/outbox", .query = "email=OUTBOX%40example.com", .serviceKey = true});
        QCOMPARE(shown.status, 200);
        const QJsonArray messages = shown.json().toArray();
        QCOMPARE(messages.size(), 1);
        const QJsonObject m = messages.first().toObject();
        QCOMPARE(m.value("to").toString(), QStringLiteral("outbox@example.com"));
        QCOMPARE(m.value("kind").toString(), QStringLiteral("signup"));
        QCOMPARE(m.value("link").toString(), lastMail(*harness, "outbox@example.com", "signup").link.reveal());
        for (const char* key : {"token", "token_hash", "created_at"})
            QVERIFY2(!m.value(key).toString().isEmpty(), key);
    }

    void autoConfirm()
    {
        BackendHarness confirming(HarnessOptions{.autoConfirm = true});
        const Call call{.route = "signup", .body = {{"email", "auto@example.com"}, {"password", "s3cret-pw"}}};
        const backend::HttpResponse first = send(confirming, call);
        QCOMPARE(first.status, 200);
        QVERIFY(!object(first).value("access_token").toString().isEmpty());
        QVERIFY(object(first).value("user").toObject().contains("email_confirmed_at"));
        QVERIFY(confirming.server().service<devserver::AuthService>()->outbox().messages().isEmpty());

        const backend::HttpResponse second = send(confirming, call);
        QCOMPARE(second.status, 422);
        QCOMPARE(object(second).value("code").toString(), QStringLiteral("user_already_exists"));
    }
};

QTEST_GUILESS_MAIN(AuthLinksTest)
#include "auth_links_test.moc"
