// The notes screen over the devserver with two users: the read-only rules of
// the ways a note opens, creating notes, the save queue (merged requests, a
// write during typing, switching notes mid-write, titles, pictures, a refused
// write), temporary saves across a killed process and their recovery, the
// sidebar tree with its moves and menus, shared notes, and the layout.
//
// The binary also runs as the child of the kill test: "--temp-save-child".

#include "backend/auth/auth_client.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/views/active_note_save_callback.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/view_models/note_screen/note_images.h"
#include "features/notes/views/note_screen/note_screen_metrics.h"
#include "features/notes/view_models/note_screen/sidebar_moves.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "router/routes.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/await.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

// Builds the editor's JSON by plain text insertion, so body("Plan") gives [{"insert": "Plan\n"}].
// Nothing is escaped: a quote in the text would break the JSON, and a caller that wants a second
// line passes the two characters \n, which the database then reads as a line break.
QString body(const QString& text)
{
    return QStringLiteral("[{\"insert\": \"%1\\n\"}]").arg(text);
}

using Mounted = MountedNoteScreen;

Mounted mount(state::ProviderContainer& container, QSize size = {1280, 800}, NoteScreenOptions options = {})
{
    return mountNoteScreen(container, size, options);
}

// Inserts through the controller, not with key events. The document ends with a line break that
// has to stay last, so the text goes in at length() - 1: for "Plan\n" the length is 5 and the
// insert happens at 4.
void typeAtEnd(NoteScreen* screen, const QString& text)
{
    rich_text::RichTextController* c = screen->controller();
    const qsizetype end = c->length() - 1;
    c->replaceText(end, 0, text);
}

QString editorText(NoteScreen* screen) { return screen->controller()->plainText(); }

int childMain(const QStringList& args);

} // namespace

// Qt Test runs the slots in the order they are declared, with init() before each. They share one
// server, one container and the two users ann and bob, so a slot that changes the schema, the
// signed-in user or a provider has to put it back before it ends.
class NoteScreenTest : public QObject, private NotesWorld {
    Q_OBJECT

    QString note(const TestUser& owner, const QString& title, const QString& sharing = QStringLiteral("private"),
                 const QString& folder = QString(), const QString& text = QString())
    {
        // The three sharing columns follow from the one sharing argument: anything but "private"
        // is shared, only "public" can be forked, and "only_members" lists ann, whoever owns the
        // note.
        const QString shared = sharing == QStringLiteral("private") ? QStringLiteral("false") : QStringLiteral("true");
        const QString fork = sharing == QStringLiteral("public") ? QStringLiteral("true") : QStringLiteral("false");
        const QString members = sharing == QStringLiteral("only_members") ? QStringLiteral("{%1}").arg(ann.id)
                                                                           : QStringLiteral("{}");
        // Writes the row straight into the table, past the screen's own title and sharing checks,
        // which lets a test set up clashes. The counting trigger fires on updates only, so notes
        // made here leave writes() at 0. An empty folder becomes null, which is the top level.
        return harness
            ->sql(QStringLiteral("insert into notes (title, content, creator_id, folder_id, is_shared, can_fork, "
                                 "sharing_type, shared_with, created_at) values ($1, $2::jsonb, $3, nullif($4, '')::uuid, "
                                 "$5::boolean, $6::boolean, $7, $8::uuid[], clock_timestamp()) returning id"),
                  {title, body(text.isEmpty() ? title : text), owner.id, folder, shared, fork, sharing, members})
            .text(0, 0);
    }
    // Always made for ann. An empty parent turns into null through nullif, so the folder lies at
    // the top level.
    QString folder(const QString& name, const QString& parent = QString())
    {
        return harness
            ->sql(QStringLiteral("insert into folders (folder_name, creator_id, parent_id, created_at) values ($1, $2, "
                                 "nullif($3, '')::uuid, clock_timestamp()) returning id"),
                  {name, ann.id, parent})
            .text(0, 0);
    }
    // Reads one column as text directly from the database, past whatever the screen holds in
    // memory. A missing row gives an empty string, which the delete checks take as "gone". The
    // column name is pasted into the SQL, so pass only fixed names.
    QString stored(const QString& id, const QString& column = QStringLiteral("content"))
    {
        const auto r = harness->sql(QStringLiteral("select %1::text from notes where id = $1").arg(column), {id});
        return r.rows() ? r.text(0, 0) : QString();
    }
    // Counts the rows the update trigger added since init() last emptied note_writes. It covers
    // all notes together, not one.
    int writes()
    {
        return harness->sql(QStringLiteral("select count(*) from note_writes")).text(0, 0).toInt();
    }
    // The screen's calls take list positions, which shift as notes come and go, so tests look the
    // position up again by id before each use. The result is -1 when the note is not in the list.
    static int indexOf(NoteScreen* s, const QString& id)
    {
        for (int i = 0; i < s->notes().size(); ++i)
            if (s->notes()[i].id == id)
                return i;
        return -1;
    }

private slots:
    void initTestCase()
    {
        // Every write of a note is counted; a content holding "slow" takes 400 ms.
        HarnessOptions options;
        // The counter row is inserted in the same transaction as the update, so a write the
        // database refuses is rolled back together with its count. The trigger looks at the whole
        // new content: once a note holds "slow", each later write of it takes the extra 400 ms
        // too.
        options.extraSql = QStringLiteral(
            "create table public.note_writes (id bigserial primary key, note_id uuid, at timestamptz default now());"
            "grant all on public.note_writes to authenticated; grant all on sequence public.note_writes_id_seq to authenticated;"
            "create function public.count_note_write() returns trigger language plpgsql security definer as $$ begin "
            "insert into public.note_writes (note_id) values (new.id); "
            "if new.content::text like '%slow%' then perform pg_sleep(0.4); end if; return new; end $$;"
            "create trigger note_write_counter before update on public.notes for each row execute function "
            "public.count_note_write();");
        // A failure here makes Qt Test skip the slots, so none of them runs without a server.
        QVERIFY(start(options));
    }

