// The sign-up pages: the address pattern, the password rule and the error
// messages as tables, and the pages in the main window against the devserver
// (which answers an existing confirmed address with "user_already_exists").

#include "auth_screens_fixture.h"
#include "core/error.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/views/auth_button.h"
#include "features/authentication/views/email_screen.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/password_screen.h"
#include "features/authentication/views/sign_up_rules.h"
#include "features/authentication/views/user_name_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

using namespace vantorel;
using namespace vantorel::authentication;
using testing::waitFor;

// Tests the sign-up rules in two ways. Three data tables call the signup functions directly, with
// no window, and the last two tests walk through the pages against the devserver. The pages hand
// their data on through signUpForm in the container: the name page starts it, the e-mail page adds
// the address, and the password page needs both to register. One account made in initTestCase
// provides both the taken name and the taken address. Messages are read from visible labels only.
class SignUpScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;

    // A label that is missing or hidden gives an empty string, so isEmpty() on the result means
    // that no message is on screen.
    static QString labelText(QWidget* page, const QString& name)
    {
        auto* label = page->findChild<QLabel*>(name);
        return label && label->isVisible() ? label->text() : QString();
    }

    // The password page over the login page, with the form as the earlier pages leave it.
    static PasswordScreen* openPasswordPage(testing::AuthWindow& window, const QVariantMap& form)
    {
        // The form is set before the page exists, as it would be after the name and e-mail pages.
        // The page looks at the form again on each submit, so a test may still replace it later.
        window.container.setState(signUpForm, form);
        auto* page = new PasswordScreen(window.container);
        window.root->router().push(page);
        return page;
    }

