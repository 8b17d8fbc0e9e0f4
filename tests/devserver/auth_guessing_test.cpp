// Guessing against /auth/v1: the six-digit code of a mail dies after a few wrong
// tries and after its lifetime, the link's token tells nothing of the code, and
// wrong passwords and codes per address, and attempts per client, meet 429.

// Designated initializers below leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "auth_http.h"

#include <QCryptographicHash>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;

namespace {

const QString kCallback = QStringLiteral("http://localhost:3000/reset-password");

// Limits that only the code's own count of wrong tries reaches.
devserver::AuthLimits codeOnlyLimits()
{
    devserver::AuthLimits limits;
    limits.clientAttempts = 100000;
    limits.addressFailures = 100000;
    return limits;
}

// Another six-digit code than `code`.
QString wrongCode(const QString& code, int n) { return QStringLiteral("%1").arg((code.toInt() + n) % 1000000, 6, 10, QLatin1Char('0')); }

} // namespace

class AuthGuessingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;

    static backend::HttpResponse recover(BackendHarness& h, const QString& email)
    {
        return send(h, {.route = "recover", .query = "redirect_to=" + QUrl::toPercentEncoding(kCallback), .body = {{"email", email}}});
    }
    static backend::HttpResponse verifyCode(BackendHarness& h, const QString& email, const QString& code, bool versioned = true)
    {
        return send(h, {.route = "verify", .body = {{"type", "recovery"}, {"email", email}, {"token", code}}, .versioned = versioned});
    }
    static backend::HttpResponse signIn(BackendHarness& h, const QString& email, const QString& password, bool versioned = true)
    {
        return send(h, {.route = "token", .query = "grant_type=password", .body = {{"email", email}, {"password", password}}, .versioned = versioned});
    }
    static QString errorCode(const backend::HttpResponse& r) { return object(r).value("code").toString(); }

