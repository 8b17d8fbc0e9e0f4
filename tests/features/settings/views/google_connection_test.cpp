// The settings page's Google Calendar switch against loopback fakes of
// Google's OAuth and Calendar endpoints and the devserver: connecting stores
// the flag and the refresh token in the owner's secrets, a refusal and a
// failure say so, the switch rests while a connect runs and a waiting sign-in
// can be cancelled, and disconnecting clears the profile before the local
// tokens. No log line of the binary holds a token, a code or the client secret.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_theme.h"
#include "common/widgets/toggle_switch.h"
#include "core/state/provider_container.h"
#include "features/settings/views/google_connection_section.h"
#include "features/settings/views/setting_screen.h"
#include "features/settings/views/settings_cards.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_storage/secure_storage_keys.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "router/routes.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/captured_output.h"
#include "support/fakes/fake_google_calendar.h"
#include "support/fakes/fake_google_oauth.h"
#include "support/widgets/await.h"
#include "support/widgets/routed_window.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;
using namespace vantorel::testing;
namespace keys = platform::securekeys;

namespace {
const QString kPassword = QStringLiteral("password-123");
// The same id goes to the OAuth fake and into the app's environment, so a sign-in started by the
// page matches what the fake expects.
const QString clientId = QStringLiteral("1234-abc.apps.googleusercontent.com");
// Handed to the harness and the OAuth fake but not put in the environment with the client id.
const QString clientSecret = QStringLiteral("GOCSPX-test-client-secret");
} // namespace

// The test functions run in the order they are declared and share one window, one account and one
// connection state. The cancelled sign-in leaves Ann disconnected, the next function connects her,
// the third needs that connection and removes it, and the last starts again from a disconnected
// profile. The usual step notes how many messages were shown, clicks the switch, waits for the
// next message and for the switch to settle, then compares the database row with the local
// storage. A new test has to leave the state its successor expects.
class GoogleConnectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CapturedOutput> output;
    std::unique_ptr<BackendHarness> harness;
    std::unique_ptr<FakeGoogleOAuth> oauth;
    std::unique_ptr<FakeGoogleCalendar> google;
    TestUser ann;
    QTemporaryDir dir;
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<SnackBarRecorder> window;
    router::AppRouter* router = nullptr;
    std::shared_ptr<FakeSecureStorage> storage;
    // Found through the page inside window, so it must not be used after window is reset.
    settings::GoogleConnectionSection* section = nullptr;

    // Gives an empty string when no refresh token is stored, so callers first check that it is not
    // empty before comparing with it.
    QString stored() const
    {
        return storage->values.contains(keys::googleRefreshToken) ? storage->values.value(keys::googleRefreshToken).reveal() : QString();
    }
    // Joins flag and token into one text, such as "false:<null>", so that one comparison covers
    // both tables. The coalesce is needed because in SQL a null token would turn the whole
    // concatenation into null.
    QString profileRow()
    {
        return harness->sql(QStringLiteral("select u.has_google_calendar_enabled::text || ':' || coalesce(s.google_calendar_refresh_token, '<null>') "
                                           "from public.users u join public.user_secrets s on s.user_id = u.id where u.id = $1"),
                            {ann.id})
            .text(0, 0);
    }
    // The count in before must be taken ahead of the click; without it an equal message from an
    // earlier step would pass at once. A prefix is enough, since the error messages go on with a
    // varying cause.
    bool saysNext(const QString& message, int before)
    {
        return waitFor([&] { return window->shown.size() > before && window->shown.last().message.startsWith(message); }, 10000);
    }
    // Waits for both signs, because a message may appear before the section has finished its work
    // and enabled the switch again.
    bool settled() { return waitFor([&] { return !section->isConnectingGoogle() && section->googleSwitch()->isEnabled(); }); }
    // Makes updates of user_secrets raise an error while reads still work, so profileRow() can be
    // used meanwhile. The function is replaced if it exists, but the trigger is not, so a second
    // call needs allowProfileWrites() in between.
    void refuseProfileWrites()
    {
        harness->sql(QStringLiteral("create or replace function public.test_refuse_write() returns trigger language plpgsql as $$ "
                                    "begin raise exception 'writes are refused'; end $$"));
        harness->sql(QStringLiteral("create trigger test_refuse before update on public.user_secrets for each row "
                                    "execute function public.test_refuse_write()"));
    }
    void allowProfileWrites() { harness->sql(QStringLiteral("drop trigger test_refuse on public.user_secrets")); }

