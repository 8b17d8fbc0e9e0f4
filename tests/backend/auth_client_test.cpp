// The auth client against the devserver: sign-up and recovery links in the
// PKCE flow, password sign-in and its refusals, sign-out scopes, user updates,
// refreshes, the restored session and the event stream.

// Designated initializers below leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "auth_test_support.h"
#include "backend/auth/auth_session_store.h"
#include "support/fakes/fake_secure_storage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;
using Kind = vantorel::backend::AuthEventKind;

// Lets SignOutScope be a column type in the data table of signOutScopes.
Q_DECLARE_METATYPE(vantorel::backend::SignOutScope)

namespace {
// Both pages fall under the redirect pattern that initTestCase allows on the server. A page moved
// outside that pattern needs the pattern changed with it.
const QString kConfirmPage = QStringLiteral("https://app.vantorel.test/email-confirmation");
const QString kResetPage = QStringLiteral("https://app.vantorel.test/reset-password");
} // namespace

// Tests share one server, made in initTestCase with automatic confirmation off, so a sign-up there
// needs the link from its mail. Accounts and sessions stay on that server from one test to the
// next, which is why the tests use different addresses. A new test should bring its own address
// too, since counts of tokens and lookups of the newest mail go by user.
class AuthClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;

    // The storage is set before any auth call, so the first restore already reads from it. Two
    // clients given the same storage one after the other act as one application before and after a
    // restart.
    std::unique_ptr<BackendClient> client(std::shared_ptr<FakeSecureStorage> storage)
    {
        auto c = harness->anonClient();
        c->auth().setStorage(std::move(storage));
        return c;
    }
    static QString key(BackendClient& c) { return c.auth().storageKey(); }
    // Reads the session back from the storage rather than from the client's memory, so a test can
    // tell that a change was saved as well. Gives nullopt when there is no entry under the
    // client's key.
    static std::optional<Session> stored(const FakeSecureStorage& storage, BackendClient& c)
    {
        if (!storage.values.contains(key(c)))
            return std::nullopt;
        return Session::fromJson(QJsonDocument::fromJson(storage.values.value(key(c)).reveal().toUtf8()).object());
    }
    // The code of the redirect that the newest mail's link answers with.
    QString codeFromMail(const QString& email, const QString& kind)
    {
        // The link is requested and its redirect read from the Location header; the page it points
        // to is not opened. The result is what the application would be handed as the "code" item
        // of that address.
        const devserver::OutboxMessage mail = lastMail(*harness, email, kind);
        const QString location = QString::fromUtf8(follow(*harness, mail.link.reveal()).header("Location"));
        return formItems(queryOf(location)).value("code");
    }
    // A session of the user straight from the server, as JSON.
    QJsonObject serverSession(const QString& email, const QString& password = QStringLiteral("password-123"))
    {
        // Goes past the auth client, so no client stores this session or reports an event for it.
        // Tests use it as a second sign-in of the same user, or as raw JSON to alter before
        // putting it into a storage.
        return object(send(*harness, {.route = "token", .query = "grant_type=password", .body = {{"email", email}, {"password", password}}}));
    }
    int userStatus(const Secret& accessToken)
    {
        // Asks the server itself whether the token still works, whatever a client believes: 200
        // while its session lives, 403 once the session has ended.
        return send(*harness, {.method = "GET", .route = "user", .bearer = accessToken}).status;
    }
    qint64 refreshTokenCount(const QString& userId)
    {
        // Used tokens stay in the table as rows, so the count tells how many were ever issued: one
        // for a sign-in and one more for each refresh that reached the server.
        return harness->sql("SELECT count(*) FROM auth.refresh_tokens WHERE user_id = $1::uuid", {userId}).text(0, 0).toLongLong();
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>(HarnessOptions{.autoConfirm = false});
        auth(*harness).setRedirectUrls({QStringLiteral("https://app.vantorel.test/*")});
        harness->createUser("known@example.com");
        // Signing up over the public route leaves this address unconfirmed, as automatic
        // confirmation is off. The "not confirmed" row of refusals depends on it.
        send(*harness, {.route = "signup", .body = {{"email", "unconfirmed@example.com"}, {"password", "password-123"}}});
    }

    void signUpLinkAndCodeExchange()
    {
        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = client(storage);
        AuthEventLog log(c->auth());
        QVERIFY(settleDone(c->auth().initialize()).ok());
        QCOMPARE(log.kinds(), QList<Kind>{Kind::InitialSession});
        QVERIFY(!log.last().session);

        const Settled<AuthResponse> signedUp =
            settle(c->auth().signUp("new@example.com", Secret("s3cret-pw"), {.data = {{"display_name", "Ann"}}, .emailRedirectTo = kConfirmPage}));
        QVERIFY2(signedUp.ok(), qPrintable(signedUp.code()));
        QVERIFY(signedUp.value->user && !signedUp.value->session);
        QCOMPARE(signedUp.value->user->email.value_or(QString()), QStringLiteral("new@example.com"));
        QCOMPARE(signedUp.value->user->userMetadata.value("display_name").toString(), QStringLiteral("Ann"));
        // The sign-up adds no event: the account exists, but nobody is signed in until the link
        // has been used.
        QCOMPARE(log.kinds().size(), 1);
        QVERIFY(!c->auth().currentSession());

        // The sign-up saved a verifier beside the session's key, and the later exchange has to
        // find it there. The recovery mark is off, so that exchange will report SignedIn and not
        // PasswordRecovery.
        const std::optional<StoredVerifier> verifier =
            AuthSessionStore::parseVerifier(storage->values.value(key(*c) + "-code-verifier"));
        QVERIFY(verifier && !verifier->recovery);
        QCOMPARE(verifier->verifier.reveal().size(), 64);

        const devserver::OutboxMessage mail = lastMail(*harness, "new@example.com", "signup");
        QCOMPARE(mail.redirectTo, kConfirmPage);
        QVERIFY(mail.link.reveal().contains("token=pkce_"));
        const QString code = codeFromMail("new@example.com", "signup");
        QVERIFY(!code.isEmpty());

        const Settled<Session> exchanged = settle(c->auth().exchangeCodeForSession(Secret(code)));
        QVERIFY2(exchanged.ok(), qPrintable(exchanged.code()));
        QCOMPARE(log.kinds(), (QList<Kind>{Kind::InitialSession, Kind::SignedIn}));
        QCOMPARE(log.last().session->user.id, signedUp.value->user->id);
        QVERIFY(log.last().session->user.emailConfirmedAt);
        // The verifier belongs to one exchange and is removed once that has succeeded, while the
        // session takes its place in the storage.
        QVERIFY(!storage->values.contains(key(*c) + "-code-verifier"));
        QCOMPARE(stored(*storage, *c)->refreshToken, exchanged.value->refreshToken);
        QCOMPARE(c->accessToken(), exchanged.value->accessToken);

        // Other requests of the backend client now carry the user's token.
        BackendRequest me;
        me.path = "/auth/v1/user";
        const Settled<HttpResponse> answer = settle(c->send(me));
        QCOMPARE(answer.value->status, 200);
        QCOMPARE(answer.value->json().toObject().value("id").toString(), exchanged.value->user.id);
    }

    void signUpForATakenAddress()
    {
        const TestUser taken = harness->createUser("taken@example.com");
        auto c = client(std::make_shared<FakeSecureStorage>());
        const Settled<AuthResponse> r = settle(c->auth().signUp(taken.email, Secret("other-password")));
        QVERIFY(r.ok());
        QVERIFY(r.value->user && !r.value->session);
        QVERIFY(r.value->user->identities.isEmpty()); // what tells "already registered"
        // Nothing here called initialize(), yet InitialSession is the latest event: the sign-up
        // ran the restore first and then added no event of its own.
        QCOMPARE(c->auth().latestEvent()->kind, Kind::InitialSession);
    }

    void signUpConfirmedAtOnce()
    {
        // The shared server has automatic confirmation off, so this test runs a second one with it
        // on.
        BackendHarness confirming(HarnessOptions{.autoConfirm = true});
        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = confirming.anonClient();
        c->auth().setStorage(storage);
        const Settled<AuthResponse> r = settle(c->auth().signUp("auto@example.com", Secret("s3cret-pw")));
        QVERIFY(r.ok() && r.value->session);
        QCOMPARE(c->auth().latestEvent()->kind, Kind::SignedIn);
        QCOMPARE(c->auth().currentUser()->id, r.value->user->id);
        QVERIFY(storage->values.contains(key(*c)));
        // With a session given at once there is no link to wait for, so no verifier may stay
        // behind.
        QVERIFY(!storage->values.contains(key(*c) + "-code-verifier"));
    }

    void recoveryLinkAfterARestart()
    {
        const TestUser user = harness->createUser("forgot@example.com", "old-password");
        auto storage = std::make_shared<FakeSecureStorage>();
        {
            // The client that asked for the mail is destroyed at the end of this block. The
            // storage alone carries the verifier over to the client made further down.
            auto before = client(storage);
            QVERIFY(settleDone(before->auth().resetPasswordForEmail(user.email, kResetPage)).ok());
        }
        // The mark after the slash is what later makes the exchange a recovery. The closing quote
        // is part of the saved text, because the value is stored as a JSON string.
        QVERIFY(storage->values.value("sb-127-auth-token-code-verifier").reveal().endsWith("/PASSWORD_RECOVERY\""));
        QCOMPARE(lastMail(*harness, user.email, "recovery").redirectTo, kResetPage);
        const QString code = codeFromMail(user.email, "recovery");

        // The application started again with the link.
        auto c = client(storage);
        AuthEventLog log(c->auth());
        const Settled<Session> exchanged = settle(c->auth().exchangeCodeForSession(Secret(code)));
        QVERIFY2(exchanged.ok(), qPrintable(exchanged.code()));
        // The log was attached before anything was restored, so it first gets InitialSession from
        // the restore that the exchange sets off. The stored mark then turns what would be
        // SignedIn into PasswordRecovery.
        QCOMPARE(log.kinds(), (QList<Kind>{Kind::InitialSession, Kind::PasswordRecovery}));
        QCOMPARE(log.last().session->user.id, user.id);

        const Settled<User> updated = settle(c->auth().updateUser({.password = Secret("new-password"), .data = QJsonObject{{"lang", "ko"}}}));
        QVERIFY2(updated.ok(), qPrintable(updated.code()));
        QCOMPARE(log.last().kind, Kind::UserUpdated);
        QCOMPARE(c->auth().currentUser()->userMetadata.value("lang").toString(), QStringLiteral("ko"));
        // The user is part of the saved session, so an update has to reach the storage as well, or
        // the next start would bring back the old metadata.
        QCOMPARE(stored(*storage, *c)->user.userMetadata.value("lang").toString(), QStringLiteral("ko"));

        const Settled<User> again = settle(c->auth().updateUser({.password = Secret("new-password")}));
        QCOMPARE(again.code(), QStringLiteral("same_password"));

        // A client with an empty storage has no session to lean on, so its sign-ins depend on the
        // password alone: the old one must fail and the new one work.
        auto other = client(std::make_shared<FakeSecureStorage>());
        QCOMPARE(settle(other->auth().signInWithPassword(user.email, Secret("old-password"))).code(), QStringLiteral("invalid_credentials"));
        QVERIFY(settle(other->auth().signInWithPassword(user.email, Secret("new-password"))).ok());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password") << "known@example.com" << "not-it" << 400 << "invalid_credentials";
        // An unknown address gets the same status and code as a wrong password, so the answer does
        // not tell which addresses have accounts.
        QTest::newRow("unknown address") << "stranger@example.com" << "password-123" << 400 << "invalid_credentials";
        // The password is the right one here; the missing confirmation alone causes the refusal.
        QTest::newRow("not confirmed") << "unconfirmed@example.com" << "password-123" << 400 << "email_not_confirmed";
    }
    void refusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = client(storage);
        const Settled<Session> r = settle(c->auth().signInWithPassword(email, Secret(password)));
        QCOMPARE(r.status(), status);
        QCOMPARE(r.code(), code);
        QVERIFY(!r.error->message().isEmpty());
        // A refused sign-in leaves the client as the restore left it: no further event, no session
        // in memory and none in the storage.
        QCOMPARE(c->auth().latestEvent()->kind, Kind::InitialSession);
        QVERIFY(!c->auth().currentSession());
        QVERIFY(!storage->values.contains(key(*c)));
    }

    void refusedBeforeAnyRequest()
    {
        // What these calls need is missing on the client's side: the fresh storage holds no
        // verifier for the exchange, and there is no session to update or refresh.
        auto c = client(std::make_shared<FakeSecureStorage>());
        QCOMPARE(settle(c->auth().exchangeCodeForSession(Secret("009e5066-fc11-4eca-8c8c-6fd82aa263f2"))).code(),
                 QStringLiteral("pkce_code_verifier_not_found"));
        QCOMPARE(settle(c->auth().updateUser({.data = QJsonObject{{"a", 1}}})).code(), QStringLiteral("session_missing"));
        QCOMPARE(settle(c->auth().refreshSession()).code(), QStringLiteral("session_missing"));
    }

    void signOutScopes_data()
    {
        // The columns say which of the user's two sessions outlives the sign-out: this client's
        // own, or the one opened beside it. Others is the one scope that keeps the caller signed
        // in.
        QTest::addColumn<SignOutScope>("scope");
        QTest::addColumn<bool>("thisAlive");
        QTest::addColumn<bool>("otherAlive");
        QTest::newRow("local") << SignOutScope::Local << false << true;
        QTest::newRow("global") << SignOutScope::Global << false << false;
        QTest::newRow("others") << SignOutScope::Others << true << false;
    }
    void signOutScopes()
    {
        QFETCH(SignOutScope, scope);
        QFETCH(bool, thisAlive);
        QFETCH(bool, otherAlive);
        const TestUser user = harness->createUser(QStringLiteral("out.%1@example.com").arg(QString::fromLatin1(QTest::currentDataTag())));
        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = client(storage);
        const Session mine = *settle(c->auth().signInWithPassword(user.email, Secret("password-123"))).value;
        // A second session of the same user, opened directly on the server. The client does not
        // know of it, so its fate shows what the scope did on the server.
        const Secret otherWindow(serverSession(user.email).value("access_token").toString());
        AuthEventLog log(c->auth());

        QVERIFY(settleDone(c->auth().signOut(scope)).ok());
        QCOMPARE(userStatus(mine.accessToken), thisAlive ? 200 : 403);
        QCOMPARE(userStatus(otherWindow), otherAlive ? 200 : 403);
        // The log was attached after the sign-in and got SignedIn at once. With Others no event
        // follows, so SignedIn is still the last one; the other two scopes add SignedOut.
        QCOMPARE(log.last().kind, thisAlive ? Kind::SignedIn : Kind::SignedOut);
        QCOMPARE(bool(c->auth().currentSession()), thisAlive);
        QCOMPARE(storage->values.contains(key(*c)), thisAlive);
        QCOMPARE(c->accessToken().isEmpty(), !thisAlive);
    }

    void signOutOfAnEndedSession()
    {
        const TestUser user = harness->createUser("ended@example.com");
        auto c = client(std::make_shared<FakeSecureStorage>());
        QVERIFY(settle(c->auth().signInWithPassword(user.email, Secret("password-123"))).ok());
        // Ends the session on the server while the client still holds its tokens, so the sign-out
        // below is sent for a session that no longer exists.
        harness->sql("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {user.id});
        QVERIFY(settleDone(c->auth().signOut()).ok()); // the server's 403 is no failure
        QCOMPARE(c->auth().latestEvent()->kind, Kind::SignedOut);
    }

    void eventStreamGivesTheLatestEvent()
    {
        const TestUser user = harness->createUser("events@example.com");
        auto c = client(std::make_shared<FakeSecureStorage>());
        QSignalSpy signal(&c->auth(), &AuthClient::authStateChanged);
        AuthEventLog early(c->auth());
        QVERIFY(early.events.isEmpty()); // nothing restored yet: nothing to give
        QVERIFY(settle(c->auth().signInWithPassword(user.email, Secret("password-123"))).ok());
        // The log was attached before the restore and so misses nothing: the sign-in first runs
        // the restore, which gives InitialSession, and then reports itself.
        QCOMPARE(early.kinds(), (QList<Kind>{Kind::InitialSession, Kind::SignedIn}));

        AuthEventLog late(c->auth());
        QCOMPARE(late.kinds(), QList<Kind>{Kind::SignedIn}); // at once, before any new event
        QCOMPARE(late.last().session->user.id, user.id);

        QVERIFY(settle(c->auth().refreshSession()).ok());
        // Stopped between the refresh and the sign-out, so this log ends with TokenRefreshed while
        // the other one also gets SignedOut.
        early.stop();
        QVERIFY(settleDone(c->auth().signOut()).ok());
        QCOMPARE(early.kinds(), (QList<Kind>{Kind::InitialSession, Kind::SignedIn, Kind::TokenRefreshed}));
        QCOMPARE(late.kinds(), (QList<Kind>{Kind::SignedIn, Kind::TokenRefreshed, Kind::SignedOut}));
        QVERIFY(!late.last().session);
        // Four events were emitted: InitialSession, SignedIn, TokenRefreshed and SignedOut. The
        // SignedIn replayed to the late log is not counted, so a replay goes to the new listener
        // and does not emit the signal again.
        QCOMPARE(signal.count(), 4);

        AuthEventLog afterwards(c->auth());
        QCOMPARE(afterwards.kinds(), QList<Kind>{Kind::SignedOut});
    }

    void concurrentRefreshesShareOneRequest()
    {
        const TestUser user = harness->createUser("twice-refresh@example.com");
        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = client(storage);
        const Session first = *settle(c->auth().signInWithPassword(user.email, Secret("password-123"))).value;
        AuthEventLog log(c->auth());

        // Both refreshes are started before either is awaited, since a QCoro task runs up to its
        // first suspension when it is called. The second call thus finds the first still under way
        // and has to join it: a request of its own would add a third token row and a second
        // TokenRefreshed.
        QCoro::Task<Session> a = c->auth().refreshSession();
        QCoro::Task<Session> b = c->auth().refreshSession();
        const Settled<Session> ra = settle(std::move(a));
        const Settled<Session> rb = settle(std::move(b));
        QVERIFY(ra.ok() && rb.ok());
        QCOMPARE(ra.value->refreshToken, rb.value->refreshToken);
        QVERIFY(!(ra.value->refreshToken == first.refreshToken));
        QCOMPARE(refreshTokenCount(user.id), 2); // the sign-in's and one child
        QCOMPARE(log.kinds(), (QList<Kind>{Kind::SignedIn, Kind::TokenRefreshed}));
        QCOMPARE(stored(*storage, *c)->refreshToken, ra.value->refreshToken);
        QCOMPARE(c->accessToken(), ra.value->accessToken);
    }

    void initializeRestoresTheStoredSession_data()
    {
        // "restored" says whether a session comes out of the start, "refreshed" whether it carries
        // a new refresh token. The "ended" row needs a refresh as its saved session has expired,
        // but the server has dropped the session, so nothing is restored.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("valid") << "valid" << true << false;
        QTest::newRow("expired") << "expired" << true << true;
        QTest::newRow("about to expire") << "expiring" << true << true;
        QTest::newRow("expired and ended on the server") << "ended" << false << false;
        QTest::newRow("damaged") << "damaged" << false << false;
    }
    void initializeRestoresTheStoredSession()
    {
        QFETCH(QString, kind);
        QFETCH(bool, restored);
        QFETCH(bool, refreshed);
        const TestUser user = harness->createUser(QStringLiteral("restore.%1@example.com").arg(kind));
        QJsonObject session = serverSession(user.email);
        const QString refreshToken = session.value("refresh_token").toString();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Changes just the saved expires_at; the tokens stay as the server issued them. The client
        // therefore goes by the saved time when it decides whether to refresh.
        if (kind == "expired" || kind == "ended")
            session.insert("expires_at", now - 10);
        // Still valid for 30 seconds, but too close to its end to be used as it is, so the start
        // refreshes it like an expired one.
        if (kind == "expiring")
            session.insert("expires_at", now + 30);
        if (kind == "ended")
            harness->sql("DELETE FROM auth.sessions WHERE user_id = $1::uuid", {user.id});

        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = client(storage);
        // The damaged entry is JSON cut off after a key. It must lead to a start without a
        // session, not to a failed initialize().
        storage->values.insert(key(*c), Secret(kind == "damaged" ? QStringLiteral("{\"access_token\":")
                                                                 : QString::fromUtf8(QJsonDocument(session).toJson())));
        AuthEventLog log(c->auth());
        QVERIFY(settleDone(c->auth().initialize()).ok());
        // A refresh made during the start is not reported on its own: the "expired" row also gives
        // a single InitialSession, which already carries the new tokens.
        QCOMPARE(log.kinds(), QList<Kind>{Kind::InitialSession});
        QCOMPARE(bool(log.last().session), restored);
        // An entry that cannot be restored is removed from the storage, so the next start does not
        // try it again.
        QCOMPARE(storage->values.contains(key(*c)), restored);
        if (!restored) {
            QVERIFY(c->accessToken().isEmpty());
            return;
        }
        QCOMPARE(log.last().session->user.id, user.id);
        QCOMPARE(log.last().session->refreshToken.reveal() != refreshToken, refreshed);
        QCOMPARE(stored(*storage, *c)->refreshToken, log.last().session->refreshToken);
        QCOMPARE(c->accessToken(), log.last().session->accessToken);
        QVERIFY(!c->auth().currentSession()->expiresWithin(AuthClient::refreshLeadSeconds));
    }

    void refreshesBeforeExpiry()
    {
        const TestUser user = harness->createUser("timer@example.com");
        QJsonObject session = serverSession(user.email);
        // Two seconds beyond the lead time: initialize() finds the session not yet due and keeps
        // its token, and the refresh falls due about two seconds later. A smaller margin could let
        // the start itself refresh and break the comparison after it.
        session.insert("expires_at", QDateTime::currentSecsSinceEpoch() + AuthClient::refreshLeadSeconds + 2);
        auto storage = std::make_shared<FakeSecureStorage>();
        auto c = client(storage);
        storage->values.insert(key(*c), Secret(QString::fromUtf8(QJsonDocument(session).toJson())));
        QVERIFY(settleDone(c->auth().initialize()).ok());
        QCOMPARE(c->auth().currentSession()->refreshToken.reveal(), session.value("refresh_token").toString());

        // The spy is made after initialize(), so it does not count InitialSession, and the first
        // signal it sees is the refresh that nobody asked for. The 15 seconds are an upper limit;
        // the wait ends with the signal.
        QSignalSpy events(&c->auth(), &AuthClient::authStateChanged);
        QVERIFY(events.wait(15'000));
        QCOMPARE(c->auth().latestEvent()->kind, Kind::TokenRefreshed);
        QVERIFY(c->auth().currentSession()->refreshToken.reveal() != session.value("refresh_token").toString());
        QCOMPARE(stored(*storage, *c)->refreshToken, c->auth().currentSession()->refreshToken);
    }

    void sessionJsonRoundTrip()
    {
        const TestUser user = harness->createUser("json@example.com", "password-123", QJsonObject{{"display_name", "Ann"}});
        const QJsonObject wire = serverSession(user.email);
        const Session session = Session::fromJson(wire);
        QCOMPARE(session.expiresAt, wire.value("expires_at").toInteger());
        QCOMPARE(session.user.email.value_or(QString()), user.email);
        QVERIFY(session.user.createdAt && session.user.lastSignInAt && session.user.emailConfirmedAt);
        // What toJson() writes is what the next start reads, so tokens, user and times must
        // survive the way out and back unchanged.
        const Session again = Session::fromJson(session.toJson());
        QCOMPARE(again.accessToken, session.accessToken);
        QCOMPARE(again.refreshToken, session.refreshToken);
        QCOMPARE(again.user.toJson(), session.user.toJson());
        QCOMPARE(again.user.createdAt, session.user.createdAt);

        // Without expires_at the access token's exp is taken.
        QJsonObject bare = wire;
        bare.remove("expires_at");
        QCOMPARE(Session::fromJson(bare).expiresAt, session.expiresAt);
        // A user without an id is refused with an Error instead of becoming a user with an empty
        // id.
        QJsonObject nameless = wire.value("user").toObject();
        nameless.remove("id");
        QVERIFY_THROWS_EXCEPTION(Error, User::fromJson(nameless));
    }
};

QTEST_GUILESS_MAIN(AuthClientTest)
#include "auth_client_test.moc"
