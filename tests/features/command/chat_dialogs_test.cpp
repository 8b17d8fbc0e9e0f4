// The chat views' dialogs for real over the devserver: the chat history in
// its four states with a tap that closes it before the room is chosen, the
// referenced notes with a card opening the note's preview over the dialog,
// and the web sources whose cards open only web and mail addresses.

#include "../../common/recording_url_opener.h"
#include "chat_screen_grab.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/command/views/chat/chat_controls_dialogs.h"
#include "features/command/views/chat/chat_room_list_dialog.h"
#include "features/command/views/widgets/space_screen_dialog.h"
#include "features/command/views/chat/note_references_dialog.h"
#include "features/command/views/chat/url_sources_dialog.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/views/widgets/note_preview_dialog.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"
#include "common/widgets/clamped_label.h"

#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTest>

using namespace vantorel;
using command::ChatRoomListDialog;

// Runs the dialogs against one backend, one signed-in user and one window, set up once and shared
// by the tests. They run in the order they are declared and build on each other:
// aTapClosesThenSelects needs the two rooms that chatHistoryStates inserts, and webSourceCards
// needs the list of messages that theControlsDialogs empties.
class ChatDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann;
    std::unique_ptr<testing::AppContainer> container;
    // Parent of each dialog, so a dialog opened by the code under test can be found beneath it; it
    // also records the snack bars shown.
    std::unique_ptr<testing::SnackBarRecorder> window;

    // Searches the whole tree under root, so one comparison checks the number, the order and the
    // text of the rows.
    QStringList texts(QWidget* root, const QString& name)
    {
        QStringList out;
        for (QLabel* label : root->findChildren<QLabel*>(name))
            out << label->text();
        return out;
    }