    void cleanupTestCase() { stop(); }
    // Only these three tables are emptied between tests. Rows in other tables, stored pictures and
    // changes to the schema outlive a test unless it removes them itself.
    void init() { clear(QStringLiteral("notes, folders, note_writes")); }

    // Pins both sides of each limit. Widths from 601 to 999 are neither narrow nor wide.
    void widthRules()
    {
        QVERIFY(!metrics::isWide(999));
        QVERIFY(metrics::isWide(1000));
        QVERIFY(metrics::isNarrow(600));
        QVERIFY(!metrics::isNarrow(601));
        QCOMPARE(metrics::clampSidebarWidth(100), 250.0);
        QCOMPARE(metrics::clampSidebarWidth(520), 400.0);
        // Below the wide limit the docked sidebar's 250 is not taken off. Both such cases leave
        // 202 beside the panel: 601 - 202 = 399 here, and 800 - 202 = 598 for the upper bound
        // further down.
        QCOMPARE(metrics::dockedChatPanelWidth(450, 601, 250), 399.0);
        // At 1200 and at 1400 the bound is the same 700, so from some width on a fixed cap decides
        // and not the room left.
        QCOMPARE(metrics::chatPanelUpperBound(1400, 250), 700.0);
        QCOMPARE(metrics::chatPanelUpperBound(1200, 250), 700.0);
        QCOMPARE(metrics::chatPanelUpperBound(800, 250), 598.0);
        QCOMPARE(metrics::dockedChatPanelWidth(100, 1200, 250), 300.0);
        // The drag distance is subtracted, because moving left widens a panel on the right: 450 -
        // (-100) = 550. The next case would give 450 - 400 = 50 and is held at the minimum of 300.
        QCOMPARE(metrics::dragChatPanel(450, -100, 700), 550.0);
        QCOMPARE(metrics::dragChatPanel(450, 400, 700), 300.0);
        QCOMPARE(metrics::sidebarToggleX(true, 250), 230.0);
        QCOMPARE(metrics::sidebarToggleX(false, 250), 30.0);
    }

    void moveRules()
    {
        // A null parent leaves parentId unset, which marks a top-level folder. The list below is
        // the chain a > b > c with d standing apart.
        auto f = [](const char* id, const char* parent) {
            FolderModel m;
            m.id = QString::fromLatin1(id);
            if (parent)
                m.parentId = QString::fromLatin1(parent);
            return m;
        };
        const QList<FolderModel> folders{f("a", nullptr), f("b", "a"), f("c", "b"), f("d", nullptr)};
        // A folder counts as its own ancestor, so one check refuses both a drop into itself and a
        // drop below itself. The top level, given as nullopt, has no ancestors and is therefore
        // open to every folder.
        QVERIFY(isFolderAncestor(folders, "a", QString("a")));
        QVERIFY(isFolderAncestor(folders, "a", QString("c")));
        QVERIFY(!isFolderAncestor(folders, "c", QString("a")));
        QVERIFY(!isFolderAncestor(folders, "a", std::nullopt));
        QVERIFY(!isFolderAncestor(folders, "a", QString("d")));
        // The first argument says whether the title is already taken at the target; here it is, so
        // a number is added.
        QCOMPARE(uniqueTitleForMove(true, "Plan"), QStringLiteral("Plan 1"));
        QCOMPARE(renameMessage("Plan", "Plan 1"), QStringLiteral("동일 제목이 있어 \"Plan\" → \"Plan 1\"로 변경되었습니다."));
        // The extension is lowered, and backslashes count as separators too. In the next case the
        // dot belongs to the directory "a.b", so the file has no extension and falls back to .png.
        QCOMPARE(NoteImages::extensionOf("C:\\pics\\IMG.JPG"), QStringLiteral(".jpg"));
        QCOMPARE(NoteImages::extensionOf("/tmp/a.b/photo"), QStringLiteral(".png"));
        // A path on a network share is refused for upload even though it ends in an image
        // extension.
        QVERIFY(!NoteImages::isUploadableFile("\\\\server\\share\\a.png"));
        // Only the first line counts. It is blank here, so the title is "Untitled" although the
        // second line has text.
        QCOMPARE(titleFromPlainText("  \nsecond\n"), QStringLiteral("Untitled"));
    }

    void openingFollowsTheReadOnlyRules()
    {
        struct Case {
            QString owner;
            QString sharing;
            bool sidebar, link, tab; // read-only when opened that way
        };
        // From the sidebar each of these opens for editing, even bob's notes; by link or tab only
        // the private one does. Bob's private note is left out because ann cannot read it, and it
        // is tried after the loop.
        const QList<Case> cases{
            {"ann", "private", false, false, false},
            {"ann", "public", false, true, true},
            {"ann", "only_members", false, true, true},
            {"bob", "public", false, true, true},
            {"bob", "only_members", false, true, true},
        };
        for (const Case& c : cases) {
            // init() runs once per slot and not once per case, so each pass empties the table
            // itself and then works with exactly two notes.
            harness->sql(QStringLiteral("truncate notes cascade"));
            const TestUser& owner = c.owner == "ann" ? ann : bob;
            const QString id = note(owner, QStringLiteral("대상"), c.sharing);
            const QString other = note(ann, QStringLiteral("다른"));
            Mounted m = mount(*container);
            const QString what = c.owner + "/" + c.sharing;
            // By link first: another user's note joins the list.
            await(m.screen->navigateToNote(id));
            QVERIFY2(m.screen->openNote() && m.screen->openNote()->id == id, qPrintable(what));
            QCOMPARE(m.screen->controller()->isReadOnly(), c.link);
            QCOMPARE(m.screen->tabManager().tabs().size(), 0); // a link opens no tab
            // Choosing from the sidebar opens a tab, so this note takes tab 0 and the other note
            // tab 1. The later tapTab(0) therefore comes back to this one.
            await(m.screen->selectNote(indexOf(m.screen, id)));
            QVERIFY2(m.screen->controller()->isReadOnly() == c.sidebar, qPrintable(what));
            await(m.screen->selectNote(indexOf(m.screen, other)));
            QCOMPARE(m.screen->tabManager().tabs().size(), 2);
            await(m.screen->tapTab(0));
            QCOMPARE(m.screen->openNote()->id, id);
            QVERIFY2(m.screen->controller()->isReadOnly() == c.tab, qPrintable(what));
        }
        // A note nobody may read leaves the open note open.
        Mounted m = mount(*container);
        const QString mine = note(ann, QStringLiteral("내 노트"));
        // The note was inserted after the screen had loaded its list, so the list is read again
        // before the note can be chosen.
        await(m.screen->loadNotes());
        await(m.screen->selectNote(indexOf(m.screen, mine)));
        const QString hidden = note(bob, QStringLiteral("비공개"), QStringLiteral("private"));
        await(m.screen->navigateToNote(hidden));
        QCOMPARE(m.screen->openNote()->id, mine);
    }

