// Google Calendar against loopback fakes of Google's OAuth and Calendar
// endpoints and the devserver: sign-in on a free loopback port, the tokens in
// secure storage, the Calendar calls with renewal, the calendar screen's
// sync passes and the appointment flows' Google steps. No log line of the
// whole binary may hold a code, a token or the client secret.

#include "common/services/signed_in_user.h"
#include "core/state/provider_container.h"
#include "core/time.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/calendar_view/todo_drag.h"
#include "features/calendar/views/google_calendar_sync.h"
#include "features/settings/service/google_calendar_service.h"
#include "platform/secure_storage/secure_storage_keys.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/captured_output.h"
#include "support/fakes/fake_google_calendar.h"
#include "support/fakes/fake_google_oauth.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>
#include <algorithm>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;
using namespace std::chrono_literals;
using settings::GoogleCalendarService;
namespace keys = platform::securekeys;

namespace {
// The OAuth fake and the application's environment both get this value, so the two sides agree on
// the client.
const QString clientId = QStringLiteral("1234-abc.apps.googleusercontent.com");
// Given to the devserver's secrets and to the OAuth fake, but not put into the application's
// environment. It is one of the texts that must not turn up in the log.
const QString clientSecret = QStringLiteral("GOCSPX-test-client-secret");
} // namespace

// The tests run in order of declaration and share one service, one secure storage and one pair of
// fakes. Some sign in by themselves when needed, but flowsReachGoogle needs the connection that
// syncPasses leaves, and anotherAccountStartsUnconnected has to be last because it signs the
// container in as Bob. Whatever a test changes on the service or the fakes stays in force until it
// is set back.
class GoogleCalendarTest : public QObject {
    Q_OBJECT
    std::unique_ptr<CapturedOutput> output;
    // The devserver also holds the client secret, which initTestCase passes in through its
    // options.
    std::unique_ptr<BackendHarness> harness;
    std::unique_ptr<FakeGoogleOAuth> oauth;
    // Built on the OAuth fake by reference, so it is declared after it and destroyed before it.
    std::unique_ptr<FakeGoogleCalendar> google;
    TestUser ann, bob;
    std::unique_ptr<testing::AppContainer> container;
    // The very storage the application writes to, so the tests can read the tokens from it
    // directly.
    std::shared_ptr<FakeSecureStorage> storage;
    // Ann's service. Holding it here keeps it alive after the container has moved on to another
    // account, which the last test depends on.
    std::shared_ptr<GoogleCalendarService> service;
    // 10:00 local time on the day after the test object is made. Events are placed by offsets from
    // it: 3600 s is 11:00, 14400 s is 14:00. It is fixed once, so all tests mean the same day.
    const QDateTime tomorrow = QDateTime(QDate::currentDate().addDays(1), QTime(10, 0));

    // The redirect address is itself percent-encoded inside the query, so it is decoded fully
    // before it is parsed as an address: a value ending in %3A50123%2F gives port 50123.
    static quint16 portOf(const QUrl& url)
    {
        return quint16(QUrl(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port());
    }
    // Tries to listen on the port. The probe is a local, so the port is released again on return
    // and the check does not occupy it.
    static bool portIsFree(quint16 port)
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, port);
    }
    // A sign-in whose browser only records the address: the task and the address.
    std::pair<QCoro::Task<bool>, QUrl> startSignIn(FollowingBrowser& browser)
    {
        // With follow off the sign-in stays open with its listener running, and the caller decides
        // what happens next. The browser is the caller's and has to live until the returned task
        // is done.
        browser.follow = false;
        QCoro::Task<bool> task = service->signInWithGoogle();
        waitFor([&] { return !browser.opened.isEmpty(); });
        // The task can only be moved, not copied, and the caller has to await it. If no address
        // was opened in time, value(0) gives an empty one instead of reading past the end.
        return {std::move(task), browser.opened.value(0)};
    }
    QString stored(const QString& key) const
    {
        // A missing key gives an empty text, so callers that must tell missing from empty look at
        // storage->values themselves.
        return storage->values.contains(key) ? storage->values.value(key).reveal() : QString();
    }
    bool signIn()
    {
        // A browser with its default settings goes through the consent to the end. It lives until
        // the await is over, so the whole sign-in can use it.
        FollowingBrowser browser;
        return await(service->signInWithGoogle());
    }
    QString sql(const QString& statement, const devserver::PgParams& params = {})
    {
        // Gives only the first cell, as text, which suits counts, single columns and inserts with
        // returning.
        return harness->sql(statement, params).text(0, 0);
    }
    // An empty answer means that no such row exists. The creator is part of the search because two
    // users can each have a row for the same Google event.
    QString appointmentOf(const QString& eventId, const QString& creator)
    {
        const auto rows = harness->sql(QStringLiteral("select id::text from public.appointments where google_event_id = $1 "
                                                      "and creator_id = $2::uuid"),
                                       {eventId, creator});
        // The row count is checked first, since a missing row is a normal answer here.
        return rows.rows() ? rows.text(0, 0) : QString();
    }
    // Sends Qt's own signal by hand, as if the application had just become active, without
    // depending on a window system to change the focus.
    void resume() { emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); }

