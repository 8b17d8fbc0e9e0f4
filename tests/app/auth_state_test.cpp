// The sign-in state of a window against the devserver: the repository, the
// state provider, and the start-up's sign-in listener with the profile row made
// after an e-mail confirmation.

#include "app/auth_state_listener.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "common/services/url_state_provider.h"
#include "devserver/auth/auth_service.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/view_models/pending_user_name_provider.h"
#include "features/users/view_models/user_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace vantorel;
using common::authStateProvider;
using authentication::autRepo;
using testing::await;
using testing::waitFor;
using SignInState = state::AsyncValue<std::optional<backend::User>>;

namespace {

// Secure storage that answers a moment later, as a keyring does: the saved
// session is not there at once.
class SlowStorage : public platform::SecureStorage {
public:
    explicit SlowStorage(std::shared_ptr<testing::FakeSecureStorage> inner) : inner_(std::move(inner)) {}
    QCoro::Task<std::optional<Secret>> read(QString key) override
    {
        // For these 200 ms the client has no answer about a saved session, which gives a test time
        // to see the loading state.
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        std::optional<Secret> value = co_await inner_->read(key);
        co_return value;
    }
    // Only reads are slowed, since they are what start-up waits for; writes and removals go
    // straight to the inner storage.
    QCoro::Task<> write(QString key, Secret value) override { return inner_->write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override { return inner_->remove(std::move(key)); }

private:
    // Shared, so that a test can wrap the very storage that an earlier client saved its session
    // into.
    std::shared_ptr<testing::FakeSecureStorage> inner_;
};

const QString password = QStringLiteral("password-123");

} // namespace

// The slots share one devserver, and nothing here resets its data between them: accounts and rows
// made by one test are still there for the next. A new test therefore needs e-mail addresses and
// user names of its own. Each test connects its own client, and cleanup() disconnects it.
class AuthStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    // Plays the browser that opens a mailed link, apart from the application's own client.
    QNetworkAccessManager network;

    // The storage passed in decides what the client finds at start-up: a new fake holds no
    // session, a reused one holds what was saved before.
    void connect(std::shared_ptr<platform::SecureStorage> storage)
    {
        testing::connectClient(QUrl(harness->baseUrl()), harness->anonKey(), std::move(storage));
    }
    // Static and without arguments, so that waitFor() can take it as a plain function.
    static bool initialized() { return testing::appClient().auth().isInitialized(); }

    static bool hasUser(const SignInState& value, const QString& email)
    {
        // Two levels are checked: the pointer is null when the state has no value, and the
        // optional behind it is empty when nobody is signed in. A state that is loading again does
        // not count, even if it still carries a user.
        const std::optional<backend::User>* user = value.valueOrNull();
        return !value.isLoading() && user && *user && (*user)->email == email;
    }
    // Signed out means a known value that is an empty optional; a loading or failed state is not
    // that.
    static bool signedOut(const SignInState& value)
    {
        const std::optional<backend::User>* user = value.valueOrNull();
        return !value.isLoading() && !value.hasError() && user && !*user;
    }

    // The code that the newest mail's link hands back to the application.
    QString codeFromMail(const QString& email, const QString& kind, QString* redirectTo = nullptr)
    {
        const std::optional<devserver::OutboxMessage> mail =
            harness->server().service<devserver::AuthService>()->outbox().latest(email, kind);
        // Without such a mail the code is empty and redirectTo stays as it was, so the caller's
        // comparison fails rather than this helper.
        if (!mail)
            return {};
        if (redirectTo)
            *redirectTo = mail->redirectTo;
        QNetworkRequest request{QUrl(mail->link.reveal())};
        // The code is in the redirect's Location header. Following the redirect would request the
        // release site's page and lose that header.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = network.get(request);
        // The result is not checked here: if the wait runs out there is no Location header, and
        // the code comes back empty.
        waitFor([reply] { return reply->isFinished(); });
        const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
        reply->deleteLater();
        // A Location ending in "?code=abc" gives "abc"; one without that item gives an empty
        // string.
        return QUrlQuery(location).queryItemValue(QStringLiteral("code"));
    }

