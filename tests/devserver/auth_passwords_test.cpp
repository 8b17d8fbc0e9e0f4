// How passwords are kept: new hashes are bcrypt of cost 12 (sign-up, a changed
// password); a hash of a lower cost, as earlier accounts have, still signs in
// and is replaced by one of cost 12 at that sign-in, which then signs in too.

#include "auth_http.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;

// Drives sign-up, password change and sign-in over HTTP against one running backend, then reads
// the stored hash from auth.users and checks its bcrypt prefix, whose two digits are the cost. The
// harness built in initTestCase serves both tests, so each uses an address of its own. The status
// tells whether a password was accepted, the prefix how it is kept.
class AuthPasswordsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;

    QString hashOf(const QString& email)
    {
        return harness->sql(QStringLiteral("select encrypted_password from auth.users where email = $1"), {email}).text(0, 0);
    }
    int signIn(const QString& email, const QString& password)
    {
        return send(*harness, {.route = "token", .query = "grant_type=password", .body = {{"email", email}, {"password", password}}}).status;
    }

private slots:
    void initTestCase()
    {
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            // Reported as a failure of initTestCase, after which Qt Test runs none of the tests,
            // so they don't meet a null harness.
            QFAIL(e.what());
        }
    }

    void newHashesHaveCost12()
    {
        const backend::HttpResponse up = send(*harness, {.route = "signup", .body = {{"email", "new@example.com"}, {"password", "password-123"}}});
        QCOMPARE(up.status, 200);
        QVERIFY2(hashOf(QStringLiteral("new@example.com")).startsWith(QStringLiteral("$2a$12$")), qPrintable(hashOf(QStringLiteral("new@example.com"))));

        // The change of password below needs a bearer, so this signs in first.
        const Secret token(object(send(*harness, {.route = "token", .query = "grant_type=password",
                                                  .body = {{"email", "new@example.com"}, {"password", "password-123"}}}))
                               .value("access_token").toString());
        QCOMPARE(send(*harness, {.method = "PUT", .route = "user", .body = {{"password", "changed-password"}}, .bearer = token}).status, 200);
        QVERIFY(hashOf(QStringLiteral("new@example.com")).startsWith(QStringLiteral("$2a$12$")));
        QCOMPARE(signIn(QStringLiteral("new@example.com"), QStringLiteral("changed-password")), 200);
    }

    void olderHashesAreRehashedAtSignIn()
    {
        const TestUser old = harness->createUser(QStringLiteral("old@example.com"), QStringLiteral("password-123"));
        // Writes a cost 6 hash straight into the table, since sign-up makes cost 12;
        // gen_salt('bf', 6) gives the prefix $2a$06$ checked below.
        harness->sql(QStringLiteral("update auth.users set encrypted_password = extensions.crypt('password-123', extensions.gen_salt('bf', 6)) "
                                    "where id = $1"), {old.id});
        const QString before = hashOf(old.email);
        QVERIFY(before.startsWith(QStringLiteral("$2a$06$")));

        QCOMPARE(signIn(old.email, QStringLiteral("wrong-password")), 400);
        QCOMPARE(hashOf(old.email), before); // a failed sign-in changes nothing

        QCOMPARE(signIn(old.email, QStringLiteral("password-123")), 200);
        const QString after = hashOf(old.email);
        QVERIFY2(after.startsWith(QStringLiteral("$2a$12$")), qPrintable(after));
        // Signing in again proves that the new hash was made from the right password; the
        // comparison below would fail on another rehash, as a fresh salt changes the text.
        QCOMPARE(signIn(old.email, QStringLiteral("password-123")), 200);
        QCOMPARE(hashOf(old.email), after); // a hash of cost 12 stays
        QCOMPARE(signIn(old.email, QStringLiteral("wrong-password")), 400);
    }
};

QTEST_GUILESS_MAIN(AuthPasswordsTest)
#include "auth_passwords_test.moc"
