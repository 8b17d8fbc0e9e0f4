// The pages that finish the mailed links, against the devserver's outbox:
// confirming a new account signs it in and makes its profile row; a reset
// link given as --url= forces the reset page until the password is changed
// or the page is left.

#include "auth_screens_fixture.h"
#include "app/deep_link.h"
#include "common/services/environment.h"
#include "common/services/url_state_provider.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/views/email_confirmation_screen.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/password_screen.h"
#include "features/authentication/views/reset_password_screen.h"
#include "platform/preferences/preference_keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace vantorel;
using namespace vantorel::authentication;
using testing::await;
using testing::waitFor;

// Drives the confirmation and reset pages inside the real root view, with one devserver shared by
// the whole run and a fresh AuthWindow for each scenario. Mail stays in the devserver's outbox,
// and a test takes a link from there and follows it itself, so it decides when an address becomes
// confirmed. Accounts outlive a window, so tests that create one use different addresses and sign
// the window's client out at the end. Results are read from the router's path, the snack bar, the
// container's state and the database.
class ConfirmationResetScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;

    // Goes through harness without a check, so it can be used only after initTestCase has built
    // it.
    devserver::AuthService& auth() { return *harness->server().service<devserver::AuthService>(); }

    // Gives the text only while the label is on screen. An empty result means that no message is
    // shown, whether the label is hidden or was not found.
    static QString labelText(QWidget* page, const QString& name)
    {
        auto* label = page->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // Skips registration: the page goes straight on top of the current one, so signUpForm holds
    // just what the test put there. Set the form before calling this.
    static EmailConfirmationScreen* openConfirmation(testing::AuthWindow& window, const QString& email)
    {
        auto* page = new EmailConfirmationScreen(window.container, email);
        window.root->router().push(page);
        return page;
    }

    // A fresh reset link for the account, as the mail's redirect brings it
    // back; asked by the window's client, which keeps the code's verifier.
    QString resetLink(const QString& email)
    {
        const QString redirect = common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password");
        await(testing::appClient().auth().resetPasswordForEmail(email, redirect));
        // With no recovery mail the result is an empty string, which the caller's check for
        // "code=" then reports.
        const auto mail = auth().outbox().latest(email, QStringLiteral("recovery"));
        return mail ? testing::followMailLink(mail->link).toString() : QString();
    }

private slots:
    // Qt Test runs this once before the test functions, so the server and its redirect list serve
    // all of them.
    void initTestCase()
    {
        // Cleared before an Environment is built here, so that a value in the developer's shell
        // does not reach the redirect URLs.
        qunsetenv("RELEASE_SITE_BASE_URL");
        // New accounts must wait for their mailed link; confirmationSignsIn depends on the time
        // between registration and confirmation.
        harness = std::make_unique<testing::BackendHarness>(testing::HarnessOptions{.autoConfirm = false});
        auth().setRedirectUrls({common::Environment().releaseSiteBaseUrl() + "/*"});
    }

    // Registration leads to the confirmation page; before the link is opened
    // the check reports an unconfirmed address; after it, the account signs
    // in, its row exists and the guard leaves the authentication pages.
    void confirmationSignsIn()
    {
        testing::AuthWindow window(*harness);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        // Name and address are what the earlier pages would have left; the password comes from the
        // page pushed next.
        window.container.setState(signUpForm, QVariantMap{{signUpKeys::name, QStringLiteral("보람")},
                                                          {signUpKeys::email, QStringLiteral("bo@example.com")}});
        auto* password = new PasswordScreen(window.container);
        window.root->router().push(password);
        testing::typeText(testing::findChild<QLineEdit>(password, QStringLiteral("passwordField")), QStringLiteral("s3cret-pass"));
        testing::click(testing::findChild<FormButton>(password, QStringLiteral("passwordNext")));
        EmailConfirmationScreen* page = nullptr;
        // The lambda both stores the pointer and tests it. The page appears only after the server
        // has answered the registration, hence the longer limit.
        QVERIFY(waitFor([&] { return (page = window.root->findChild<EmailConfirmationScreen*>()); }, 15000));
        QVERIFY(labelText(page, QStringLiteral("confirmationAddress")).startsWith(QStringLiteral("bo@example.com로")));

        auto* confirmed = testing::findChild<QPushButton>(page, QStringLiteral("emailConfirmedButton"));
        testing::click(confirmed);
        // Looked at right after the click, before any wait: the page must be busy and its button
        // disabled at once, so a second click cannot start another check.
        QVERIFY(page->isChecking());
        QVERIFY(!confirmed->isEnabled());
        QVERIFY(waitFor([&] { return !page->isChecking(); }));
        QCOMPARE(window.snack(), QStringLiteral("아직 이메일 확인이 완료되지 않았습니다. 이메일을 확인해주세요."));

        const auto mail = auth().outbox().latest(QStringLiteral("bo@example.com"), QStringLiteral("signup"));
        QVERIFY(mail);
        // The returned Location is not needed, because the request itself confirms the address.
        // The same page and button are then used again, now with a confirmed account.
        testing::followMailLink(mail->link);
        testing::click(confirmed);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/notes")); }));
        // The row has its own wait because the route can change before the row is written.
        QVERIFY(waitFor([&] {
            return harness->sql(QStringLiteral("select user_name from public.users where email = 'bo@example.com'"))
                       .rows() == 1;
        }));
        // The password is needed only until the sign-in succeeds, so the form must not keep it
        // afterwards.
        QVERIFY(!window.container.read(signUpForm).contains(signUpKeys::password));
        await(testing::appClient().auth().signOut());
    }

    // No password in the form: no request, back to logging in. No backend at
    // all: a network problem, not an unconfirmed address.
    void confirmationWithoutPasswordOrNetwork()
    {
        {
            // This window lives in its own block. Its destructor disconnects the app's client, and
            // that has to happen before the second window connects one to another address.
            testing::AuthWindow window(*harness);
            QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
            window.container.setState(signUpForm, QVariantMap{{signUpKeys::email, QStringLiteral("x@example.com")}});
            EmailConfirmationScreen* page = openConfirmation(window, QStringLiteral("x@example.com"));
            testing::click(testing::findChild<QPushButton>(page, QStringLiteral("emailConfirmedButton")));
            // Compared without waiting, since a form with no password is answered on the page
            // itself.
            QCOMPARE(window.snack(), QStringLiteral("이메일 확인 후 로그인해주세요."));
            QVERIFY(waitFor([&] { return window.root->router().pushedCount() == 0; }));
            QVERIFY(window.at(QStringLiteral("/login")));
        }
        // The system picks a free port and closing the probe gives it up, so requests to that port
        // find no listener. This is quicker than waiting for a timeout.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        testing::AuthWindow window(*harness, deadUrl);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        // With a password present the page gets past the check tested above and really tries the
        // network.
        window.container.setState(signUpForm, QVariantMap{{signUpKeys::password, QVariant::fromValue(Secret(QStringLiteral("s3cret-pass")))}});
        EmailConfirmationScreen* page = openConfirmation(window, QStringLiteral("x@example.com"));
        testing::click(testing::findChild<QPushButton>(page, QStringLiteral("emailConfirmedButton")));
        QVERIFY(waitFor([&] { return !page->isChecking(); }));
        QCOMPARE(window.snack(), QStringLiteral("네트워크 연결을 확인해주세요."));
    }

    // A link given at start forces the reset page; the password rule holds;
    // a changed password drops the link and "/login" passes on to the last page.
    void resetLinkChangesThePassword()
    {
        harness->createUser(QStringLiteral("cy@example.com"), QStringLiteral("old-pass-1"));
        testing::AuthWindow window(*harness);
        const QString link = resetLink(QStringLiteral("cy@example.com"));
        QVERIFY(link.contains(QStringLiteral("code=")));
        // Different from "/notes", where a plain sign-in lands, so arriving at "/calendar" later
        // shows that the stored route was used.
        window.preferences->setString(platform::prefkeys::lastRoute, QStringLiteral("/calendar"));
        app::handleDeepLinkArgs({QStringLiteral("vantorel"), QStringLiteral("--url=") + link}, window.container);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/reset-password")); }));
        // The page opens from the link alone, while the session comes from exchanging its code.
        // The password change needs that session, so wait for the user too.
        QVERIFY(waitFor([] { return testing::appClient().auth().currentUser().has_value(); }));
        QWidget* page = window.page();
        auto* fresh = testing::findChild<QLineEdit>(page, QStringLiteral("newPasswordField"));
        auto* again = testing::findChild<QLineEdit>(page, QStringLiteral("confirmPasswordField"));
        auto* change = testing::findChild<QPushButton>(page, QStringLiteral("changePasswordButton"));
        QVERIFY(fresh && again && change);

        struct Case { QString password, confirmation, passwordError, confirmationError; };
        // The first two rows stop at the new password: it is empty, or has five characters where
        // six are needed. The third has a valid length, but the trailing space in the confirmation
        // counts as a difference, so the fields are compared untrimmed.
        const QList<Case> refused{
            {QString(), QString(), QStringLiteral("새 비밀번호를 입력해주세요"), QString()},
            {QStringLiteral("12345"), QStringLiteral("12345"), QStringLiteral("비밀번호는 6자 이상이어야 합니다"), QString()},
            {QStringLiteral("123456"), QStringLiteral("123456 "), QString(), QStringLiteral("비밀번호가 일치하지 않습니다")},
        };
        for (const Case& c : refused) {
            // typeText adds to what a field holds, so both are emptied before each case.
            fresh->clear();
            again->clear();
            testing::typeText(fresh, c.password);
            testing::typeText(again, c.confirmation);
            testing::click(change);
            QCOMPARE(labelText(page, QStringLiteral("newPasswordError")), c.passwordError);
            QCOMPARE(labelText(page, QStringLiteral("confirmPasswordError")), c.confirmationError);
            QVERIFY(window.at(QStringLiteral("/reset-password")));
        }
        fresh->clear();
        again->clear();
        // Six characters, the shortest password accepted here. The newline typed into the second
        // field submits the form, so the button is not needed.
        testing::typeText(fresh, QStringLiteral("new-p1"));
        testing::typeText(again, QStringLiteral("new-p1\n"));
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/calendar")); }));
        QCOMPARE(window.snack(), QStringLiteral("비밀번호가 성공적으로 변경되었습니다."));
        QVERIFY(!window.container.read(common::urlStateProvider));
        await(testing::appClient().auth().signOut());
        // A separate client signs in with the new password, which shows that the server stored it;
        // the window's own session would prove nothing.
        auto other = harness->anonClient();
        await(other->auth().signInWithPassword(QStringLiteral("cy@example.com"), Secret(QStringLiteral("new-p1"))));
    }

    // An unusable link, or "취소", drops the pending link and leads to "/login".
    void leavingTheResetPage_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("failed exchange") << false;
        QTest::newRow("cancel") << true;
    }
    void leavingTheResetPage()
    {
        QFETCH(bool, cancel);
        // Without a code there is nothing to exchange, so the page stays until it is cancelled.
        // The other link carries a code the server never issued, so the exchange fails without a
        // click.
        const QString link = cancel ? common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password")
                                    : common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password?code=not-a-code");
        testing::AuthWindow window(*harness);
        // No program name comes first this time: the option is found in the first place as well as
        // in the second.
        app::handleDeepLinkArgs({QStringLiteral("--url=") + link}, window.container);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/reset-password")); }));
        if (cancel)
            testing::click(testing::findChild<QPushButton>(window.page(), QStringLiteral("resetPasswordCancel")));
        else
            QVERIFY(waitFor([&] { return window.snack().startsWith(QStringLiteral("Error: ")); }));
        // Both rows meet here: the path must be "/login" and the pending link gone, or it would
        // force the reset page again.
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        QVERIFY(!window.container.read(common::urlStateProvider));
    }
};

// Provides main with the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ConfirmationResetScreensTest)
#include "confirmation_reset_screens_test.moc"