    void createNoteMakesOneUndefinedAtTheRoot()
    {
        const QString parent = folder(QStringLiteral("폴더"));
        note(ann, QStringLiteral("Undefined"), QStringLiteral("private"), parent); // inside a folder: no clash
        Mounted m = mount(*container);
        auto* create = testing::findChild<QWidget>(m.screen, "createNoteButton");
        QVERIFY(create);
        QTest::mouseClick(create, Qt::LeftButton);
        QVERIFY(waitFor([&] { return m.screen->openNote().has_value(); }));
        // The condition on folder_id leaves out the note of the same title inside the folder, so
        // one row means the click made exactly one.
        const auto row = harness->sql(QStringLiteral("select id, content::text, sharing_type from notes where title = "
                                                     "'Undefined' and folder_id is null"));
        QCOMPARE(row.rows(), 1);
        // The space after the colon comes from PostgreSQL, which prints jsonb that way whatever
        // text was stored.
        QVERIFY(row.text(0, 1).contains("\"header\": 1"));
        QCOMPARE(row.text(0, 2), QStringLiteral("private"));
        QCOMPARE(editorText(m.screen), QStringLiteral("Undefined\n"));
        QVERIFY(!m.screen->controller()->isReadOnly());

        // The first click left an "Undefined" at the top level, so this one clashes and must
        // create nothing. The count stays at 2: the one inside the folder and the one from the
        // first click.
        QTest::mouseClick(create, Qt::LeftButton);
        QVERIFY(waitFor([&] { return m.messages().contains(QStringLiteral("같은 레벨에 동일한 노트 제목이 있습니다.")); }));
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from notes where title = 'Undefined'")).text(0, 0),
                 QStringLiteral("2"));
    }

    // The steps build on each other: each writes() figure includes the writes before it, and the
    // text typed into the first note stays there for the later steps.
    void savesAreQueuedPerNote()
    {
        const QString first = note(ann, QStringLiteral("첫째"));
        const QString second = note(ann, QStringLiteral("둘째"));
        // Exists only to own the title that the second note tries to take further down.
        note(ann, QStringLiteral("같은 제목"));
        Mounted m = mount(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, first)));

        // Choosing the open note again keeps its editor and saves nothing.
        typeAtEnd(s, QStringLiteral(" 하나"));
        await(s->selectNote(indexOf(s, first)));
        QVERIFY(editorText(s).contains(QStringLiteral(" 하나")));
        // Nothing signals a save that does not happen, so a stray one gets a moment to reach the
        // database before the count is read.
        QTest::qWait(50);
        QCOMPARE(writes(), 0);

        // Two saves at once write once.
        auto a = s->saveNote();
        auto b = s->saveNote();
        await(std::move(a));
        await(std::move(b));
        QCOMPARE(writes(), 1);

        // A request during a slow pass gives exactly one more; typing during it stays.
        typeAtEnd(s, QStringLiteral(" slow"));
        auto slow = s->saveNote();
        // One write from the step above plus the slow one.
        QVERIFY(waitFor([&] { return writes() == 2; }));
        typeAtEnd(s, QStringLiteral(" 타자"));
        // Two further requests are made while the slow pass is still being handled. They merge
        // into a single follow-up pass, which takes 1 + 1 to 3 writes and not 4, and that pass
        // carries the text typed in between.
        auto again = s->saveNote();
        auto third = s->saveNote();
        await(std::move(slow));
        await(std::move(again));
        await(std::move(third));
        QCOMPARE(writes(), 3);
        QVERIFY(editorText(s).contains(QStringLiteral("slow 타자")));
        QVERIFY(stored(first).contains(QStringLiteral("slow 타자")));

        // Switching notes during a slow write keeps each note's text in its own row.
        typeAtEnd(s, QStringLiteral(" slow 끝"));
        // The first note already holds "slow", so this write is slow as well. It is left pending
        // while the other note is opened, edited and saved, and awaited only afterwards; a pass
        // that read the editor's current text for the wrong note would show up in the four checks
        // below.
        auto leaving = s->saveNote();
        await(s->selectNote(indexOf(s, second)));
        typeAtEnd(s, QStringLiteral(" 둘째만"));
        await(s->saveNote());
        await(std::move(leaving));
        QVERIFY(stored(first).contains(QStringLiteral("slow 끝")));
        QVERIFY(!stored(first).contains(QStringLiteral("둘째만")));
        QVERIFY(stored(second).contains(QStringLiteral("둘째만")));
        QVERIFY(!stored(second).contains(QStringLiteral("slow")));

        // Titles: the first line, "Untitled" for a blank one, the old title on a clash.
        s->controller()->replaceText(0, s->controller()->length() - 1, QStringLiteral("  \n본문"));
        await(s->saveNote());
        QCOMPARE(stored(second, "title"), QStringLiteral("Untitled"));
        // This title belongs to the third note. Only the title change is dropped: the row keeps
        // "Untitled" while the new content, with the refused line in it, is still stored.
        s->controller()->replaceText(0, s->controller()->length() - 1, QStringLiteral("같은 제목\n본문"));
        await(s->saveNote());
        QCOMPARE(stored(second, "title"), QStringLiteral("Untitled"));
        QVERIFY(stored(second).contains(QStringLiteral("같은 제목")));
        QVERIFY(m.messages().contains(QStringLiteral("같은 레벨에 동일한 노트 제목이 있습니다. 제목 변경이 취소됩니다.")));

        // Closing the open note's tab queues what it held.
        typeAtEnd(s, QStringLiteral(" 닫기 전"));
        // Closing hands back nothing to await, so the stored text is polled.
        s->closeTab(s->tabManager().currentIndex());
        QVERIFY(waitFor([&] { return stored(second).contains(QStringLiteral("닫기 전")); }));
    }

    // Stored objects are not emptied between tests, so the exact counts here need the bucket to
    // start empty. The delete at the end leaves it that way again.
    void picturesGoUpUnderTheUsersFolder()
    {
        const QString id = note(ann, QStringLiteral("사진"));
        // The upper-case extension is deliberate: the stored name is expected to end in .jpg.
        const QString path = dir.filePath(QStringLiteral("IMG.JPG"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path, "JPG"));
        const QString foreign = dir.filePath(QStringLiteral("key.png"));
        // This file is a real, readable picture too. It stays a path because it was never
        // registered, not because it could not be loaded.
        QVERIFY(picture.save(foreign, "PNG"));
        Mounted m = mount(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        // Registering the path is what allows the upload; inserting the embed alone does not, as
        // the second picture shows.
        s->registerInsertedImage(path);
        s->controller()->insertEmbed(0, QStringLiteral("image"), OrderedJson(path));
        // A file the user did not insert here stays a path.
        s->controller()->insertEmbed(0, QStringLiteral("image"), OrderedJson(foreign));
        await(s->saveNote());
        const auto objects = harness->sql(QStringLiteral("select name from storage.objects where bucket_id = 'note-images'"));
        QCOMPARE(objects.rows(), 1);
        // The object name is the user's id as the folder, then digits, then the lowered extension.
        QVERIFY(QRegularExpression(QStringLiteral("^%1/\\d+\\.jpg$").arg(ann.id)).match(objects.text(0, 0)).hasMatch());
        const QString url = harness->baseUrl() + QStringLiteral("/storage/v1/object/public/note-images/") + objects.text(0, 0);
        QVERIFY2(stored(id).contains(url), qPrintable(stored(id)));
        QVERIFY(stored(id).contains(foreign));
        // The editor's own document has to carry the address as well. If only the row had it, the
        // next save would send the local path again.
        QVERIFY(s->controller()->toDelta().toJsonText().contains(url.toUtf8())); // swapped in place

        // Deleting the note removes its stored picture.
        auto* row = testing::findChild<QWidget>(s, "noteRow_" + s->notes()[indexOf(s, id)].title);
        QVERIFY(row);
        // The delete takes the user's route through menu and dialog.
        s->showContextMenu(indexOf(s, id), QPoint(10, 10));
        auto* entry = testing::findChild<QPushButton>(m.window.get(), "menuEntry_삭제하기");
        QVERIFY(entry);
        entry->click();
        QPushButton* confirm = nullptr;
        // The dialog appears some time after the click, so it is polled for, and the same lambda
        // keeps the pointer it found.
        QVERIFY(waitFor([&] { return (confirm = m.window->findChild<QPushButton*>("deleteNoteDialogConfirm")); }));
        confirm->click();
        QVERIFY(waitFor([&] { return stored(id).isEmpty(); }));
        QVERIFY(waitFor([&] { return s->selectedNoteIndex() == -1; }));
        // Read once without waiting, so the picture has to be gone by the time the selection is
        // cleared.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects")).text(0, 0), QStringLiteral("0"));
    }

    void aRefusedWriteKeepsTheTextAndATemporarySave()
    {
        const QString id = note(ann, QStringLiteral("거절"));
        Mounted m = mount(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        // Makes the database itself refuse the write. PostgreSQL checks existing rows when a
        // constraint is added, so this has to run before the forbidden word is stored anywhere.
        harness->sql(QStringLiteral("alter table notes add constraint no_refused check (content::text not like '%거부%')"));
        typeAtEnd(s, QStringLiteral(" 거부"));
        // The failure reaches the caller as an exception in addition to the single red message
        // checked next.
        QVERIFY_THROWS_EXCEPTION(std::exception, await(s->saveNote()));
        QVERIFY(m.messages().filter(QStringLiteral("노트 저장에 실패했습니다: ")).size() == 1);
        QCOMPARE(m.window->shown.last().color, common::SnackBarColor::red);
        QVERIFY(editorText(s).contains(QStringLiteral("거부")));
        // The temporary save is keyed by user and note, and it holds the refused text, so the text
        // would survive the loss of the editor.
        QVERIFY(prefs->getString(platform::prefkeys::tempNote(ann.id, id)).value_or(QString()).contains(QStringLiteral("거부")));
        // The router's hook sees the failure and leaves anyway.
        await(router::saveNoteBeforeLeaving());
        // Emptying the tables does not undo a constraint, so it is dropped here. The same text can
        // then be saved, and a successful save also removes the temporary one.
        harness->sql(QStringLiteral("alter table notes drop constraint no_refused"));
        await(s->saveNote());
        QVERIFY(stored(id).contains(QStringLiteral("거부")));
        QVERIFY(!prefs->contains(platform::prefkeys::tempNote(ann.id, id)));
    }

    // The note is opened from the sidebar because that is the way in which a public note stays
    // editable; by link it would be read-only and no typing could raise the bar.
    void sharedNotesRaiseTheBarOnceAndAreNotWritten()
    {
        const QString id = note(ann, QStringLiteral("공개"), QStringLiteral("public"));
        Mounted m = mount(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        QVERIFY(!s->controller()->isReadOnly());
        QVERIFY(!s->isMergeRequestBarVisible());
        typeAtEnd(s, QStringLiteral(" 수정"));
        QVERIFY(s->isMergeRequestBarVisible());
        QVERIFY(testing::findChild<QWidget>(s, "mergeRequestBar")->isVisible());
        // The save completes without an error and still writes nothing, as the count of 0 shows.
        await(s->saveNote());
        QCOMPARE(writes(), 0);
        testing::findChild<QWidget>(s, "mergeRequestBarClose")->setFocus();
        QTest::mouseClick(testing::findChild<QWidget>(s, "mergeRequestBarClose"), Qt::LeftButton);
        QVERIFY(!s->isMergeRequestBarVisible());
        // Once closed, the bar stays away for further typing in the same open note.
        typeAtEnd(s, QStringLiteral(" 또"));
        QVERIFY(!s->isMergeRequestBarVisible());
        // Fork editing lets the creator write it.
        s->noteForkStates().update(id, true);
        await(s->saveNote());
        // Both edits arrive together: " 수정" and " 또" had stayed in the editor while saving was
        // held back.
        QVERIFY(stored(id).contains(QStringLiteral("수정 또")));
    }

    void typingTriggersAndTheLifeCycle()
    {
        const QString id = note(ann, QStringLiteral("트리거"));
        Mounted m = mount(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        // The spies are made after the note is open, so nothing emitted while loading is counted.
        QSignalSpy picker(s, &NoteScreen::itemPickerRequested);
        QSignalSpy slash(s, &NoteScreen::slashMenuRequested);
        typeAtEnd(s, QStringLiteral("@"));
        QCOMPARE(picker.size(), 1);
        // The caret moves to the very start, where the typed character has text right behind it.
        // The count staying at 1 shows that the trigger looks at what follows and not only at the
        // character.
        s->controller()->updateSelection(rich_text::TextSelection::caret(0));
        s->controller()->replaceText(0, 0, QStringLiteral("@"));
        QCOMPARE(picker.size(), 1); // in front of text: not free
        // The line break puts the slash on a line of its own, and the insert before the closing
        // line break leaves nothing after it.
        s->controller()->replaceText(s->controller()->length() - 1, 0, QStringLiteral("\n/"));
        QCOMPARE(slash.size(), 1);
        QCOMPARE(slash.first().first().toBool(), true);

        // Going inactive writes the temporary save and saves; the scan on return offers nothing.
        s->onApplicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(prefs->contains(platform::prefkeys::tempNote(ann.id, id)));
        QVERIFY(waitFor([&] { return stored(id).contains(QStringLiteral("/")); }));
        s->onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(waitFor([&] { return !prefs->contains(platform::prefkeys::tempNote(ann.id, id)); }));
        // Looked at only after the temporary save is gone, so the dialog is not missed just
        // because the scan had not run yet.
        QVERIFY(!m.window->findChild<QWidget*>("recoveryDialog"));

        // The route's exit hook saves through the published callback; none after the screen goes.
        typeAtEnd(s, QStringLiteral(" 떠나기"));
        QVERIFY(activeNoteSaveCallback);
        await(router::saveNoteBeforeLeaving());
        QVERIFY(stored(id).contains(QStringLiteral("떠나기")));
        // Destroys the screen with its window, so m.screen and s must not be used after this.
        m.window.reset();
        QVERIFY(!activeNoteSaveCallback);
    }

    // Runs this same binary as a child that types into the note, kills it before any normal
    // shutdown can run, and then offers the leftovers to a fresh screen twice: once to restore,
    // once to ignore.
    void aKilledProcessLeavesATemporarySaveThatIsOffered()
    {
        const QString id = note(ann, QStringLiteral("살아남기"));
        // Both processes use this file: the child writes its temporary save there and this one
        // watches it.
        const QString childPrefs = dir.filePath(QStringLiteral("child.ini"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // childMain reads the key back under this same name, so the two have to change together.
        env.insert(QStringLiteral("VANTOREL_CHILD_ANON_KEY"), harness->anonKey().reveal());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // childMain picks these up by position, from 2 for the preferences path to 7 for the text
        // to type. A new argument has to go at the end or be moved in both places.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--temp-save-child"), childPrefs, harness->baseUrl(), ann.email, password, id,
                     QStringLiteral(" 크래시 전")});
        QVERIFY(child.waitForStarted());
        platform::Preferences seen(childPrefs);
        // Killing earlier could leave only part of the save, and the reads below take all three
        // values without checking. The long limit covers the child's start, sign-in and loading.
        QVERIFY(waitFor([&] { return seen.contains(platform::prefkeys::tempNoteTitle(ann.id, id)); }, 30000)); // the last of the three
        ::kill(pid_t(child.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no exit handler in the child had a chance to save or tidy
        // up. Waiting here makes sure the process is gone before its file is used.
        QVERIFY(child.waitForFinished());

        for (const bool restore : {true, false}) {
            // The first pass restored the text and saved it, so the row is set back. Otherwise it
            // would still hold the typed text and the check for the ignored case would fail.
            if (!restore) {
                // The same temporary save again, declined this time.
                harness->sql(QStringLiteral("update notes set content = $2::jsonb where id = $1"), {id, body("살아남기")});
            }
            // Each pass works on a copy, because answering the dialog removes the temporary save.
            // The child's file is only read and so serves both passes.
            auto copy = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("fresh.ini")));
            for (const QString& key : {platform::prefkeys::tempNote(ann.id, id), platform::prefkeys::tempNoteTitle(ann.id, id)})
                copy->setString(key, *seen.getString(key));
            copy->setInt(platform::prefkeys::tempNoteTimestamp(ann.id, id), *seen.getInt(platform::prefkeys::tempNoteTimestamp(ann.id, id)));
            // Has to happen before the screen is mounted, since its start already looks for
            // temporary saves through this provider.
            container->setState(notePreferencesProvider, copy);
            Mounted m = mount(*container);
            QWidget* dialog = nullptr;
            QVERIFY(waitFor([&] { return (dialog = m.window->findChild<QWidget*>("recoveryDialog")); }));
            QCOMPARE(testing::findChild<QLabel>(dialog, "recoveryNoteTitle")->text(), QStringLiteral("노트: 살아남기"));
            // The time differs from run to run, so only the start of the year is compared.
            QVERIFY(testing::findChild<QLabel>(dialog, "recoveryTime")->text().startsWith(QStringLiteral("마지막 임시 저장: 20")));
            testing::findChild<QPushButton>(dialog, restore ? "recoveryRestore" : "recoveryIgnore")->click();
            QVERIFY(waitFor([&] { return m.screen->isStarted(); }));
            // Either answer uses up the temporary save, so it is not offered a second time.
            QVERIFY(!copy->contains(platform::prefkeys::tempNote(ann.id, id)));
            if (restore) {
                QVERIFY(editorText(m.screen).contains(QStringLiteral("크래시 전")));
                QVERIFY(m.messages().contains(QStringLiteral("노트가 복구되었습니다: 살아남기")));
                await(m.screen->saveNote());
                QVERIFY(stored(id).contains(QStringLiteral("크래시 전")));
            } else {
                QVERIFY(!stored(id).contains(QStringLiteral("크래시 전")));
                // Ignoring opens nothing, whereas restoring had opened the note with the recovered
                // text in the editor.
                QCOMPARE(m.screen->selectedNoteIndex(), -1);
            }
            // The screen goes first, then the shared container gets the usual preferences back for
            // the next pass and the tests after this one.
            m.window.reset();
            container->setState(notePreferencesProvider, prefs);
        }
    }

    // Starts from three nested folders, top > inner > deepest, with one "Plan" at the top level
    // and another in the middle folder, so that moving the first one there must rename it.
    void sidebarTreeMovesAndMenus()
    {
        const QString top = folder(QStringLiteral("상위"));
        const QString inner = folder(QStringLiteral("하위"), top);
        const QString deepest = folder(QStringLiteral("맨아래"), inner);
        const QString plan = note(ann, QStringLiteral("Plan"));
        note(ann, QStringLiteral("Plan"), QStringLiteral("private"), inner);
        const QString bobs = note(bob, QStringLiteral("보람 노트"), QStringLiteral("public"));
        // Kept for comparison after the rename, which must leave the creation time alone.
        const QString createdAt = harness->sql(QStringLiteral("select created_at::text from folders where id = $1"), {top}).text(0, 0);
        Mounted m = mount(*container);
        NoteScreen* s = m.screen;
        QCOMPARE(s->folders().size(), 3);

        // Nested folders open one level at a time; an empty one says so.
        QVERIFY(testing::findChild<QWidget>(s, "folderRow_상위"));
        // The row of a closed folder's child does not exist yet, so this is a plain search for
        // nothing and not a visibility check.
        QVERIFY(!s->findChild<QWidget*>("folderRow_하위"));
        QTest::mouseClick(testing::findChild<QWidget>(s, "folderRow_상위"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return s->findChild<QWidget*>("folderRow_하위") != nullptr; }));
        QTest::mouseClick(s->findChild<QWidget*>("folderRow_하위"), Qt::LeftButton);
        QTRY_VERIFY(s->findChild<QWidget*>("folderRow_맨아래") != nullptr);

        // A drop lands on the innermost target under it.
        auto* deepArea = s->findChild<QWidget*>("folderArea_하위");
        QVERIFY(deepArea);
        // The payload names the note both by position and by id, and the position is looked up now
        // because it must fit the current list.
        const QJsonObject payload{{"type", "note"}, {"index", indexOf(s, plan)}, {"id", plan}};
        std::unique_ptr<QMimeData> mime(dragPayload::toMime(payload));
        // The events are sent straight to the widget, so no real drag runs. Both hold a bare
        // pointer to the mime data, which therefore has to outlive them.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(deepArea, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(deepArea, &drop);
        QVERIFY(waitFor([&] { return stored(plan, "title") == QStringLiteral("Plan 1"); }));
        QCOMPARE(stored(plan, "folder_id"), inner);
        // The message follows the database write, so it is waited for separately.
        QVERIFY(waitFor([&] { return m.messages().contains(renameMessage("Plan", "Plan 1")); }));

        // No folder into itself or below it; a folder to the top level.
        await(s->dropOnTarget({{"type", "folder"}, {"id", top}, {"index", 0}}, deepest));
        QCOMPARE(harness->sql("select parent_id::text from folders where id = $1", {top}).text(0, 0), QString());
        // nullopt as the target means the top level. The query turns null into 'top', which tells
        // a folder without a parent apart from an empty result.
        await(s->dropOnTarget({{"type", "folder"}, {"id", deepest}, {"index", 2}}, std::nullopt));
        QCOMPARE(harness->sql("select coalesce(parent_id::text, 'top') from folders where id = $1", {deepest}).text(0, 0),
                 QStringLiteral("top"));

        // Another user's note opened here has no menu and does not move.
        await(s->navigateToNote(bobs));
        await(s->dropOnTarget({{"type", "note"}, {"index", indexOf(s, bobs)}, {"id", bobs}}, top));
        QCOMPARE(stored(bobs, "folder_id"), QString());
        // Exactly one such message also shows that the moves before it raised none.
        QVERIFY(m.messages().filter(QStringLiteral("노트 이동 중 오류가 발생했습니다")).size() == 1);

        // Rename writes only the name.
        s->showFolderContextMenu(0, QPoint(20, 20));
        testing::findChild<QPushButton>(m.window.get(), "menuEntry_이름 바꾸기")->click();
        QLineEdit* field = nullptr;
        QVERIFY(waitFor([&] { return (field = m.window->findChild<QLineEdit*>("renameFolderDialogField")); }));
        field->setText(QStringLiteral("새 이름"));
        m.window->findChild<QPushButton*>("renameFolderDialogConfirm")->click();
        // Waits for the screen's own list, so the rename has come back to the sidebar and the
        // folder has kept its first place.
        QVERIFY(waitFor([&] { return s->folders().size() == 3 && s->folders()[0].folderName == QStringLiteral("새 이름"); }));
        QCOMPARE(harness->sql(QStringLiteral("select created_at::text from folders where id = $1"), {top}).text(0, 0), createdAt);

        // Create with an untouched field.
        auto createFolder = s->showCreateFolderDialog();
        QPushButton* create = nullptr;
        QVERIFY(waitFor([&] { return (create = m.window->findChild<QPushButton*>("createFolderDialogConfirm")); }));
        create->click();
        await(std::move(createFolder));
        QCOMPARE(s->folders().last().folderName, QStringLiteral("New Folder"));

        // Deleting a folder deletes its notes; its sub-folder shows at the top level.
        s->showFolderContextMenu(indexOfFolder(s, inner), QPoint(20, 20));
        testing::findChild<QPushButton>(m.window.get(), "menuEntry_삭제하기")->click();
        QPushButton* confirm = nullptr;
        QVERIFY(waitFor([&] { return (confirm = m.window->findChild<QPushButton*>("deleteFolderDialogConfirm")); }));
        confirm->click();
        QVERIFY(waitFor([&] { return indexOfFolder(s, inner) < 0; }));
        QCOMPARE(stored(plan), QString()); // "Plan 1" lay in it
        QVERIFY(waitFor([&] { return s->findChild<QWidget*>("folderRow_맨아래") != nullptr; }));
        s->setFocus();
    }

    void layoutByWidth()
    {
        // The doubled backslash reaches the database as \n inside the JSON string, so the note
        // gets two lines and its first one equals the title.
        const QString id = note(ann, QStringLiteral("화면"), QStringLiteral("private"), QString(),
                                QStringLiteral("화면\\n두 번째 줄의 본문입니다."));
        folder(QStringLiteral("프로젝트"));
        Mounted m = mount(*container, {1280, 800});
        NoteScreen* s = m.screen;
        QVERIFY(testing::findChild<QWidget>(s, "noteWelcomeScreen")->isVisible());
        QTest::qWait(1800); // the welcome lines rise in
        saveScreenshot(m.window.get(), QStringLiteral("notes-welcome-1280"));
        await(s->selectNote(indexOf(s, id)));
        QVERIFY(testing::findChild<QWidget>(s, "dockedSidebar")->isVisible());
        QVERIFY(testing::findChild<QWidget>(s, "sidebarToggle")->isVisible());
        QVERIFY(!testing::findChild<QWidget>(s, "tabMenuButton")->isVisible());
        QTest::qWait(100);
        saveScreenshot(m.window.get(), QStringLiteral("notes-open-1280"));
        // Drags far past both ends, so the result is the limit whatever the width was before: 250
        // below and 400 above.
        s->dragSidebarDivider(-100);
        QCOMPARE(s->sidebarWidth(), 250.0);
        s->dragSidebarDivider(500);
        QCOMPARE(s->sidebarWidth(), 400.0);

        // One below the wide limit of 1000, so the docked sidebar and its toggle give way to the
        // menu button.
        m.window->resize(999, 700);
        QVERIFY(waitFor([&] { return !testing::findChild<QWidget>(s, "dockedSidebar")->isVisible(); }));
        QVERIFY(!testing::findChild<QWidget>(s, "sidebarToggle")->isVisible());
        QVERIFY(testing::findChild<QWidget>(s, "tabMenuButton")->isVisible());
        m.window->resize(800, 600);
        s->openDrawer();
        QWidget* drawer = testing::findChild<QWidget>(s, "drawerSidebar");
        QVERIFY(waitFor([&] { return drawer->isVisible() && drawer->pos() == QPoint(0, 0); })); // slid in
        QVERIFY(testing::findChild<QWidget>(s, "drawerSidebar")->isVisible());
        // The drawer has its own width: the docked sidebar had just been dragged to 400.
        QCOMPARE(testing::findChild<QWidget>(s, "drawerSidebar")->width(), 300);
        saveScreenshot(m.window.get(), QStringLiteral("notes-drawer-800"));
        s->closeDrawer();
        // 600 is the widest size that still counts as narrow. The wait afterwards lets the drawer
        // slide out before the picture is taken.
        m.window->resize(600, 600);
        QTest::qWait(400);
        saveScreenshot(m.window.get(), QStringLiteral("notes-open-600"));
        // The menu button opens the drawer and Esc closes it, wherever the focus is.
        s->editor()->setFocus();
        testing::click(testing::findChild<QWidget>(s, "tabMenuButton"));
        QVERIFY(s->isDrawerOpen());
        // Goes to whichever widget has the focus at that moment, as a real key press would, or to
        // the window if none has.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m.window.get(), Qt::Key_Escape);
        // The state changes at once, while the widget stays visible until it has slid out; hence
        // one plain check and one polled.
        QVERIFY(!s->isDrawerOpen());
        QVERIFY(waitFor([&] { return !testing::findChild<QWidget>(s, "drawerSidebar")->isVisible(); }));
        QTest::keyClick(s->editor(), Qt::Key_Escape); // closed: Esc is the editor's again
        QVERIFY(!s->isDrawerOpen());

        // Closing the last tab shows the welcome panel and saves nothing.
        s->closeTab(0);
        QVERIFY(testing::findChild<QWidget>(s, "noteWelcomeScreen")->isVisible());
        QVERIFY(testing::findChild<QWidget>(s, "drawerMenuBar")->isVisible());
        QTest::qWait(1500);
        saveScreenshot(m.window.get(), QStringLiteral("notes-welcome-600"));
        // Covers the whole test: opening, resizing, the drawer and closing the tab changed no
        // text, so none of them may write.
        QCOMPARE(writes(), 0);
    }

    void aFailedStartShowsARetryAndGoesOn()
    {
        note(ann, QStringLiteral("나중에"));
        // Signing out before mounting makes the first load fail. The container is shared, so the
        // sign-in further down also restores the state the next tests need.
        await(container->read(authentication::autRepo)->signOut());
        Mounted m = mount(*container);
        // A failed load still counts as started, which leaves the screen usable and shows the
        // error beside a retry button.
        QVERIFY(m.screen->isStarted());
        QVERIFY(m.screen->loadError().startsWith(QStringLiteral("노트를 불러오지 못했습니다: ")));
        await(m.screen->createNewNote()); // nobody signed in: nothing, no crash
        QVERIFY(m.screen->notes().isEmpty());
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
        auto* retry = m.screen->findChild<QWidget*>("loadRetryButton");
        QVERIFY(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        // The note and the cleared error appear in the same screen, without mounting it again.
        QVERIFY(waitFor([&] { return m.screen->notes().size() == 1 && m.screen->loadError().isEmpty(); }));
    }

    void aLinkTargetFailureOffersARetry()
    {
        // Takes away the right to read one table, so that only this part of the first load fails.
        harness->sql(QStringLiteral("revoke select on public.pdf_documents from authenticated"));
        Mounted m = mount(*container);
        // Given back right after mounting and before any check, so a failing check does not leave
        // the table unreadable for later tests, and the retry below can succeed.
        harness->sql(QStringLiteral("grant select on public.pdf_documents to authenticated"));
        // Holds a copy and not a reference, because the retry may add to the list of shown
        // messages. If several match, the last one is kept.
        std::optional<SnackBarRecorder::Shown> failure;
        for (const auto& shown : m.window->shown)
            if (shown.message.startsWith(QStringLiteral("링크 대상을 불러오지 못했습니다: ")))
                failure = shown;
        QVERIFY(failure);
        QCOMPARE(failure->color, common::SnackBarColor::red);
        QVERIFY(failure->action);
        QCOMPARE(failure->action->label, QStringLiteral("다시 시도"));
        // Inserted only after the failed load, so finding one document proves that the retry read
        // the table afresh.
        harness->sql(QStringLiteral("insert into pdf_documents (id, file_name, file_path, storage_url, user_id) values "
                                    "(gen_random_uuid(), 'report.pdf', 'report.pdf', 'x', $1)"),
                     {ann.id});
        failure->action->onPressed();
        QVERIFY(waitFor([&] { return m.screen->state().linkLists().pdfDocuments.size() == 1; }));
        // This table is not among those init() empties, so the row is removed by hand.
        harness->sql(QStringLiteral("delete from pdf_documents"));
    }

private:
    // The same lookup as indexOf, for folders. The delete step also uses the -1 to see that a
    // folder has left the list.
    static int indexOfFolder(NoteScreen* s, const QString& id)
    {
        for (int i = 0; i < s->folders().size(); ++i)
            if (s->folders()[i].id == id)
                return i;
        return -1;
    }
};

namespace {

// The kill test's child: a real notes screen on its own preferences file
// types into a note and then waits to be killed.
int childMain(const QStringList& args)
{
    // Position 1 is the flag that led here, so the values start at 2. value() gives an empty
    // string for a missing one and does not fail.
    const QString prefsPath = args.value(2), url = args.value(3), email = args.value(4), pass = args.value(5),
                  noteId = args.value(6), text = args.value(7);
    // The child has its own empty storage, so no session carries over from the parent and it has
    // to sign in itself.
    testing::connectClient(QUrl(url), Secret(qEnvironmentVariable("VANTOREL_CHILD_ANON_KEY")),
                        std::make_shared<FakeSecureStorage>());
    // Gives up after 15 s, inside the parent's 30 s wait. The exit codes tell the failed step: 3
    // for the client's start, 4 for a note that is not in the list.
    if (!waitFor([] { return testing::appClient().auth().isInitialized(); }, 15000))
        return 3;
    testing::AppContainer container;
    // Set before the screen exists, so its temporary saves go to the file the parent is watching.
    container.setState(notePreferencesProvider, std::make_shared<platform::Preferences>(prefsPath));
    await(container.read(authentication::autRepo)->signIn(email, Secret(pass)));
    NoteScreenOptions options;
    // A short delay, so the temporary save lands soon after the typing.
    options.tempSaveDelay = 100ms;
    Mounted m = mount(container, {1000, 700}, options);
    int index = -1;
    for (int i = 0; i < m.screen->notes().size(); ++i)
        if (m.screen->notes()[i].id == noteId)
            index = i;
    if (index < 0)
        return 4;
    await(m.screen->selectNote(index));
    typeAtEnd(m.screen, text);
    // The event loop has to keep running for the delayed temporary save to be written. The child
    // does not end by itself; the parent's kill ends it.
    return QApplication::exec();
}

} // namespace

// The child is told apart before qExec sees the arguments, because Qt Test would read the flag and
// the values after it as its own options and test names.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.value(1) == QStringLiteral("--temp-save-child"))
        return childMain(args);
    NoteScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "note_screen_test.moc"
