// The notes screen's side views over the devserver: the search overlay (its
// slide, taps outside, picking a result, what a query matches, answers that
// arrive late), the graph view (saving first, its loading, failure and empty
// states, opening what it picks), the comments dialog, and the chat panel
// docked beside the main area or in a bottom sheet across 600 px.
//
// Reads of the notes are slowed on demand: while public.slow_reads has a row,
// the first read that takes advisory lock 4242 sleeps 0.8 s and later
// concurrent reads pass by.

#include "common/rich_text/rich_text_controller.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "features/notes/views/comments/note_comment_section.h"
#include "features/notes/views/graph/graph_view_screen.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_chat_dock.h"
#include "features/notes/views/note_screen/note_chat_panel_factory.h"
#include "features/notes/views/note_screen/note_floating_actions.h"
#include "features/notes/views/note_screen/note_graph_area.h"
#include "features/notes/views/note_screen/note_search_overlay.h"
#include "features/notes/views/widgets/search_note_widget.h"
#include "support/widgets/await.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"
#include "support/widgets/widget_helpers.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

// Wraps plain text as a document with a single insert that ends in a line break: "words" becomes
// [{"insert": "words\n"}]. The double backslash keeps \n as a JSON escape instead of a raw line
// break, which JSON does not allow inside a string. The text goes in unescaped, so it must not
// contain quotes or backslashes.
QString body(const QString& text) { return QStringLiteral("[{\"insert\": \"%1\\n\"}]").arg(text); }

// Keeps the order of the notes, so comparisons against this list check the order as well as which
// notes are there.
QStringList titles(const QList<NoteModel>& notes)
{
    QStringList out;
    for (const NoteModel& n : notes)
        out << n.title;
    return out;
}