private slots:
    void initTestCase() { harness = std::make_unique<BackendHarness>(HarnessOptions{.authLimits = codeOnlyLimits()}); }

    void codeDiesAfterFiveWrongTries_data()
    {
        QTest::addColumn<int>("wrongTries");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << 0 << 200;
        QTest::newRow("four") << 4 << 200;
        QTest::newRow("five") << 5 << 403;
        QTest::newRow("six") << 6 << 403;
    }
    void codeDiesAfterFiveWrongTries()
    {
        QFETCH(int, wrongTries);
        QFETCH(int, status);
        const TestUser user = harness->createUser(QStringLiteral("tries%1@example.com").arg(wrongTries));
        QCOMPARE(recover(*harness, user.email).status, 200);
        const devserver::OutboxMessage mail = lastMail(*harness, user.email, "recovery");
        for (int i = 1; i <= wrongTries; ++i) {
            const backend::HttpResponse wrong = verifyCode(*harness, user.email, wrongCode(mail.token.reveal(), i));
            QCOMPARE(wrong.status, 403);
            QCOMPARE(errorCode(wrong), QStringLiteral("otp_expired"));
        }
        const backend::HttpResponse right = verifyCode(*harness, user.email, mail.token.reveal());
        QCOMPARE(right.status, status);
        if (status == 200) {
            QCOMPARE(object(right).value("user").toObject().value("id").toString(), user.id);
            return;
        }
        QCOMPARE(errorCode(right), QStringLiteral("otp_expired"));
        // The mail's link died with its code; a new mail works.
        QVERIFY(fragmentOf(QString::fromUtf8(follow(*harness, mail.link.reveal()).header("Location"))).contains("error_code=otp_expired"));
        QCOMPARE(recover(*harness, user.email).status, 200);
        QCOMPARE(verifyCode(*harness, user.email, lastMail(*harness, user.email, "recovery").token.reveal()).status, 200);
    }

    void codeAndLinkLiveOneHour_data()
    {
        QTest::addColumn<int>("agedSeconds");
        QTest::addColumn<bool>("byLink");
        QTest::addColumn<bool>("usable");
        QTest::newRow("code, 59 minutes") << 3540 << false << true;
        QTest::newRow("code, 61 minutes") << 3660 << false << false;
        QTest::newRow("link, 59 minutes") << 3540 << true << true;
        QTest::newRow("link, 61 minutes") << 3660 << true << false;
    }
    void codeAndLinkLiveOneHour()
    {
        QFETCH(int, agedSeconds);
        QFETCH(bool, byLink);
        QFETCH(bool, usable);
        const TestUser user = harness->createUser(QStringLiteral("aged.%1.%2@example.com").arg(agedSeconds).arg(byLink));
        QCOMPARE(recover(*harness, user.email).status, 200);
        harness->sql("UPDATE auth.one_time_tokens SET created_at = now() - make_interval(secs => $2::int) WHERE user_id = $1::uuid",
                     {user.id, QString::number(agedSeconds)});
        const devserver::OutboxMessage mail = lastMail(*harness, user.email, "recovery");
        if (byLink) {
            const QString location = QString::fromUtf8(follow(*harness, mail.link.reveal()).header("Location"));
            QCOMPARE(fragmentOf(location).startsWith("access_token="), usable);
        } else {
            QCOMPARE(verifyCode(*harness, user.email, mail.token.reveal()).status, usable ? 200 : 403);
        }
    }

    void linkTokenIsNotTheCodesHash()
    {
        // The token of the link was once SHA-224 of the address and the code:
        // a million guesses away from the code itself.
        const TestUser user = harness->createUser("derived@example.com");
        QCOMPARE(recover(*harness, user.email).status, 200);
        const devserver::OutboxMessage mail = lastMail(*harness, user.email, "recovery");
        const QString derived = QString::fromLatin1(
            QCryptographicHash::hash((user.email + mail.token.reveal()).toUtf8(), QCryptographicHash::Sha224).toHex());
        QVERIFY(mail.tokenHash.reveal().size() >= 40);
        QVERIFY(mail.tokenHash.reveal() != derived);
        QVERIFY(!mail.link.reveal().contains(derived));
        const backend::HttpResponse byDerived = send(*harness, {.route = "verify", .body = {{"type", "recovery"}, {"token_hash", derived}}});
        QCOMPARE(byDerived.status, 403);
    }

    void wrongGuessesPerAddressAreLimited_data()
    {
        QTest::addColumn<bool>("codes"); // guessing codes, else passwords
        QTest::newRow("passwords") << false;
        QTest::newRow("codes") << true;
    }
    void wrongGuessesPerAddressAreLimited()
    {
        QFETCH(bool, codes);
        devserver::AuthLimits limits = codeOnlyLimits();
        limits.addressFailures = 3;
        BackendHarness limited(HarnessOptions{.authLimits = limits});
        const TestUser ann = limited.createUser("ann@example.com", "right-password");
        const TestUser bob = limited.createUser("bob@example.com", "right-password");
        QString code;
        if (codes) {
            QCOMPARE(recover(limited, ann.email).status, 200);
            code = lastMail(limited, ann.email, "recovery").token.reveal();
        }
        const auto attempt = [&](const QString& email, bool right) {
            if (codes)
                return verifyCode(limited, email, right ? code : wrongCode(code, 1));
            return signIn(limited, email, right ? "right-password" : "wrong-password");
        };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(attempt(ann.email, false).status, codes ? 403 : 400);
        // Even the right answer is refused now, in the service's error shape.
        const backend::HttpResponse limitedAnswer = attempt(QStringLiteral("ANN@example.com"), true);
        QCOMPARE(limitedAnswer.status, 429);
        QCOMPARE(errorCode(limitedAnswer), QStringLiteral("over_request_rate_limit"));
        QCOMPARE(limitedAnswer.header("x-sb-error-code"), QByteArray("over_request_rate_limit"));
        // Other addresses are not held up.
        if (!codes)
            QCOMPARE(attempt(bob.email, true).status, 200);
    }

    void attemptsPerClientAreLimited()
    {
        devserver::AuthLimits limits = codeOnlyLimits();
        limits.clientAttempts = 4;
        BackendHarness limited(HarnessOptions{.authLimits = limits});
        const TestUser ann = limited.createUser("ann@example.com", "right-password");
        QCOMPARE(signIn(limited, ann.email, "right-password").status, 200);
        QCOMPARE(signIn(limited, "nobody@example.com", "guess").status, 400);
        QCOMPARE(verifyCode(limited, "nobody@example.com", "123456").status, 403);
        QCOMPARE(send(limited, {.route = "verify", .body = {{"type", "recovery"}, {"token_hash", "guess"}}}).status, 403);
        // The fifth attempt from this client, in the legacy shape too.
        const backend::HttpResponse refused = signIn(limited, ann.email, "right-password", false);
        QCOMPARE(refused.status, 429);
        QCOMPARE(object(refused).value("code").toInt(), 429);
        QCOMPARE(object(refused).value("error_code").toString(), QStringLiteral("over_request_rate_limit"));
        QCOMPARE(verifyCode(limited, ann.email, "123456").status, 429);
    }
};

QTEST_GUILESS_MAIN(AuthGuessingTest)
#include "auth_guessing_test.moc"
