// The command screen's room sidebar for real over the devserver: a new room,
// the star moving a room to "Saved", renaming (a blank title refused),
// deleting the room shown (the conversation empties), and a multi-deletion in
// which one room cannot be deleted: its report comes after the deletions ran,
// and "재시도" deletes only the room that failed.

#include "chat_road_fixture.h"
#include "features/command/view_models/command_rooms.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/command/views/command_screen/chat_room_sidebar.h"
#include "features/command/views/command_screen/sidebar_options_menu.h"
#include "features/command/views/command_screen/sidebar_room_dialogs.h"
#include "features/command/views/command_screen/sidebar_star_button.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using command::ChatRoomSidebar;
using command::CommandRooms;
using command::CommandScreenState;
using command::LlmChatModel;
using common::SnackBarColor;
using testing::waitFor;

namespace {

// A room's tile in the sidebar (Recents or Saved), by its room id.
QWidget* tileOf(const QWidget* sidebar, const QString& name, const QString& roomId)
{
    // Several tiles share one object name, so the room is told apart by the "roomId" property.
    // Hidden tiles are passed over, which is why a room in a folded section counts as not there.
    // Returns null when nothing matches.
    for (QWidget* tile : sidebar->findChildren<QWidget*>(name)) {
        if (tile->property("roomId").toString() == roomId && tile->isVisible())
            return tile;
    }
    return nullptr;
}

} // namespace

// The rooms live in one database table that all tests use, so it is emptied before each of them.
// Checks look at two places: the room list the app holds, through rooms(), and the table itself,
// through stored() and world.title().
class CommandRoomsTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;

    // A command screen with the sidebar and the star in a window that records its snack bars.
    struct Screen {
        // Declared before the window so that it is destroyed after it: the widgets in the window
        // work on this state until they are gone.
        std::unique_ptr<CommandScreenState> state;
        std::unique_ptr<testing::SnackBarRecorder> window;
        // This pointer and the two below are owned by the window and must not be deleted or used
        // once it is gone.
        CommandRooms* rooms = nullptr;
        ChatRoomSidebar* sidebar = nullptr;
        command::SidebarStarButton* star = nullptr;
    };
    // When the state cannot be made, the result has null members throughout, so each test checks
    // s.state first.
    Screen open()
    {
        Screen s;
        s.state = world.commandScreen();
        if (!s.state)
            return s;
        s.window = std::make_unique<testing::SnackBarRecorder>();
        s.window->resize(400, 700);
        // The screen paints the sidebar's dark ground behind it.
        QPalette ground = s.window->palette();
        ground.setColor(QPalette::Window, Qt::black);
        s.window->setPalette(ground);
        s.window->setAutoFillBackground(true);
        // Created ahead of the star and the sidebar because both take it by reference. Sharing one
        // object is also what lets a test listen to the notices the sidebar causes.
        s.rooms = new CommandRooms(*s.state, s.window.get());
        auto* column = new QVBoxLayout(s.window.get());
        s.star = new command::SidebarStarButton(*s.state, *s.rooms, s.window.get());
        column->addWidget(s.star);
        s.sidebar = new ChatRoomSidebar(*s.state, *s.rooms, s.window.get());
        // The stretch of 1 gives the sidebar all the height the star button does not need.
        column->addWidget(s.sidebar, 1);
        s.window->show();
        return s;
    }

    // A list that is still loading or has failed also comes back as empty. An empty result
    // therefore does not prove that there are no rooms; stored() answers that from the table.
    QList<LlmChatModel> rooms() const
    {
        const auto value = world.container->read(command::llmChatRoomProvider);
        return value.valueOrNull() ? *value.valueOrNull() : QList<LlmChatModel>{};
    }
    std::optional<LlmChatModel> room(const QString& id) const
    {
        for (const LlmChatModel& r : rooms()) {
            if (r.id == id)
                return r;
        }
        return std::nullopt;
    }
    // Writes to the table directly, past the app's own room list. Tests call it before open(), so
    // that the list finds the rooms when it loads.
    QString addRoom(const QString& title, bool saved = false)
    {
        // Parameters travel as text, hence the casts in the statement and the words "true" and
        // "false" for the flag. The new id comes back as the first column of the first row.
        return world.harness
            ->sql(QStringLiteral("insert into public.llm_chats (user_id, title, is_save) values ($1::uuid, $2, $3::boolean) returning id"),
                  {world.ann.id, title, saved ? QStringLiteral("true") : QStringLiteral("false")})
            .text(0, 0);
    }
    void addMessage(const QString& chatId, const QString& role, const QString& content)
    {
        world.harness->sql(QStringLiteral("insert into public.llm_chat_messages (chat_id, user_id, role, content) values ($1::uuid, $2::uuid, $3, $4)"),
                           {chatId, world.ann.id, role, content});
    }
    // Asks the table and not the app, so a room that has only vanished from the list still counts
    // as stored.
    bool stored(const QString& id)
    {
        return world.harness->sql(QStringLiteral("select count(*) from public.llm_chats where id = $1::uuid"), {id}).text(0, 0) == QStringLiteral("1");
    }
    void clearRooms()
    {
        // The trigger has to go first: left over from a test that stopped halfway, it would raise
        // on the "stuck" room and make the delete below fail. Most tests never create it, hence
        // "if exists".
        world.harness->sql(QStringLiteral("drop trigger if exists test_hold_room on public.llm_chats"));
        world.harness->sql(QStringLiteral("delete from public.llm_chats"));
    }

    // Opens the options menu of a Recents tile the way a press on its "more" icon does.
    command::SidebarOptionsMenu* menuOf(const Screen& s, const QString& roomId)
    {
        // Each step that finds nothing yields null instead of a crash, so callers verify the
        // returned menu before using it.
        QWidget* tile = tileOf(s.sidebar, QStringLiteral("recentsTile"), roomId);
        if (!tile)
            return nullptr;
        auto* more = tile->findChild<QToolButton*>(QStringLiteral("recentsMore"));
        if (!more)
            return nullptr;
        // Press and release are sent separately to go through the same events as a real mouse,
        // where click() would skip them.
        QTest::mousePress(more, Qt::LeftButton);
        QTest::mouseRelease(more, Qt::LeftButton);
        return s.sidebar->optionsMenu();
    }