    QJsonArray usersRows(const QString& id)
    {
        // Asks the database directly, around the client and its providers, so it shows what was
        // really stored. Each row arrives as one JSON text, which lets the tests look columns up
        // by name.
        const devserver::PgResult rows =
            harness->sql(QStringLiteral("select row_to_json(u)::text from public.users u where id = $1::uuid"), {id});
        QJsonArray out;
        for (int i = 0; i < rows.rows(); ++i)
            out.append(QJsonDocument::fromJson(rows.text(i, 0).toUtf8()).object());
        return out;
    }

private slots:
    void initTestCase()
    {
        // Removed before the first Environment is made, so that a value set in the developer's
        // shell does not decide which addresses the tests expect.
        qunsetenv("RELEASE_SITE_BASE_URL");
        // Without automatic confirmation a sign-up gives a user but no session until the mailed
        // link is followed, which confirmationCreatesTheProfile() depends on.
        harness = std::make_unique<testing::BackendHarness>(testing::HarnessOptions{.autoConfirm = false});
        // The wildcard covers both pages that the mails lead to, /email-confirmation and
        // /reset-password.
        harness->server().service<devserver::AuthService>()->setRedirectUrls({common::Environment().releaseSiteBaseUrl() + "/*"});
        // Three tests sign in as or recover this account. None of them changes its password, and a
        // new one must not either.
        harness->createUser(QStringLiteral("ann@example.com"), password);
    }

    void cleanup()
    {
        // Runs after a failed test too, which may have stopped before it connected.
        if (testing::isAppConnected()) {
            // Lets a start-up still reading its storage finish before the client is taken away.
            // The test's container and listener, being locals, are gone by now.
            waitFor(&AuthStateTest::initialized);
            testing::disconnectApp();
        }
    }

    // Loading until the client has looked for a saved session, then nobody;
    // a user after signing in, nobody again after signing out.
    void signInAndOut()
    {
        connect(std::make_shared<SlowStorage>(std::make_shared<testing::FakeSecureStorage>()));
        state::ProviderContainer container;
        testing::provideApp(container);
        SignInState latest;
        // watch() returns the state of the moment, and the callback stores the later ones in the
        // same variable.
        latest = container.watch(authStateProvider, nullptr, [&latest](const SignInState& v) { latest = v; });
        // The event loop has not run since connect(), so the delayed read cannot have answered
        // yet.
        QVERIFY(latest.isLoading() && !latest.hasValue());

        QVERIFY(waitFor([&] { return signedOut(latest); }));
        const std::shared_ptr<authentication::AuthenticationRepository> repository = container.read(autRepo);
        QVERIFY(!repository->isLoggedIn());

        await(repository->signIn(QStringLiteral("ann@example.com"), Secret(password)));
        // The repository's task being done does not mean the provider has heard of it yet, hence
        // the wait.
        QVERIFY(waitFor([&] { return hasUser(latest, QStringLiteral("ann@example.com")); }));
        QCOMPARE(repository->user()->email, std::optional(QStringLiteral("ann@example.com")));

        // A refreshed token is the same user still.
        await(testing::appClient().auth().refreshSession());
        // Checked at once, without waitFor(): a state that had fallen back to loading or to nobody
        // would fail here.
        QVERIFY(hasUser(latest, QStringLiteral("ann@example.com")));

        await(repository->signOut());
        QVERIFY(waitFor([&] { return signedOut(latest); }));
        QVERIFY(!repository->user());
        QVERIFY(!repository->isLoggedIn());
    }