private slots:
    // The log capture starts before anything else, so lines written during the setup are searched
    // for secrets too. The fakes follow, as their addresses have to be in the environment before
    // the application connects and the service is read.
    void initTestCase()
    {
        output = std::make_unique<CapturedOutput>();
        HarnessOptions options;
        // The secret must be in the options before the harness is built from them.
        options.secrets.insert(QStringLiteral("GOOGLE_CLIENT_SECRET"), Secret(clientSecret));
        harness = std::make_unique<BackendHarness>(options);
        oauth = std::make_unique<FakeGoogleOAuth>(clientId, clientSecret);
        google = std::make_unique<FakeGoogleCalendar>(*oauth);
        qputenv("GOOGLE_CLIENT_ID", clientId.toUtf8());
        qputenv("GOOGLE_AUTH_BASE_URL", oauth->baseUrl().toUtf8());
        // The token address ends in a slash while the other two do not, so both forms have to lead
        // to the right path.
        qputenv("GOOGLE_TOKEN_BASE_URL", (oauth->baseUrl() + QStringLiteral("/")).toUtf8());
        qputenv("GOOGLE_API_BASE_URL", google->baseUrl().toUtf8());
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        // Each pair holds a pointer to the user and the name for the profile row.
        for (const auto& [user, name] : {std::pair{&ann, "ann"}, std::pair{&bob, "bob"}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user->id, user->email, QString::fromLatin1(name)});
        QVERIFY(connectApp(*harness));
        // The storage is fetched after connectApp and has to be the fake. With another type the
        // cast gives null and the setup stops here.
        storage = std::dynamic_pointer_cast<FakeSecureStorage>(testing::appStorage());
        QVERIFY(storage);
        container = std::make_unique<testing::AppContainer>();
        // createUser was called without a password above, so this text has to match the harness's
        // default.
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(QStringLiteral("password-123"))));
        // The service is the signed-in account's: read it once the container knows Ann.
        QVERIFY(waitFor([&] { return container->read(common::signedInUserIdProvider) == ann.id; }));
        service = container->read(settings::googleCalendarServiceProvider);
    }

    // Service and container are released before the connection. Only then is the capture closed,
    // so whatever the teardown logs is searched as well. The OAuth fake stays alive, since it
    // supplies the list of secrets.
    void cleanupTestCase()
    {
        service.reset();
        container.reset();
        testing::disconnectApp();
        const QString text = output->finish();
        // The captured text is written out again, because the capture would otherwise swallow the
        // test's own output.
        std::fwrite(text.toUtf8().constData(), 1, size_t(text.toUtf8().size()), stdout);
        // An empty capture would let the search below pass without having looked at anything.
        QVERIFY(!text.isEmpty());
        // On a hit only the first eight characters are printed, enough to tell which value it was
        // without putting the whole of it into the output.
        for (const QString& secret : oauth->secrets())
            QVERIFY2(!text.contains(secret), qPrintable(QStringLiteral("a log line holds ") + secret.left(8)));
    }

    void pkcePair()
    {
        const QString verifier = GoogleCalendarService::generateCodeVerifier();
        // 128 characters is the upper limit PKCE allows for a verifier.
        QCOMPARE(verifier.size(), 128);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(verifier).hasMatch());
        // The example pair of RFC 7636, so the hash and the base64url form without padding are
        // checked against a known answer and not against the service's own code.
        QCOMPARE(GoogleCalendarService::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    // The address holds the eight parameters in order, then the state; the
    // listener waits through other paths and wrong states, and success stores the tokens.
    void signInStoresTheTokens()
    {
        FollowingBrowser browser;
        // The browser only records the address here, so the listener is still waiting while the
        // address is examined and the stray requests are sent.
        auto [task, address] = startSignIn(browser);
        QStringList names;
        for (const auto& [name, value] : QUrlQuery(address).queryItems())
            names << name;
        // A list comparison fixes the order as well as the names, and an extra parameter would
        // fail it too.
        QCOMPARE(names, (QStringList{"response_type", "client_id", "redirect_uri", "scope", "access_type", "prompt",
                                     "code_challenge", "code_challenge_method", "state"}));
        const QUrlQuery query(address);
        // A SHA-256 digest has 32 bytes, or 256 bits; at six bits a character that takes 43
        // characters without padding.
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43);
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        const quint16 port = portOf(address);
        QVERIFY(port != 0);
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 QStringLiteral("http://127.0.0.1:%1/").arg(port));

        QNetworkAccessManager network;
        // The first request has a wrong path, the second the right path and a code but a foreign
        // state. Both must get 404, and the code of the second must not be taken.
        for (const QString& stray : {QStringLiteral("/favicon.ico"), QStringLiteral("/?state=other&code=stolen")}) {
            QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(stray))));
            QVERIFY(waitFor([&] { return reply->isFinished(); }));
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
            reply->deleteLater();
        }
        // Still signing in after both strays: neither request may end the wait.
        QVERIFY(service->isSigningIn());
        // Now the recorded address is followed for real, so the consent leads back to the listener
        // with the matching state.
        browser.follow = true;
        browser.open(address);
        QVERIFY(await(std::move(task)));
        QVERIFY(service->isConnected());
        // The sign-in can be done before the browser has its final page, so the status is waited
        // for instead of compared at once.
        QVERIFY(waitFor([&] { return browser.lastStatus == 200; }));
        // The listener must be closed once the sign-in is over.
        QVERIFY(portIsFree(port));
        QVERIFY(stored(keys::googleAccessToken).startsWith(QStringLiteral("ya29.")));
        QVERIFY(stored(keys::googleRefreshToken).startsWith(QStringLiteral("1//")));
        // The lifetime is kept as text, exactly as the token answer gave it in seconds.
        QCOMPARE(stored(keys::googleExpiresIn), QStringLiteral("3599"));
        QVERIFY(!stored(keys::googleExpiresAt).isEmpty());
    }

    // The rows differ in where the sign-in breaks: two at the consent, one at the token request,
    // and two while the listener waits for a browser that does not come.
    void signInFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("access denied") << "deny";
        QTest::newRow("calendar scope not granted") << "narrow";
        QTest::newRow("token answer 400") << "token400";
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("cancelled") << "cancel";
    }

    // Each gives false, leaves the store as it was and frees the port.
    void signInFailures()
    {
        QFETCH(QString, how);
        // The store already holds the tokens of the earlier successful sign-in, so a failed
        // attempt must neither overwrite nor remove them. The copy is compared as a whole at the
        // end.
        const QHash<QString, Secret> before = storage->values;
        FollowingBrowser browser;
        // The rows about the token answer, the time-out and the cancelling fall through to a
        // granted consent, so consent cannot be what fails them.
        oauth->consent = how == u"deny"     ? FakeGoogleOAuth::Consent::deny
                         : how == u"narrow" ? FakeGoogleOAuth::Consent::narrowScope
                                            : FakeGoogleOAuth::Consent::grant;
        if (how == u"token400")
            oauth->nextTokenFailure = std::pair{400, QStringLiteral("invalid_request")};
        // Set before the sign-in starts. Only the time-out row gets 300 ms; the others get five
        // minutes, so none of them can pass by merely running out of time.
        service->setSignInTimeout(how == u"timeout" ? 300ms : std::chrono::milliseconds(std::chrono::minutes(5)));
        auto [task, address] = startSignIn(browser);
        // For the time-out row nothing is done at all: the address stays unopened and the await
        // below lasts until the limit is reached.
        if (how == u"cancel")
            service->cancelSignIn();
        else if (how != u"timeout") {
            browser.follow = true;
            browser.open(address);
        }
        QVERIFY(!await(std::move(task)));
        // The fake and the service are shared by all rows and the later tests, so consent and time
        // limit go back to their normal values here.
        oauth->consent = FakeGoogleOAuth::Consent::grant;
        service->setSignInTimeout(std::chrono::minutes(5));
        QVERIFY(portIsFree(portOf(address)));
        QVERIFY(storage->values == before);
    }

    // Insert in UTC, a patch that keeps what Google holds beyond the five
    // fields, delete; a refused token is renewed once and the call repeated.
    void calendarCalls()
    {
        // Uses the connection left by the sign-in test and signs in only when there is none, so
        // the test also works when run alone.
        QVERIFY(service->isConnected() || signIn());
        const QDateTime nine(QDate::currentDate().addDays(2), QTime(9, 0));
        const QString id = await(service->insertEvent(QStringLiteral("치과"), nine, nine.addSecs(1800), QString(), QString()));
        QVERIFY(!id.isEmpty());
        // The body as the fake received it, which shows what was sent and not what the service
        // believes it sent.
        const QJsonObject sent = google->requestsTo(FakeGoogleCalendar::eventsPath).last().json().toObject();
        QCOMPARE(sent.value("start").toObject().value("timeZone").toString(), QStringLiteral("UTC"));
        // QDateTime compares instants, so a UTC text equals the local nine o'clock it stands for.
        // At UTC+9 the text holds 00:00 with a Z.
        QCOMPARE(QDateTime::fromString(sent.value("start").toObject().value("dateTime").toString(), Qt::ISODate), nine);
        QVERIFY(sent.value("start").toObject().value("dateTime").toString().endsWith(u'Z'));

        // Attendees and a colour are added on Google's side only. The application does not send
        // them, so they survive only if the update is a patch and not a full replacement.
        google->changeEvent(id, QJsonObject{{"attendees", QJsonArray{QJsonObject{{"email", "c@example.com"}}}},
                                            {"colorId", "5"}});
        // The next request is refused as unauthorised. The update must still succeed from the
        // caller's point of view.
        google->failNext(401);
        const int renewals = oauth->refreshGrants();
        google->clearRequests();
        await(service->updateEvent(id, QStringLiteral("치과 예약"), nine, nine.addSecs(3600), QStringLiteral("카드"),
                                   QStringLiteral("역삼")));

        // Exactly one more renewal: none would mean that the refusal was not handled, two that the
        // renewed token was not used.
        QCOMPARE(oauth->refreshGrants(), renewals + 1);
        const QJsonObject patched = google->event(id);
        QCOMPARE(patched.value("summary").toString(), QStringLiteral("치과 예약"));
        // Both the attendee and the colour set by the fake are still there after title, times,
        // description and place were changed.
        QCOMPARE(patched.value("attendees").toArray().size(), 1);
        QCOMPARE(patched.value("colorId").toString(), QStringLiteral("5"));

        // An access token whose time is up is renewed before the call.
        oauth->expiresIn = 30;
        // Connecting again from the stored refresh token brings in an access token with a lifetime
        // of 30 s. The renewals are counted only after this, so the one found below belongs to the
        // deletion.
        QVERIFY(await(service->initializeFromStoredCredentials(Secret(stored(keys::googleRefreshToken)))));
        const int before = oauth->refreshGrants();
        await(service->deleteEvent(id));
        // The token still had most of its 30 s left, so the service must treat a token this close
        // to its end as used up instead of waiting for a refusal.
        QCOMPARE(oauth->refreshGrants(), before + 1);
        // A deleted event stays in the fake with the status cancelled, so a deletion can be
        // checked by its status.
        QCOMPARE(google->event(id).value("status").toString(), QStringLiteral("cancelled"));
        oauth->expiresIn = 3599;
        // Back to a token with the normal lifetime, so that later calls do not each ask for a
        // renewal first.
        QVERIFY(await(service->initializeFromStoredCredentials(Secret(stored(keys::googleRefreshToken)))));
        QVERIFY_THROWS_EXCEPTION(Error, await(service->deleteEvent(id))); // 410 the second time
    }

    void signOutAndRevokedRefresh()
    {
        QVERIFY(service->isConnected() || signIn());
        await(service->signOut());
        QVERIFY(!service->isConnected());
        // Signing out has to clear the storage too; tokens left there would outlive the
        // connection.
        for (const QString& key : {keys::googleAccessToken, keys::googleRefreshToken, keys::googleExpiresIn})
            QVERIFY(!storage->values.contains(key));
        // A try block instead of the macro, because the message of the error is compared and not
        // only its type.
        try {
            await(service->listEvents());
            QFAIL("listed while signed out");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Not connected to Google Calendar"));
        }

        // invalid_grant on a renewal disconnects.
        QVERIFY(signIn());
        // Both steps are needed: the 401 makes the service ask for a new access token, and the
        // revoked refresh token makes that request fail for good.
        oauth->revokeRefreshTokens();
        google->failNext(401);
        QVERIFY_THROWS_EXCEPTION(Error, await(service->listEvents()));
        // A refused renewal cannot be cured by trying again, so the service drops the connection
        // and the stored token.
        QVERIFY(!service->isConnected());
        QVERIFY(!storage->values.contains(keys::googleAccessToken));
    }

    // The calendar screen: import at start, passes on resume, deletions only
    // inside the listed window and after a whole listing, reminders that follow.
    void syncPasses()
    {
        QVERIFY(signIn());
        // Read before signOut empties the storage. It goes into the account's row below, from
        // which the screen connects.
        const QString refresh = stored(keys::googleRefreshToken);
        // The screen's automatic connection depends on both this flag and the stored refresh
        // token.
        harness->sql(QStringLiteral("update public.users set has_google_calendar_enabled = true where id = $1::uuid"), {ann.id});
        harness->sql(QStringLiteral("update public.user_secrets set google_calendar_refresh_token = $2 where user_id = $1::uuid"),
                     {ann.id, refresh});
        await(service->signOut()); // the screen connects from the profile
        // Three events do not fit on a page of two, so an import that reads only the first page
        // would miss one.
        google->pageSize = 2;
        const QString meeting = google->addTimedEvent(QStringLiteral("회의"), tomorrow, tomorrow.addSecs(3600));
        const QString lunch = google->addTimedEvent(QStringLiteral("점심"), tomorrow.addSecs(7200), tomorrow.addSecs(10800));
        // An all-day event, with a date instead of a dateTime. It must be left out of the import,
        // which is checked below.
        const QString holiday = google->addEvent(QJsonObject{{"summary", "휴일"},
                                                             {"start", QJsonObject{{"date", tomorrow.date().toString(Qt::ISODate)}}},
                                                             {"end", QJsonObject{{"date", tomorrow.date().addDays(1).toString(Qt::ISODate)}}}});
        // Bob's import of a shared event, and Ann's row of an event far beyond the window.
        harness->sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, end_time, "
                                    "google_event_id) values ($1::uuid, array[$1::uuid], 'bob', '#2196f3', $2, $3, 'shared-1')"),
                     {bob.id, timeutil::toIso(tomorrow), timeutil::toIso(tomorrow.addSecs(60))});
        // Neither far-1 nor shared-1 exists in the fake calendar. A pass that deleted every row
        // whose event it cannot find would remove both, so they guard the limits of the deletion:
        // the listed window and the account's own rows.
        const QDateTime far = tomorrow.addDays(300);
        harness->sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, end_time, "
                                    "google_event_id) values ($1::uuid, array[$1::uuid], 'far', '#2196f3', $2, $3, 'far-1')"),
                     {ann.id, timeutil::toIso(far), timeutil::toIso(far.addSecs(60))});

        SnackBarRecorder host;
        host.resize(shotWindowSize());
        // The host is the parent, so the screen would go with it, but it is deleted by hand at the
        // end of the test, while service and container are still there.
        auto* screen = new CalendarScreen(*container, &host);
        screen->resize(shotWindowSize());
        host.show();
        QVERIFY(waitFor([&] { return !appointmentOf(meeting, ann.id).isEmpty() && !appointmentOf(lunch, ann.id).isEmpty(); }));
        // The rows can be there before the pass has finished, so the end of the pass is awaited
        // separately, for up to ten seconds.
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));
        screen->controller().setView(CalendarViewKind::day);
        screen->controller().setDisplayDate(tomorrow);
        // One hour before the first event, at 09:00, so that the events are in view. The short
        // wait lets the view settle before the picture is taken.
        screen->calendarView().scrollToTime(tomorrow.addSecs(-3600));
        QTest::qWait(300);
        saveScreenshot(&host, QStringLiteral("48-google-imported-day"));
        screen->controller().setView(CalendarViewKind::timelineWeek);
        // Importing must make one row per event, not one per pass.
        QCOMPARE(sql(QStringLiteral("select count(*) from public.appointments where creator_id = $1::uuid and google_event_id = $2"),
                     {ann.id, meeting}),
                 QStringLiteral("1"));
        QVERIFY(appointmentOf(holiday, ann.id).isEmpty());
        // The row's id is kept, so the checks below also show that later passes change this row
        // and do not replace it.
        const QString id = appointmentOf(meeting, ann.id);
        QCOMPARE(sql(QStringLiteral("select color from public.appointments where id = $1::uuid"), {id}), QStringLiteral("#2196f3"));

        // A rename in Google, then the application comes forward: five resumes make two passes.
        google->changeEvent(meeting, QJsonObject{{"summary", "주간 회의"}});
        // Taken before the signals. The difference of two below counts whole listings, not pages,
        // since the events still need more than one page.
        const int listings = google->listings();
        for (int i = 0; i < 5; ++i)
            resume();
        QVERIFY(waitFor([&] { return sql(QStringLiteral("select title from public.appointments where id = $1::uuid"), {id}) ==
                                     QStringLiteral("주간 회의"); }));
        // The title is already right after the first pass. Waiting until the sync is idle makes
        // sure that the second pass is counted too.
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));
        QCOMPARE(google->listings(), listings + 2);

        // A start moved in Google re-arms the reminder; hiding and showing the window asks for the pass.
        harness->sql(QStringLiteral("update public.appointments set pre_notification_time = 1800 where id = $1::uuid"), {id});
        // 11:00, one hour after the old start. With the lead of 1800 s the reminder has to move to
        // 10:30.
        const QDateTime later = tomorrow.addSecs(3600);
        google->changeEvent(meeting, QJsonObject{{"start", QJsonObject{{"dateTime", later.toUTC().toString(Qt::ISODate)}}},
                                                 {"end", QJsonObject{{"dateTime", later.addSecs(3600).toUTC().toString(Qt::ISODate)}}}});
        host.hide();
        host.show();
        // Asks again on each call, as the timer is replaced or removed while the test waits. The
        // appointment's id is the key.
        const auto pending = [&] { return NotificationService::instance().pendingNotification(id); };
        QVERIFY(waitFor([&] { return pending() && pending()->fireTime == later.addSecs(-1800); }));
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));

        // An interrupted listing deletes nothing; a whole one deletes the vanished event and its reminder.
        google->removeEvent(meeting);
        // With one event per page the remaining events need more than one request, so a failure
        // can fall in the middle of a listing.
        google->pageSize = 1;
        google->failNext(500, "GET", 1);
        resume();
        // Once the prepared failure is used up, the interrupted pass has met it.
        QVERIFY(waitFor([&] { return google->pendingFailures() == 0; }));
        QTest::qWait(300); // the failed pass has ended; the burst's second pass comes 2 s later
        // The event was missing from what the broken listing delivered, but missing from a partial
        // list proves nothing, so the row has to stay.
        QVERIFY(!appointmentOf(meeting, ann.id).isEmpty());
        // The next pass lists everything, finds the event gone and deletes the row.
        QVERIFY(waitFor([&] { return appointmentOf(meeting, ann.id).isEmpty(); }));
        QVERIFY(!pending());
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));
        // Both guard rows have survived the import and the deletion above.
        QVERIFY(!appointmentOf(QStringLiteral("far-1"), ann.id).isEmpty());
        QVERIFY(!appointmentOf(QStringLiteral("shared-1"), bob.id).isEmpty());
        // Deleted before the host, which then no longer has it as a child, so it is not destroyed
        // twice.
        delete screen;
    }

    // The flows' Google steps: create (cleaned up when the row fails), edit,
    // move, resize and delete reach Google; an edit that failed to reach it
    // is pushed by the next pass instead of being overwritten.
    void flowsReachGoogle()
    {
        // There is no sign-in here: the connection is the one that the calendar screen made in
        // syncPasses.
        QVERIFY(service->isConnected());
        SnackBarRecorder host;
        host.resize(shotWindowSize());
        auto* screen = new CalendarScreen(*container, &host);
        screen->resize(shotWindowSize());
        host.show();
        // The new screen starts with a pass of its own. It has to be over first, or its requests
        // would mix with those the flows are checked for.
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));

        // From 14:00 to 15:00 local time, without an id, since the row does not exist yet.
        CalendarEntry entry{QString(), tomorrow.addSecs(14400), tomorrow.addSecs(18000), QStringLiteral("새 일정"),
                            QStringLiteral("회의실"), QString(), QColor(0x21, 0x96, 0xf3), {ann.id}};
        await(screen->onSaveNewAppointment(entry, 0s));
        // The event's id has to be stored with the row; every later edit, move or deletion finds
        // the event by it.
        const QString eventId = sql(QStringLiteral("select google_event_id from public.appointments where title = '새 일정'"));
        QVERIFY(!eventId.isEmpty());
        QCOMPARE(google->event(eventId).value("start").toObject().value("timeZone").toString(), QStringLiteral("UTC"));

        // The partner below is no valid user id, so the row cannot be stored after the event has
        // been made. An equal count afterwards shows that the event was taken away again. The
        // failed save does not throw at the caller.
        const int live = google->liveEvents();
        CalendarEntry broken = entry;
        broken.subject = QStringLiteral("깨진 일정");
        broken.resourceIds = {QStringLiteral("not-a-user-id")};
        await(screen->onSaveNewAppointment(broken, 0s));
        QCOMPARE(google->liveEvents(), live);

        const QString id = sql(QStringLiteral("select id::text from public.appointments where title = '새 일정'"));
        // The flows take the entry before and after the change, so a copy with the stored id is
        // kept as the starting point.
        CalendarEntry stored = entry;
        stored.id = id;
        CalendarEntry edited = stored;
        edited.subject = QStringLiteral("고친 일정");
        google->clearRequests();
        await(screen->onEditAppointment(stored, edited, 0s));
        QCOMPARE(google->event(eventId).value("summary").toString(), QStringLiteral("고친 일정"));
        // The last request being a PATCH shows that the existing event was changed and not
        // replaced by a new one.
        QCOMPARE(google->requests().last().method, QByteArray("PATCH"));

        // The push fails: the next pass sends the edit instead of taking Google's title.
        CalendarEntry again = edited;
        again.subject = QStringLiteral("다시 고침");
        // Only the PATCH fails, so the row is stored with the new title while Google keeps the old
        // one. The next pass then meets two different titles and has to know that the local one is
        // newer.
        google->failNext(500, "PATCH");
        await(screen->onEditAppointment(edited, again, 0s));
        QCOMPARE(google->event(eventId).value("summary").toString(), QStringLiteral("고친 일정"));
        resume();
        QVERIFY(waitFor([&] { return google->event(eventId).value("summary").toString() == QStringLiteral("다시 고침"); }));
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));
        // The row is checked after the pass is over, since an import late in the same pass could
        // still have put the old title back.
        QCOMPARE(sql(QStringLiteral("select title from public.appointments where id = $1::uuid"), {id}), QStringLiteral("다시 고침"));

        // A row without an event gets one at its edit.
        const QString plain = sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, "
                                                 "end_time) values ($1::uuid, array[$1::uuid], '로컬', '#2196f3', $2, $3) returning id::text"),
                                  {ann.id, timeutil::toIso(tomorrow), timeutil::toIso(tomorrow.addSecs(600))});
        // The same entry is used as old and new value below: the missing event is made even though
        // no field changed.
        CalendarEntry local{plain, tomorrow, tomorrow.addSecs(600), QStringLiteral("로컬"), QString(), QString(),
                            QColor(0x21, 0x96, 0xf3), {ann.id}};
        await(screen->onEditAppointment(local, local, 0s));
        const QString made = sql(QStringLiteral("select google_event_id from public.appointments where id = $1::uuid"), {plain});
        QVERIFY(!made.isEmpty());
        QCOMPARE(google->event(made).value("summary").toString(), QStringLiteral("로컬"));

        // Move and resize in the day view patch the event's times; a failing patch still stores the resize.
        screen->controller().setView(CalendarViewKind::day);
        screen->controller().setDisplayDate(tomorrow);
        // The view's list is rebuilt when rows change, so a position is looked up again right
        // before each use. -1 means that the appointment is not shown yet.
        const auto index = [&] {
            const QList<CalendarEntry>& shown = screen->calendarView().entries();
            for (int i = 0; i < shown.size(); ++i)
                if (shown[i].id == id)
                    return i;
            return -1;
        };
        QVERIFY(waitFor([&] { return index() >= 0; }));
        // 16:00, six hours after the anchor. Moving keeps the length at one hour.
        const QDateTime moved = tomorrow.addSecs(21600);
        screen->onEntryMoved(index(), moved, moved.addSecs(3600), 0, 0);
        QVERIFY(waitFor([&] {
            return QDateTime::fromString(google->event(eventId).value("start").toObject().value("dateTime").toString(),
                                         Qt::ISODate) == moved;
        }));
        // The view has to show the new start before the resize, which works on the entry at the
        // given position.
        QVERIFY(waitFor([&] { return index() >= 0 && screen->calendarView().entries()[index()].start == moved; }));
        google->failNext(500, "PATCH");
        // The new end is 18:00, so the stored length becomes two hours, which PostgreSQL writes as
        // 02:00:00. It must be stored although the patch is refused.
        screen->onEntryResized(index(), moved, moved.addSecs(7200), 0);
        QVERIFY(waitFor([&] {
            return sql(QStringLiteral("select (end_time - start_time)::text from public.appointments where id = $1::uuid"), {id}) ==
                   QStringLiteral("02:00:00");
        }));

        // A partner's edit of Bob's appointment makes or changes no event in Ann's calendar.
        const QString bobs = sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, "
                                                "end_time) values ($1::uuid, array[$1::uuid, $2::uuid], '보람 회의', '#2196f3', $3, $4) "
                                                "returning id::text"),
                                 {bob.id, ann.id, timeutil::toIso(tomorrow), timeutil::toIso(tomorrow.addSecs(600))});
        CalendarEntry theirs{bobs, tomorrow, tomorrow.addSecs(600), QStringLiteral("보람 회의"), QString(), QString(),
                             QColor(0x21, 0x96, 0xf3), {bob.id, ann.id}};
        // Cleared directly before the edit, so that an empty list afterwards means that the edit
        // sent no request of any kind.
        google->clearRequests();
        await(screen->onEditAppointment(theirs, theirs, 0s));
        QVERIFY(google->requests().isEmpty());

        // A todo dropped on the own row makes an appointment and no event.
        const QString project = sql(QStringLiteral("insert into public.projects (title, creator_id) values ('보고', $1::uuid) "
                                                   "returning id::text"),
                                    {ann.id});
        TodoModel todo;
        todo.projectId = project;
        todo.content = QStringLiteral("보고서 쓰기");
        todo.id = sql(QStringLiteral("insert into public.project_todos (project_id, content) values ($1::uuid, $2) returning id::text"),
                      {project, todo.content});
        screen->controller().setView(CalendarViewKind::timelineWeek);
        // The project was inserted straight into the table, so it reaches the provider some time
        // later. valueOrNull is null while there is no list yet, and that counts as not arrived.
        QVERIFY(waitFor([&] {
            const state::AsyncValue<QList<ProjectModel>> listed = container->read(projectsStreamProvider);
            const QList<ProjectModel>* projects = listed.valueOrNull();
            return projects && std::any_of(projects->begin(), projects->end(),
                                           [&](const ProjectModel& p) { return p.id == project; });
        }));
        google->clearRequests();
        // 18:00 local time, eight hours after the anchor, on a free calendar cell.
        screen->onTodoDropped(todoDragData(todo), CalendarHit{CalendarTarget::calendarCell, tomorrow.addSecs(28800), 0, -1});
        QVERIFY(waitFor([&] {
            return sql(QStringLiteral("select count(*) from public.appointments where title = '보고서 쓰기'")) == QStringLiteral("1");
        }));
        // That nothing is sent cannot be waited for, so a late request gets 200 ms to show up
        // before the list is checked.
        QTest::qWait(200);
        QVERIFY(google->requests().isEmpty());
        screen->calendarView().scrollToTime(tomorrow.addSecs(-3600));
        QTest::qWait(300);
        saveScreenshot(&host, QStringLiteral("49-google-flows-timeline"));

        // This copy still has the first title and times, while the row has since been renamed,
        // moved and resized. Its id is what has to lead to the right row and event.
        CalendarEntry last = stored;
        await(screen->onDeleteAppointment(last));
        QCOMPARE(google->event(eventId).value("status").toString(), QStringLiteral("cancelled"));

        // A deletion that failed to reach Google is sent by the next pass, not undone by an import.
        CalendarEntry doomed = entry;
        doomed.subject = QStringLiteral("지울 일정");
        await(screen->onSaveNewAppointment(doomed, 0s));
        const QString doomedEvent = sql(QStringLiteral("select google_event_id from public.appointments where title = '지울 일정'"));
        QVERIFY(!doomedEvent.isEmpty());
        // The save does not give the id back, so it is looked up through the event before the
        // entry can be deleted.
        doomed.id = appointmentOf(doomedEvent, ann.id);
        google->failNext(500, "DELETE");
        await(screen->onDeleteAppointment(doomed));
        // The local deletion stands even though Google refused its part, and the event is still
        // confirmed there. A plain import would now bring the appointment back.
        QVERIFY(appointmentOf(doomedEvent, ann.id).isEmpty());
        QCOMPARE(google->event(doomedEvent).value("status").toString(), QStringLiteral("confirmed"));
        resume();
        QVERIFY(waitFor([&] { return google->event(doomedEvent).value("status").toString() == QStringLiteral("cancelled"); }));
        QVERIFY(waitFor([&] { return !screen->googleSync().isBusy(); }, 10000));
        // Checked again after the pass has ended: the event was cancelled and no row was made from
        // it.
        QVERIFY(appointmentOf(doomedEvent, ann.id).isEmpty());
        delete screen;
    }

    // Another account signed in to the window gets a service of its own, not
    // Ann's connection to her calendar.
    void anotherAccountStartsUnconnected()
    {
        // Ann's connection has to be live at this point, otherwise an unconnected service for Bob
        // would prove nothing.
        QVERIFY(service->isConnected());
        await(container->read(authentication::autRepo)->signIn(bob.email, Secret(QStringLiteral("password-123"))));
        // The change of account reaches the providers later than the end of the sign-in, so the
        // service is read only once the container knows Bob.
        QVERIFY(waitFor([&] { return container->read(common::signedInUserIdProvider) == bob.id; }));
        const std::shared_ptr<GoogleCalendarService> bobs = container->read(settings::googleCalendarServiceProvider);
        // Ann's service is still held by the member, so a new object cannot have the same address
        // and differing pointers really mean two services.
        QVERIFY(bobs != service);
        QVERIFY(!bobs->isConnected());
    }
};

// Supplies main and the application object. The tests need it for windows, timers and network
// replies, and resume sends its signal through it.
QTEST_MAIN(GoogleCalendarTest)
#include "google_calendar_test.moc"
