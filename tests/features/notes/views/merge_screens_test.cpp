// The merge request list, the merge screen and the simple merge screen on the
// router against the devserver: Ann owns a public note, Bob and Cho propose.
// Empty texts by mode, day groups, the user panel's search, ages, approval
// up through the list, rejection back to it, failures shown, and the
// requester's delete.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/rich_text/delta_viewer.h"
#include "common/theme/app_theme.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/views/merge/create_merge_request_dialog.h"
#include "features/notes/views/merge/merge_request_list_screen.h"
#include "features/notes/views/merge/merge_screen.h"
#include "features/notes/views/merge/merge_viewer.h"
#include "features/notes/views/merge/simple_merge_screen.h"
#include "platform/preferences/preferences.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "router/routes.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/routed_window.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <list>

using namespace vantorel;
using namespace vantorel::testing;
using notes::MergeRequestListScreen;

namespace {

// Used both to create the accounts in initTestCase() and to sign them in, so signIn() works for
// each of the three users without carrying a password along.
const QString kPassword = QStringLiteral("password-123");


} // namespace

// The backend, the accounts and the signed-in session last for the whole run, while init() and
// cleanup() give each test function its own container, window and router. Database rows stay
// behind between functions, so a test that needs requests makes its own note and looks only at
// that note's requests.
class MergeScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob, cho;
    QTemporaryDir dir;
    // Screens are built with a reference to this container, so it has to exist before the first
    // one and must outlive the window that holds them.
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<SnackBarRecorder> window;
    // Set anew by init() for each test function. pushed() and pushList() read it when called, so
    // they work only after init() has run.
    router::AppRouter* router = nullptr;
    QString noteId;
    // Where pushed lists leave their results: the router's end also completes them, after a test function.
    std::list<std::optional<QVariant>> results;

    // Switches the one app-wide session to `user`. A test that leaves Ann's session has to sign
    // her in again at its end, because later functions start with whatever session is there.
    void signIn(const TestUser& user)
    {
        // The first call, from initTestCase(), finds no session to end; later calls sign out first
        // so that two users' sessions never overlap.
        if (testing::appClient().auth().currentSession())
            await(testing::appClient().auth().signOut());
        await(testing::appClient().auth().signInWithPassword(user.email, Secret(kPassword)));
    }
    // Ann is the creator whoever is signed in, because the row is written with SQL and not through
    // the app's client.
    QString addNote(const QString& title)
    {
        // The doubled backslash leaves \n as two characters in the SQL text, and the JSON parser
        // turns them into a line break. The content is thus a single insert operation holding two
        // lines.
        return harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                           "values ($1, '[{\"insert\": \"첫 줄\\n둘째 줄\\n\"}]', $2, 'public', true, true) returning id"),
                            {title, ann.id})
            .text(0, 0);
    }
    // A request on `note` by `by`, created `ago` seconds before now.
    QString addRequest(const QString& note, const TestUser& by, const QString& title, const QString& status, qint64 ago,
                       const QString& forkJson = QStringLiteral("[{\"insert\": \"첫 줄\\n\"}, {\"insert\": \"바뀐 줄\\n\"}, "
                                                                "{\"insert\": \"셋째 줄\", \"attributes\": {\"bold\": true}}, {\"insert\": \"\\n\"}]"))
    {
        // The base of the diff: three plain lines. Against it the default fork keeps the first
        // line, replaces the second and changes only the third one's formatting to bold, so one
        // request covers an equal, a changed and a restyled line.
        const QString prev = harness->sql(QStringLiteral("insert into note_forks (title, content, creator_id, original_note_id) "
                                                         "values ('원본', '[{\"insert\": \"첫 줄\\n\"}, {\"insert\": \"둘째 줄\\n\"}, "
                                                         "{\"insert\": \"셋째 줄\\n\"}]', $1, $2) returning id"),
                                          {by.id, note}).text(0, 0);
        // The placeholders are numbered by their place in the argument list, so the content is $3
        // although it stands first among them. The cast to jsonb demands well-formed JSON, but not
        // well-formed operations: an array with a bare 5 in it still goes in.
        const QString fork = harness->sql(QStringLiteral("insert into note_forks (title, content, creator_id, original_note_id) "
                                                         "values ('새 제목', $3::jsonb, $1, $2) returning id"),
                                          {by.id, note, forkJson}).text(0, 0);
        // The request points at both rows above, so they must be inserted first. Its age is taken
        // from the database's clock: 120 gives a created_at two minutes before the insert. The
        // seconds travel as text, hence the cast to int.
        return harness->sql(QStringLiteral("insert into merge_requests (original_note_id, forked_note_id, previous_version_note_id, "
                                           "title, description, creator_id, status, created_at) values ($1, $2, $3, $4, '설명입니다', $5, $6, "
                                           "now() - make_interval(secs => $7::int)) returning id"),
                            {note, fork, prev, title, by.id, status, QString::number(ago)})
            .text(0, 0);
    }
    // Reads the table itself and not the app's state, so a check on it proves that the decision
    // was written and not merely displayed.
    QString status(const QString& id)
    {
        return harness->sql(QStringLiteral("select status from merge_requests where id = $1"), {id}).text(0, 0);
    }
    // Starts the push and returns without waiting for the page to close; callers wait for whatever
    // content they need. Returning the page in its own type lets them create and push it in one
    // expression.
    template <typename Page>
    Page* pushed(Page* page)
    {
        // Router and page are passed as parameters instead of being captured. A coroutine copies
        // its parameters into its own frame, whereas captures would stay in the temporary lambda,
        // which is gone after this statement while the push is still pending.
        [](router::AppRouter* r, QWidget* p) -> QCoro::Task<> { co_await r->push(p); }(router, page);
        return page;
    }
    // The list screen pushed; its result lands in `result`.
    MergeRequestListScreen* pushList(const QString& note, bool isHistory, std::optional<QVariant>*& resultOut)
    {
        // A std::list never moves its elements as it grows, so the reference held by a pending
        // push and the pointer given to the caller both stay valid when further lists are pushed.
        std::optional<QVariant>& result = results.emplace_back();
        resultOut = &result;
        auto* list = new MergeRequestListScreen(*container, note, isHistory);
        [](router::AppRouter* r, QWidget* p, std::optional<QVariant>& out) -> QCoro::Task<> {
            // The slot stays empty for as long as the list is open, so has_value() tells a test
            // whether the list has closed.
            out = co_await r->push(p);
        }(router, list, result);
        return list;
    }
    // Goes the user's way from the list to the merge screen. Returns null if the request's card
    // does not appear in time. It takes the first MergeScreen found in the window, so it expects
    // that no other one has been opened there.
    notes::MergeScreen* openCard(MergeRequestListScreen* list, const QString& requestId)
    {
        QWidget* card = nullptr;
        // The assignment inside the condition is intended: the wait ends once the lookup gives a
        // non-null card, and `card` then holds it.
        if (!waitFor([&] { return (card = list->findChild<QWidget*>(QStringLiteral("mergeRequestCard:") + requestId)); }))
            return nullptr;
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        notes::MergeScreen* screen = nullptr;
        // Finding the screen is not enough, because rejectButton() can be null while the screen
        // already exists. Waiting for the button lets callers click it straight away.
        waitFor([&] {
            return (screen = window->findChild<notes::MergeScreen*>()) && screen->isVisible() && screen->rejectButton();
        });
        return screen;
    }

