// The calendar's people over the devserver: "Search User" in the app bar
// (matching, following and unfollowing with the rows following at once) and
// the project creation dialog's two steps over the followed users.

#include "backend/auth/auth_client.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/projects/active_projects_tab.h"
#include "features/calendar/views/projects/project_card.h"
#include "features/calendar/views/projects/projects_panel.h"
#include "features/calendar/views/projects/todo_row.h"
#include "features/calendar/views/user_search/calendar_user_search.h"
#include "features/calendar/views/widgets/project_creation_dialog.h"
#include "features/users/models/user_profile_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;

namespace {
// Used both when the accounts are created and when Ann signs in, so the two have to agree.
const QString password = QStringLiteral("password-123");

// Whether the window showed that message (the toast service may speak too).
bool saw(const SnackBarRecorder& window, const QString& message)
{
    for (const SnackBarRecorder::Shown& shown : window.shown)
        if (shown.message == message)
            return true;
    return false;
}

// Keeps the order of the rows, so comparisons with it also check where a newly followed user is
// placed.
QStringList rowNames(const CalendarView& view)
{
    QStringList names;
    for (const CalendarRow& row : view.rows())
        names << row.displayName;
    return names;
}
} // namespace

// The tests share one backend and one signed-in container and run in the order of declaration, so
// data written by one is seen by the next. The search test ends by unfollowing Cy, which lets the
// dialog test expect Bob alone.
class PeopleDialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Ann is the signed-in user, Bob is followed from the start, and Cy begins as a stranger.
    TestUser ann, bob, cy;
    std::unique_ptr<testing::AppContainer> container;

    // Collects the ids of the cells that have not been hidden. The prefix "userCell:" is nine
    // characters long, so mid(9) leaves the bare id. Sorting makes the result independent of the
    // layout order.
    QStringList cells(QWidget* overlay)
    {
        QStringList ids;
        for (QWidget* cell : overlay->findChildren<QWidget*>())
            if (cell->objectName().startsWith(u"userCell:") && !cell->isHidden())
                ids << cell->objectName().mid(9);
        ids.sort();
        return ids;
    }