private slots:
    void initTestCase() { world.start(); }
    void cleanupTestCase() { world.stop(); }
    // Qt Test calls this before each test function, so every test starts with an empty room table.
    void init() { clearRooms(); }

    void newChatStarAndRename()
    {
        Screen s = open();
        QVERIFY(s.state);
        // Without a room the star does nothing.
        QVERIFY(!s.star->showsSaved());
        s.star->click();
        // Lets events that are already queued run, so a change set off by the click would show up
        // before the check.
        QTest::qWait(0);
        QVERIFY(!s.state->isCurrentChatSaved());

        testing::findChild<QPushButton>(s.sidebar, QStringLiteral("sidebarNewChat"))->click();
        // The id appears only after the room has been created, so it is awaited before it is
        // dereferenced on the next line.
        QVERIFY(waitFor([&] { return s.state->currentChatId().has_value(); }));
        const QString id = *s.state->currentChatId();
        QCOMPARE(world.title(id), QStringLiteral("New Chat"));
        QVERIFY(!s.star->showsSaved());
        QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("recentsTile"), id); }));

        // The star moves the room to "Saved" (shown once the section is unfolded).
        s.star->click();
        // Two things must agree: what the star itself displays and the flag of the room in the
        // app's list.
        QVERIFY(waitFor([&] { return s.star->showsSaved() && room(id) && room(id)->isSave; }));
        testing::findChild<QToolButton>(s.sidebar, QStringLiteral("sidebarSavedHeader"))->click();
        QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("savedTile"), id); }));
        // Saving moves the tile and does not copy it, so the room may not be listed under Recents
        // as well.
        QVERIFY(!tileOf(s.sidebar, QStringLiteral("recentsTile"), id));
        s.star->click();
        // The way back is checked in full: star off, flag cleared and the tile under Recents
        // again.
        QVERIFY(waitFor([&] { return !s.star->showsSaved() && room(id) && !room(id)->isSave && tileOf(s.sidebar, QStringLiteral("recentsTile"), id); }));

        // Renaming through the options menu: blank titles keep "저장" inactive.
        command::SidebarOptionsMenu* menu = menuOf(s, id);
        QVERIFY(menu);
        testing::findChild<QPushButton>(menu, QStringLiteral("roomRename"))->click();
        auto* dialog = testing::findChild<command::RenameRoomDialog>(s.window.get(), QStringLiteral("renameRoomDialog"));
        QVERIFY(dialog);
        // Choosing an entry must also close the menu; the dialog takes its place.
        QVERIFY(waitFor([&] { return !s.sidebar->optionsMenu(); }));
        QVERIFY(!dialog->saveButton()->isEnabled());
        // A disabled button does not cover the Return key, so each blank text is also submitted
        // from the field itself.
        for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\t \n")}) {
            dialog->field()->setText(blank);
            QVERIFY2(!dialog->saveButton()->isEnabled(), qPrintable(blank));
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        }
        // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
        // wrongly sent rename time to reach the database before the title is read.
        QTest::qWait(50);
        QCOMPARE(world.title(id), QStringLiteral("New Chat"));
        // Calls the view model past the dialog: it must refuse a blank title by itself, and not
        // rely on the button being inactive.
        QVERIFY(testing::errorOf(s.rooms->renameRoom(id, QStringLiteral("  "))).size() > 0);
        // The last blank text is still in the field and would end up in front of the typed title.
        dialog->field()->clear();
        testing::typeText(dialog->field(), QStringLiteral("회의 정리"));
        QVERIFY(dialog->saveButton()->isEnabled());
        // A QPointer turns null when its object is destroyed, so the wait below can tell that the
        // dialog is gone without touching a dangling pointer.
        QPointer<command::RenameRoomDialog> watched(dialog);
        dialog->saveButton()->click();
        QVERIFY(waitFor([&] { return !watched && world.title(id) == QStringLiteral("회의 정리"); }));
        // The table is already right at this point; this waits for the app's own list to show the
        // new title too.
        QVERIFY(waitFor([&] { return room(id) && room(id)->title == QStringLiteral("회의 정리"); }));
    }

    // Opening a room shows its messages and its star; deleting it empties the conversation.
    void deletingTheRoomShownLeavesIt()
    {
        // Both rooms exist before the screen opens, one for each section, so the star can be seen
        // to change when switching between them.
        const QString starred = addRoom(QStringLiteral("별표"), true);
        const QString plain = addRoom(QStringLiteral("보통"));
        addMessage(plain, QStringLiteral("Human"), QStringLiteral("질문"));
        addMessage(plain, QStringLiteral("AI"), QStringLiteral("답"));
        Screen s = open();
        QVERIFY(s.state);
        QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("recentsTile"), plain); }));

        testing::findChild<QToolButton>(s.sidebar, QStringLiteral("sidebarSavedHeader"))->click();
        QWidget* savedTile = nullptr;
        QVERIFY(waitFor([&] { return (savedTile = tileOf(s.sidebar, QStringLiteral("savedTile"), starred)); }));
        testing::click(savedTile);
        // Opening a room must bring the star along: it reads the saved flag of the room now shown,
        // with no press on the star itself.
        QVERIFY(waitFor([&] { return s.state->currentChatId() == starred && s.star->showsSaved(); }));

        testing::click(tileOf(s.sidebar, QStringLiteral("recentsTile"), plain));
        // The count of 2 matches the question and the answer inserted above, which shows that the
        // messages were loaded and not just the room switched.
        QVERIFY(waitFor([&] { return s.state->currentChatId() == plain && s.state->conversation().size() == 2; }));
        QVERIFY(!s.star->showsSaved());

        command::SidebarOptionsMenu* menu = menuOf(s, plain);
        QVERIFY(menu);
        // Gives the menu time to be laid out and painted before the picture is taken.
        QTest::qWait(50);
        testing::saveScreenshot(s.window.get(), QStringLiteral("sidebar_options_menu"));
        testing::findChild<QPushButton>(menu, QStringLiteral("roomDelete"))->click();
        auto* dialog = testing::findChild<command::DeleteRoomDialog>(s.window.get(), QStringLiteral("deleteRoomDialog"));
        QVERIFY(dialog);
        dialog->deleteButton()->click();
        // Two effects are awaited at once: the screen has let go of the room, and the row is gone
        // from the table.
        QVERIFY(waitFor([&] { return !s.state->currentChatId() && !stored(plain); }));
        QVERIFY(s.state->conversation().isEmpty());
        QVERIFY(!s.star->showsSaved());
        // The other room must survive, which rules out a delete that reaches further than the
        // chosen id.
        QVERIFY(stored(starred));
    }

    void optionsMenuStaysInsideTheWindow_data()
    {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QPoint>("box");
        // With room to spare the box starts 140 to the left of the anchor and at the same height:
        // 300 - 140 = 160.
        QTest::newRow("room to spare") << QPoint(300, 100) << QPoint(160, 100);
        // The last position that is still left alone: 390 - 140 = 250. Moving the anchor by 5
        // more, as in the next row, already changes the rule.
        QTest::newRow("just fits") << QPoint(390, 100) << QPoint(250, 100);
        // The plain rule would give 395 - 140 = 255, but the box is expected at 240, pulled back
        // from the right edge.
        QTest::newRow("right edge") << QPoint(395, 100) << QPoint(240, 100);
        // Near the bottom the box moves up by 30 from the anchor: 620 becomes 590, and 690 in the
        // next row becomes 660. The height follows the anchor and is not pinned to one value.
        QTest::newRow("bottom edge") << QPoint(300, 620) << QPoint(160, 590);
        QTest::newRow("both") << QPoint(395, 690) << QPoint(240, 660);
    }
    void optionsMenuStaysInsideTheWindow()
    {
        QFETCH(QPoint, anchor);
        QFETCH(QPoint, box);
        // The position is worked out by a static function from the anchor and the window size
        // alone, so no menu has to be opened.
        QCOMPARE(command::SidebarOptionsMenu::boxPosition(anchor, QSize(400, 700)), box);
    }

    void multiDeletionReportsWhatReallyHappened()
    {
        const QString a = addRoom(QStringLiteral("하나"));
        const QString stuck = addRoom(QStringLiteral("stuck"));
        const QString c = addRoom(QStringLiteral("셋"));
        // Never selected; it is there to show that neither the deletion nor the retry touches a
        // room outside the selection.
        const QString bystander = addRoom(QStringLiteral("남는 방"));
        // One room the database refuses to delete.
        world.harness->sql(QStringLiteral(
            "create or replace function public.test_hold_room() returns trigger language plpgsql as $$ "
            "begin if old.title = 'stuck' then raise exception 'room is held'; end if; return old; end $$"));
        // Runs before each row is deleted, and an exception raised there cancels the statement.
        // Rooms with other titles pass through "return old", so only the one titled "stuck" stays.
        world.harness->sql(QStringLiteral("create trigger test_hold_room before delete on public.llm_chats for each row execute function public.test_hold_room()"));

        Screen s = open();
        QVERIFY(s.state);
        QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("recentsTile"), bystander); }));
        // One of the rooms to be deleted is opened first, so the test also covers leaving the
        // conversation shown.
        testing::click(tileOf(s.sidebar, QStringLiteral("recentsTile"), a));
        QVERIFY(waitFor([&] { return s.state->currentChatId() == a; }));

        // Each report is checked against the table at the moment it appears.
        QStringList reports;
        // The number after "@" is how many of the three rooms are still in the table when the
        // notice comes. With two deleted and one held that is 1; a notice sent before the
        // deletions ran would carry 3.
        connect(s.rooms, &CommandRooms::noticeShown, this, [&](const QString& message, SnackBarColor) {
            reports << message + QStringLiteral(" @") + QString::number(int(stored(a)) + int(stored(stuck)) + int(stored(c)));
        });

        testing::findChild<QToolButton>(s.sidebar, QStringLiteral("sidebarMultiSelect"))->click();
        QVERIFY(waitFor([&] { return s.state->isMultiSelectMode(); }));
        for (const QString& id : {a, stuck, c}) {
            // The tile is looked up again in each round, so no pointer from before the previous
            // click is used.
            QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("recentsTile"), id); }));
            testing::click(tileOf(s.sidebar, QStringLiteral("recentsTile"), id));
            // Waits for the tick to reach the state before the next click, so the selections are
            // made strictly one after another.
            QVERIFY(waitFor([&] { return s.state->selectedChatRoomIds().contains(id); }));
        }
        QPushButton* remove = nullptr;
        QVERIFY(waitFor([&] {
            remove = s.sidebar->findChild<QPushButton*>(QStringLiteral("sidebarDeleteSelected"));
            // The number on the button is the size of the selection, so the text confirms that all
            // three ticks arrived.
            return remove && remove->isVisible() && remove->text() == QStringLiteral("삭제 (3)");
        }));
        QTest::qWait(50);
        testing::saveScreenshot(s.window.get(), QStringLiteral("sidebar_multi_select"));
        remove->click();
        auto* confirm = testing::findChild<command::DeleteRoomDialog>(s.window.get(), QStringLiteral("deleteRoomDialog"));
        QVERIFY(confirm);
        QCOMPARE(confirm->findChild<QLabel*>(QStringLiteral("deleteRoomDialogText"))->text(), QStringLiteral("선택된 3개의 대화를 삭제하시겠습니까?"));
        confirm->deleteButton()->click();

        // A partly failed deletion gives two snack bars, one for the rooms deleted and one for
        // those that were not.
        QVERIFY(waitFor([&] { return s.window->shown.size() == 2; }));
        // The room shown was among them: the conversation is left at once.
        QVERIFY(!s.state->currentChatId());
        // The mode and the ticks are dropped even though one room failed; the retry action keeps
        // track of that room by itself.
        QVERIFY(!s.state->isMultiSelectMode());
        QVERIFY(s.state->selectedChatRoomIds().isEmpty());
        // Success is reported before failure, and both carry @1: by the first notice all the
        // deletions had already been tried.
        QCOMPARE(reports, (QStringList{QStringLiteral("2개의 대화가 삭제되었습니다 @1"), QStringLiteral("1개의 대화 삭제에 실패했습니다 @1")}));
        QCOMPARE(s.window->shown[0].color, SnackBarColor::green);
        QCOMPARE(s.window->shown[1].color, SnackBarColor::orange);
        // Checked before it is dereferenced, because a snack bar may come without an action.
        QVERIFY(s.window->shown[1].action);
        QCOMPARE(s.window->shown[1].action->label, QStringLiteral("재시도"));
        QVERIFY(stored(stuck));
        // The room that could not be deleted must be visible in the list, in line with the table.
        QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("recentsTile"), stuck); }));

        // Once the room can go, the retry deletes it and nothing else.
        world.harness->sql(QStringLiteral("drop trigger test_hold_room on public.llm_chats"));
        // The recorder keeps the action, so the retry is started by calling its handler in place
        // of pressing a button.
        s.window->shown[1].action->onPressed();
        QVERIFY(waitFor([&] { return s.window->shown.size() == 3; }));
        // The count of 1 shows that the retry took only the failed room and not the original
        // three.
        QCOMPARE(s.window->shown[2].message, QStringLiteral("1개의 대화가 삭제되었습니다"));
        QCOMPARE(s.window->shown[2].color, SnackBarColor::green);
        QVERIFY(!stored(stuck));
        QVERIFY(stored(bystander));
        // Only the room that was never selected is left in the app's own list.
        QVERIFY(waitFor([&] { return rooms().size() == 1; }));
    }

    // A room list that cannot be read says so in both sections, then shows the rooms once it loads.
    void listFailureShowsInBothSections()
    {
        const QString a = addRoom(QStringLiteral("하나"));
        Screen s = open();
        QVERIFY(s.state);
        // A folded section would hide its error label, and only visible labels are counted below,
        // so "Saved" is unfolded first.
        testing::findChild<QToolButton>(s.sidebar, QStringLiteral("sidebarSavedHeader"))->click();
        (void)testing::fails(world.container->notifier(command::llmChatRoomProvider).loadChatRooms(QStringLiteral("not-a-user-id")));
        QVERIFY(waitFor([&] { return testing::visibleLabelTexts(s.sidebar, QStringLiteral("sidebarError")).size() == 2; }));
        QVERIFY(testing::visibleLabelTexts(s.sidebar, QStringLiteral("sidebarError")).first().startsWith(QStringLiteral("Error: ")));
        // While the error shows, the room must not be listed, although it is still in the table.
        QVERIFY(!tileOf(s.sidebar, QStringLiteral("recentsTile"), a));
        (void)testing::fails(world.container->notifier(command::llmChatRoomProvider).loadChatRooms(world.ann.id));
        // The second load uses the real user id, so the list recovers without the screen being
        // opened again.
        QVERIFY(waitFor([&] { return tileOf(s.sidebar, QStringLiteral("recentsTile"), a); }));
        QVERIFY(testing::visibleLabelTexts(s.sidebar, QStringLiteral("sidebarError")).isEmpty());
    }

    // A cancelled confirmation keeps the mode and the ticks.
    void cancelledMultiDeletionChangesNothing()
    {
        const QString a = addRoom(QStringLiteral("하나"));
        Screen s = open();
        QVERIFY(s.state);
        // The mode and the tick are set on the state directly, since this test is about what
        // cancelling leaves behind and not about selecting.
        s.state->setMultiSelectMode(true);
        s.state->setChatRoomSelected(a, true);
        QPushButton* remove = nullptr;
        QVERIFY(waitFor([&] {
            remove = s.sidebar->findChild<QPushButton*>(QStringLiteral("sidebarDeleteSelected"));
            return remove && remove->isVisible();
        }));
        remove->click();
        auto* confirm = testing::findChild<command::DeleteRoomDialog>(s.window.get(), QStringLiteral("deleteRoomDialog"));
        QVERIFY(confirm);
        testing::findChild<QPushButton>(confirm, QStringLiteral("deleteRoomCancel"))->click();
        // A deletion started by mistake gets time to reach the table, so the checks below would
        // notice it.
        QTest::qWait(50);
        QVERIFY(s.state->isMultiSelectMode());
        QVERIFY(s.state->selectedChatRoomIds().contains(a));
        QVERIFY(stored(a));
        // Cancelling is silent: neither a success nor a failure notice may appear.
        QVERIFY(s.window->shown.isEmpty());
    }
};

// Starts the test class with a GUI application, as the sidebar's widgets need one. Its meta-object
// code comes from the .moc include below, which must follow the class definition.
QTEST_MAIN(CommandRoomsTest)
#include "command_rooms_test.moc"
