// The router against the in-process devserver: the guard runs again when the
// sign-in state or the pending link changes, the shell frames the protected
// pages and goes with sign-out, and leaving "/notes" waits for the published
// save callback (and leaves when it fails). A saved session the server refuses
// at start ends on "/login" and is removed; one it cannot reach stays.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "app/navigation/bottom_user_avatar.h"
#include "app/navigation/main_navigation.h"
#include "common/services/url_state_provider.h"
#include "core/async/completion.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "devserver/jwt.h"
#include "common/rich_text/rich_text_controller.h"
#include "features/notes/views/active_note_save_callback.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "features/notes/views/note_screen.h"
#include "features/settings/views/setting_screen.h"
#include "features/users/views/user_profile_screen.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Turns a completion into a task that a save callback can await. The parameter is taken by value,
// so the coroutine frame holds its own copy while suspended; the copies share one outcome, which
// the test settles later through its own.
QCoro::Task<> completes(async::Completion<void> done)
{
    co_await done;
}

} // namespace

// One backend and two accounts serve the whole run, while the preferences object and the state
// container are new for each test row. Routers are locals of the tests and refer to the container,
// so they are gone before cleanup() drops it. A test signs in through the app's client, and the
// router is expected to react by itself.
class AppRouterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    // The directory lasts for the whole run, so each test opens the same preferences file.
    QTemporaryDir dir;
    std::shared_ptr<platform::Preferences> preferences;
    std::unique_ptr<testing::AppContainer> container;

    // The router is shown at a fixed size because several tests ask whether labels and fields are
    // visible, which is false for children of a hidden window.
    std::unique_ptr<router::AppRouter> makeRouter(const QString& initial)
    {
        auto router = std::make_unique<router::AppRouter>(*container, router::appRoutes(), initial);
        router->resize(1200, 800);
        router->show();
        return router;
    }
    void signIn(const TestUser& user)
    {
        await(testing::appClient().auth().signInWithPassword(user.email, Secret(QStringLiteral("password-123"))));
    }
    void signIn() { signIn(ann); }
    void signOut() { await(testing::appClient().auth().signOut()); }