private slots:
    void initTestCase()
    {
        // Capturing starts ahead of the harness, the fakes and the sign-in, so that their output
        // is searched too.
        output = std::make_unique<CapturedOutput>();
        common::applyAppTheme(*qApp);
        HarnessOptions options;
        options.secrets.insert(QStringLiteral("GOOGLE_CLIENT_SECRET"), Secret(clientSecret));
        harness = std::make_unique<BackendHarness>(options);
        oauth = std::make_unique<FakeGoogleOAuth>(clientId, clientSecret);
        google = std::make_unique<FakeGoogleCalendar>(*oauth);
        // The environment is filled before the app connects and the page is built, so that both
        // find the loopback addresses.
        qputenv("GOOGLE_CLIENT_ID", clientId.toUtf8());
        qputenv("GOOGLE_AUTH_BASE_URL", oauth->baseUrl().toUtf8());
        qputenv("GOOGLE_TOKEN_BASE_URL", (oauth->baseUrl() + QStringLiteral("/")).toUtf8());
        qputenv("GOOGLE_API_BASE_URL", google->baseUrl().toUtf8());
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        // The public row takes the id of the account just created, which is what profileRow()
        // joins on. Its join also needs a user_secrets row for Ann, which is not inserted here.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name, avatar_url) values ($1::uuid, $2, '앤', 'undefined')"),
                     {ann.id, ann.email});
        QVERIFY(connectApp(*harness));
        // The cast gives null if the app runs on another kind of storage, and the tests need the
        // fake to look at its values directly.
        storage = std::dynamic_pointer_cast<FakeSecureStorage>(testing::appStorage());
        QVERIFY(storage);
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(kPassword)));

        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<SnackBarRecorder>();
        window->resize(1280, 900);
        router = testing::showRoutes(*window, *container, dir.filePath(QStringLiteral("prefs.ini")), QStringLiteral("/settings"));
        // The wait also sets section. Visibility is asked relative to the section, since the card
        // around it has not been expanded yet and isVisible() could still be false.
        QVERIFY(waitFor([&] {
            auto* screen = window->findChild<settings::SettingScreen*>();
            return screen && (section = screen->googleConnection()) && section->googleSwitch()->isVisibleTo(section);
        }));
        auto* card = testing::findChild<settings::ExpandableSection>(window.get(), QStringLiteral("connectionCard"));
        QVERIFY(card);
        // The switch and the cancel button have to be on screen to be clicked and to report
        // isVisible().
        card->setExpanded(true);
    }
    void cleanupTestCase()
    {
        // The window goes before the container its pages were built on, and the sign-out comes
        // before the app is disconnected because it still needs the client.
        window.reset();
        container.reset();
        await(testing::appClient().auth().signOut());
        testing::disconnectApp();
        // Finished after the shutdown steps, so their lines are part of the searched text. It is
        // then written to stdout, as the capture would otherwise swallow the test results.
        const QString text = output->finish();
        std::fwrite(text.toUtf8().constData(), 1, size_t(text.toUtf8().size()), stdout);
        for (const QString& secret : oauth->secrets())
            QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("a log line holds ") + secret.left(8)));
    }

    // While the browser has not answered the switch rests and "취소" ends the wait.
    void cancelWhileWaiting()
    {
        // With follow off, the opened address is recorded but the consent page is not visited,
        // which keeps the sign-in waiting.
        FollowingBrowser browser;
        browser.follow = false;
        const int before = int(window->shown.size());
        click(section->googleSwitch());
        QVERIFY(waitFor([&] { return !browser.opened.isEmpty() && section->cancelButton()->isVisible(); }));
        QVERIFY(!section->googleSwitch()->isEnabled());
        QVERIFY(!section->googleSwitch()->isChecked());
        click(section->googleSwitch()); // inactive: nothing starts
        click(section->cancelButton());
        // Cancelling is reported with the same message as a refused consent.
        QVERIFY(saysNext(QStringLiteral("Google Calendar 연동에 실패했습니다."), before));
        QVERIFY(settled());
        QVERIFY(!section->cancelButton()->isVisible());
        QVERIFY(!section->googleSwitch()->isChecked());
        QCOMPARE(profileRow(), QStringLiteral("false:<null>"));
    }

    void connectStoresFlagAndToken()
    {
        FollowingBrowser browser;
        const int before = int(window->shown.size());
        click(section->googleSwitch());
        // Checked right after the click, without a wait, so the switch has to be disabled before
        // the click handler returns.
        QVERIFY(!section->googleSwitch()->isEnabled());
        QVERIFY(saysNext(QStringLiteral("Google Calendar 연동이 완료되었습니다."), before));
        QVERIFY(settled());
        // An empty token would make the comparison with the row below pointless, and a search for
        // an empty text succeeds in every string.
        QVERIFY(!stored().isEmpty());
        QCOMPARE(profileRow(), QStringLiteral("true:") + stored());
        QVERIFY(section->googleSwitch()->isChecked());
        QCOMPARE(section->subtitle()->text(), QStringLiteral("연동됨"));
        // The users row itself holds no token.
        QVERIFY(!harness->sql(QStringLiteral("select row_to_json(u)::text from public.users u where id = $1"), {ann.id})
                     .text(0, 0)
                     .contains(stored()));
    }

    // Profile first: when its write fails the local tokens stay; then both go.
    void disconnectClearsProfileBeforeLocalTokens()
    {
        // Needs the connection made by connectStoresFlagAndToken(), so this function fails here
        // when run alone.
        QVERIFY(!stored().isEmpty());
        refuseProfileWrites();
        int before = int(window->shown.size());
        click(section->googleSwitch());
        QVERIFY(saysNext(QStringLiteral("오류가 발생했습니다: "), before));
        // Writes are allowed again only after the error was shown; earlier, the update might still
        // get through.
        allowProfileWrites();
        QVERIFY(settled());
        QVERIFY(!stored().isEmpty());
        QVERIFY(profileRow().startsWith(QStringLiteral("true:")));
        QVERIFY(section->googleSwitch()->isChecked());

        before = int(window->shown.size());
        click(section->googleSwitch());
        QVERIFY(saysNext(QStringLiteral("Google Calendar 연동이 해제되었습니다."), before));
        QVERIFY(settled());
        QCOMPARE(profileRow(), QStringLiteral("false:<null>"));
        QVERIFY(stored().isEmpty());
        QVERIFY(!storage->values.contains(keys::googleAccessToken));
        QCOMPARE(section->subtitle()->text(), QStringLiteral("연동되지 않음"));
    }

    void refusedConsentAndFailedWrite()
    {
        FollowingBrowser browser;
        oauth->consent = FakeGoogleOAuth::Consent::deny;
        int before = int(window->shown.size());
        click(section->googleSwitch());
        QVERIFY(saysNext(QStringLiteral("Google Calendar 연동에 실패했습니다."), before));
        QVERIFY(settled());
        QVERIFY(!section->googleSwitch()->isChecked());
        QCOMPARE(profileRow(), QStringLiteral("false:<null>"));
        // Consent is granted again for the second half, where the failure must come from the
        // profile write and not from Google.
        oauth->consent = FakeGoogleOAuth::Consent::grant;

        // Google says yes but the profile cannot be written: an error, no success, the switch usable again.
        refuseProfileWrites();
        before = int(window->shown.size());
        click(section->googleSwitch());
        QVERIFY(saysNext(QStringLiteral("오류가 발생했습니다: "), before));
        allowProfileWrites();
        QVERIFY(settled());
        // Goes through the messages since the click, not just the last one, so a success message
        // shown ahead of the error is noticed as well.
        for (int i = before; i < window->shown.size(); ++i)
            QVERIFY(!window->shown[i].message.contains(QStringLiteral("완료")));
        QVERIFY(!section->googleSwitch()->isChecked());
        QCOMPARE(profileRow(), QStringLiteral("false:<null>"));
    }
};

QTEST_MAIN(GoogleConnectionTest)
#include "google_connection_test.moc"
