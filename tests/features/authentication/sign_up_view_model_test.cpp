// The sign-in and sign-up view models against the devserver, with the
// window's sign-in listener: registration after its pause, the user name kept
// both as the pending name and as the account's metadata (so the first
// sign-in after confirmation makes the row, also after a restart), the
// password dropped once the new account is signed in, and the error cases.

#include "app/auth_state_listener.h"
#include "common/services/environment.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "devserver/auth/auth_service.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/view_models/login_view_model.h"
#include "features/authentication/view_models/pending_user_name_provider.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/view_models/sign_up_view_model.h"
#include "features/authentication/views/sign_up_rules.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace vantorel;
using namespace vantorel::authentication;
using testing::await;
using testing::waitFor;

class SignUpViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    QNetworkAccessManager network;

    devserver::AuthService& auth() { return *harness->server().service<devserver::AuthService>(); }

    static QVariantMap form(const QString& name, const QString& email)
    {
        return QVariantMap{{signUpKeys::name, name},
                           {signUpKeys::email, email},
                           {signUpKeys::password, QVariant::fromValue(Secret(QStringLiteral("s3cret-pw")))}};
    }

    // Follows the newest sign-up mail's link and exchanges its code: the
    // confirmed account signs in.
    void confirm(const QString& email)
    {
        const std::optional<devserver::OutboxMessage> mail = auth().outbox().latest(email, QStringLiteral("signup"));
        QVERIFY(mail);
        QNetworkRequest request{QUrl(mail->link.reveal())};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network.get(request);
        QVERIFY(waitFor([reply] { return reply->isFinished(); }));
        const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
        reply->deleteLater();
        const QString code = QUrlQuery(location).queryItemValue(QStringLiteral("code"));
        await(testing::appClient().auth().exchangeCodeForSession(Secret(code)));
    }

    QString userNameOfRow(const QString& email)
    {
        const devserver::PgResult r =
            harness->sql(QStringLiteral("select user_name from public.users where email = $1"), {email});
        return r.rows() == 1 ? r.text(0, 0) : QString();
    }

    static bool done(const state::AsyncValue<Done>& value) { return !value.isLoading() && !value.hasError(); }