private slots:
    void initTestCase()
    {
        // An exception from starting the backend becomes a failed test with its message, instead
        // of ending the program.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        // The account alone has no display name. This row supplies the one that the rail, the
        // settings page and the profile dialog are expected to show.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'ann')"),
                     {ann.id, ann.email});
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'bob')"),
                     {bob.id, bob.email});
        QVERIFY(connectApp(*harness));
    }
    void init()
    {
        preferences = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        // What an earlier test stored is still in the file, and a leftover last page would decide
        // where the next sign-in leads.
        preferences->remove(platform::prefkeys::lastRoute);
        container = std::make_unique<testing::AppContainer>();
        // Set before any router is made, so that the router and the notes read this file from the
        // start.
        container->setState(router::routerPreferencesProvider, preferences);
        container->setState(notes::notePreferencesProvider, preferences);
    }
    void cleanup()
    {
        // Some tests end signed out already, so signing out is done only when there is a session.
        // It comes before the container is dropped.
        if (testing::appClient().auth().currentSession())
            signOut();
        container.reset();
        harness->sql(QStringLiteral("delete from notes"));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void signedOutProtectedPathLeadsToLoginAndSignInToLastRoute()
    {
        // The stored page and the requested one differ on purpose: after sign-in the router must
        // open "/calendar", not the "/settings" it was started with.
        preferences->setString(platform::prefkeys::lastRoute, QStringLiteral("/calendar"));
        auto router = makeRouter(QStringLiteral("/settings"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/login"); }));
        QVERIFY(!router->shell());
        QCOMPARE(router->currentPage()->objectName(), QStringLiteral("LoginScreen"));

        // The sign-up page is open to a signed-out user, so the guard lets this move through
        // instead of sending it back to "/login".
        router->go(QStringLiteral("/signup"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/signup"); }));

        // Signing in runs the guard again on the open page.
        signIn();
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/calendar"); }));
        QVERIFY(router->shell());
        QCOMPARE(router->currentPage()->objectName(), QStringLiteral("CalendarScreen"));

        // Between protected pages the same shell stays; the page is remembered.
        QPointer<app::MainNavigation> shell = router->shell();
        await(router->navigate(QStringLiteral("/notes?noteId=42")));
        QCOMPARE(router->location(), QStringLiteral("/notes?noteId=42"));
        QCOMPARE(router->shell(), shell.data());
        // Only the path is remembered: from "/notes?noteId=42" the query is dropped.
        QCOMPARE(preferences->getString(platform::prefkeys::lastRoute), std::optional<QString>(QStringLiteral("/notes")));

        // An unknown path leads a signed-in user back to the last page.
        await(router->navigate(QStringLiteral("/nowhere")));
        QCOMPARE(router->path(), QStringLiteral("/notes"));

        signOut();
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/login"); }));
        QVERIFY(waitFor([&] { return shell.isNull(); }));
    }

    // The saved session as the earlier server made it; the start-up restores
    // it from storage as the program does.
    void savedSessionAtStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("keptInStorage");
        QTest::newRow("signed with an earlier server's secret") << "stale secret" << "/login" << false;
        QTest::newRow("of an account that is gone") << "deleted account" << "/login" << false;
        QTest::newRow("server out of reach") << "offline" << "/notes" << true;
    }
    void savedSessionAtStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(bool, keptInStorage);
        // The row name becomes part of the address, with spaces replaced, so each row gets an
        // account of its own: "server out of reach" gives restart-server-out-of-reach. Deleting
        // the account in one row cannot touch another.
        const TestUser user = harness->createUser(QStringLiteral("restart-%1@example.com").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        // A separate client makes the session, so the app's own client meets it for the first time
        // in storage.
        auto signer = harness->anonClient();
        backend::Session saved = await(signer->auth().signInWithPassword(user.email, Secret(QStringLiteral("password-123"))));
        QUrl projectUrl(harness->baseUrl());
        if (kind == u"stale secret") {
            // An access token has three parts joined by dots, and the middle one holds the claims
            // in URL-safe base64. They are read back and signed again, so the claims stay the same
            // and only the signature is one the server does not accept.
            const QByteArray payload = saved.accessToken.reveal().toLatin1().split('.').value(1);
            const QJsonObject claims =
                QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding)).object();
            saved.accessToken = devserver::Jwt(Secret(QStringLiteral("an-earlier-secret"))).sign(claims);
            // The refresh token is replaced as well. With the real one the session could be
            // renewed and would not end.
            saved.refreshToken = Secret(QStringLiteral("a-refresh-token-of-the-earlier-server"));
        } else if (kind == u"deleted account") {
            // Here the tokens are left as they were issued, and it is the account behind them that
            // no longer exists.
            harness->sql(QStringLiteral("delete from auth.users where id = $1::uuid"), {user.id});
        } else {
            projectUrl.setPort(1); // nothing listens there
        }
        signer.reset();

        testing::disconnectApp();
        auto storage = std::make_shared<FakeSecureStorage>();
        // The storage key is derived from the server address, so it has to be computed after the
        // port was changed. Otherwise the offline row would save the session under a key the
        // client does not look up.
        const QString key = backend::AuthClient::defaultStorageKey(projectUrl);
        // Written before the client connects, since the client looks for a saved session as it
        // starts.
        await(storage->write(key, Secret(QString::fromUtf8(QJsonDocument(saved.toJson()).toJson()))));
        testing::connectClient(projectUrl, harness->anonKey(), storage);
        provideApp(*container);

        auto router = makeRouter(QStringLiteral("/notes"));
        // Restoring runs in the background. Without this wait the offline row could match "/notes"
        // before the session had been judged at all.
        QVERIFY(waitFor([] { return testing::appClient().auth().isInitialized(); }));
        QVERIFY(waitFor([&] { return router->path() == path; }));
        // Shell, stored session and current session must agree: all three are kept when the server
        // is out of reach, and all three are gone when it refused the session.
        QCOMPARE(bool(router->shell()), keptInStorage);
        QCOMPARE(await(storage->read(key)).has_value(), keptInStorage);
        QCOMPARE(testing::appClient().auth().currentSession().has_value(), keptInStorage);

        // The router goes first, while the client its pages use is still connected.
        router.reset();
        if (keptInStorage)
            await(storage->remove(key));
        testing::disconnectApp();
        // The later tests and cleanup() use the app's client, so the connection to the real
        // harness is put back and given to the container again.
        QVERIFY(connectApp(*harness));
        provideApp(*container);
    }

    void pendingResetLinkForcesTheResetPage()
    {
        signIn();
        auto router = makeRouter(QStringLiteral("/board"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/board"); }));

        // Nothing navigates here: setting the link alone must make the guard run and move the open
        // page.
        container->setState(common::urlStateProvider, std::optional<QString>(QStringLiteral("https://release.example/reset-password")));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/reset-password"); }));
        // While the link is pending even a signed-in user is sent back from other pages, so the
        // path is unchanged once the navigation has finished.
        await(router->navigate(QStringLiteral("/notes")));
        QCOMPARE(router->path(), QStringLiteral("/reset-password"));

        // The reset page empties the link; the guard then lets the user go on.
        container->setState(common::urlStateProvider, std::optional<QString>());
        // The way on leads to "/board", the last page really shown. The refused move to "/notes"
        // was not remembered.
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/board"); }));
    }

    // Signing out and in as another account in the same window: the pages
    // built for the new account load as that account at once, with no retry.
    // The notes page it lands on lists its notes, the rail and the settings
    // page carry its name, the profile dialog opens on its profile; the same
    // again when the first account comes back.
    void aSecondAccountInTheSameWindowSeesItsOwn()
    {
        // Each account owns exactly one note with its own title, so one note with the right title
        // also proves that the other account's note is not listed.
        harness->sql(QStringLiteral("insert into notes (title, content, creator_id) values "
                                    "('앤의 노트', '[{\"insert\": \"앤\\n\"}]'::jsonb, $1), "
                                    "('밥의 노트', '[{\"insert\": \"밥\\n\"}]'::jsonb, $2)"),
                     {ann.id, bob.id});
        auto router = makeRouter(QStringLiteral("/notes"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/login"); }));
        // The third round returns to the first account, which would bring out anything kept from
        // the second.
        for (const TestUser* user : {&ann, &bob, &ann}) {
            const QString name = user == &ann ? QStringLiteral("ann") : QStringLiteral("bob");
            const QString title = user == &ann ? QStringLiteral("앤의 노트") : QStringLiteral("밥의 노트");
            // Each round visits "/settings", which the router remembers. Without this line the
            // next sign-in would lead there instead of to the notes.
            preferences->setString(platform::prefkeys::lastRoute, QStringLiteral("/notes"));
            signIn(*user);
            QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/notes"); }));
            auto* notesPage = qobject_cast<notes::NoteScreen*>(router->currentPage());
            QVERIFY(notesPage);
            // The page is in place before its notes have arrived, so the test waits for the load
            // to end and then reads the error and the list once, with no second attempt.
            QVERIFY(waitFor([&] { return notesPage->state().isStarted(); }));
            QCOMPARE(notesPage->state().loadError(), QString());
            QCOMPARE(notesPage->state().notes().size(), 1);
            QCOMPARE(notesPage->state().notes().first().title, title);
            auto* avatar = router->shell()->findChild<app::BottomUserAvatar*>();
            QVERIFY(avatar);
            QVERIFY(waitFor([&] { return avatar->label() == name; }));

            await(router->navigate(QStringLiteral("/settings")));
            // The page and its label are looked up again on each try, because the name is filled
            // in after the page opens.
            QVERIFY(waitFor([&] {
                auto* label = router->currentPage()->findChild<QLabel*>(QStringLiteral("settingsUserName"));
                return label && label->isVisible() && label->text() == name;
            }));

            // The guarded pointer makes the later delete valid in both cases: if closing already
            // destroyed the dialog it is null, and deleting null does nothing.
            QPointer<QDialog> dialog = users::UserProfileScreen::openDialog(*container, router.get());
            QVERIFY(waitFor([&] {
                auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nicknameField"));
                return field && field->isVisible() && field->text() == name;
            }));
            QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("profileError"))->isVisible());
            dialog->close();
            delete dialog.data();

            // Ending each round signed out puts the router back on "/login", where the next
            // sign-in starts, and leaves no session for cleanup() to end.
            signOut();
            QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/login"); }));
        }
    }

    void leavingNotesAwaitsTheSaveCallback_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails") << true;
    }
    void leavingNotesAwaitsTheSaveCallback()
    {
        QFETCH(bool, saveFails);
        signIn();
        auto router = makeRouter(QStringLiteral("/notes"));
        QVERIFY(waitFor([&] { return router->currentPage() && router->currentPage()->objectName() == QStringLiteral("NoteScreen"); }));
        // The mounted screen publishes its callback.
        QVERIFY(bool(notes::activeNoteSaveCallback));

        async::Completion<void> save;
        int calls = 0;
        QObject owner;
        // Published after the screen's own callback, this one takes its place, so the test decides
        // when the save ends. The owner is the handle by which it is withdrawn again. The
        // completion is captured by value and shares its outcome with the local one.
        notes::publishNoteSaveCallback(&owner, [&, save]() -> QCoro::Task<> {
            ++calls;
            co_await completes(save);
            if (saveFails)
                throw Error(QStringLiteral("disk full"));
        });

        router->go(QStringLiteral("/board"));
        QVERIFY(waitFor([&] { return calls == 1; }));
        // Gives the event loop 50 ms, in which a router that did not wait for the save would have
        // left the page.
        QTest::qWait(50);
        QCOMPARE(router->path(), QStringLiteral("/notes")); // still waiting for the save

        // Settling the completion resumes the callback, either normally or by throwing. Both rows
        // then expect the same move to "/board", so a failed save does not hold the user on the
        // page.
        if (saveFails)
            save.setError(std::make_exception_ptr(Error(QStringLiteral("disk full"))));
        else
            save.setValue();
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/board"); }));
        QCOMPARE(router->currentPage()->objectName(), QStringLiteral("BoardingScreen"));
        // The callback refers to locals of this test, so it is withdrawn before they go out of
        // scope.
        notes::withdrawNoteSaveCallback(&owner);
    }

    void leavingNotesSavesTheOpenNote()
    {
        signIn();
        // The note is inserted before the router is made, so the screen's first load already finds
        // it. The returned id is used later to read the same row again.
        const QString id = harness->sql(QStringLiteral("insert into notes (title, content, creator_id) values ('떠남', "
                                                       "'[{\"insert\": \"떠남\\n\"}]', $1) returning id"),
                                        {ann.id}).text(0, 0);
        auto router = makeRouter(QStringLiteral("/notes"));
        notes::NoteScreen* screen = nullptr;
        QVERIFY(waitFor([&] {
            screen = qobject_cast<notes::NoteScreen*>(router->currentPage());
            return screen && screen->isStarted() && !screen->notes().isEmpty();
        }, 15000));
        await(screen->selectNote(0));
        // Inserts at position 0 and replaces nothing, so "떠남" becomes "경로 떠남".
        screen->controller()->replaceText(0, 0, QStringLiteral("경로 "));
        // The location change and the exit hook ask together; one write holds the text.
        router->go(QStringLiteral("/board"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/board"); }));
        // Reads the database rather than the screen. No further wait is needed, because the path
        // changes only after the save has ended.
        QVERIFY(harness->sql(QStringLiteral("select content::text from notes where id = $1"), {id}).text(0, 0).contains(
            QStringLiteral("경로 떠남")));
        harness->sql(QStringLiteral("delete from notes"));
    }

    void leavingNotesWithoutAScreenLeavesAtOnce()
    {
        signIn();
        auto router = makeRouter(QStringLiteral("/notes"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/notes") && router->currentPage(); }));
        // The old screen is gone: nothing is published any more.
        notes::withdrawNoteSaveCallback(router->currentPage());
        QVERIFY(!notes::activeNoteSaveCallback);
        // With nothing published there is no save to wait for, and the navigation must still
        // finish.
        await(router->navigate(QStringLiteral("/command")));
        QCOMPARE(router->path(), QStringLiteral("/command"));
    }

    void aPushedPageReturnsItsResult()
    {
        signIn();
        auto router = makeRouter(QStringLiteral("/board"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/board"); }));
        auto* page = new QWidget();
        std::optional<QVariant> result;
        // The lambda captures nothing and gets everything as parameters. Its temporary object is
        // gone after this statement while the coroutine still waits, so captures would dangle;
        // parameters are kept in the coroutine frame. The result is passed by reference and lives
        // in the test until the page is popped.
        [](router::AppRouter* r, QWidget* p, std::optional<QVariant>& out) -> QCoro::Task<> {
            QVariant value = co_await r->push(p);
            out = value;
        }(router.get(), page, result);
        // The task runs at once up to its first wait, so the page is already pushed and visible
        // when the call returns.
        QCOMPARE(router->pushedCount(), 1);
        QVERIFY(page->isVisible());
        // The value given to pop() is what the waiting push() returns. The result is polled
        // because the coroutine may resume later from the event loop.
        router->pop(QVariantMap{{QStringLiteral("approved"), true}});
        QVERIFY(waitFor([&] { return result.has_value(); }));
        QCOMPARE(result->toMap().value(QStringLiteral("approved")).toBool(), true);
        QCOMPARE(router->pushedCount(), 0);
    }
};

QTEST_MAIN(AppRouterTest)
#include "app_router_test.moc"
