// The profile view model in a window's container against the devserver: what
// its first build reads, the settings writes reaching the row, failed writes
// coming back as errors with the held profile, and following.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/users/view_models/user_providers.h"
#include "features/users/view_models/user_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using testing::await;
using testing::fails;
using testing::waitFor;
using users::UserProfileModel;
using users::usersProvider;
using Profile = state::AsyncValue<UserProfileModel>;

namespace {

// All three accounts get this one password, and the sign-ins below use it again.
const QString password = QStringLiteral("password-123");

// Selects the call that failedWritesSurface makes, so that one test body can serve every data row.
enum class Write { LockCode, DonationName, Presence, Calendar };

} // namespace

// The test functions share one devserver and run in the order they are declared. The two
// signed-out tests come first and end signed out; readsProfiles then signs ann in, and every
// function after it works as ann. Moving a function across that point changes who is signed in
// when it runs.
class UserViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    // cy is an account without a row in public.users, which is the case readsProfiles needs for
    // the empty profile.
    testing::TestUser ann, bob, cy;
    // The window that the signed-in tests share. State held here, such as ann's profile, carries
    // over from one test function to the next.
    std::unique_ptr<testing::AppContainer> container;

    // Gives the first cell of the result as text. No row and an SQL null both come back as
    // "<null>", so a check against that string cannot tell a cleared column from a missing row.
    QString sqlText(const QString& statement, const QString& id)
    {
        const devserver::PgResult r = harness->sql(statement, {id});
        return r.rows() == 0 || r.isNull(0, 0) ? QStringLiteral("<null>") : r.text(0, 0);
    }
    // The column name is put into the statement text, because a bind parameter can only stand for
    // a value. Pass column names written in the test, nothing else.
    QString secretOf(const QString& column)
    {
        return sqlText(QStringLiteral("select %1 from public.user_secrets where user_id = $1::uuid").arg(column), ann.id);
    }
    // The cast to text makes booleans arrive as "true" and "false", the strings the tests compare
    // with.
    QString publicOf(const QString& column)
    {
        return sqlText(QStringLiteral("select %1::text from public.users where id = $1::uuid").arg(column), ann.id);
    }
    // The settled profile of an id.
    Profile profile(const QString& id)
    {
        // The outcome of the wait is dropped. If loading never ends, the caller gets the profile
        // still loading and its own comparison has to show it.
        waitFor([&] { return !container->read(usersProvider(id)).isLoading(); });
        return container->read(usersProvider(id));
    }
    // Looked up anew at each call, so a test always talks to the model the container holds at that
    // moment.
    users::UserViewModel& annModel() { return container->notifier(usersProvider(ann.id)); }