    // The next start of a window finds the session that an earlier one saved.
    void restoresTheSavedSession()
    {
        auto saved = std::make_shared<testing::FakeSecureStorage>();
        connect(saved);
        // Start-up's own look for a session has to be over before this sign-in makes one.
        QVERIFY(waitFor(&AuthStateTest::initialized));
        await(testing::appClient().auth().signInWithPassword(QStringLiteral("ann@example.com"), Secret(password)));
        testing::disconnectApp();

        // Only the storage is carried over. Nothing signs in from here on, so the user seen below
        // can come only from the saved session.
        connect(std::make_shared<SlowStorage>(saved));
        state::ProviderContainer container;
        testing::provideApp(container);
        SignInState latest = container.watch(authStateProvider, nullptr, [&latest](const SignInState& v) { latest = v; });
        QVERIFY(latest.isLoading());
        QVERIFY(waitFor([&] { return hasUser(latest, QStringLiteral("ann@example.com")); }));
    }

    // Sign-up mails a confirmation link to the release site's page; following
    // it signs the user in, and the listener makes the profile row with the
    // name kept from sign-up and hands the route guard the confirmation page.
    void confirmationCreatesTheProfile()
    {
        connect(std::make_shared<testing::FakeSecureStorage>());
        state::ProviderContainer container;
        testing::provideApp(container);
        // Declared after the container, so it is destroyed before the container that it works on.
        const state::StreamSubscription listener = app::listenToAuthStateChanges(testing::appClient().auth(), container);
        QVERIFY(waitFor(&AuthStateTest::initialized));
        // Empty at the start, so the address found later must have been set during this test.
        QCOMPARE(container.read(common::urlStateProvider), std::optional<QString>());

        const std::shared_ptr<authentication::AuthenticationRepository> repository = container.read(autRepo);
        const std::optional<backend::User> created =
            await(repository->emailSignUp(QStringLiteral("bo@example.com"), Secret(QStringLiteral("s3cret-pw"))));
        QVERIFY(created);
        QVERIFY(!repository->isLoggedIn());
        // Set by hand in place of the sign-up form, and before the code is exchanged, because the
        // listener needs it when the sign-in arrives.
        container.setState(authentication::pendingUserNameProvider, std::optional(QStringLiteral("보람")));

        QString redirectTo;
        const QString code = codeFromMail(QStringLiteral("bo@example.com"), QStringLiteral("signup"), &redirectTo);
        // The mail leads to /email-confirmation, while the listener later sets /email-confirmed:
        // two different pages.
        QCOMPARE(redirectTo, common::Environment().releaseSiteBaseUrl() + QStringLiteral("/email-confirmation"));
        QVERIFY(!code.isEmpty());
        await(testing::appClient().auth().exchangeCodeForSession(Secret(code)));

        const std::optional<QString> confirmed = common::Environment().releaseSiteBaseUrl() + QStringLiteral("/email-confirmed");
        // The row and the profile are read below without another wait, so this also holds the
        // listener to setting the address only after the profile is made.
        QVERIFY(waitFor([&] { return container.read(common::urlStateProvider) == confirmed; }));
        const QJsonArray rows = usersRows(created->id);
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first().toObject();
        QCOMPARE(row.value(QStringLiteral("user_name")).toString(), QStringLiteral("보람"));
        QCOMPARE(row.value(QStringLiteral("email")).toString(), QStringLiteral("bo@example.com"));
        QCOMPARE(row.value(QStringLiteral("is_online")).toBool(), true);
        // The column holds the literal word, not a null, which toString() would turn into an empty
        // string.
        QCOMPARE(row.value(QStringLiteral("avatar_url")).toString(), QStringLiteral("undefined"));
        // The name is used up, so a later sign-in does not try to make the row again.
        QCOMPARE(container.read(authentication::pendingUserNameProvider), std::optional<QString>());
        const state::AsyncValue<users::UserProfileModel> profile = container.read(users::usersProvider(created->id));
        QVERIFY(profile.hasValue() && !profile.isLoading());
        QCOMPARE(profile.value().userName, QStringLiteral("보람"));
    }