private slots:
    void initTestCase()
    {
        qunsetenv("RELEASE_SITE_BASE_URL");
        harness = std::make_unique<testing::BackendHarness>();
        // This one account serves two refusals: its address is rejected at registration, and the
        // name in its row by the name page's check.
        const QString id = harness->createUser(QStringLiteral("taken@example.com")).id;
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1, $2, '다온')"),
                     {id, QStringLiteral("taken@example.com")});
    }

    void emailPattern_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        // The smallest accepted address: one character before the "@", one after it and one after
        // the dot. The following rows take away or change one of these parts.
        QTest::newRow("shortest") << "a@b.c" << true;
        QTest::newRow("no dot after @") << "a@b" << false;
        QTest::newRow("dot without letter") << "a@b." << false;
        QTest::newRow("nothing before @") << "@b.c" << false;
        QTest::newRow("two dotted parts") << "a@b.c.d" << true;
        QTest::newRow("text after a passing start") << "a@b.c and more" << true;
        // Inside a character class, +-/ is a range from 0x2B to 0x2F. The comma is 0x2C, so it is
        // matched along with the plus, hyphen, dot and slash.
        QTest::newRow("range +-/ admits comma") << "a,b@c.de" << true;
        QTest::newRow("hyphen in domain") << "a@b-c.de" << false;
        QTest::newRow("digits as tld") << "a@b.12" << false;
        QTest::newRow("hangul local part") << "가@b.c" << false;
    }
    void emailPattern()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(signup::isValidEmail(address), valid);
    }

    void passwordRule_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("valid");
        // This row and the next fix the limit: eight characters are refused and nine pass. The
        // reset page has a rule of its own, where six are enough.
        QTest::newRow("8") << QString(8, QLatin1Char('x')) << false;
        QTest::newRow("9") << QString(9, QLatin1Char('x')) << true;
        QTest::newRow("40") << QString(40, QLatin1Char('x')) << true;
        // Code units: five syllables outside the basic plane are ten units.
        QTest::newRow("surrogates") << QString::fromUtf8("😀😀😀😀😀") << true;
    }
    void passwordRule()
    {
        QFETCH(QString, password);
        QFETCH(bool, valid);
        QCOMPARE(signup::isValidPassword(password), valid);
    }

    void errorMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        // The fallback text, expected for errors that are not recognised.
        const QString general = QStringLiteral("회원가입 중 오류가 발생했습니다.\n잠시 후 다시 시도해주세요.");
        // The message alone says too little here, so the code decides. In the next row it is the
        // other way round: "422" is no help and the message is recognised.
        QTest::newRow("code") << "User exists" << "user_already_exists" << "이미 등록된 이메일입니다.";
        QTest::newRow("message") << "User already registered" << "422" << "이미 등록된 이메일입니다.";
        QTest::newRow("network code") << "Could not reach the backend" << "network" << "네트워크 연결을 확인해주세요.";
        // The capital letter matters: "Network" in a message is not taken for the network code, so
        // the general text appears.
        QTest::newRow("Network capital") << "Network down" << "500" << general;
        QTest::newRow("other") << "Password is too weak" << "weak_password" << general;
    }
    void errorMessages()
    {
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        // Follows the same two steps from error to message: errorText turns the error into text,
        // and signUpErrorMessage picks the wording from that text.
        QCOMPARE(signup::signUpErrorMessage(signup::errorText(Error(message, code))), shown);
    }

    // A taken name is refused (signed out, through the backend's own check);
    // the same name in other letters passes and starts a new form; an empty
    // name is checked and stays.
    void userNameAndEmailPages()
    {
        testing::AuthWindow window(*harness);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        testing::click(testing::findChild<QPushButton>(window.page(), QStringLiteral("signUpLink")));
        QWidget* signUp = nullptr;
        // Stores the pointer and tests it in one expression. The page is created after the click,
        // so it has to be looked for until it exists.
        QVERIFY(waitFor([&] { return (signUp = window.root->findChild<QWidget*>(QStringLiteral("SignUpScreen"))); }));
        testing::click(testing::findChild<AuthButton>(signUp, QStringLiteral("useEmailButton")));
        UserNameScreen* names = nullptr;
        QVERIFY(waitFor([&] { return (names = window.root->findChild<UserNameScreen*>(QStringLiteral("UserNameScreen"))); }));

        auto* next = testing::findChild<FormButton>(names, QStringLiteral("userNameNext"));
        // The button only looks disabled; it still takes the click. What the empty name must not
        // do is open the e-mail page.
        QVERIFY(next->isDisabledLook());
        testing::click(next);
        QVERIFY(waitFor([&] { return !names->isChecking(); }));
        QVERIFY(!window.root->findChild<EmailScreen*>());

        auto* field = testing::findChild<QLineEdit>(names, QStringLiteral("userNameField"));
        testing::typeText(field, QStringLiteral("다온"));
        testing::click(next);
        // Needs a wait, because the name is looked up in the backend. The row added in
        // initTestCase makes it taken.
        QVERIFY(waitFor([&] { return labelText(names, QStringLiteral("userNameError")) == QStringLiteral("이미 사용 중인 사용자 이름입니다."); }));
        // Added to the text already there, giving "다온X", which nobody has. Editing must clear the
        // old message at once, before another check.
        testing::typeText(field, QStringLiteral("X"));
        QVERIFY(labelText(names, QStringLiteral("userNameError")).isEmpty());

        // Stands for an address left over from an earlier attempt. The whole map is compared
        // below, so the test fails if the name page merely adds the name to the old form.
        window.container.setState(signUpForm, QVariantMap{{signUpKeys::email, QStringLiteral("old@example.com")}});
        testing::click(next);
        EmailScreen* email = nullptr;
        QVERIFY(waitFor([&] { return (email = window.root->findChild<EmailScreen*>()); }));
        QCOMPARE(window.container.read(signUpForm), (QVariantMap{{signUpKeys::name, QStringLiteral("다온X")}}));
        QCOMPARE(labelText(email, QStringLiteral("emailUserName")), QStringLiteral("     다온X?"));

        auto* address = testing::findChild<QLineEdit>(email, QStringLiteral("emailField"));
        auto* emailNext = testing::findChild<FormButton>(email, QStringLiteral("emailNext"));
        // The message must appear while typing, without a click on the button.
        testing::typeText(address, QStringLiteral("bo@"));
        QCOMPARE(labelText(email, QStringLiteral("emailError")), QStringLiteral("Email not valid"));
        QVERIFY(emailNext->isDisabledLook());
        testing::click(emailNext);
        // The click on a button with the disabled look must not open the next page.
        QVERIFY(!window.root->findChild<PasswordScreen*>());
        testing::typeText(address, QStringLiteral("example.com"));
        QVERIFY(labelText(email, QStringLiteral("emailError")).isEmpty());
        QVERIFY(!emailNext->isDisabledLook());
        testing::click(emailNext);
        PasswordScreen* password = nullptr;
        QVERIFY(waitFor([&] { return (password = window.root->findChild<PasswordScreen*>()); }));
        QCOMPARE(window.container.read(signUpForm).value(signUpKeys::email).toString(), QStringLiteral("bo@example.com"));

        // The password rule decides the look; a short password is not sent.
        auto* pwField = testing::findChild<QLineEdit>(password, QStringLiteral("passwordField"));
        auto* pwNext = testing::findChild<FormButton>(password, QStringLiteral("passwordNext"));
        QCOMPARE(pwField->echoMode(), QLineEdit::Password);
        // Eight characters, one short of the rule. The "9" typed further down makes nine, and the
        // button's look changes with it.
        testing::typeText(pwField, QStringLiteral("12345678"));
        QVERIFY(pwNext->isDisabledLook());
        testing::click(pwNext);
        // Checked straight after the click: a request would have made the page busy.
        QVERIFY(!password->isBusy());
        testing::typeText(pwField, QStringLiteral("9"));
        QVERIFY(!pwNext->isDisabledLook());
        testing::click(testing::findChild<QPushButton>(password, QStringLiteral("passwordVisibility")));
        QCOMPARE(pwField->echoMode(), QLineEdit::Normal);
    }

    // Registration failures become the page's messages: an address that has
    // an account, and no backend at all; a form missing its parts sends nothing.
    void registrationErrors()
    {
        {
            // The block ends this window before the second one connects to a different address, as
            // both use the app's single client.
            testing::AuthWindow window(*harness);
            QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
            PasswordScreen* page = openPasswordPage(
                window, {{signUpKeys::name, QStringLiteral("새이름")}, {signUpKeys::email, QStringLiteral("taken@example.com")}});
            // Twelve characters, so the page's own rule is met and the refusal has to come from
            // the server.
            testing::typeText(testing::findChild<QLineEdit>(page, QStringLiteral("passwordField")), QStringLiteral("password-999"));
            testing::click(testing::findChild<FormButton>(page, QStringLiteral("passwordNext")));
            // Busy from the click itself, before any answer; the wait that follows relies on this
            // to see a real end of the request.
            QVERIFY(page->isBusy());
            QVERIFY(waitFor([&] { return !page->isBusy(); }, 15000));
            QCOMPARE(page->errorMessage(), QStringLiteral("이미 등록된 이메일입니다."));
            QCOMPARE(labelText(page, QStringLiteral("passwordErrorText")), QStringLiteral("이미 등록된 이메일입니다."));

            // The page stays open and its password field filled, so only the missing name can stop
            // this submit. The next form has a name but no address, which gives the other message.
            window.container.setState(signUpForm, QVariantMap{{signUpKeys::email, QStringLiteral("x@example.com")}});
            testing::click(testing::findChild<FormButton>(page, QStringLiteral("passwordNext")));
            QCOMPARE(page->errorMessage(), QStringLiteral("사용자명 정보가 누락되었습니다."));
            window.container.setState(signUpForm, QVariantMap{{signUpKeys::name, QStringLiteral("이름")}});
            testing::click(testing::findChild<FormButton>(page, QStringLiteral("passwordNext")));
            QCOMPARE(page->errorMessage(), QStringLiteral("이메일 정보가 누락되었습니다."));
            // No request was started for either incomplete form, so there is nothing to wait for.
            QVERIFY(!page->isBusy());
        }
        // Borrows a free port and releases it, which leaves an address where the connection is
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        testing::AuthWindow window(*harness, deadUrl);
        QVERIFY(waitFor([&] { return window.at(QStringLiteral("/login")); }));
        // The form is complete this time, so the submit goes as far as the network.
        PasswordScreen* page = openPasswordPage(
            window, {{signUpKeys::name, QStringLiteral("망")}, {signUpKeys::email, QStringLiteral("net@example.com")}});
        testing::typeText(testing::findChild<QLineEdit>(page, QStringLiteral("passwordField")), QStringLiteral("password-999"));
        testing::click(testing::findChild<FormButton>(page, QStringLiteral("passwordNext")));
        QVERIFY(waitFor([&] { return !page->isBusy(); }, 15000));
        // The same wording that errorMessages expects for the code "network", here reached through
        // a request that really failed.
        QCOMPARE(page->errorMessage(), QStringLiteral("네트워크 연결을 확인해주세요."));
    }
};

// The application object it creates is needed by the window tests; the tables would run without
// one.
QTEST_MAIN(SignUpScreensTest)
#include "sign_up_screens_test.moc"