// What the display shows of the window (under xvfb-run), into the shots folder.
void shootFromScreen(QWidget* window, const QString& name)
{
    // Asked before the wait below, so runs without a folder do not pay two seconds for each shot.
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return;
    QTest::qWait(2000); // animations, the graph's layout and pictures settle
    QScreen* screen = QGuiApplication::primaryScreen();
    // For a top-level window, geometry() is in screen coordinates and leaves out the window frame.
    // That is what grabWindow(0) needs, since it cuts the rectangle out of the whole screen.
    const QRect frame = window->geometry();
    screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// The tests share one database and one provider container, started in initTestCase(). init()
// empties the tables before each test, so a test first writes its own rows and then mounts the
// screen on them. Most steps are asynchronous: waitFor() polls for a state that arrives later,
// while await() runs a single task to its end.
class NoteScreenPanelsTest : public QObject, private NotesWorld {
    Q_OBJECT

    QString note(const TestUser& owner, const QString& title, const QString& text, bool shared = false)
    {
        // One flag sets three columns: a shared note is also forkable and public, any other is
        // private. Text that starts with '[' is stored as a ready-made document, anything else
        // goes through body(), so plain text must not begin with a bracket. clock_timestamp()
        // keeps moving even inside a transaction, so notes made one after another keep their order
        // of creation.
        return harness
            ->sql(QStringLiteral("insert into notes (title, content, creator_id, is_shared, can_fork, sharing_type, "
                                 "created_at) values ($1, $2::jsonb, $3, $4::boolean, $4::boolean, "
                                 "case when $4::boolean then 'public' else 'private' end, clock_timestamp()) returning id"),
                  {title, text.startsWith(QLatin1Char('[')) ? text : body(text), owner.id,
                   shared ? QStringLiteral("true") : QStringLiteral("false")})
            .text(0, 0);
    }
    void relate(const QString& source, const QString& target)
    {
        // Ann is the creator of the relation even when the source note is Bob's. The graph test
        // relies on this to link a note she cannot read to one of her own.
        harness->sql(QStringLiteral("insert into note_relations (source_note_id, target_note_id, creator_id) values "
                                    "($1, $2, $3)"),
                     {source, target, ann.id});
    }
    bool slowReadHeld()
    {
        // The lock belongs to the transaction that took it, so a granted row means a slow read is
        // under way at this moment. For a lock with a single 64-bit key, pg_locks shows the lower
        // half in objid, which is enough for 4242.
        return harness->sql(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and objid = 4242 "
                                           "and granted"))
                   .text(0, 0)
                   .toInt()
               > 0;
    }
    // The gate only asks whether a row exists, so the stored value does not matter. Deleting the
    // rows stops new reads from sleeping but does not wake one that already sleeps.
    void slowReads(bool on)
    {
        harness->sql(on ? QStringLiteral("insert into public.slow_reads values (true)")
                        : QStringLiteral("delete from public.slow_reads"));
    }
    // Gives the position that selectNote() expects. The order of the list is the screen's own, so
    // tests look a note up by id instead of assuming a position. A missing note gives -1, the same
    // value selectedNoteIndex() has when nothing is open.
    static int indexOf(NoteScreen* s, const QString& id)
    {
        for (int i = 0; i < s->notes().size(); ++i)
            if (s->notes()[i].id == id)
                return i;
        return -1;
    }
    // Looks the page up afresh on each call, because the stack switches pages as the graph's state
    // changes.
    static QWidget* currentArea(NoteScreen* s)
    {
        return testing::findChild<QStackedWidget>(s->graphArea(), QString())->currentWidget();
    }

private slots:
    void initTestCase()
    {
        HarnessOptions options;
        // The policy is restrictive, so it is combined with the other policies by AND, and since
        // the gate returns true it delays rows but hides none. It runs row by row; the
        // transaction-local setting vantorel.slept limits the sleep to one per transaction. With
        // three notes, the first row takes the lock and sleeps, and the other two pass at once. A
        // concurrent read fails to get the lock and goes on without waiting. With no notes in the
        // table there is no row to check and so no delay.
        options.extraSql = QStringLiteral(
            "create table public.slow_reads (on_ boolean);"
            "grant select on public.slow_reads to authenticated;"
            "create function public.slow_gate() returns boolean language plpgsql volatile security definer as $$ begin "
            "if current_setting('vantorel.slept', true) is distinct from '1' and exists (select 1 from public.slow_reads) "
            "and pg_try_advisory_xact_lock(4242) then "
            "perform set_config('vantorel.slept', '1', true); perform pg_sleep(0.8); end if; return true; end $$;"
            "create policy slow_reads_gate on public.notes as restrictive for select to authenticated "
            "using (public.slow_gate());");
        QVERIFY(start(options));
    }
    void cleanupTestCase() { stop(); }
    void init()
    {
        // slow_reads is emptied too, so a test that stops halfway with slow reads on does not slow
        // the next one.
        clear(QStringLiteral("notes, note_relations, pdf_documents, slow_reads"));
        // Has to be in place before a test mounts its screen. The chat dock then builds stubs, and
        // the chat test reads from them which note and editor the dock handed over.
        container->setState(noteChatPanelFactoryProvider, NoteChatPanelFactory([](NoteChatPanelInputs in, QWidget* parent) {
                                return static_cast<QWidget*>(new NoteChatPanelStub(std::move(in), parent));
                            }));
    }

    // The panel, field and list found at the first opening are used again after closing and
    // reopening. The overlay must therefore hide its panel and show the same one again, not build
    // a new one.
    void searchOverlayOpensThePickedNote()
    {
        const QString alpha = note(ann, QStringLiteral("Alpha"), QStringLiteral("first words"));
        note(ann, QStringLiteral("Beta"), QStringLiteral("second words"));
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        auto* toggle = testing::findChild<QToolButton>(s->findChild<QWidget*>("dockedSidebar"), "searchNoteButton");
        QVERIFY(toggle && toggle->isEnabled());
        click(toggle);
        SearchNoteWidget* panel = s->searchOverlay().panel();
        QVERIFY(panel && panel->isVisible());
        // Slides from -10 to 1 in 200 ms, 20 px from the top.
        QVERIFY(s->searchOverlay().slideValue() < 0);
        // The x position includes the slide value, so the position can only be compared once the
        // slide has ended.
        QVERIFY(waitFor([&] { return s->searchOverlay().slideValue() == NoteSearchOverlay::slideTo; }));
        // 1280 * 0.14 is 179.2; with 25 and the final slide value 1 that makes 205.2, cut to 205.
        QCOMPARE(panel->pos(), QPoint(int(1280 * 0.14 + 25 + 1), 20));

        auto* field = testing::findChild<QLineEdit>(panel, "searchNoteField");
        QVERIFY(field);
        typeText(field, QStringLiteral("alp"));
        QVERIFY(waitFor([&] { return titles(s->state().searchResults()) == QStringList{QStringLiteral("Alpha")}; }));
        auto* list = testing::findChild<QListWidget>(panel, "searchNoteList");
        // The results in the state and the rows in the list are separate steps. Without this wait
        // item(0) could still be null in the click below.
        QVERIFY(waitFor([&] { return list->count() == 1; }));
        // An item view takes its mouse events on the viewport, and visualItemRect() is in viewport
        // coordinates, so the click has to go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(waitFor([&] { return s->openNote() && s->openNote()->id == alpha; }));
        QVERIFY(!s->state().isSearchVisible());
        QVERIFY(!panel->isVisible());

        // Reopened: the last query and its results, the field ready for typing; a press outside closes it.
        click(toggle);
        QCOMPARE(field->text(), QStringLiteral("alp"));
        QVERIFY(waitFor([&] { return field->hasFocus(); }));
        QCOMPARE(list->count(), 1);
        // The point lies near the bottom of the note pane, clear of the search panel.
        QTest::mouseClick(s->notePane(), Qt::LeftButton, {}, QPoint(300, s->notePane()->height() - 40));
        QVERIFY(!s->state().isSearchVisible());
        // A press inside stays inside.
        click(toggle);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, panel->height() - 40));
        QVERIFY(s->state().isSearchVisible());
        shootFromScreen(m.window.get(), QStringLiteral("search-1280x800"));
    }

    void searchMatchesTitleAndReadText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // Every stored document has "insert" as a JSON key, so a search over the raw JSON would
        // return all readable notes. Only Coins has the word in its text, and the capitals show
        // that case is ignored there too.
        QTest::newRow("operation key") << QStringLiteral("INSERT") << QStringList{QStringLiteral("Coins")};
        QTest::newRow("attribute") << QStringLiteral("bold") << QStringList{};
        // The address exists only inside the image embed of Styled, which is not text a reader
        // sees.
        QTest::newRow("embed address") << QStringLiteral("example.org") << QStringList{};
        QTest::newRow("title, any case") << QStringLiteral("pLAIN") << QStringList{QStringLiteral("Plain")};
        // Bob's Hidden also contains "words" but is private, so it must stay out. The two hits are
        // expected in order of creation.
        QTest::newRow("text across notes") << QStringLiteral("words")
                                           << QStringList{QStringLiteral("Plain"), QStringLiteral("Shared")};
    }
    // Runs once for each data row, with init() before each run, so the five notes are written anew
    // every time. The search is called directly on the state, without the field or the overlay.
    void searchMatchesTitleAndReadText()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        note(ann, QStringLiteral("Plain"), QStringLiteral("some words"));
        note(ann, QStringLiteral("Styled"),
             QStringLiteral("[{\"insert\": \"strong\", \"attributes\": {\"bold\": true}}, {\"insert\": {\"image\": "
                            "\"https://example.org/a.png\"}}, {\"insert\": \"\\n\"}]"));
        note(ann, QStringLiteral("Coins"), QStringLiteral("insert coin"));
        note(bob, QStringLiteral("Shared"), QStringLiteral("shared words"), true);
        note(bob, QStringLiteral("Hidden"), QStringLiteral("private words"));
        MountedNoteScreen m = mountNoteScreen(*container);
        QCOMPARE(titles(await(m.screen->state().searchNotes(query))), found);
    }

    void lateSearchAnswersAreDropped()
    {
        note(ann, QStringLiteral("Alpha"), QStringLiteral("a"));
        note(ann, QStringLiteral("Alps"), QStringLiteral("b"));
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreenState& state = m.screen->state();
        // Entry by entry these belong to the texts in later[]: "Alpha" leaves one note, an emptied
        // field leaves none. The slow query "Al" matches both Alpha and Alps, so its answer would
        // be easy to tell apart if it got through.
        const QStringList afterSlow[] = {{QStringLiteral("Alpha")}, {}};
        const QString later[] = {QStringLiteral("Alpha"), QString()};
        for (int round = 0; round < 2; ++round) {
            slowReads(true);
            // The coroutine writes to this local by reference, so the round waits for it to finish
            // before going on.
            bool firstDone = false;
            async::runDetached([&]() -> QCoro::Task<> {
                co_await state.searchTextChanged(QStringLiteral("Al"));
                firstDone = true;
            }, "slow search");
            // The slow read must hold the lock before the newer text is sent. Otherwise the newer
            // search could take the lock itself and become the slow one.
            QVERIFY(waitFor([&] { return slowReadHeld(); }));
            // A newer text (or an emptied field) answers first.
            await(state.searchTextChanged(later[round]));
            QCOMPARE(titles(state.searchResults()), afterSlow[round]);
            // Turned off before the next round begins. The first search is still asleep or on its
            // way back and finishes on its own.
            slowReads(false);
            QVERIFY(waitFor([&] { return firstDone; }));
            // The same expectation as before the late answer arrived: the old search has
            // completed, yet the results have not changed.
            QCOMPARE(titles(state.searchResults()), afterSlow[round]);
        }
    }

    void graphToggleSavesFirstAndShowsItsStates()
    {
        const QString id = note(ann, QStringLiteral("Graph"), QStringLiteral("start"));
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        // The last character of the document is its closing line break, so inserting at length() -
        // 1 puts the text before it and gives "start typed". The edit is not saved here, which
        // lets the database check below show that turning the graph on saves it.
        s->controller()->replaceText(s->controller()->length() - 1, 0, QStringLiteral(" typed"));
        auto* entry = testing::findChild<QPushButton>(s->findChild<QWidget*>("dockedSidebar"), "graphViewEntry");
        QVERIFY(entry && entry->isEnabled());

        // Switched on before the click, so the loading state lasts long enough to be seen.
        slowReads(true);
        click(entry);
        QVERIFY(waitFor([&] { return s->state().isGraphView(); }));
        QVERIFY(harness->sql(QStringLiteral("select content::text from notes where id = $1"), {id})
                    .text(0, 0)
                    .contains(QStringLiteral("start typed")));
        // Turning the graph on also closes the open note.
        QCOMPARE(s->selectedNoteIndex(), -1);
        // With the lock held, the read is asleep and the graph cannot have its data yet, so the
        // loading page must be the current one.
        QVERIFY(waitFor([&] { return slowReadHeld(); }));
        QCOMPARE(currentArea(s)->findChild<QWidget*>("graphLoading") != nullptr, true);
        QVERIFY(currentArea(s)->isVisible());
        slowReads(false);
        QVERIFY(waitFor([&] { return s->graphArea()->graph() && s->graphArea()->graph()->isVisible(); }));
        shootFromScreen(m.window.get(), QStringLiteral("graph-1280x800"));

        // Off again: nothing is open.
        click(entry);
        QVERIFY(waitFor([&] { return !s->state().isGraphView(); }));
        QCOMPARE(s->selectedNoteIndex(), -1);
        QVERIFY(testing::findChild<QWidget>(s, "noteWelcomeScreen")->isVisible());

        // A failed load shows its error until the graph is turned on again.
        harness->sql(QStringLiteral("revoke select on public.note_relations from authenticated"));
        click(entry);
        QVERIFY(waitFor([&] { return s->state().graphData().status == NoteScreenState::GraphData::Status::failed; }));
        // Rights are not restored by init(), so they are given back as soon as the failure is
        // recorded. The message stays up all the same, because nothing is read again until the
        // next toggle.
        harness->sql(QStringLiteral("grant select on public.note_relations to authenticated"));
        QVERIFY(s->graphArea()->message()->isVisible());
        // Only the fixed first line is compared; what follows the line break depends on the error.
        QVERIFY(s->graphArea()->message()->text().startsWith(QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다:\n")));
        click(entry);
        QVERIFY(waitFor([&] { return !s->state().isGraphView(); }));

        // Deleting the last note while the graph is on: read again, nothing to draw.
        click(entry);
        // The graph has to be on show with the note in it before the deletion, so that the empty
        // message can only come from reading again.
        QVERIFY(waitFor([&] { return s->graphArea()->graph() && s->graphArea()->graph()->isVisible(); }));
        await(s->state().deleteNote(id));
        QVERIFY(waitFor([&] { return s->graphArea()->message()->isVisible(); }));
        QCOMPARE(s->graphArea()->message()->text(),
                 QStringLiteral("노트 관계를 시각화할 데이터가 없습니다.\n새로운 노트를 작성하거나 노트 간 관계를 만들어보세요."));
        QVERIFY(s->state().graphData().notes.isEmpty());
    }

    void graphPicksOpenNotesCanvasesAndPdfs()
    {
        const QString mine = note(ann, QStringLiteral("Mine"), QStringLiteral("own text"));
        const QString theirs = note(bob, QStringLiteral("Theirs"), QStringLiteral("public text"), true);
        relate(mine, theirs);
        relate(note(bob, QStringLiteral("Unreadable"), QStringLiteral("private text")), mine); // not Ann's to read
        const QString pdf = QStringLiteral("11111111-2222-3333-4444-555555555555");
        harness->sql(QStringLiteral("insert into pdf_documents (id, file_name, file_path, storage_url, user_id, status) "
                                    "values ($1, 'paper.pdf', 'p', 'u', $2, 'completed')"),
                     {pdf, ann.id});
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        await(s->state().loadLinkLists());
        // Some picks leave the graph on, and a blind toggle would then turn it off. So it toggles
        // only when needed, and in either case waits until the data is ready.
        const auto graphOn = [&] {
            if (!s->state().isGraphView())
                await(s->toggleGraphView());
            return waitFor([&] { return s->state().graphData().status == NoteScreenState::GraphData::Status::ready; });
        };
        QVERIFY(graphOn());
        // Unreadable is linked to Mine, but the relation must not bring a note into the graph that
        // Ann may not read.
        QCOMPARE(titles(s->state().graphData().notes), (QStringList{QStringLiteral("Mine"), QStringLiteral("Theirs")}));

        // The user's own note opens at once, without a tab.
        const qsizetype tabs = s->tabManager().tabs().size();
        await(s->state().openGraphItem(mine, QStringLiteral("note")));
        QVERIFY(!s->state().isGraphView());
        QCOMPARE(s->openNote()->id, mine);
        QCOMPARE(s->tabManager().tabs().size(), tabs);
        QVERIFY(s->controller()->plainText().startsWith(QStringLiteral("own text")));
        // Opening from the graph gives an editable note, just as picking it from the list would.
        QVERIFY(!s->controller()->isReadOnly());

        // Another user's note opens by id.
        QVERIFY(graphOn());
        await(s->state().openGraphItem(theirs, QStringLiteral("note")));
        QVERIFY(!s->state().isGraphView());
        QCOMPARE(s->openNote()->id, theirs);

        // A canvas not among the user's keeps the graph (the user's own open: the documents test).
        QVERIFY(graphOn());
        await(s->state().openGraphItem(QStringLiteral("foreign-canvas"), QStringLiteral("canvas")));
        QVERIFY(s->state().isGraphView());

        // A PDF row of the user's; an unknown one and a tag do nothing.
        QVERIFY(graphOn());
        // Both picks that do nothing run before the check, so the graph is still on when the real
        // PDF is picked next.
        await(s->state().openGraphItem(QStringLiteral("nope"), QStringLiteral("pdf")));
        await(s->state().openGraphItem(QStringLiteral("#tag"), QStringLiteral("tag")));
        QVERIFY(s->state().isGraphView());
        await(s->state().openGraphItem(pdf, QStringLiteral("pdf")));
        QVERIFY(!s->state().isGraphView());
        QVERIFY(s->state().showsPdfViewer());
        QCOMPARE(s->state().selectedPdfId(), std::optional<QString>(pdf));
        // The viewer takes the place of the note, so no note may stay selected.
        QCOMPARE(s->selectedNoteIndex(), -1);
    }

    void commentDialogShowsTheOpenNotesThread()
    {
        const QString id = note(ann, QStringLiteral("Talk"), QStringLiteral("text"), true);
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        // With no note open there is no thread to show, so the call must not create a dialog.
        s->showCommentDialog();
        QVERIFY(!s->findChild<common::AppDialog*>("noteCommentDialog"));
        await(s->selectNote(indexOf(s, id)));
        s->showCommentDialog();
        auto* dialog = testing::findChild<common::AppDialog>(s, "noteCommentDialog");
        QVERIFY(dialog);
        QVERIFY(waitFor([&] { return dialog->isVisible(); }));
        // The card takes 60 % of the width and 70 % of the height of the 1280 x 800 window: 768 x
        // 560.
        QCOMPARE(dialog->card()->size(), QSize(int(1280 * 0.6), int(800 * 0.7)));
        QVERIFY(testing::findChild<NoteCommentSection>(dialog, QString()));
        QCOMPARE(testing::findChild<QLabel>(dialog, "noteCommentTitle")->text(), QStringLiteral("Comments"));
        click(testing::findChild<QToolButton>(dialog, "noteCommentClose"));
        // Waits for the dialog object to be gone, not merely hidden, so the next opening starts
        // with a new one.
        QVERIFY(waitFor([&] { return !s->findChild<common::AppDialog*>("noteCommentDialog"); }));
    }

    // The limit is tested from both sides, one pixel apart: 601 docks the panel, 600 puts it in a
    // sheet. Resizing the same window then shows that an open chat moves from one form to the
    // other.
    void chatPanelDocksAboveSixHundredAndSheetsBelow()
    {
        const QString id = note(ann, QStringLiteral("Chat"), QStringLiteral("text"));
        MountedNoteScreen m = mountNoteScreen(*container, {601, 700});
        NoteScreen* s = m.screen;
        NoteChatDock& dock = s->chatDock();
        // No note open: the welcome button starts the chat.
        QToolButton* start = dock.welcomeButton();
        QVERIFY(start->isVisible());
        QCOMPARE(start->toolTip(), QStringLiteral("Start AI chat"));
        click(start);
        QVERIFY(dock.isChatPanelOpen() && !dock.isChatInBottomSheet());
        QVERIFY(!start->isVisible());
        QCOMPARE(dock.dockedWidth(), 399.0); // 601 - 202
        QVERIFY(dock.divider()->isVisible());
        auto* stub = qobject_cast<NoteChatPanelStub*>(dock.panel());
        QVERIFY(stub);
        QCOMPARE(stub->inputs().noteId, std::nullopt);

        // The docked panel follows the open note; its close action closes it.
        await(s->selectNote(indexOf(s, id)));
        // The dock may replace its panel when the note changes, so the panel is fetched again on
        // each try and may be null in between. For the same reason the earlier stub pointer is
        // renewed afterwards.
        QVERIFY(waitFor([&] {
            auto* p = qobject_cast<NoteChatPanelStub*>(dock.panel());
            return p && p->inputs().noteId == id;
        }));
        stub = qobject_cast<NoteChatPanelStub*>(dock.panel());
        // The panel must work on the screen's own editor, not on a copy of the note.
        QCOMPARE(stub->inputs().editorController, s->controller());
        QCOMPARE(stub->inputs().pdfId, std::nullopt);
        // The note's chat button hides while the panel is open: the panel's own button closes it.
        click(testing::findChild<QToolButton>(stub, "noteChatPanelClose"));
        QVERIFY(!dock.isChatPanelOpen());
        QVERIFY(!dock.dockedHost()->isVisible());

        // At 600 px the panel opens as a sheet at 0.85; a second opening does nothing.
        m.window->resize(600, 700);
        // The resize must have reached the screen before the toggle, since the width decides which
        // form the chat opens in.
        QVERIFY(waitFor([&] { return s->width() == 600; }));
        s->toggleCommentsPanel();
        ChatBottomSheet* sheet = dock.bottomSheet();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(dock.isChatPanelOpen() && dock.isChatInBottomSheet());
        QCOMPARE(sheet->extent(), ChatBottomSheet::initialExtent);
        QCOMPARE(sheet->sheet()->height(), int(sheet->height() * 0.85));
        // Opens a second time in two ways, directly and through the toggle. The unchanged pointer
        // below shows that neither closes the sheet nor stacks another one on it.
        dock.openBottomSheet();
        s->toggleCommentsPanel();
        QCOMPARE(dock.bottomSheet(), sheet);
        QCOMPARE(qobject_cast<NoteChatPanelStub*>(sheet->panel())->inputs().noteId, std::optional<QString>(id));
        // The modal sheet lies over the floating buttons.
        auto* actions = s->findChild<NoteFloatingActions*>();
        QVERIFY(actions && actions->isVisible());
        // childAt() returns the topmost visible child at a point. Over the middle of the buttons
        // that must be the sheet or something inside it.
        QWidget* onTop = s->childAt(actions->geometry().center());
        QVERIFY(onTop && (onTop == sheet || sheet->isAncestorOf(onTop)));
        shootFromScreen(m.window.get(), QStringLiteral("chat-sheet-600"));

        // Its drag bounds: up to 0.95, down to 0.3, and further down it goes.
        sheet->dragBy(-1000);
        sheet->endDrag();
        QCOMPARE(sheet->extent(), ChatBottomSheet::maxExtent);
        // 0.95 - 0.6 = 0.35, just above the lower bound, so letting go here leaves the sheet open.
        // QCOMPARE compares doubles with a tolerance, so rounding does no harm.
        sheet->dragBy(sheet->height() * 0.6);
        QCOMPARE(sheet->extent(), 0.35);
        sheet->endDrag();
        QVERIFY(dock.isChatPanelOpen());
        // 0.35 - 0.2 would be 0.15, but the extent is held at 0.3. Ending the drag at the lower
        // bound is what closes the chat.
        sheet->dragBy(sheet->height() * 0.2);
        QCOMPARE(sheet->extent(), ChatBottomSheet::minExtent);
        sheet->endDrag();
        QVERIFY(!dock.isChatPanelOpen() && !dock.isChatInBottomSheet());
        // The dock counts as closed at once, while the sheet itself goes away a little later.
        QVERIFY(waitFor([&] { return !dock.bottomSheet(); }));

        // Widened while in the sheet: docked and still open; narrowed again: a sheet again.
        s->toggleCommentsPanel();
        QVERIFY(dock.bottomSheet());
        m.window->resize(601, 700);
        QVERIFY(waitFor([&] { return !dock.bottomSheet(); }));
        // The move to the docked form must not leave the dock in the middle of closing the sheet,
        // or the panel could be taken for closed.
        QVERIFY(dock.isChatPanelOpen() && !dock.isChatInBottomSheet() && !dock.isClosingBottomSheet());
        QVERIFY(dock.dockedHost()->isVisible());
        m.window->resize(600, 700);
        QVERIFY(waitFor([&] { return dock.bottomSheet() != nullptr; }));
        QVERIFY(dock.isChatPanelOpen() && dock.isChatInBottomSheet());
        QVERIFY(!dock.dockedHost()->isVisible());

        // A tap above the sheet closes it.
        QTest::mouseClick(dock.bottomSheet(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!dock.isChatPanelOpen());
    }

    // Under xvfb-run with VANTOREL_SCREENSHOT_DIR: the graph and the search panel at 600 x 600.
    void screenshotsAtSixHundred()
    {
        if (screenshotFolder().isEmpty())
            QSKIP("no screenshot folder");
        // Both notes carry the same tag and are also related, so the picture has links to show.
        const QString a = note(ann, QStringLiteral("첫 번째 노트"), QStringLiteral("관계가 있는 노트 #project"));
        const QString b = note(ann, QStringLiteral("두 번째 노트"), QStringLiteral("다른 노트 #project"));
        relate(a, b);
        MountedNoteScreen m = mountNoteScreen(*container, {600, 600});
        NoteScreen* s = m.screen;
        await(s->toggleGraphView());
        QVERIFY(waitFor([&] { return s->graphArea()->graph() && s->graphArea()->graph()->isVisible(); }));
        shootFromScreen(m.window.get(), QStringLiteral("graph-600x600"));
        // The graph is turned off first, so the second picture shows the search over the normal
        // screen.
        await(s->toggleGraphView());
        s->toggleSearch();
        // The word is in both titles, hence the two results awaited below.
        typeText(testing::findChild<QLineEdit>(s->searchOverlay().panel(), "searchNoteField"), QStringLiteral("노트"));
        QVERIFY(waitFor([&] { return s->state().searchResults().size() == 2; }));
        shootFromScreen(m.window.get(), QStringLiteral("search-600x600"));
    }
};

// The moc file is included after the class because Q_OBJECT is used in a .cpp file: its generated
// code needs the full class definition in the same translation unit.
QTEST_MAIN(NoteScreenPanelsTest)
#include "note_screen_panels_test.moc"