    // A sign-in with no name pending still leads to the confirmation page and makes no row.
    void signInWithoutPendingName()
    {
        connect(std::make_shared<testing::FakeSecureStorage>());
        state::ProviderContainer container;
        testing::provideApp(container);
        const state::StreamSubscription listener = app::listenToAuthStateChanges(testing::appClient().auth(), container);
        // Makes the account only, with no row in public.users; the count at the end relies on
        // that.
        const testing::TestUser cy = harness->createUser(QStringLiteral("cy@example.com"), password);
        await(container.read(autRepo)->signIn(cy.email, Secret(password)));

        const std::optional<QString> confirmed = common::Environment().releaseSiteBaseUrl() + QStringLiteral("/email-confirmed");
        QVERIFY(waitFor([&] { return container.read(common::urlStateProvider) == confirmed; }));
        // Zero means something only after the wait above; earlier, the listener might simply not
        // have run yet.
        QCOMPARE(usersRows(cy.id).size(), 0);
    }

    // A profile that cannot be made (the name is taken) is reported in the
    // profile's state; sign-in goes on to the confirmation page.
    void takenNameFailsInTheProfileState()
    {
        connect(std::make_shared<testing::FakeSecureStorage>());
        state::ProviderContainer container;
        testing::provideApp(container);
        const state::StreamSubscription listener = app::listenToAuthStateChanges(testing::appClient().auth(), container);
        const testing::TestUser dan = harness->createUser(QStringLiteral("dan@example.com"), password);
        const testing::TestUser eve = harness->createUser(QStringLiteral("eve@example.com"), password);
        // Eve never signs in; her row exists to hold the name, and must be there before Dan's
        // sign-in tries to take it.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '다온')"),
                     {eve.id, eve.email});
        container.setState(authentication::pendingUserNameProvider, std::optional(QStringLiteral("다온")));
        await(container.read(autRepo)->signIn(dan.email, Secret(password)));

        const std::optional<QString> confirmed = common::Environment().releaseSiteBaseUrl() + QStringLiteral("/email-confirmed");
        QVERIFY(waitFor([&] { return container.read(common::urlStateProvider) == confirmed; }));
        QCOMPARE(usersRows(dan.id).size(), 0);
        // The failure is kept under Dan's own id, while the awaited signIn() and the address go
        // through as usual.
        QVERIFY(container.read(users::usersProvider(dan.id)).hasError());
    }

    // A recovery link leads the application to the release site's reset page.
    void passwordRecoveryLeadsToTheResetPage()
    {
        connect(std::make_shared<testing::FakeSecureStorage>());
        state::ProviderContainer container;
        testing::provideApp(container);
        const state::StreamSubscription listener = app::listenToAuthStateChanges(testing::appClient().auth(), container);
        QVERIFY(waitFor(&AuthStateTest::initialized));

        await(container.read(autRepo)->resetPassword(QStringLiteral("ann@example.com")));
        QString redirectTo;
        const QString code = codeFromMail(QStringLiteral("ann@example.com"), QStringLiteral("recovery"), &redirectTo);
        // Unlike the confirmation mail, this one names the same page that the listener sets
        // afterwards.
        QCOMPARE(redirectTo, common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password"));
        await(testing::appClient().auth().exchangeCodeForSession(Secret(code)));

        const std::optional<QString> reset = common::Environment().releaseSiteBaseUrl() + QStringLiteral("/reset-password");
        // The exchange is the same call as after a sign-up, yet it must end at the reset page and
        // not at /email-confirmed.
        QVERIFY(waitFor([&] { return container.read(common::urlStateProvider) == reset; }));
        // The recovery code alone opens a session, before any new password is chosen.
        QVERIFY(container.read(autRepo)->isLoggedIn());
    }
};

// Gives the tests an event loop for timers and network replies without needing a display. The moc
// include must follow, since the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AuthStateTest)
#include "auth_state_test.moc"