private slots:
    // The order is fixed: accounts first, since their ids are needed for the rows, then the
    // connection to the backend, then the container that uses it, and the sign-in last.
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        cy = harness->createUser(QStringLiteral("cy.park@example.com"), password);
        // The ids of the created accounts are reused, so each profile belongs to its account. Cy's
        // name is in Hangul and shares nothing with her address, which lets the search test tell a
        // match by e-mail from one by name.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name, is_online) values "
                                    "($1::uuid, $2, '안나', false), ($3::uuid, $4, 'Boram', true), "
                                    "($5::uuid, $6, '차윤', false)"),
                     {ann.id, ann.email, bob.id, bob.email, cy.id, cy.email});
        // The single follow at the start; it gives the calendar two rows, Ann's own and Bob's.
        harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                     {ann.id, bob.id});
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }

    void cleanupTestCase()
    {
        // The container goes first, so that nothing in it still uses the connection when that is
        // closed.
        container.reset();
        testing::disconnectApp();
    }

    void matchingIgnoresCase_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // An empty query matches everybody, which is why the layer lists all users before anything
        // is typed.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("name in capitals") << "BORAM" << true;
        QTest::newRow("e-mail in capitals") << "B.KIM@EX" << true;
        QTest::newRow("neither") << "zzz" << false;
    }
    void matchingIgnoresCase()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        users::UserProfileModel user;
        user.userName = QStringLiteral("Boram");
        user.email = QStringLiteral("b.kim@example.com");
        // The search layer and the project dialog have a matching function each, and both are held
        // to the same table.
        QCOMPARE(CalendarUserSearch::matches(user, query), matches);
        QCOMPARE(ProjectCreationDialog::matches(user, query), matches);
    }

    // The field opens the layer; following Cy adds her row at once,
    // unfollowing takes it away; each says so.
    void searchAndFollow()
    {
        // The recorder is the parent window of the screen, so the messages the screen shows can be
        // read from its list.
        SnackBarRecorder window;
        window.resize(1280, 800);
        auto* screen = new CalendarScreen(*container, &window);
        screen->resize(window.size());
        window.show();
        CalendarView& view = screen->calendarView();
        // The rows are loaded from the backend, so the test waits for Ann and Bob before it
        // touches the search.
        QVERIFY(waitFor([&] { return view.rows().size() == 2; }));
        CalendarUserSearch& search = screen->userSearch();
        QLineEdit* field = search.lineEdit();
        QCOMPARE(field->placeholderText(), QStringLiteral("Search User"));
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(search.isSearching());
        QVERIFY(search.overlay()->isVisible());
        QVERIFY(waitFor([&] { return cells(search.overlay()).size() == 2; }));
        // Ids are given out when the accounts are created, so their order is unknown here and the
        // expected list is sorted the same way as in cells().
        QStringList everyone{bob.id, cy.id};
        everyone.sort();
        QCOMPARE(cells(search.overlay()), everyone); // never Ann herself

        QTest::keyClicks(field, QStringLiteral("CY.P"));
        QCOMPARE(search.query(), QStringLiteral("CY.P"));
        // Checked without waiting, because filtering happens as the text changes. Only Cy's
        // address contains "cy.p", so this match comes from the e-mail.
        QCOMPARE(cells(search.overlay()), QStringList{cy.id});

        // An avatar press keeps the layer; the dark space closes it and the text stays.
        QWidget* cell = testing::findChild<QWidget>(search.overlay(), QStringLiteral("userCell:") + cy.id);
        QTest::mouseClick(testing::findChild<QWidget>(cell, "userAvatar"), Qt::LeftButton);
        QVERIFY(search.isSearching());
        // A point 20 pixels in from the lower left corner, which is meant to hit the dark space
        // and not a cell.
        QTest::mouseClick(search.overlay(), Qt::LeftButton, {}, QPoint(20, search.overlay()->height() - 20));
        QVERIFY(!search.isSearching());
        QCOMPARE(field->text(), QStringLiteral("CY.P"));
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(search.isSearching());
        // The text kept in the field still filters when the layer opens again, so Cy is the one
        // cell listed.
        QCOMPARE(cells(search.overlay()), QStringList{cy.id});

        // Looked up again after the layer was closed and reopened, so the test does not depend on
        // the earlier cell still existing.
        cell = testing::findChild<QWidget>(search.overlay(), QStringLiteral("userCell:") + cy.id);
        QPushButton* follow = nullptr;
        // The button may appear, or get its label, after the cell itself, so the wait asks for a
        // visible one that says "Follow" before it is clicked.
        QVERIFY(waitFor([&] {
            follow = cell->findChild<QPushButton*>("followButton");
            return follow && follow->isVisible() && follow->text() == u"Follow";
        }));
        follow->click();
        // Ann's own row is labelled "나" instead of her stored name and comes first; Cy is added
        // after Bob.
        QVERIFY(waitFor([&] { return rowNames(view) == QStringList({"나", "Boram", "차윤"}); }));
        QVERIFY(waitFor([&] { return saw(window, QStringLiteral("유저를 팔로우 했습니다.")); }));
        // Cell and button are searched anew on every pass, because the pointers from before the
        // click may be gone once the list has changed. The object name stays "followButton" in
        // both states, so the label tells them apart.
        QVERIFY(waitFor([&] {
            QWidget* c = search.overlay()->findChild<QWidget*>(QStringLiteral("userCell:") + cy.id);
            auto* b = c ? c->findChild<QPushButton*>("followButton") : nullptr;
            return b && b->isVisible() && b->text() == u"UnFollow";
        }));
        search.overlay()->findChild<QWidget*>(QStringLiteral("userCell:") + cy.id)
            ->findChild<QPushButton*>("followButton")
            ->click();
        QVERIFY(waitFor([&] { return rowNames(view) == QStringList({"나", "Boram"}); }));
        // The whole list of messages is searched, not just the last one, since the toast service
        // may add its own in between.
        QVERIFY(waitFor([&] { return saw(window, QStringLiteral("유저 팔로우를 취소했습니다.")); }));
    }

    // The narrow layout's sliding panel: 0.92 of the window up to 420, out of
    // the way once a todo drag begins; only the wide layout detaches.
    void slidingPanel()
    {
        const QString project = harness->sql(QStringLiteral("insert into public.projects (title, creator_id) values "
                                                            "('끌어 놓을 일', $1) returning id"),
                                             {ann.id})
                                    .text(0, 0);
        harness->sql(QStringLiteral("insert into public.project_todos (project_id, content) values ($1, '옮길 일')"),
                     {project});
        SnackBarRecorder window;
        auto* screen = new CalendarScreen(*container, &window);
        window.show();
        QWidget* panel = testing::findChild<QWidget>(screen, "compactTasksPanel");
        QWidget* detach = testing::findChild<QWidget>(screen, "openTasksWindow");
        // At 700 pixels 0.92 would give 644, so the limit of 420 applies; at 400 it gives 368. The
        // narrow width comes last on purpose, because the position check below counts on a screen
        // 400 wide.
        for (const auto& [width, expected] : {std::pair{700, 420}, std::pair{400, 368}}) {
            screen->resize(width, 600);
            QCOMPARE(panel->width(), expected);
        }
        QVERIFY(!panel->isVisible());
        QVERIFY(!detach->isVisible());
        screen->toggleTasksPanel();
        QVERIFY(panel->isVisible());
        // The panel slides in, so its position is waited for. It ends at x = 32, with its right
        // edge on that of the screen.
        QVERIFY(waitFor([&] { return panel->x() == 400 - 368; }));
        // A real drag of an open todo row.
        HoverableListTile* row = nullptr;
        // Cards arrive from the backend and their rows are visible only when expanded, so each
        // pass expands whatever cards exist by then. Completed and hidden rows are skipped.
        QVERIFY(waitFor([&] {
            for (ProjectCard* card : screen->projectsPanel().activeTab().cards())
                card->setExpanded(true);
            for (HoverableListTile* r : screen->findChildren<HoverableListTile*>())
                if (!r->todo().isCompleted && r->isVisible())
                    row = r;
            return row != nullptr;
        }));
        // Attached before the press, so that the signal sent during the move is not missed.
        QSignalSpy started(row, &HoverableListTile::dragStarted);
        // A Qt drag runs an event loop of its own until the button is released, and the code after
        // sendEvent() waits for it. The release therefore has to be queued beforehand, 300 ms
        // ahead, and goes to the widget under the cursor or else to the active window.
        QTimer::singleShot(300, [] {
            if (QWidget* w = QApplication::widgetAt(QCursor::pos()))
                QTest::mouseRelease(w, Qt::LeftButton);
            else
                QTest::mouseRelease(QApplication::activeWindow(), Qt::LeftButton);
        });
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(30, 10));
        // Moves 50 pixels to the right of the press, well past Qt's default distance for starting
        // a drag. A move has no button of its own, so the held left button is passed in the
        // second, combined argument.
        QMouseEvent move(QEvent::MouseMove, QPoint(80, 10), row->mapToGlobal(QPoint(80, 10)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(row, &move);
        QCOMPARE(started.size(), 1);
        // The panel counts as closed as soon as the drag begins, while its disappearance takes a
        // moment and is waited for in the next check.
        QVERIFY(!screen->isTasksPanelOpen());
        QVERIFY(waitFor([&] { return !panel->isVisible(); }));
        window.resize(1000, 600); // the layout follows the window's width
        screen->resize(1000, 600);
        QVERIFY(detach->isVisible());
        // Sent by hand to check that a drag in the wide layout does not open the sliding panel.
        emit screen->projectsPanel().todoDragStarted();
        QVERIFY(!screen->isTasksPanelOpen());
    }

    // Two steps: a name first (blank ones go nowhere), then the followed
    // users to choose from; the chosen ids are handed over in their order.
    void creationDialogSteps()
    {
        SnackBarRecorder window;
        window.resize(1000, 700);
        window.show();
        // Stays empty until the dialog calls its handler, which separates "not called" from
        // "called with an empty list".
        std::optional<std::pair<QString, QStringList>> created;
        auto* dialog = new ProjectCreationDialog(
            *container, [&](const QString& name, const QStringList& ids) { created = {name, ids}; }, &window);
        // The dialog is inspected after it has closed, so it must not delete itself; the test
        // deletes it at the end.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->open();
        QCOMPARE(testing::findChild<QLabel>(dialog, "projectDialogTitle")->text(), QStringLiteral("새 프로젝트 생성"));
        auto* next = testing::findChild<QPushButton>(dialog, "projectDialogNext");
        auto* name = testing::findChild<QLineEdit>(dialog, "projectNameField");
        QCOMPARE(next->text(), QStringLiteral("다음"));
        name->setText(QStringLiteral("   "));
        // Both ways forward, the button and the Return key, are tried with a name of nothing but
        // spaces.
        next->click();
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(dialog->currentStep(), 0);
        // Called directly, past the buttons, to show that creation itself also refuses a blank
        // name.
        dialog->createProject();
        QVERIFY(!created);

        name->setText(QStringLiteral("  새 일  "));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(dialog->currentStep(), 1);
        QCOMPARE(testing::findChild<QLabel>(dialog, "projectDialogTitle")->text(), QStringLiteral("협업자 선택"));
        // One button serves both steps and changes its label, so the same pointer is used until
        // the end.
        QCOMPARE(next->text(), QStringLiteral("생성"));
        auto* count = testing::findChild<QLabel>(dialog, "collaboratorCount");
        QCOMPARE(count->text(), QStringLiteral("개인 또는 협업 프로젝트를 생성할 수 있습니다"));
        // Only the followed user is offered.
        QVERIFY(waitFor([&] { return dialog->findChild<QWidget*>(QStringLiteral("collaborator:") + bob.id); }));
        // Checked after Bob has appeared, when the list is known to be loaded; before that the
        // absence of Cy would prove nothing.
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("collaborator:") + cy.id));
        testing::click(testing::findChild<QWidget>(dialog, QStringLiteral("collaborator:") + bob.id));
        QCOMPARE(dialog->selectedCollaborators(), QStringList{bob.id});
        QCOMPARE(count->text(), QStringLiteral("선택된 협업자: 1명"));

        // Hidden by the search, still chosen; back and forth keeps both.
        auto* search = testing::findChild<QLineEdit>(dialog, "collaboratorSearchField");
        search->setText(QStringLiteral("zzz"));
        // The filtered entry is removed from the dialog, not just hidden, so the test waits until
        // it can no longer be found.
        QVERIFY(waitFor([&] { return !dialog->findChild<QWidget*>(QStringLiteral("collaborator:") + bob.id); }));
        testing::findChild<QPushButton>(dialog, "projectDialogBack")->click();
        QCOMPARE(dialog->currentStep(), 0);
        // The field keeps the spaces as typed; they are trimmed when the name is handed over, as
        // the last checks show.
        QCOMPARE(name->text(), QStringLiteral("  새 일  "));
        next->click();
        QCOMPARE(search->text(), QStringLiteral("zzz"));
        QCOMPARE(count->text(), QStringLiteral("선택된 협업자: 1명"));
        // Bob is still filtered out at this moment, so his id in the result shows that the choice
        // is kept apart from the visible list.
        next->click();
        QVERIFY(created);
        QCOMPARE(created->first, QStringLiteral("새 일"));
        QCOMPARE(created->second, QStringList{bob.id});
        QVERIFY(!dialog->isVisible());
        delete dialog;
    }

    // The panel's handler stores the project and names how many work on it.
    void creationHandler()
    {
        SnackBarRecorder window;
        window.resize(420, 700);
        auto* panel = new ProjectsPanel(*container, &window);
        window.show();
        // Goes through the same handler the dialog would call, and waits until the project is
        // stored before reading the message.
        await(panel->activeTab().createProject(QStringLiteral("같이 할 일"), {bob.id}));
        // The number counts the chosen collaborators and leaves out the creator, so one id gives
        // 1.
        QCOMPARE(window.shown.last().message, QStringLiteral("1명의 협업자와 함께하는 프로젝트가 생성되었습니다."));
        // An empty list is a valid personal project and gets a message without a number.
        await(panel->activeTab().createProject(QStringLiteral("혼자 할 일"), {}));
        QCOMPARE(window.shown.last().message, QStringLiteral("새 프로젝트가 생성되었습니다."));
        // Reads the stored row back from the database. The joined array equals Bob's id alone, so
        // the creator is not added to the collaborators. The title keeps the other projects of
        // these tests out of the result.
        QCOMPARE(harness->sql(QStringLiteral("select array_to_string(collaborators, ',') from public.projects where "
                                             "title = '같이 할 일' and creator_id = $1"),
                              {ann.id})
                     .text(0, 0),
                 bob.id);
    }
};

// Widgets, mouse events and drags need a full QApplication, which this macro creates.
QTEST_MAIN(PeopleDialogsTest)
#include "people_dialogs_test.moc"
