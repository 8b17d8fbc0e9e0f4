// The login page against the devserver inside the main window's root view:
// the field checks, a refused sign-in, a sign-in that marks the account
// online and lands on "/notes", and the password-reset dialog.

#include "auth_screens_fixture.h"
#include "common/services/environment.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/login_screen.h"
#include "features/authentication/views/password_reset_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace vantorel;
using namespace vantorel::authentication;
using testing::await;
using testing::waitFor;

// Checks the login page and its password-reset dialog by typing and clicking in a real root view.
// One devserver and one account, made in initTestCase, serve all tests, while each test builds its
// own AuthWindow and first waits for "/login". A test that signs in must therefore sign out and
// restore the account's row, or later tests would start from a different state. Checks made by the
// page itself are compared right after the click; whatever needs the backend is waited for.
class LoginScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    // Id of the shared account, kept because its profile row is looked up by it in signIn.
    QString annId;

    // Valid only once initTestCase has created the harness; there is no null check.
    devserver::AuthService& auth() { return *harness->server().service<devserver::AuthService>(); }

    // Works for the page and for the dialog alike. A hidden label counts as no message, so
    // comparing with an empty string means that nothing is shown to the user.
    static QString errorOf(QWidget* page, const QString& name)
    {
        auto* label = page->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

private slots:
    void initTestCase()
    {
        // Must come before the first Environment below, so that the redirect pattern does not
        // depend on the shell that runs the tests.
        qunsetenv("RELEASE_SITE_BASE_URL");
        harness = std::make_unique<testing::BackendHarness>();
        // The reset dialog asks for a redirect under this base URL, and resetDialog checks it in
        // the mail.
        auth().setRedirectUrls({common::Environment().releaseSiteBaseUrl() + "/*"});
        annId = harness->createUser(QStringLiteral("ann@example.com"), QStringLiteral("password-123")).id;
        // The account and its profile row are separate records. The row is added by hand with the
        // same id, so that signIn has an is_online value to read.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1, $2, '앤')"),
                     {annId, QStringLiteral("ann@example.com")});
    }

    // Empty fields show their own messages and nothing is sent; a password
    // of spaces is not empty (and is refused by the backend as wrong).
    void fieldChecks_data()
    {
        // The first two columns are typed in and the last two are the messages expected. An empty
        // expectation means that the label must not be visible, so each row also checks that a
        // filled field gets no message.
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("both empty") << "" << "" << "아이디를 입력하세요" << "비밀번호를 입력하세요";
        QTest::newRow("no password") << "ann@example.com" << "" << "" << "비밀번호를 입력하세요";
        QTest::newRow("no email") << "" << "password-123" << "아이디를 입력하세요" << "";
    }
    void fieldChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        testing::AuthWindow window(*harness);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        QWidget* page = window.page();
        testing::typeText(testing::findChild<QLineEdit>(page, QStringLiteral("loginEmailField")), email);
        testing::typeText(testing::findChild<QLineEdit>(page, QStringLiteral("loginPasswordField")), password);
        testing::click(testing::findChild<FormButton>(page, QStringLiteral("loginButton")));
        // No wait before these: the messages must already be there when the click returns.
        QCOMPARE(errorOf(page, QStringLiteral("loginEmailError")), emailError);
        QCOMPARE(errorOf(page, QStringLiteral("loginPasswordError")), passwordError);
        // Gives a request sent by mistake time to finish. Without the pause, the two checks below
        // could pass before its answer arrived.
        QTest::qWait(200);
        QVERIFY(!testing::appClient().auth().currentUser());
        QVERIFY(window.at(QStringLiteral("/login")));
    }

    // A wrong password keeps the user on the page with the backend's reason;
    // the right one (by the done action) marks the account online and opens "/notes".
    void signIn()
    {
        testing::AuthWindow window(*harness);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        QWidget* page = window.page();
        auto* email = testing::findChild<QLineEdit>(page, QStringLiteral("loginEmailField"));
        auto* password = testing::findChild<QLineEdit>(page, QStringLiteral("loginPasswordField"));
        QVERIFY(email && password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        testing::typeText(email, QStringLiteral("ann@example.com"));
        testing::typeText(password, QStringLiteral("wrong-pass"));
        testing::click(testing::findChild<FormButton>(page, QStringLiteral("loginButton")));
        // Only the prefix is fixed; the rest is the reason given by the backend.
        QVERIFY(waitFor([&] { return window.snack().startsWith(QStringLiteral("로그인 실패: ")); }));
        QVERIFY(window.at(QStringLiteral("/login")));
        // The address must survive the failure, so that only the password has to be typed again.
        QCOMPARE(email->text(), QStringLiteral("ann@example.com"));

        // Typing appends, so the wrong password is removed first. The newline then submits from
        // the field, a second way in beside the button used above.
        password->clear();
        testing::typeText(password, QStringLiteral("password-123\n"));
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/notes")); }));
        // The flag can be written after the route has changed, hence a wait of its own. "t" is how
        // PostgreSQL writes true as text.
        QVERIFY(waitFor([&] {
            return harness->sql(QStringLiteral("select is_online from public.users where id = $1"), {annId})
                       .text(0, 0) == QStringLiteral("t");
        }));
        await(testing::appClient().auth().signOut());
        // Puts the shared row back after signing out, so the order of the tests does not matter.
        harness->sql(QStringLiteral("update public.users set is_online = false"));
    }

    // A field message takes a line kept for it: neither the page's button nor
    // the reset dialog's buttons move when one appears.
    void messagesDoNotMoveTheButtons()
    {
        testing::AuthWindow window(*harness);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        QWidget* page = window.page();
        auto* next = testing::findChild<FormButton>(page, QStringLiteral("loginButton"));
        // Global coordinates also show a move of the button's parents, which its position within
        // the parent would hide.
        const QPoint before = next->mapToGlobal(QPoint());
        testing::click(next);
        QVERIFY(!errorOf(page, QStringLiteral("loginEmailError")).isEmpty());
        // Layout changes are applied from the event loop. Without this pause the old position
        // would be compared with itself.
        QTest::qWait(50);
        QCOMPARE(next->mapToGlobal(QPoint()), before);

        testing::click(testing::findChild<QPushButton>(page, QStringLiteral("forgotPasswordLink")));
        auto* dialog = testing::findChild<PasswordResetDialog>(page, QStringLiteral("PasswordResetDialog"));
        QVERIFY(dialog);
        QVERIFY(waitFor([&] { return dialog->isVisible(); }));
        auto* send = testing::findChild<QPushButton>(dialog, QStringLiteral("resetSendButton"));
        const QPoint sendBefore = send->mapToGlobal(QPoint());
        // The size is compared as well, because a dialog that grew to make room could leave the
        // button where it was.
        const QSize dialogBefore = dialog->size();
        testing::click(send);
        QCOMPARE(errorOf(dialog, QStringLiteral("resetEmailError")), QStringLiteral("이메일을 입력해주세요"));
        QTest::qWait(50);
        QCOMPARE(send->mapToGlobal(QPoint()), sendBefore);
        QCOMPARE(dialog->size(), dialogBefore);
        // Closed here so that the dialog does not outlast the check while the window is taken
        // down.
        dialog->close();
    }

    // The dialog checks the address ("@" alone passes) before it asks for the
    // mail; a sent mail closes it with a message on the login page.
    void resetDialog()
    {
        testing::AuthWindow window(*harness);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        QWidget* page = window.page();
        testing::click(testing::findChild<QPushButton>(page, QStringLiteral("forgotPasswordLink")));
        auto* dialog = testing::findChild<PasswordResetDialog>(page, QStringLiteral("PasswordResetDialog"));
        QVERIFY(dialog);
        QVERIFY(waitFor([&] { return dialog->isVisible(); }));
        auto* field = testing::findChild<QLineEdit>(dialog, QStringLiteral("resetEmailField"));
        auto* send = testing::findChild<QPushButton>(dialog, QStringLiteral("resetSendButton"));
        testing::click(send);
        QCOMPARE(errorOf(dialog, QStringLiteral("resetEmailError")), QStringLiteral("이메일을 입력해주세요"));
        // Not empty but without an "@", so it gets past the first check and stops at the second.
        testing::typeText(field, QStringLiteral("ann.example.com"));
        testing::click(send);
        QCOMPARE(errorOf(dialog, QStringLiteral("resetEmailError")), QStringLiteral("올바른 이메일 형식이 아닙니다"));

        // "@" alone passes here and goes to the backend, which accepts it.
        field->clear();
        testing::typeText(field, QStringLiteral("@"));
        // The pointer becomes null when the dialog is destroyed, so the wait below tells deletion
        // from mere hiding. After that, dialog and field dangle and must be assigned again before
        // use.
        const QPointer<PasswordResetDialog> open(dialog);
        testing::click(send);
        QVERIFY(waitFor([&] { return window.snack() == QStringLiteral("비밀번호 재설정 이메일을 발송했습니다."); }));
        QVERIFY(waitFor([&] { return !open; }));

        // A new dialog has an empty field.
        testing::click(testing::findChild<QPushButton>(page, QStringLiteral("forgotPasswordLink")));
        // The first dialog is known to be destroyed by now, so this name can only find the new
        // one.
        dialog = testing::findChild<PasswordResetDialog>(page, QStringLiteral("PasswordResetDialog"));
        QVERIFY(dialog);
        field = testing::findChild<QLineEdit>(dialog, QStringLiteral("resetEmailField"));
        QVERIFY(field->text().isEmpty());
        testing::typeText(field, QStringLiteral("ann@example.com"));
        testing::click(testing::findChild<QPushButton>(dialog, QStringLiteral("resetSendButton")));
        const QPointer<PasswordResetDialog> second(dialog);
        QVERIFY(waitFor([&] { return !second; }));
        // The mail asked for with "@" does not get in the way, as the outbox is searched by
        // address and by kind.
        const auto mail = auth().outbox().latest(QStringLiteral("ann@example.com"), QStringLiteral("recovery"));
        QVERIFY(mail);
        // Compared as a prefix, so anything added after the path does not matter.
        QVERIFY(mail->redirectTo.startsWith(common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password")));
    }

    // A request that fails keeps the dialog open with the reason.
    void resetDialogFailure()
    {
        // Listens only to learn a free port, then closes it: connecting there is refused, so the
        // request fails on the network and not with an answer from the server.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        // The page itself still opens, since "/login" needs no answer from the backend.
        testing::AuthWindow window(*harness, deadUrl);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        QWidget* page = window.page();
        testing::click(testing::findChild<QPushButton>(page, QStringLiteral("forgotPasswordLink")));
        auto* dialog = testing::findChild<PasswordResetDialog>(page, QStringLiteral("PasswordResetDialog"));
        QVERIFY(dialog);
        testing::typeText(testing::findChild<QLineEdit>(dialog, QStringLiteral("resetEmailField")),
                          QStringLiteral("ann@example.com"));
        testing::click(testing::findChild<QPushButton>(dialog, QStringLiteral("resetSendButton")));
        QVERIFY(waitFor([&] { return window.snack().startsWith(QStringLiteral("오류가 발생했습니다: ")); }));
        // Still open, so the user can try again without entering the address a second time.
        QVERIFY(dialog->isVisible());
    }
};

// Builds a main that creates the application and runs the private slots as tests; the included moc
// file belongs to the class above.
QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