private slots:
    // Accounts and rows are in place before the app is connected, and the container is made last,
    // so its first read already finds a backend to talk to.
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        cy = harness->createUser(QStringLiteral("cy@example.com"), password);
        // Only ann and bob get a profile row; both start online, which gives goOffline something
        // to change.
        for (const auto& [user, name] : {std::pair{&ann, QStringLiteral("아름")}, std::pair{&bob, QStringLiteral("보람")}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name, is_online) "
                                        "values ($1::uuid, $2, $3, true)"),
                         {user->id, user->email, name});
        // There is no where clause, so this sets every secrets row that exists by now. The tests
        // later rely on ann starting with the code "0123" and the token "rt-1".
        harness->sql(QStringLiteral("update public.user_secrets set message_lock_number = '0123', "
                                    "google_calendar_refresh_token = 'rt-1'"));
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
    }

    void cleanupTestCase()
    {
        // Teardown runs in the reverse order of the setup: the container with its view models goes
        // first, then the connection.
        container.reset();
        testing::disconnectApp();
    }

    // Signed out, every id has the empty profile and nothing is read.
    void signedOutReadsNothing()
    {
        // The transaction count is taken before the container exists, so a read during its first
        // build would show up in the comparison at the end.
        const quint64 before = harness->server().database().transactionsBegun();
        // A container of its own, so that nothing the shared one holds can answer the read.
        testing::AppContainer signedOut;
        waitFor([&] { return !signedOut.read(usersProvider(bob.id)).isLoading(); });
        const Profile p = signedOut.read(usersProvider(bob.id));
        QVERIFY(!p.hasError());
        QCOMPARE(p.value(), UserProfileModel::empty());
        QCOMPARE(harness->server().database().transactionsBegun(), before);
    }

    // A profile first read while nobody is signed in (a page built before
    // the sign-in is taken in) is read again once an account signs in in the
    // same window, rather than staying empty.
    void aProfileReadSignedOutIsReadAgainAtSignIn()
    {
        // Again a separate container, because the test needs bob's profile to be read for the
        // first time while signed out.
        testing::AppContainer window;
        waitFor([&] { return !window.read(usersProvider(bob.id)).isLoading(); });
        // Pins the starting point: without it, the later check for the name could pass even if the
        // first read had already found the row.
        QCOMPARE(window.read(usersProvider(bob.id)).value(), UserProfileModel::empty());
        const auto repository = window.read(authentication::autRepo);
        await(repository->signIn(bob.email, Secret(password)));
        // The value is looked at only once there is one and loading is over, so the states passed
        // through during the new read simply keep the wait going.
        QVERIFY(waitFor([&] {
            const Profile now = window.read(usersProvider(bob.id));
            return now.hasValue() && !now.isLoading() && now.value().userName == QStringLiteral("보람");
        }));
        // Ends signed out again, so that readsProfiles starts without bob's session.
        await(repository->signOut());
    }

    // Signed in: the own profile in full, another's without secrets, the
    // empty profile for an id without a row.
    void readsProfiles()
    {
        // This sign-in is never undone here; the settings, failure and follow tests below all
        // depend on it.
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
        const UserProfileModel own = profile(ann.id).value();
        QCOMPARE(own.userName, QStringLiteral("아름"));
        QCOMPARE(own.messageLockNumber, std::optional(Secret(QStringLiteral("0123"))));
        const UserProfileModel other = profile(bob.id).value();
        QCOMPARE(other.userName, QStringLiteral("보람"));
        // Secrets that are withheld come back as absent optionals, not as empty strings.
        QVERIFY(!other.messageLockNumber && !other.googleRefreshToken && !other.openaiApiKey);
        QCOMPARE(profile(cy.id).value(), UserProfileModel::empty());
    }

    // Each settings write reaches the row and the held profile.
    void settingsReachTheRow()
    {
        // The leading zeros matter: a code handled as a number would come back as "42" instead of
        // "0042".
        await(annModel().updateMessageLock(true, Secret(QStringLiteral("0042"))));
        QCOMPARE(secretOf(QStringLiteral("message_lock_number")), QStringLiteral("0042"));
        QCOMPARE(publicOf(QStringLiteral("has_message_lock")), QStringLiteral("true"));
        // Switching the lock off also clears the stored code, in the row and in the held profile.
        await(annModel().updateMessageLock(false, std::nullopt));
        QCOMPARE(secretOf(QStringLiteral("message_lock_number")), QStringLiteral("<null>"));
        QVERIFY(!annModel().state().value().hasMessageLock && !annModel().state().value().messageLockNumber);

        // Disconnecting nulls the token in the row only; the check below pins that the held
        // profile still has "rt-1", the value from the setup.
        await(annModel().updateGoogleCalendarStatus(false, std::nullopt));
        QCOMPARE(secretOf(QStringLiteral("google_calendar_refresh_token")), QStringLiteral("<null>"));
        // The held profile keeps the token it had.
        QCOMPARE(annModel().state().value().googleRefreshToken, std::optional(Secret(QStringLiteral("rt-1"))));
        await(annModel().updateGoogleCalendarStatus(true, Secret(QStringLiteral("rt-2"))));
        QCOMPARE(secretOf(QStringLiteral("google_calendar_refresh_token")), QStringLiteral("rt-2"));

        await(annModel().updateDonationSettings(QStringLiteral("ann_cafe"), true));
        QCOMPARE(publicOf(QStringLiteral("buy_me_a_coffee_name")), QStringLiteral("ann_cafe"));
        QCOMPARE(publicOf(QStringLiteral("has_buy_me_a_coffee")), QStringLiteral("true"));

        // Presence goes down and then up again, so the row is seen to change both ways and ann is
        // left online, as the setup made her.
        await(annModel().goOffline());
        QCOMPARE(publicOf(QStringLiteral("is_online")), QStringLiteral("false"));
        await(annModel().goOnline());
        QCOMPARE(publicOf(QStringLiteral("is_online")), QStringLiteral("true"));
        QVERIFY(annModel().state().value().isOnline && !annModel().state().hasError());

        await(annModel().userProfileUpdate(QStringLiteral("undefined"), nullptr, QStringLiteral("010"),
                                           QStringLiteral("김아름"), QStringLiteral("아름")));
        // Two columns are checked in one comparison by joining their texts: "false" from
        // has_avatar, followed directly by the real name.
        QCOMPARE(publicOf(QStringLiteral("has_avatar")) + publicOf(QStringLiteral("real_name")),
                 QStringLiteral("false김아름"));
    }

    // A write that the backend refuses fails to the caller, and the state is
    // an error that keeps the profile as it was before.
    void failedWritesSurface_data()
    {
        // breakIt is SQL run before the write to make the database refuse it, and mendIt undoes
        // it. Rows where both are empty use input that is refused with the database left as it is.
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("mendIt");
        QTest::newRow("lock code not digits") << Write::LockCode << QString() << QString();
        QTest::newRow("donation name not one segment") << Write::DonationName << QString() << QString();
        // Taking away the update right on this single column makes the write fail while reading
        // the profile still works. The grant puts it back, since later rows and tests use the same
        // database.
        QTest::newRow("presence refused")
            << Write::Presence << "revoke update (is_online) on public.users from authenticated"
            << "grant update (is_online) on public.users to authenticated";
        QTest::newRow("calendar refused")
            << Write::Calendar
            << "revoke update (google_calendar_refresh_token) on public.user_secrets from authenticated"
            << "grant update (google_calendar_refresh_token) on public.user_secrets to authenticated";
    }
    void failedWritesSurface()
    {
        QFETCH(Write, write);
        QFETCH(QString, breakIt);
        QFETCH(QString, mendIt);
        // The previous data row left the model in its error state. Reading again gives a clean
        // start, so that the profile kept below is what the database holds.
        await(annModel().refreshProfile());
        const UserProfileModel before = annModel().state().value();
        const QJsonObject rowBefore = before.toJson();
        if (!breakIt.isEmpty())
            harness->sql(breakIt);

        // The result is only noted here. A QVERIFY at this point would return from the function on
        // failure and skip the mending SQL, leaving the right revoked for everything that follows.
        bool failed = false;
        switch (write) {
        case Write::LockCode:
            // "12a4" has the right length for a code but contains a letter.
            failed = fails(annModel().updateMessageLock(true, Secret(QStringLiteral("12a4"))));
            break;
        case Write::DonationName:
            // This name holds both a space and a slash, so it cannot be one path segment.
            failed = fails(annModel().updateDonationSettings(QStringLiteral("bad name/x"), true));
            break;
        case Write::Presence:
            failed = fails(annModel().goOffline());
            break;
        case Write::Calendar:
            failed = fails(annModel().updateGoogleCalendarStatus(true, Secret(QStringLiteral("rt-9"))));
            break;
        }
        // Has to run before the first check below, because a failing check leaves the function.
        if (!mendIt.isEmpty())
            harness->sql(mendIt);

        QVERIFY(failed);
        const Profile after = annModel().state();
        QVERIFY(after.hasError());
        // The error state still carries a value: the profile from before, without the change that
        // was refused.
        QCOMPARE(after.value(), before);
        // Reading from the backend again shows that the refused write did not reach the row
        // either; the check above only covers what the model holds.
        await(annModel().refreshProfile());
        QCOMPARE(annModel().state().value().toJson(), rowBefore);
    }

    // toggleFollowUser flips the follow; isFollowingProvider sees it live.
    void togglesFollowing()
    {
        std::optional<state::AsyncValue<bool>> following;
        // The current value is what watch returns, and later ones come through the callback. Both
        // go into the same variable, so the waits below need to look in one place only.
        following = container->watch(users::isFollowingProvider(bob.id), nullptr,
                                     [&following](const state::AsyncValue<bool>& v) { following = v; });
        // Loading, an error and no value at all count as neither true nor false, so is(false)
        // means a settled answer and not just a missing one.
        const auto is = [&following](bool expected) {
            return following && !following->isLoading() && !following->hasError() && following->value() == expected;
        };
        // The toggle flips whatever is there, so the test first waits until "not following" is
        // known.
        QVERIFY(waitFor([&] { return is(false); }));
        await(annModel().toggleFollowUser(bob.id));
        QVERIFY(waitFor([&] { return is(true); }));
        await(annModel().toggleFollowUser(bob.id));
        QVERIFY(waitFor([&] { return is(false); }));
        // Unfollowing removes the row; a count of "0" rules out a row that is kept and merely
        // marked.
        QCOMPARE(sqlText(QStringLiteral("select count(*) from public.user_follows where follower_id = $1::uuid"), ann.id),
                 QStringLiteral("0"));
    }
};

// No widgets are used, so a core application is enough; it supplies the event loop the waits need.
QTEST_GUILESS_MAIN(UserViewModelTest)
#include "user_view_model_test.moc"