private slots:
    // The order matters: the user has to exist and the app has to be connected before the sign-in,
    // and the container is created after it, so its providers are first read with ann signed in.
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'ann')"), {ann.id, ann.email});
        QVERIFY(testing::connectApp(*harness));
        testing::await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<testing::SnackBarRecorder>();
        window->resize(1000, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase()
    {
        // The window owns the dialogs and these were built on the container, so it goes first; the
        // connection is closed last.
        window.reset();
        container.reset();
        testing::disconnectApp();
    }

    // Loading, then the rooms newest first with their dates; an error; no rooms.
    void chatHistoryStates()
    {
        // The older room is inserted first, so a list with the newest on top cannot come from the
        // insertion order. Noon UTC keeps the shown date the same in zones less than twelve hours
        // away.
        for (const auto& [title, when] : {std::pair{"봄 여행", "2025-03-14 12:00:00+00"}, {"새 방", "2025-04-02 12:00:00+00"}})
            harness->sql(QStringLiteral("insert into public.llm_chats (user_id, title, created_at) values ($1::uuid, $2, $3::timestamptz)"),
                         {ann.id, title, when});
        auto& rooms = container->notifier(command::llmChatRoomProvider);
        // The task starts at once but is not awaited yet, so the dialog is built while the rooms
        // are still loading.
        QCoro::Task<> loading = rooms.loadChatRooms(ann.id);
        auto* dialog = new ChatRoomListDialog(*container, {}, window.get());
        // The qualified call reaches the show that QDialog inherits, past any show declared by the
        // dialog's own class.
        dialog->QDialog::show();
        QCOMPARE(dialog->face(), ChatRoomListDialog::Face::loading);
        QCOMPARE(testing::findChild<QLabel>(dialog, "chatRoomListDialogTitle")->text(), QStringLiteral("Chat History"));
        // Finishes the load under the open dialog, which has to follow the provider without being
        // reopened.
        testing::await(std::move(loading));
        QCOMPARE(dialog->face(), ChatRoomListDialog::Face::rooms);
        QCOMPARE(texts(dialog, "chatRoomTitle"), (QStringList{"새 방", "봄 여행"}));
        QCOMPARE(texts(dialog, "chatRoomDate"), (QStringList{"2025-04-02", "2025-03-14"}));
        testing::shootWindow(window.get(), QStringLiteral("chat_history_dialog"));

        // The id is not a valid uuid, so the query fails. The await still returns normally: the
        // failure ends up in the provider's state, where the dialog picks it up.
        testing::await(rooms.loadChatRooms(QStringLiteral("not-a-user")));
        QCOMPARE(dialog->face(), ChatRoomListDialog::Face::error);
        QVERIFY(testing::findChild<QLabel>(dialog, "chatRoomListError")->text().startsWith(QStringLiteral("Error loading chat rooms:\n")));

        // A new user has no rooms, which must read as empty and not as an error, and the error
        // from the load before must be gone.
        const testing::TestUser bob = harness->createUser(QStringLiteral("bob@example.com"));
        testing::await(rooms.loadChatRooms(bob.id));
        QCOMPARE(dialog->face(), ChatRoomListDialog::Face::empty);
        QCOMPARE(testing::findChild<QLabel>(dialog, "chatRoomListEmpty")->text(), QStringLiteral("No chat rooms found."));
        dialog->close();
    }

    // A tapped row closes the dialog, then the room is chosen.
    void aTapClosesThenSelects()
    {
        auto& rooms = container->notifier(command::llmChatRoomProvider);
        // The notifier is shared and still holds bob's empty list from the test before, so ann's
        // rooms are loaded again.
        testing::await(rooms.loadChatRooms(ann.id));
        QStringList chosen;
        // Becomes null if the dialog is deleted on closing, so the callback can ask about it
        // either way. It is declared before the dialog is created because the callback captures it
        // by reference.
        QPointer<ChatRoomListDialog> dialog;
        bool closedFirst = false;
        dialog = new ChatRoomListDialog(*container, [&](const QString& id) {
            closedFirst = !dialog || !dialog->isVisible();
            chosen << id;
        }, window.get());
        dialog->QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        // A copy of the provider's list, matched to the rows by position: the second row must
        // report the id of list[1].
        const QList<command::LlmChatModel> list = *container->read(command::llmChatRoomProvider).valueOrNull();
        QList<QFrame*> rows = dialog->findChildren<QFrame*>(QStringLiteral("chatRoomRow"));
        QCOMPARE(rows.size(), 2);
        testing::click(rows[1]);
        // The choice is made after the dialog has closed, which may take further turns of the
        // event loop, so the test waits for it.
        QVERIFY(testing::waitFor([&] { return !chosen.isEmpty(); }));
        QCOMPARE(chosen, QStringList{*list[1].id});
        QVERIFY(closedFirst);
    }

    // A card opens the note's preview over the dialog, which stays open under it.
    void aNoteCardOpensItsPreviewOverTheDialog()
    {
        // The doubled backslash leaves \n as two characters in the SQL text, which JSON reads as a
        // newline; a raw line break inside a JSON string would be rejected.
        const QString noteId = harness->sql(QStringLiteral("insert into public.notes (title, content, creator_id) values "
                                                           "('회의 기록', '[{\"insert\": \"안건 셋\\n\"}]'::jsonb, $1::uuid) returning id"),
                                            {ann.id}).text(0, 0);
        const notes::NoteModel note = testing::await(container->read(notes::noteRepository)->getNote(noteId));
        notes::NoteReference reference = notes::NoteReference::fromNoteModel(note);
        // Set by hand, as no likes are stored for the note; the label must show the reference's
        // number.
        reference.likesCount = 3;
        auto* dialog = new command::NoteReferencesDialog(*container, {QStringLiteral("답"), {reference}}, window.get());
        dialog->QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(testing::findChild<QLabel>(dialog, "noteReferencesDialogTitle")->text(), QStringLiteral("Referenced Notes (1)"));
        QCOMPARE(testing::findChild<QLabel>(dialog, "noteReferenceLikes")->text(), QStringLiteral("3 likes"));
        testing::shootWindow(window.get(), QStringLiteral("chat_note_references_dialog"));
        testing::click(testing::findChild<QFrame>(dialog, "noteReferenceCard"));
        notes::NotePreviewDialog* preview = nullptr;
        // Looked up again on each turn, since the preview does not exist until the click has been
        // handled. Waiting for the load to end also puts the note's content into the picture.
        QVERIFY(testing::waitFor([&] {
            preview = window->findChild<notes::NotePreviewDialog*>();
            return preview && preview->isVisible() && !preview->isLoading();
        }));
        QVERIFY(dialog->isVisible());
        QVERIFY(preview->isModal());
        testing::shootWindow(window.get(), QStringLiteral("chat_note_preview_over_references"));
        preview->close();
        dialog->close();
    }

    // The controls' alert names the refused mode and closes with "OK"; the
    // space chooser is the space selection dialog, dismissed to nothing.
    void theControlsDialogs()
    {
        command::ChatControlsDialogs dialogs(*container, window.get());
        bool closed = false;
        // The coroutines' lambdas are named so that their captures outlive their suspensions.
        const auto refuse = [&]() -> QCoro::Task<> {
            co_await dialogs.showRefusal(command::ChatRefusal::spaceSearch);
            closed = true;
        };
        // The coroutine opens the alert and stays suspended in showRefusal until it is closed,
        // which leaves the test free to look at the alert and click it.
        QCoro::Task<> refusal = refuse();
        common::AppDialog* alert = nullptr;
        QVERIFY(testing::waitFor([&] { return (alert = window->findChild<common::AppDialog*>("chatModeRefusal")) && alert->isVisible(); }));
        QCOMPARE(alert->titleLabel()->text(), QStringLiteral("Space Search 이용이 불가합니다"));
        QCOMPARE(testing::findChild<QLabel>(alert, "chatModeRefusalText")->text(), command::refusalText(command::ChatRefusal::spaceSearch).text);
        testing::shootWindow(window.get(), QStringLiteral("chat_space_refusal"));
        QVERIFY(!closed);
        testing::click(testing::findChild<QPushButton>(alert, "chatModeRefusalOk"));
        QVERIFY(testing::waitFor([&] { return closed; }));

        // The outer optional tells whether the coroutine has finished, the inner one is the
        // chooser's reply. A dismissal ends as a set outer value with nothing inside, which a
        // single optional could not tell from still waiting.
        std::optional<std::optional<QStringList>> chosen;
        const auto choose = [&]() -> QCoro::Task<> { chosen = co_await dialogs.chooseSpaces(); };
        QCoro::Task<> choosing = choose();
        command::SpaceScreenDialog* chooser = nullptr;
        QVERIFY(testing::waitFor([&] { return (chooser = window->findChild<command::SpaceScreenDialog*>()) && chooser->isVisible(); }));
        chooser->reject();
        QVERIFY(testing::waitFor([&] { return chosen.has_value(); }));
        QVERIFY(!chosen->has_value());

        dialogs.showSnackBar(QStringLiteral("2개의 Space가 선택되었습니다"), 4000);
        QCOMPARE(window->shown.last().message, QStringLiteral("2개의 Space가 선택되었습니다"));
        QCOMPARE(window->shown.last().duration, std::chrono::milliseconds(4000));
        // The window is shared, and webSourceCards expects exactly one message in this list.
        window->shown.clear();
    }

    // Cited pages, then searched ones; an empty title reads "Untitled"; a
    // "javascript:" card opens nothing and says so in red, a web card opens.
    void webSourceCards()
    {
        // It is handed to nothing, so it takes effect by being constructed and has to exist before
        // the first card is clicked.
        RecordingUrlOpener opener;
        common::ai::ChatResponse response;
        response.referencedUrls = {{QStringLiteral("스크립트"), QStringLiteral("javascript:alert(1)"), QStringLiteral("요약")},
                                   {QStringLiteral("기사"), QStringLiteral("https://news.example.com/a"), {}}};
        response.searchResultUrls = {{QString(), QStringLiteral("https://www.search.example.org/q"), QStringLiteral("결과")}};
        auto* dialog = new command::UrlSourcesDialog(response, window.get());
        dialog->QDialog::show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->card()->size(), QSize(500, 600));
        QCOMPARE(testing::findChild<QLabel>(dialog, "urlSourcesDialogTitle")->text(), QStringLiteral("Web Search Sources"));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("referencedUrlsHeading")));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("searchResultsHeading")));
        QStringList titles;
        for (auto* title : dialog->findChildren<common::ClampedLabel*>(QStringLiteral("urlSourceTitle")))
            titles << title->text();
        QCOMPARE(titles, (QStringList{"스크립트", "기사", "Untitled"}));
        QCOMPARE(texts(dialog, "urlSourceSite"), (QStringList{"javascript:alert(1)", "example", "example"}));
        testing::shootWindow(window.get(), QStringLiteral("chat_web_sources_dialog"));
        const QList<QFrame*> cards = dialog->findChildren<QFrame*>(QStringLiteral("urlSourceCard"));
        QCOMPARE(cards.size(), 3);
        testing::click(cards[0]);
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(window->shown.size(), 1);
        QCOMPARE(window->shown[0].message, QStringLiteral("유효하지 않은 링크입니다."));
        QCOMPARE(window->shown[0].color, common::SnackBarColor::red);
        testing::click(cards[1]);
        // The list holds this one address after both clicks, so the refused card added nothing to
        // it.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://news.example.com/a"))});
        QVERIFY(dialog->isVisible());
        dialog->close();
    }
};

// Widgets need a QApplication, which this macro creates in place of the plain core application.
QTEST_MAIN(ChatDialogsTest)
#include "chat_dialogs_test.moc"