private slots:
    // Runs once, and its order matters: accounts come before the profile rows and the note that
    // use their ids, and the app is connected before signIn() uses its client.
    void initTestCase()
    {
        common::applyAppTheme(*qApp);
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        bob = harness->createUser(QStringLiteral("bob@example.com"), kPassword);
        cho = harness->createUser(QStringLiteral("Cho.Kim@Example.com"), kPassword);
        for (const auto& [user, name] : {std::pair{ann, QStringLiteral("앤")}, {bob, QStringLiteral("밥")}, {cho, QStringLiteral("초")}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user.id, user.email.toLower(), name});
        noteId = addNote(QStringLiteral("공유 노트"));
        // If this fails, Qt Test runs none of the test functions.
        QVERIFY(connectApp(*harness));
        signIn(ann);
    }
    // Qt Test calls this before each test function and also before each data row, so agesAndDays()
    // gets a new window six times.
    void init()
    {
        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<SnackBarRecorder>();
        window->resize(shotWindowSize());
        // The temporary directory belongs to the test object, so each router of the run is given
        // the same preferences file.
        router = testing::showRoutes(*window, *container, dir.filePath(QStringLiteral("prefs.ini")), QStringLiteral("/board"));
        // Tests push on top of the board, so the first route has to be in place before they start.
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/board"); }));
    }
    void cleanup()
    {
        // Window before container, since its screens refer to the container. Pushes still pending
        // may write their result now; their slots are still there because `results` is never
        // cleared between functions.
        window.reset();
        container.reset();
    }
    void cleanupTestCase()
    {
        // The sign-out needs the connected client, so it comes before the disconnect.
        await(testing::appClient().auth().signOut());
        testing::disconnectApp();
    }

    // The rows sit near the edges between units and show that ages are cut down, not rounded.
    void agesAndDays_data()
    {
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<QString>("text");
        // 169200 seconds are about 1.96 days, which must still read as one day.
        QTest::newRow("1 day 23 hours") << qint64(86400 + 23 * 3600) << "1 day ago";
        QTest::newRow("2 days") << qint64(2 * 86400 + 5) << "2 days ago";
        QTest::newRow("1 hour") << qint64(3600) << "1 hour ago";
        // 3570 seconds are 59.5 minutes: neither rounded up to 60 nor shown as an hour.
        QTest::newRow("59 minutes") << qint64(59 * 60 + 30) << "59 minutes ago";
        QTest::newRow("30 seconds") << qint64(30) << "just now";
        // A negative age puts the creation time ten minutes after `now`, as can happen when two
        // clocks disagree; the text must not show a negative number.
        QTest::newRow("future") << qint64(-600) << "just now";
    }
    void agesAndDays()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, text);
        // One reading of the clock serves both arguments, so time passing during the test cannot
        // shift a result over an edge.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(MergeRequestListScreen::timeAgo(now.addSecs(-ago), now), text);
    }

    // Two requests of one day share a group; the newest day comes first whatever the list order.
    void groupsNewestDayFirst()
    {
        notes::MergeRequestModel r;
        // The times carry no offset and are therefore read as local time, which keeps the expected
        // days the same in whatever time zone the test runs.
        const auto at = [&](const QString& id, const QString& iso) {
            notes::MergeRequestModel m = r;
            m.id = id;
            m.createdAt = QDateTime::fromString(iso, Qt::ISODate);
            return m;
        };
        // The later day stands between the two requests of the earlier one, so neither the given
        // order nor merging of mere neighbours would produce the expected groups.
        const auto groups = MergeRequestListScreen::groupByDate(
            {at("a", "2025-03-01T09:00:00"), at("b", "2025-03-05T10:00:00"), at("c", "2025-03-01T23:00:00")});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].first, QStringLiteral("Mar 5, 2025"));
        QCOMPARE(groups[1].first, QStringLiteral("Mar 1, 2025"));
        QCOMPARE(groups[1].second.size(), 2);
        QCOMPARE(groups[1].second[0].id, QStringLiteral("a"));
    }

    // Request mode with only decided requests, and history mode without any, show their empty texts.
    void emptyTextsByMode()
    {
        const QString decidedOnly = addNote(QStringLiteral("결정됨"));
        addRequest(decidedOnly, bob, QStringLiteral("합쳐짐"), QStringLiteral("merged"), 100);
        addRequest(decidedOnly, bob, QStringLiteral("거절됨"), QStringLiteral("rejected"), 100);
        std::optional<QVariant>* ignored = nullptr;
        auto* requests = pushList(decidedOnly, false, ignored);
        // Comparing with a one-element list also proves that exactly one such label is visible.
        QVERIFY(waitFor([&] { return visibleLabelTexts(requests, "mergeListEmpty") == QStringList{"머지 요청이 없습니다."}; }));
        requests->close();
        auto* history = pushList(addNote(QStringLiteral("빈 노트")), true, ignored);
        QVERIFY(waitFor([&] { return visibleLabelTexts(history, "mergeListEmpty") == QStringList{"히스토리가 없습니다."}; }));
        // The note that looked empty in request mode shows both its requests here, so the earlier
        // empty text came from filtering by status and not from missing data.
        auto* all = pushList(decidedOnly, true, ignored);
        QVERIFY(waitFor([&] { return visibleLabelTexts(all, "mergeCardTitle").size() == 2; }));
        QStringList statuses = visibleLabelTexts(all, "mergeCardStatus");
        // Both requests were given the same age, so their order on the screen is left out of the
        // check.
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"MERGED", "REJECTED"}));
    }

    // The list groups by day, newest first, and the user panel finds a user by a capitalised part of the e-mail.
    void listFiltersByUser()
    {
        const QString note = addNote(QStringLiteral("필터"));
        // One minute more than two full days, so the age reads "2 days ago" with room to spare,
        // and the request falls on another day than the one made 30 seconds ago.
        const QString old = addRequest(note, bob, QStringLiteral("이틀 전"), QStringLiteral("open"), 2 * 86400 + 60);
        addRequest(note, cho, QStringLiteral("방금"), QStringLiteral("open"), 30);
        std::optional<QVariant>* ignored = nullptr;
        auto* list = pushList(note, false, ignored);
        QVERIFY(waitFor([&] { return visibleLabelTexts(list, "mergeCardTitle").size() == 2; }));
        QCOMPARE(visibleLabelTexts(list, "mergeCardTitle"), (QStringList{"방금", "이틀 전"}));
        QCOMPARE(visibleLabelTexts(list, "mergeDayHeader").size(), 2);
        QVERIFY(waitFor([&] { return visibleLabelTexts(list, "mergeCardAge").contains("authored 2 days ago"); }));
        saveScreenshot(window.get(), QStringLiteral("merge_request_list"));

        list->setPanelOpen(true);
        auto* search = list->findChild<QLineEdit*>(QStringLiteral("mergeUserSearch"));
        QVERIFY(search);
        QVERIFY(waitFor([&] { return list->findChild<QWidget*>("mergeUserRow:" + cho.id)->isVisibleTo(list); }));
        typeText(search, QStringLiteral("KIM@EX"));
        // Filtering hides rows and does not delete them: Bob's row is still found here, only not
        // visible. There is no wait, so the filter must act as the text is typed.
        QVERIFY(!list->findChild<QWidget*>("mergeUserRow:" + bob.id)->isVisibleTo(list));
        QWidget* choRow = list->findChild<QWidget*>("mergeUserRow:" + cho.id);
        QVERIFY(choRow->isVisibleTo(list));
        saveScreenshot(window.get(), QStringLiteral("merge_request_list_users"));
        QTest::mouseClick(choRow, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(waitFor([&] { return visibleLabelTexts(list, "mergeCardTitle") == QStringList{"방금"}; }));
        QCOMPARE(list->findChild<QPushButton*>("mergeUserFilter")->text(), QStringLiteral("초"));
        (void)old;
    }

    // Approving in the merge screen closes it and the list with {"approved": true, "noteId"}; the diff marks the change.
    void approvalComesBackThroughTheList()
    {
        const QString note = addNote(QStringLiteral("승인"));
        const QString id = addRequest(note, bob, QStringLiteral("고쳐주세요"), QStringLiteral("open"), 120);
        std::optional<QVariant>* resultSlot = nullptr;
        auto* list = pushList(note, false, resultSlot);
        // Bound before the list closes; the slot it refers to is filled later by the coroutine in
        // pushList().
        const std::optional<QVariant>& result = *resultSlot;
        notes::MergeScreen* screen = openCard(list, id);
        QVERIFY(screen);
        // The pane and its viewer appear in steps, and each can be null until loading is done, so
        // both are tested before use.
        QVERIFY(waitFor([&] { return screen->forkedPane() && screen->forkedPane()->viewer(); }));
        const QString diff = screen->forkedPane()->viewer()->plainText();
        // The replaced line and its replacement must both be in the text, which shows that the
        // right pane holds a diff and not just the fork's content.
        QVERIFY2(diff.contains(QStringLiteral("둘째 줄")) && diff.contains(QStringLiteral("바뀐 줄")), qPrintable(diff));
        QVERIFY(waitFor([&] { return screen->previousPane()->viewer() != nullptr; }));
        QVERIFY(waitFor([&] { return !visibleLabelTexts(screen, "profileName").isEmpty(); }));
        saveScreenshot(window.get(), QStringLiteral("merge_screen"));
        QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
        // A single click has to close two pages: the merge screen, and then the list, whose own
        // result is what arrives here.
        QVERIFY(waitFor([&] { return result.has_value(); }));
        QCOMPARE(result->toMap(), (QVariantMap{{"approved", true}, {"noteId", note}}));
        QCOMPARE(status(id), QStringLiteral("merged"));
        QCOMPARE(router->pushedCount(), 0);
    }

    // Rejecting waits for the write and goes back to the list, which drops the request.
    void rejectionReturnsToTheList()
    {
        const QString note = addNote(QStringLiteral("거절"));
        const QString id = addRequest(note, bob, QStringLiteral("아니요"), QStringLiteral("open"), 120);
        std::optional<QVariant>* resultSlot = nullptr;
        auto* list = pushList(note, false, resultSlot);
        const std::optional<QVariant>& result = *resultSlot;
        notes::MergeScreen* screen = openCard(list, id);
        QVERIFY(screen);
        QTest::mouseClick(screen->rejectButton(), Qt::LeftButton);
        // Checked before any wait, because waiting runs the event loop, in which the rejection
        // could finish and close the screen.
        QVERIFY(!screen->approveButton()->isEnabled()); // both wait while one runs
        // One page left means that the merge screen has closed and the list is still open. The
        // status read next needs no wait, since the write must be finished before the screen goes.
        QVERIFY(waitFor([&] { return router->pushedCount() == 1; }));
        QCOMPARE(status(id), QStringLiteral("rejected"));
        QVERIFY(!result.has_value());
        QVERIFY(waitFor([&] { return visibleLabelTexts(list, "mergeListEmpty") == QStringList{"머지 요청이 없습니다."}; }));
    }

    // A failed approval or rejection stays on the screen with a red snack bar and usable buttons.
    void failuresStayOnTheScreen()
    {
        const QString note = addNote(QStringLiteral("실패"));
        const QString id = addRequest(note, bob, QStringLiteral("이미 결정"), QStringLiteral("rejected"), 60);
        // The row is already rejected, but the screen is told that it is open. It therefore offers
        // its buttons, and the refusal comes only when the decision is attempted.
        auto* screen = pushed(new notes::MergeScreen(*container, id, false, QStringLiteral("open")));
        QVERIFY(waitFor([&] { return screen->approveButton() != nullptr; }));
        QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !window->shown.isEmpty(); }));
        QCOMPARE(window->shown.last().message,
                 QStringLiteral("Failed to accept merge request: Exception: Cannot accept merge request that is not open"));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::red);
        QVERIFY(screen->isVisible() && screen->approveButton()->isEnabled());
        QTest::mouseClick(screen->rejectButton(), Qt::LeftButton);
        // The first message stays in `shown`, so the second failure is recognised by the count.
        QVERIFY(waitFor([&] { return window->shown.size() == 2; }));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::red);
        QVERIFY(screen->isVisible());
    }

    // History mode has no action bar; a missing previous version and a non-map operation show their texts.
    void historyAndBrokenContent()
    {
        const QString note = addNote(QStringLiteral("기록"));
        // The second array item is valid JSON but not an object, so it passes the database and
        // fails only when the content is processed.
        const QString id = addRequest(note, bob, QStringLiteral("깨진 내용"), QStringLiteral("merged"), 60,
                                      QStringLiteral("[{\"insert\": \"a\\n\"}, 5]"));
        auto* screen = pushed(new notes::MergeScreen(*container, id, true, QStringLiteral("merged")));
        QVERIFY(waitFor([&] { return screen->forkedPane() && !screen->forkedPane()->message().isEmpty(); }));
        QCOMPARE(screen->forkedPane()->message(), QStringLiteral("Error processing content: Content item is not a Map: 5"));
        // The failure stays in the pane it concerns: the previous version is intact and still gets
        // its viewer.
        QVERIFY(waitFor([&] { return screen->previousPane()->viewer() != nullptr; }));
        QVERIFY(!screen->approveButton() && !screen->findChild<QWidget*>("mergeActionBar"));
    }

    // A previous version gone from under its request: the left pane waits (merge screen) or says the note is
    // gone (simple screen); the right pane names the failure.
    void missingPreviousVersion()
    {
        const QString note = addNote(QStringLiteral("이전 없음"));
        const QString id = addRequest(note, bob, QStringLiteral("이전 버전 삭제됨"), QStringLiteral("open"), 60);
        // With the replica role PostgreSQL skips ordinary triggers, foreign key checks among them,
        // so the row can go while the request still points at it. The `true` limits the setting to
        // this statement's transaction. A do block takes no bound parameters, so the id is put
        // into the text.
        harness->sql(QStringLiteral("do $$ begin perform set_config('session_replication_role', 'replica', true); "
                                    "delete from note_forks where id = (select previous_version_note_id from merge_requests "
                                    "where id = '%1'); end $$").arg(id));
        auto* screen = pushed(new notes::MergeScreen(*container, id, false, QStringLiteral("open")));
        QVERIFY(waitFor([&] { return screen->forkedPane() && !screen->forkedPane()->message().isEmpty(); }));
        QVERIFY(screen->forkedPane()->message().startsWith(QStringLiteral("Error loading previous note: ")));
        QVERIFY(screen->previousPane()->isLoading());
        // The request can still be decided although the diff could not be built.
        QVERIFY(screen->approveButton()->isEnabled());
        screen->close();
        auto* simple = pushed(new notes::SimpleMergeScreen(*container, id, QStringLiteral("open")));
        QVERIFY(waitFor([&] { return simple->previousPane() && !simple->previousPane()->message().isEmpty(); }));
        QCOMPARE(simple->previousPane()->message(), QStringLiteral("노트가 존재하지 않습니다."));
        QVERIFY(simple->forkedPane()->message().startsWith(QStringLiteral("Error loading previous note: ")));
    }

    // The requester's delete: confirmation, then "Merge Request가 존재하지 않습니다." and the green snack bar; again fails red.
    void simpleScreenDeletes()
    {
        // The request below is Bob's, and the screen deletes on behalf of its requester.
        signIn(bob);
        const QString note = addNote(QStringLiteral("내 요청"));
        const QString id = addRequest(note, bob, QStringLiteral("지울 요청"), QStringLiteral("open"), 60);
        // Puts the provider of Bob's requests into the container before the delete, so the delete
        // runs with it already in use.
        const auto stats = container->read(notes::userMergeRequestsProvider(bob.id));
        (void)stats;
        auto* screen = pushed(new notes::SimpleMergeScreen(*container, id, QStringLiteral("open")));
        QVERIFY(waitFor([&] { return screen->forkedPane() && screen->forkedPane()->viewer(); }));
        QVERIFY(waitFor([&] { return screen->previousPane()->viewer() != nullptr; }));
        saveScreenshot(window.get(), QStringLiteral("simple_merge_screen"));
        QTest::mouseClick(screen->deleteButton(), Qt::LeftButton);
        auto* confirm = window->findChild<QPushButton*>(QStringLiteral("simpleMergeDeleteConfirm"));
        QVERIFY(confirm);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitFor([&] { return visibleLabelTexts(screen, "simpleMergeMissing") == QStringList{"Merge Request가 존재하지 않습니다."}; }));
        QVERIFY(waitFor([&] { return !window->shown.isEmpty(); }));
        QCOMPARE(window->shown.last().message, QStringLiteral("머지 요청이 성공적으로 삭제되었습니다."));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::green);
        // addRequest() made two rows for this note, the previous version and the fork; a count of
        // 0 shows that both went with the request.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from note_forks where original_note_id = $1"), {note}).text(0, 0),
                 QStringLiteral("0"));

        // The request is gone, but the screen and its delete button remain, so a second attempt
        // can be made and has to fail.
        QTest::mouseClick(screen->deleteButton(), Qt::LeftButton);
        QPushButton* again = nullptr;
        QVERIFY(waitFor([&] {
            // The first dialog's button may still exist as a hidden child of the window, so the
            // visible one is picked and not simply the first found.
            for (auto* b : window->findChildren<QPushButton*>(QStringLiteral("simpleMergeDeleteConfirm")))
                if (b->isVisible())
                    again = b;
            return again != nullptr;
        }));
        QTest::mouseClick(again, Qt::LeftButton);
        QVERIFY(waitFor([&] { return window->shown.last().color == common::SnackBarColor::red; }));
        QVERIFY(window->shown.last().message.startsWith(QStringLiteral("삭제 중 오류가 발생했습니다: ")));
        // The session is shared by the whole run, so Ann's is restored for the functions that
        // follow.
        signIn(ann);
    }

    // The dialog hands back exactly what was typed, empty texts included.
    void createDialogReturnsTheTexts()
    {
        // The outer optional tells whether ask() has returned at all, the inner one whether it
        // brought texts back.
        std::optional<std::optional<QVariantMap>> answer;
        [](QWidget* parent, std::optional<std::optional<QVariantMap>>& out) -> QCoro::Task<> {
            out = co_await notes::CreateMergeRequestDialog::ask(parent);
        }(window.get(), answer);
        // Found without a wait, because the coroutine runs at once up to its first suspension, by
        // which time the dialog has been built.
        auto* save = window->findChild<QPushButton*>(QStringLiteral("mergeRequestSave"));
        QVERIFY(save);
        saveScreenshot(window.get(), QStringLiteral("create_merge_request_dialog"));
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(waitFor([&] { return answer.has_value(); }));
        // Saving untouched fields must yield a map with two empty strings, which is different from
        // an answer without a map.
        QCOMPARE(**answer, (QVariantMap{{"title", ""}, {"description", ""}}));
    }
};

// Creates the QApplication that initTestCase() styles through qApp. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MergeScreensTest)
#include "merge_screens_test.moc"