private slots:
    void initTestCase()
    {
        qunsetenv("RELEASE_SITE_BASE_URL");
        harness = std::make_unique<testing::BackendHarness>(testing::HarnessOptions{.autoConfirm = false});
        auth().setRedirectUrls({common::Environment().releaseSiteBaseUrl() + "/*"});
        harness->createUser(QStringLiteral("ann@example.com"), QStringLiteral("password-123"));
    }

    void init()
    {
        QVERIFY(connectApp(*harness));
    }
    void cleanup() { testing::disconnectApp(); }

    // Registration waits first, then mails the confirmation; the name is
    // pending, and the first sign-in makes the row with it, clears it and
    // drops the password from the form.
    void pendingNameMakesTheRow()
    {
        testing::AppContainer container;
        const state::StreamSubscription listener = app::listenToAuthStateChanges(testing::appClient().auth(), container);
        container.setState(signUpForm, form(QStringLiteral("보람"), QStringLiteral("bo@example.com")));

        SignUpViewModel& model = container.notifier(signUpProvider);
        QCoro::Task<> running = model.signUp();
        QVERIFY(model.state().isLoading());
        QVERIFY(!auth().outbox().latest(QStringLiteral("bo@example.com"), QStringLiteral("signup")));
        await(std::move(running));
        QVERIFY(done(model.state()));
        QCOMPARE(container.read(pendingUserNameProvider), std::optional(QStringLiteral("보람")));

        confirm(QStringLiteral("bo@example.com"));
        QVERIFY(waitFor([&] { return !container.read(pendingUserNameProvider).has_value(); }));
        QCOMPARE(userNameOfRow(QStringLiteral("bo@example.com")), QStringLiteral("보람"));
        const QVariantMap after = container.read(signUpForm);
        QVERIFY(!after.contains(signUpKeys::password));
        QCOMPARE(after.value(signUpKeys::email).toString(), QStringLiteral("bo@example.com"));
    }

    // After a restart nothing is pending: the name comes from the account's metadata.
    void metadataMakesTheRowAfterARestart()
    {
        {
            testing::AppContainer before;
            before.setState(signUpForm, form(QStringLiteral("채원"), QStringLiteral("chae@example.com")));
            await(before.notifier(signUpProvider).signUp());
            QVERIFY(done(before.read(signUpProvider)));
        }
        testing::AppContainer restarted;
        const state::StreamSubscription listener = app::listenToAuthStateChanges(testing::appClient().auth(), restarted);
        confirm(QStringLiteral("chae@example.com"));
        QVERIFY(waitFor([&] { return userNameOfRow(QStringLiteral("chae@example.com")) == QStringLiteral("채원"); }));
        QVERIFY(!restarted.read(pendingUserNameProvider));
    }

    // An address that has an account already: the server answers a user
    // without identities and mails nothing; the state holds the error that
    // the password page shows as "already registered", and nothing is pending.
    void anAlreadyRegisteredAddressFails()
    {
        testing::AppContainer container;
        container.setState(signUpForm, form(QStringLiteral("앤"), QStringLiteral("ann@example.com")));
        await(container.notifier(signUpProvider).signUp());
        const auto state = container.read(signUpProvider); // error() points into it
        const Error* failure = state.error();
        QVERIFY(failure);
        QCOMPARE(signup::signUpErrorMessage(signup::errorText(*failure)), QStringLiteral("이미 등록된 이메일입니다."));
        QVERIFY(!container.read(pendingUserNameProvider));
        QVERIFY(!auth().outbox().latest(QStringLiteral("ann@example.com"), QStringLiteral("signup")));
    }

    // A form without its e-mail or with a password of another kind fails
    // without any registration request; the caller sees no failure.
    void badFormsFailInTheState_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::newRow("no email") << QVariantMap{{signUpKeys::name, QStringLiteral("다온")},
                                                 {signUpKeys::password, QStringLiteral("s3cret-pw")}};
        QTest::newRow("password not text") << QVariantMap{{signUpKeys::name, QStringLiteral("다온")},
                                                          {signUpKeys::email, QStringLiteral("da@example.com")},
                                                          {signUpKeys::password, 123456}};
    }
    void badFormsFailInTheState()
    {
        QFETCH(QVariantMap, values);
        testing::AppContainer container;
        container.setState(signUpForm, values);
        await(container.notifier(signUpProvider).signUp());
        QVERIFY(container.read(signUpProvider).hasError());
        QVERIFY(!auth().outbox().latest(QStringLiteral("da@example.com"), QStringLiteral("signup")));
        QVERIFY(!container.read(pendingUserNameProvider));
    }

    // A wrong password fails to the caller and leaves the state; a refused
    // reset request (no address) lands in the state and returns normally.
    void logInAndReset()
    {
        testing::AppContainer container;
        LoginViewModel& model = container.notifier(logInProvider);
        QVERIFY(done(model.state()));
        QVERIFY_THROWS_EXCEPTION(Error, await(model.logIn(QStringLiteral("ann@example.com"), Secret(QStringLiteral("wrong-pw")))));
        QVERIFY(done(model.state()));
        backend::BackendClient* client =
            await(model.logIn(QStringLiteral("ann@example.com"), Secret(QStringLiteral("password-123"))));
        QCOMPARE(client, &testing::appClient());
        QCOMPARE(client->auth().currentUser()->email, std::optional(QStringLiteral("ann@example.com")));

        await(model.resetPassword(QString()));
        QVERIFY(model.state().hasError());
        await(model.resetPassword(QStringLiteral("ann@example.com")));
        QVERIFY(done(model.state()));
    }
};

QTEST_GUILESS_MAIN(SignUpViewModelTest)
#include "sign_up_view_model_test.moc"
