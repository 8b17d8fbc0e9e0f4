// Canvases and PDF documents in the notes screen, over the devserver with the
// canvas editor in the offscreen web view (a stand-in page), the
// document-parse and embedding fakes: creating, switching and leaving
// canvases with each scene stored once, rapid scenes of a new canvas, a
// deleted canvas staying deleted, the rename and delete dialogs, moves with
// " 1"; the PDF import into a new tab, rows that do not open, deletion and
// moves; links in a note opening a canvas and a PDF.

#include "common/rich_text/rich_text_controller.h"
#include "core/state/provider_container.h"
#include "features/canvas/views/create_canvas_dialog.h"
#include "features/canvas/views/excalidraw_screen.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_document_areas.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/views/note_screen/note_sidebar.h"
#include "features/pdfviewer/view_models/pdf_view_model.h"
#include "features/pdfviewer/views/pdf_viewer_widget.h"
#include "core/async/detached.h"
#include "support/fakes/fake_document_parse.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/pdf/make_pdf.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

// Each key is given both to its fake's constructor and to the harness secrets in initTestCase, so
// the two sides hold the same value. Change it here only, never in one of the two places.
const QByteArray upstageKey = "up-notes-key";
const QByteArray openAiKey = "sk-notes-key";

// Shows whatever scene it is given and keeps nothing: the test writes the
// scene the editor reads back into the page's storage.
const char* kStandInPage = R"(<!DOCTYPE html><html><body><div id="app"></div><script>
window.ExcalidrawComponent = {};
window.getDiagramData = function () { return null; };
window.loadDiagramData = function () { return { success: true }; };
</script></body></html>)";

// Builds a scene of one rectangle whose id serves as a marker: after sceneWith("a1") the tests
// look for "a1" in the stored content to tell which scene reached the database. Markers used
// within one test must therefore differ from each other and from the other text of the scene.
QString sceneWith(const QString& elementId)
{
    const QJsonObject element{{"id", elementId}, {"type", "rectangle"}, {"x", 1}, {"y", 2}, {"width", 30},
                              {"height", 20},    {"version", 1},       {"isDeleted", false}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "excalidraw"},
                                                       {"version", 2},
                                                       {"source", "test"},
                                                       {"elements", QJsonArray{element}},
                                                       {"appState", QJsonObject{}},
                                                       {"files", QJsonObject{}}})
                                 .toJson(QJsonDocument::Compact));
}

// What the user drew, as the page keeps it.
void draw(canvas::ExcalidrawScreen* editor, const QString& elementId)
{
    // The scene is JSON text that must become a JavaScript string literal. QJsonDocument writes
    // arrays and objects but no bare string, so the text goes in as the single element of an
    // array, which escapes its quotes, and mid(1).chopped(1) cuts off the two brackets:
    // ["{\"type\"...}"] becomes "{\"type\"...}". The trailing true gives the script a value to
    // check, as setItem itself returns undefined.
    const QString script = QStringLiteral("localStorage.setItem('excalidraw', %1); true")
                               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{sceneWith(elementId)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
    QVERIFY(await(editor->pageView()->runJavaScript(script)) == QJsonValue(true));
}

// Looks through all top-level windows, because a dialog need not be a child of the note screen.
// Only the first match in each window is examined, and a hidden one counts as not found, so a
// dialog that was closed but not yet destroyed is skipped. The result is null when nothing is
// shown, which lets waitFor use it directly as a condition.
template <typename T>
T* findShown(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = w->findChild<T*>(name); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace

// Qt Test calls initTestCase once and init before each test function, so one devserver and one
// container serve the whole class while every test starts from emptied tables and mounts its own
// screen. Harness, container and the user ann come from NotesWorld. Tests seed rows through SQL
// before mounting, act through widgets or the screen's state, then compare the screen with the
// database.
class NoteScreenDocumentsTest : public QObject, private NotesWorld {
    Q_OBJECT
    using Mounted = MountedNoteScreen;

    QTemporaryDir pageDir;
    std::unique_ptr<FakeDocumentParse> parser;
    std::unique_ptr<FakeOpenAiCompatible> openai;

    // Inserts a canvas directly and returns its id. An empty folder becomes null through nullif,
    // which puts the canvas at the top level. The insert fires the counting trigger, so a seeded
    // canvas already has one write before the screen touches it.
    QString canvasRow(const QString& title, const QString& content = QString(), const QString& folder = QString())
    {
        return harness
            ->sql(QStringLiteral("insert into canvases (title, content, creator_id, folder_id, created_at) values ($1, $2, $3, "
                                 "nullif($4, '')::uuid, clock_timestamp() - interval '1 day') returning id"),
                  {title, content, ann.id, folder})
            .text(0, 0);
    }
    // An empty folder means the top level, as in canvasRow. Only the row is made, with the name
    // also used as its path and no file stored behind it, so tests that use it check which row,
    // tab or viewer is shown and not the pages.
    QString pdfRow(const QString& name, const QString& status = QStringLiteral("completed"), const QString& folder = QString())
    {
        return harness
            ->sql(QStringLiteral("insert into pdf_documents (id, file_name, file_path, storage_url, user_id, folder_id, status) "
                                 "values (gen_random_uuid(), $1, $1, 'http://127.0.0.1:9/none.pdf', $2, nullif($3, '')::uuid, $4) "
                                 "returning id"),
                  {name, ann.id, folder, status})
            .text(0, 0);
    }
    QString folder(const QString& name)
    {
        return harness
            ->sql(QStringLiteral("insert into folders (folder_name, creator_id, created_at) values ($1, $2, clock_timestamp()) "
                                 "returning id"),
                  {name, ann.id})
            .text(0, 0);
    }
    QString note(const QString& title, const QJsonArray& content)
    {
        return harness
            ->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, created_at) values ($1, $2::jsonb, "
                                 "$3, 'private', clock_timestamp()) returning id"),
                  {title, QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)), ann.id})
            .text(0, 0);
    }
    // Table and column names cannot be bound as SQL parameters, so they are put into the text,
    // column first and table second; only the id is bound. A missing row gives an empty string,
    // and the tests also read a null folder_id as empty, so an isEmpty() check alone does not
    // prove that the row exists.
    QString column(const QString& table, const QString& id, const QString& name)
    {
        const auto r = harness->sql(QStringLiteral("select %1::text from %2 where id = $1::uuid").arg(name, table), {id});
        return r.rows() ? r.text(0, 0) : QString();
    }
    int count(const QString& query, const QStringList& args = {})
    {
        devserver::PgParams params;
        for (const QString& a : args)
            params.append(a);
        return harness->sql(query, params).text(0, 0).toInt();
    }
    // Counts inserts and updates together, under the title the row had after the write. A rename
    // is thus counted under the new title, and a write the trigger refuses leaves no entry.
    int canvasWrites(const QString& title)
    {
        return count(QStringLiteral("select count(*) from canvas_writes where title = $1"), {title});
    }
    Mounted mount(QSize size = {1280, 800})
    {
        Mounted m = mountNoteScreen(*container, size);
        canvas::ExcalidrawScreenOptions options;
        options.pageFolder = pageDir.path();
        options.timings.viewDelay = 20ms;
        options.timings.loadDelay = 20ms;
        options.timings.changeDebounce = 100ms;
        m.screen->setCanvasEditorOptions(options);
        return m;
    }
    // Returns the first canvas with this title, or -1. The tests look the index up again at each
    // use, because a number kept across a create, rename, move or reload may refer to another
    // canvas. With two canvases of the same title, search by id instead, as canvasRowsAndMoves
    // does.
    static int canvasIndex(NoteScreen* s, const QString& title)
    {
        for (int i = 0; i < s->state().canvases().size(); ++i)
            if (s->state().canvases()[i].title == title)
                return i;
        return -1;
    }
    // The open canvas's editor once its stored scene is shown.
    static canvas::ExcalidrawScreen* loadedEditor(NoteScreen* s)
    {
        // The editor has to exist and have its content loaded, since draw() runs script in its
        // page. The long limit leaves time for the web view to start; on timeout the caller gets
        // null and has to check it before drawing.
        if (!waitFor([&] { return s->canvasEditor() && s->canvasEditor()->isContentLoaded(); }, 20000))
            return nullptr;
        return s->canvasEditor();
    }
    // The stack's current page tells what the screen shows; the tests recognise it by object name:
    // notePane, canvasArea or pdfArea.
    static QWidget* mainArea(NoteScreen* s) { return s->findChild<QStackedWidget*>()->currentWidget(); }

private slots:
    void initTestCase()
    {
        QFile page(pageDir.filePath(QStringLiteral("index.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(kStandInPage);
        page.close();
        parser = std::make_unique<FakeDocumentParse>(upstageKey);
        openai = std::make_unique<FakeOpenAiCompatible>(FakeOpenAiCompatible::Profile::OpenAi, openAiKey);
        // The base URLs are set before start() and before any import runs, so that requests for
        // parsing and embeddings go to the local fakes.
        qputenv("UPSTAGE_BASE_URL", parser->baseUrl().toUtf8());
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        // Every stored canvas is counted (inserts and updates); a title "refused" cannot be written,
        // a canvas titled "남길" cannot be deleted.
        HarnessOptions options;
        options.secrets = {{QStringLiteral("UPSTAGE_API_KEY"), Secret(QString::fromLatin1(upstageKey))},
                           {QStringLiteral("OPENAI_API_KEY"), Secret(QString::fromLatin1(openAiKey))}};
        // Both triggers run before the write and return the row, which lets the statement go on;
        // raising an exception aborts it. The title check comes ahead of the log insert, so a
        // refused write is not counted. The counter is security definer, so it fills canvas_writes
        // with its owner's rights and the signed-in role needs none on that table.
        options.extraSql = QStringLiteral(
            "create table public.canvas_writes (id bigserial primary key, title text, content text);"
            "create function public.count_canvas_write() returns trigger language plpgsql security definer as $$ begin "
            "if new.title = 'refused' then raise exception 'refused title'; end if; "
            "insert into public.canvas_writes (title, content) values (new.title, new.content); return new; end $$;"
            "create trigger canvas_write_counter before insert or update on public.canvases for each row execute function "
            "public.count_canvas_write();"
            "create function public.refuse_kept_delete() returns trigger language plpgsql as $$ begin "
            "if old.title = '남길' then raise exception 'kept canvas'; end if; return old; end $$;"
            "create trigger canvas_delete_guard before delete on public.canvases for each row execute function "
            "public.refuse_kept_delete();");
        QVERIFY(start(options));
        // Cuts the three waits of the PDF view model to a millisecond each, so an import against
        // the fakes does not spend real time on them.
        container->notifier(pdfviewer::pdfViewModelProvider).waits = {1ms, 1ms, 1ms};
    }
    void cleanupTestCase() { stop(); }
    void init()
    {
        // canvas_writes is emptied together with canvases, so write counts start from zero in each
        // test. A new table that a test fills has to be added to this list.
        clear(QStringLiteral("notes, folders, canvases, canvas_writes, pdf_documents"));
        // Needed between tests because pdfImportOpensANewTab ends with the parser set to fail with
        // status 500.
        parser->reset();
    }

    // Create (the open note saved first, top-level titles unique), then
    // canvas → canvas and canvas → note, each scene stored once.
    void canvasesCreateSwitchAndStoreOnce()
    {
        const QString noteId = note(QStringLiteral("메모"), QJsonArray{QJsonObject{{"insert", "메모\n"}}});
        canvasRow(QStringLiteral("B"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        await(s->selectNote(0));
        // This edit is left unsaved on purpose: finding it in the note's row further down shows
        // that creating the canvas stored the open note first.
        s->controller()->replaceText(0, 0, QStringLiteral("고친 "));

        click(s->findChild<QToolButton*>(QStringLiteral("createCanvasButton")));
        auto* dialog = s->findChild<canvas::CreateCanvasDialog*>(QStringLiteral("createCanvasDialog"));
        QVERIFY(dialog);
        dialog->titleField()->setText(QStringLiteral("A"));
        click(dialog->findChild<QPushButton*>(QStringLiteral("createCanvasCreate")));
        QVERIFY(waitFor([&] { return count("select count(*) from canvases where title = 'A' and id is not null") == 1; }));
        QVERIFY(waitFor([&] { return column("notes", noteId, "content").contains("고친 "); }));
        QCOMPARE(s->selectedNoteIndex(), -1);
        QCOMPARE(s->state().selectedCanvasIndex(), canvasIndex(s, "A"));
        QCOMPARE(s->tabManager().currentTab()->title, QStringLiteral("A"));
        // The canvas is listed before its insert has returned an id. Waiting here matters because
        // the id is dereferenced below to read the stored content.
        QVERIFY(waitFor([&] { return s->state().canvases()[canvasIndex(s, "A")].id.has_value(); }));

        // A second "A" at the same level is refused with a message, and the count of rows stays at
        // one.
        await(s->state().createNewCanvas(QStringLiteral("A")));
        QVERIFY(m.messages().contains("같은 레벨에 동일한 다이어그램 제목이 있습니다."));
        QCOMPARE(count("select count(*) from canvases where title = 'A'"), 1);

        canvas::ExcalidrawScreen* a = loadedEditor(s);
        QVERIFY(a);
        QCOMPARE(mainArea(s)->objectName(), QStringLiteral("canvasArea"));
        // Drawing only fills the page's storage; no write is triggered by the test itself. The
        // scene reaches the database because the editor is left by clicking the other row.
        draw(a, QStringLiteral("a1"));
        QVERIFY(s->findChild<SidebarRow*>(QStringLiteral("canvasRow_B")));
        click(s->findChild<SidebarRow*>(QStringLiteral("canvasRow_B")));
        // The first goes (nothing shown meanwhile), then the second comes.
        QVERIFY(waitFor([&] { return s->state().pendingCanvasIndex() == canvasIndex(s, "B"); }));
        QVERIFY(waitFor([&] { return s->state().selectedCanvasIndex() == canvasIndex(s, "B"); }));
        // Storing the scene twice on the way out would make this 3. No wait is needed, since B is
        // selected only after A's scene has been stored.
        QCOMPARE(canvasWrites("A"), 2); // its insert and the scene
        QVERIFY(column("canvases", *s->state().canvases()[canvasIndex(s, "A")].id, "content").contains("a1"));

        canvas::ExcalidrawScreen* b = loadedEditor(s);
        // Comparing with the first editor makes sure that B got an editor of its own and that the
        // wait did not return the one being left.
        QVERIFY(b && b != a);
        draw(b, QStringLiteral("b1"));
        await(s->selectNote(0));
        QCOMPARE(s->state().selectedCanvasIndex(), -1);
        QCOMPARE(mainArea(s)->objectName(), QStringLiteral("notePane"));
        // Read straight after selectNote has finished, so the scene must be stored before the note
        // is shown and not some time later.
        QCOMPARE(canvasWrites("B"), 2); // its seed and the scene
        QVERIFY(count("select count(*) from canvases where title = 'B' and content like '%b1%'") == 1);
        // The editors went without handing over anything more.
        QVERIFY(waitFor([&] { return !s->canvasEditor(); }));
        // A negated waitFor gives a late write half a second to show up and passes only if none
        // does. The limit is the sum of the two checks above: 2 writes for A plus 2 for B make 4,
        // so a fifth fails the test.
        QVERIFY(!waitFor([&] { return canvasWrites("A") + canvasWrites("B") > 4; }, 500));
    }

    // Scenes handed over before a new canvas's id came back update the row its create made.
    void rapidScenesOfANewCanvasMakeOneRow()
    {
        Mounted m = mount();
        NoteScreen* s = m.screen;
        // Started detached and not awaited, so the test goes on while the insert is still under
        // way. Awaiting it would give the canvas its id, and the case under test would never
        // occur.
        async::runDetached([&]() -> QCoro::Task<> { co_await s->state().createNewCanvas(QStringLiteral("빠른")); });
        QVERIFY(waitFor([&] { return canvasIndex(s, "빠른") >= 0; }));
        // Copied, not referenced: all five updates below are built from this model without an id,
        // even if the list's own entry receives one in the meantime.
        const canvas::CanvasModel fresh = s->state().canvases()[canvasIndex(s, "빠른")];
        QVERIFY(!fresh.id);
        for (int i = 0; i < 5; ++i)
            s->state().updateCanvas(fresh.copyWith({.content = sceneWith(QStringLiteral("r%1").arg(i))}));
        // i runs from 0 to 4, so r4 marks the last scene. It must be written exactly once; the
        // checks after it make sure that no second row appears and that no earlier scene
        // overwrites it.
        QVERIFY(waitFor([&] { return count("select count(*) from canvas_writes where content like '%r4%'") == 1; }));
        QVERIFY(!waitFor([&] { return count("select count(*) from canvases where title = '빠른'") > 1; }, 300));
        QVERIFY(column("canvases", harness->sql("select id::text from canvases where title = '빠른'").text(0, 0), "content").contains("r4"));
    }

    // The open canvas deleted through its menu and dialog: its tab and keys
    // go, and its editor's last scene does not bring it back.
    void aDeletedCanvasStaysDeleted()
    {
        const QString id = canvasRow(QStringLiteral("지울"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        // Waits until the link lists contain the canvas. Otherwise the check at the end that they
        // are empty would also pass if they had never been loaded.
        QVERIFY(waitFor([&] { return !s->state().linkLists().allAccessibleCanvases.isEmpty(); }));
        await(s->state().selectCanvas(canvasIndex(s, "지울")));
        canvas::ExcalidrawScreen* editor = loadedEditor(s);
        QVERIFY(editor);
        // Gives the editor an unstored scene, so that its teardown has something to hand over
        // after the delete. Without it the test could not show that the late scene is dropped.
        draw(editor, QStringLiteral("last"));
        QVERIFY(s->state().hasExcalidrawKey(id));

        s->showCanvasContextMenu(canvasIndex(s, "지울"), QPoint(10, 10));
        // The menu entry is looked up from the window and not from the screen, and its object name
        // contains the visible label, so changing that label breaks this lookup.
        click(s->window()->findChild<QPushButton*>(QStringLiteral("menuEntry_삭제하기")));
        QPushButton* confirm = nullptr;
        // The assignment inside the condition is intended: waitFor polls until the button is
        // shown, and confirm then holds the pointer from the successful poll.
        QVERIFY(waitFor([&] { return (confirm = findShown<QPushButton>(QStringLiteral("deleteCanvasDialogConfirm"))); }));
        click(confirm);
        QVERIFY(waitFor([&] { return m.messages().contains("다이어그램 \"지울\"이(가) 삭제되었습니다"); }));
        QCOMPARE(count("select count(*) from canvases"), 0);
        QVERIFY(s->tabManager().tabs().isEmpty());
        QVERIFY(!s->state().hasExcalidrawKey(id));
        QVERIFY(s->state().linkLists().allAccessibleCanvases.isEmpty());
        // Its editor's teardown hands a last scene over, which is dropped.
        QVERIFY(!waitFor([&] { return count("select count(*) from canvases") > 0; }, 1500));
        QVERIFY(!findShown<QPushButton>(QStringLiteral("deleteCanvasDialogConfirm")));
    }

    // A refused delete of the open canvas shows its error, no success, and
    // keeps its row, tab and editor (whose scenes are stored again); a list
    // that cannot be read again is shown as an error and the list stays.
    void refusedDeleteAndListReadAreShown()
    {
        note(QStringLiteral("메모"), QJsonArray{QJsonObject{{"insert", "메모\n"}}});
        // This title is the one the delete trigger raises an exception for, so the delete fails in
        // the database while the rest of the path runs as usual.
        const QString id = canvasRow(QStringLiteral("남길"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        QVERIFY(waitFor([&] { return canvasIndex(s, "남길") >= 0; }));
        await(s->state().selectCanvas(canvasIndex(s, "남길")));
        QVERIFY(loadedEditor(s));

        s->showCanvasContextMenu(canvasIndex(s, "남길"), QPoint(10, 10));
        click(s->window()->findChild<QPushButton*>(QStringLiteral("menuEntry_삭제하기")));
        QPushButton* confirm = nullptr;
        QVERIFY(waitFor([&] { return (confirm = findShown<QPushButton>(QStringLiteral("deleteCanvasDialogConfirm"))); }));
        click(confirm);
        // Compares only the start of the message, because the error text that follows it varies.
        // Requiring red keeps an ordinary message with the same beginning from counting as an
        // error.
        const auto shownError = [&](const QString& start) {
            for (const auto& shown : m.window->shown)
                if (shown.message.startsWith(start) && shown.color == common::SnackBarColor::red)
                    return true;
            return false;
        };
        QVERIFY(waitFor([&] { return shownError(QStringLiteral("다이어그램 삭제 중 오류가 발생했습니다: ")); }));
        QVERIFY(!m.messages().contains("다이어그램 \"남길\"이(가) 삭제되었습니다"));
        QCOMPARE(count("select count(*) from canvases"), 1);
        QVERIFY(s->findChild<SidebarRow*>(QStringLiteral("canvasRow_남길")));
        QCOMPARE(s->tabManager().tabs().size(), 1);
        QCOMPARE(s->tabManager().tabs().first().id, id);
        QCOMPARE(s->state().selectedCanvasIndex(), canvasIndex(s, "남길"));
        QVERIFY(!s->state().linkLists().allAccessibleCanvases.isEmpty());
        canvas::ExcalidrawScreen* editor = loadedEditor(s);
        QVERIFY(editor);
        // Shows that the refused delete left no mark behind: were the canvas still treated as
        // deleted, this scene would be dropped, as in aDeletedCanvasStaysDeleted, and "kept" would
        // never reach the row.
        draw(editor, QStringLiteral("kept"));
        await(s->selectNote(0));
        QVERIFY(waitFor([&] { return column("canvases", id, "content").contains("kept"); }));

        // Without the select right the next read of the list fails. The right is granted again
        // before any check, because a failing QVERIFY leaves the function at once and would
        // otherwise leave later tests unable to read canvases.
        harness->sql(QStringLiteral("revoke select on public.canvases from authenticated"));
        await(s->state().loadCanvases());
        harness->sql(QStringLiteral("grant select on public.canvases to authenticated"));
        QVERIFY(shownError(QStringLiteral("다이어그램 목록을 불러오지 못했습니다: ")));
        QVERIFY(canvasIndex(s, "남길") >= 0);
        QVERIFY(s->findChild<SidebarRow*>(QStringLiteral("canvasRow_남길")));
    }

    // The rename dialog: refused names keep it open, the same name closes it
    // unwritten, a failed write reports no success and keeps the old title.
    void renameDialog()
    {
        const QString id = canvasRow(QStringLiteral("원래"));
        canvasRow(QStringLiteral("다른"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        QVERIFY(waitFor([&] { return canvasIndex(s, "원래") >= 0; }));
        // Taken after the seed's insert has been counted, so it is the number that has to stay
        // unchanged when the dialog is confirmed with the same name.
        const int writesBefore = canvasWrites("원래");
        struct Case {
            QString name;
            bool closes;
            QString message;
        };
        // The order matters: every round finds the canvas by its first title, so the case that
        // really renames it has to come last. Messages are collected over the whole loop, so each
        // expected text must be different, or an earlier round could satisfy a later one.
        const QList<Case> cases{
            {"   ", false, "다이어그램 이름을 입력해주세요"},
            {"다른", false, "같은 레벨에 동일한 다이어그램 제목이 있습니다."},
            {"refused", false, "이름 변경 중 오류가 발생했습니다: 저장되지 않았습니다"},
            {"원래", true, QString()},
            {" 새 이름 ", true, "다이어그램 이름이 \"새 이름\"로 변경되었습니다"},
        };
        for (const Case& c : cases) {
            // renameCanvas does not finish until its dialog has been answered, so it runs detached
            // while the test fills in the field and clicks.
            async::runDetached([&]() -> QCoro::Task<> { co_await s->renameCanvas(canvasIndex(s, "원래")); });
            QLineEdit* field = nullptr;
            QVERIFY(waitFor([&] { return (field = findShown<QLineEdit>(QStringLiteral("renameCanvasDialogField"))); }));
            field->setText(c.name);
            // Read before the click, so that the wait below sees only messages this attempt
            // produced.
            const int shownBefore = int(m.window->shown.size());
            click(findShown<QPushButton>(QStringLiteral("renameCanvasDialogConfirm")));
            if (c.closes)
                QVERIFY2(waitFor([&] { return !findShown<QLineEdit>(QStringLiteral("renameCanvasDialogField")); }), qPrintable(c.name));
            else
                QVERIFY2(waitFor([&] { return m.window->shown.size() > shownBefore; }), qPrintable(c.name));
            if (!c.message.isEmpty())
                QVERIFY2(waitFor([&] { return m.messages().contains(c.message); }), qPrintable(c.name));
            // After a refusal the dialog is still open. Cancelling it and waiting until it has
            // gone keeps the next round from finding this round's field.
            if (!c.closes) {
                QCOMPARE(s->state().canvases()[canvasIndex(s, "원래")].title, QStringLiteral("원래"));
                click(findShown<QPushButton>(QStringLiteral("renameCanvasDialogCancel")));
                QVERIFY(waitFor([&] { return !findShown<QLineEdit>(QStringLiteral("renameCanvasDialogField")); }));
            }
            // Confirming the unchanged name must send no update. The refused attempt before it
            // does not disturb the count, since the trigger raises before it logs.
            if (c.name == "원래")
                QCOMPARE(canvasWrites("원래"), writesBefore);
        }
        QVERIFY(!m.messages().contains("다이어그램 이름이 \"refused\"로 변경되었습니다"));
        QCOMPARE(column("canvases", id, "title"), QStringLiteral("새 이름"));
        QCOMPARE(s->state().canvases()[canvasIndex(s, "새 이름")].title, QStringLiteral("새 이름"));
    }

    // Canvas rows and moves: into a folder with the same title (" 1"), back to the top level.
    void canvasRowsAndMoves()
    {
        const QString f = folder(QStringLiteral("폴더"));
        // Two canvases may both be called "Plan" because titles need to be unique only within one
        // level: one lies in the folder, the other at the top.
        canvasRow(QStringLiteral("Plan"), QString(), f);
        const QString top = canvasRow(QStringLiteral("Plan"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        QVERIFY(waitFor([&] { return s->state().canvases().size() == 2; }));
        // Both canvases have the same title here, so canvasIndex could return the wrong one. The
        // position is worked out from the id instead.
        const int topIndex = int(std::find_if(s->state().canvases().begin(), s->state().canvases().end(),
                                              [&](const canvas::CanvasModel& c) { return c.id == top; })
                                 - s->state().canvases().begin());
        // The payload has the shape of a dragged canvas row, with type, index and id. A
        // FolderTarget drops it into that folder; std::nullopt, as used further down, means the
        // top level.
        await(s->dropOnTarget(QJsonObject{{"type", "canvas"}, {"index", topIndex}, {"id", top}}, FolderTarget(f)));
        QVERIFY(waitFor([&] { return column("canvases", top, "folder_id") == f; }));
        QCOMPARE(column("canvases", top, "title"), QStringLiteral("Plan 1"));
        QVERIFY(m.messages().contains("동일 제목이 있어 \"Plan\" → \"Plan 1\"로 변경되었습니다."));
        // The folder is expanded before its canvas row is looked up, as the row is expected among
        // the folder's shown contents.
        s->findChild<NoteSidebar*>(QStringLiteral("dockedSidebar"))->setFolderExpanded(f, true);
        QVERIFY(s->findChild<SidebarRow*>(QStringLiteral("canvasRow_Plan 1")));

        const int moved = canvasIndex(s, "Plan 1");
        // Moving back does not restore the old title. "Plan 1" meets no namesake at the top level,
        // so it stays, although "Plan" would be free there too.
        await(s->dropOnTarget(QJsonObject{{"type", "canvas"}, {"index", moved}, {"id", top}}, std::nullopt));
        QVERIFY(waitFor([&] { return column("canvases", top, "folder_id").isEmpty(); }));
        QCOMPARE(column("canvases", top, "title"), QStringLiteral("Plan 1"));
        QVERIFY(waitFor([&] { return s->state().canvases()[canvasIndex(s, "Plan 1")].folderId == std::nullopt; }));
    }

    // The import against the fakes ends in a new tab, the note saved; a failed parse says so.
    void pdfImportOpensANewTab()
    {
        note(QStringLiteral("메모"), QJsonArray{QJsonObject{{"insert", "메모\n"}}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("보고서.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(makePdf(1, [](int) { return QStringList{QStringLiteral("첫 쪽")}; }));
        file.close();
        // With no answer set yet, the first click on the import button acts like a cancelled file
        // dialog. openAnswer is filled in only after that case has been checked.
        FakeFileDialogs dialogs;
        parser->setElements(FakeDocumentParse::cannedElements());
        Mounted m = mount();
        NoteScreen* s = m.screen;
        await(s->selectNote(0));
        const QString noteId = *s->openNote()->id;
        // Left unsaved, so that finding it in the row after the import proves that the note was
        // stored before the new tab replaced it.
        s->controller()->replaceText(0, 0, QStringLiteral("덧붙임 "));

        // Cancelled: nothing.
        click(s->findChild<QToolButton*>(QStringLiteral("selectPdfButton")));
        QVERIFY(waitFor([&] { return dialogs.calls.size() == 1; }));
        QCOMPARE(dialogs.calls[0].filters.first().extensions, QStringList{"pdf"});
        QVERIFY(!findShown<QWidget>(QStringLiteral("pdfProgressDialog")));

        dialogs.openAnswer = {path};
        click(s->findChild<QToolButton*>(QStringLiteral("selectPdfButton")));
        QVERIFY(waitFor([&] { return m.messages().contains("PDF 파일이 추가되었습니다: 보고서.pdf"); }, 20000));
        const QString pdfId = harness->sql("select id::text from pdf_documents where file_name = '보고서.pdf'").text(0, 0);
        QVERIFY(!pdfId.isEmpty());
        QCOMPARE(s->state().selectedPdfId(), std::optional<QString>(pdfId));
        QCOMPARE(s->tabManager().currentTab()->id, pdfId);
        QCOMPARE(s->selectedNoteIndex(), -1);
        QVERIFY(column("notes", noteId, "content").contains("덧붙임 "));
        QVERIFY(waitFor([&] { return s->pdfViewer() && s->pdfViewer()->isVisible(); }));
        QCOMPARE(s->pdfViewer()->objectName(), "pdfViewer_" + pdfId);
        QVERIFY(waitFor([&] { return !findShown<QWidget>(QStringLiteral("pdfProgressDialog")); }));
        // Rows in pdf_vectors show that the import went on past parsing and stored embeddings for
        // the document's text.
        QVERIFY(count("select count(*) from pdf_vectors where pdf_id = $1::uuid", {pdfId}) > 0);

        // The same file is chosen again, now with a failing parser. The count of one below means
        // that the failed import left no second document row.
        parser->failWith(500);
        click(s->findChild<QToolButton*>(QStringLiteral("selectPdfButton")));
        QVERIFY(waitFor([&] { return m.messages().contains("PDF 처리 중 오류가 발생했습니다"); }, 20000));
        QCOMPARE(count("select count(*) from pdf_documents"), 1);
    }

    // Rows: only "completed" opens, "Unknown PDF", deletion clears the open
    // viewer, moves with their messages.
    void pdfRowsDeletionAndMoves()
    {
        const QString f = folder(QStringLiteral("서류"));
        const QString busy = pdfRow(QStringLiteral("busy.pdf"), QStringLiteral("processing"));
        const QString failed = pdfRow(QStringLiteral("failed.pdf"), QStringLiteral("error"));
        const QString done = pdfRow(QStringLiteral("done.pdf"));
        // A document with an empty file name; the sidebar lists it as "Unknown PDF".
        pdfRow(QString());
        const QString a = pdfRow(QStringLiteral("a.pdf"), QStringLiteral("completed"), f);
        pdfRow(QStringLiteral("a.pdf"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        // Six rows are seeded: busy, failed, done, the unnamed one, and a.pdf both in the folder
        // and at the top level.
        QVERIFY(waitFor([&] { return s->state().pdfDocuments().size() == 6; }));
        QVERIFY(s->findChild<SidebarRow*>(QStringLiteral("pdfRow_Unknown PDF")));
        for (const QString& name : {QStringLiteral("busy.pdf"), QStringLiteral("failed.pdf")}) {
            click(s->findChild<SidebarRow*>("pdfRow_" + name));
            // Nothing should happen here, so the wait is expected to run out: each click has 100
            // ms in which a viewer could wrongly appear.
            QVERIFY(!waitFor([&] { return s->state().showsPdfViewer(); }, 100));
        }
        click(s->findChild<SidebarRow*>(QStringLiteral("pdfRow_done.pdf")));
        QVERIFY(waitFor([&] { return s->state().selectedPdfId() == done && s->pdfViewer(); }));
        QCOMPARE(mainArea(s)->objectName(), QStringLiteral("pdfArea"));

        // deletePdf waits for its confirmation dialog, so it runs detached and the test can press
        // the button.
        async::runDetached([&]() -> QCoro::Task<> { co_await s->deletePdf(done); });
        QPushButton* confirm = nullptr;
        QVERIFY(waitFor([&] { return (confirm = findShown<QPushButton>(QStringLiteral("deletePdfDialogConfirm"))); }));
        click(confirm);
        QVERIFY(waitFor([&] { return m.messages().contains("done.pdf 문서가 삭제되었습니다."); }));
        QVERIFY(!s->state().showsPdfViewer());
        QVERIFY(waitFor([&] { return !s->pdfViewer(); }));
        QCOMPARE(count("select count(*) from pdf_documents where id = $1::uuid", {done}), 0);
        // Its tab is left: it shows the missing document.
        await(s->tapTab(0));
        QVERIFY(s->pdfArea()->showsMissing());

        await(s->dropOnTarget(QJsonObject{{"type", "pdf"}, {"id", busy}}, FolderTarget(f)));
        QVERIFY(waitFor([&] { return m.messages().contains("PDF가 폴더로 이동되었습니다."); }));
        QCOMPARE(column("pdf_documents", busy, "folder_id"), f);
        // a.pdf leaves the folder for a level that already has an a.pdf. The number goes after the
        // whole file name, extension included, giving "a.pdf 1".
        await(s->dropOnTarget(QJsonObject{{"type", "pdf"}, {"id", a}}, std::nullopt));
        QVERIFY(waitFor([&] { return m.messages().contains("PDF가 루트로 이동되었습니다."); }));
        QVERIFY(waitFor([&] { return m.messages().contains("동일 제목이 있어 \"a.pdf\" → \"a.pdf 1\"로 변경되었습니다."); }));
        QCOMPARE(column("pdf_documents", a, "file_name"), QStringLiteral("a.pdf 1"));
        QVERIFY(column("pdf_documents", a, "folder_id").isEmpty());
        // The move is reported before the rename. Both messages have been waited for above, so
        // neither indexOf can return -1, which would make this comparison pass for a missing first
        // message.
        QVERIFY(m.messages().indexOf("PDF가 루트로 이동되었습니다.") <
                m.messages().indexOf("동일 제목이 있어 \"a.pdf\" → \"a.pdf 1\"로 변경되었습니다."));
        Q_UNUSED(failed);
    }

    // Links in a note open the canvas and (any letter case) the PDF, the note saved first.
    void linksOpenCanvasesAndPdfs()
    {
        const QString canvasId = canvasRow(QStringLiteral("링크 캔버스"));
        const QString pdfId = pdfRow(QStringLiteral("Done.PDF"));
        // The two links identify their targets differently: the canvas embed holds a JSON string
        // with id and title, the PDF embed just a file name. That name is stored as "Done.PDF",
        // linked as "done.pdf" and tapped as "DONE.pdf", so only a lookup that ignores case finds
        // it.
        const QJsonArray content{
            QJsonObject{{"insert", QJsonObject{{"canvasLink", QString::fromUtf8(QJsonDocument(QJsonObject{{"id", canvasId}, {"title", "링크 캔버스"}}).toJson(QJsonDocument::Compact))}}}},
            QJsonObject{{"insert", " "}},
            QJsonObject{{"insert", QJsonObject{{"pdfLink", "done.pdf"}}}},
            QJsonObject{{"insert", "\n"}}};
        const QString noteId = note(QStringLiteral("링크"), content);
        Mounted m = mount();
        NoteScreen* s = m.screen;
        await(s->selectNote(0));
        // The document ends with a newline, so length() - 1 inserts the text just before it, at
        // the end of the last line. The edit stays unsaved until the link is followed.
        s->controller()->replaceText(s->controller()->length() - 1, 0, QStringLiteral("끝"));
        await(s->editorTools().handleCanvasLinkTap(canvasId));
        QVERIFY(waitFor([&] { return s->state().selectedCanvasIndex() == canvasIndex(s, "링크 캔버스"); }));
        QVERIFY(waitFor([&] { return column("notes", noteId, "content").contains("끝"); }));
        QVERIFY(loadedEditor(s));
        QCOMPARE(s->tabManager().currentTab()->id, canvasId);

        // Returns to the note first, so the PDF link is followed from an open note and not from
        // the canvas the previous link opened.
        await(s->navigateToNote(noteId));
        QVERIFY(waitFor([&] { return s->state().selectedCanvasIndex() == -1 && s->openNote(); }));
        await(s->editorTools().handlePdfLinkTap(QStringLiteral("DONE.pdf")));
        QCOMPARE(s->state().selectedPdfId(), std::optional<QString>(pdfId));
        QCOMPARE(s->tabManager().currentTab()->id, pdfId);
        QCOMPARE(mainArea(s)->objectName(), QStringLiteral("pdfArea"));
    }
    // The graph's canvas and PDF vertices open them in their tabs; turning the
    // graph on from an open canvas stores its scene and leaves it first.
    void graphVerticesOpenCanvasesAndPdfs()
    {
        const QString canvasId = canvasRow(QStringLiteral("그래프 캔버스"));
        const QString pdfId = pdfRow(QStringLiteral("graph.pdf"));
        Mounted m = mount();
        NoteScreen* s = m.screen;
        await(s->state().loadLinkLists());
        await(s->state().toggleGraphView());
        QVERIFY(s->state().isGraphView());
        // Opening an item from the graph also has to end graph view; the test does not toggle it
        // back itself.
        await(s->state().openGraphItem(canvasId, QStringLiteral("canvas")));
        QVERIFY(!s->state().isGraphView());
        QCOMPARE(s->state().selectedCanvasIndex(), canvasIndex(s, "그래프 캔버스"));
        QCOMPARE(s->tabManager().currentTab()->id, canvasId);
        QVERIFY(loadedEditor(s));

        // This time a canvas is open when the graph is turned on, so the selection has to fall
        // back to -1, which the first toggle could not show.
        await(s->state().toggleGraphView());
        QVERIFY(s->state().isGraphView());
        QCOMPARE(s->state().selectedCanvasIndex(), -1);
        await(s->state().openGraphItem(pdfId, QStringLiteral("pdf")));
        QVERIFY(!s->state().isGraphView());
        QCOMPARE(s->state().selectedPdfId(), std::optional<QString>(pdfId));
        QCOMPARE(s->tabManager().currentTab()->id, pdfId);
        QCOMPARE(mainArea(s)->objectName(), QStringLiteral("pdfArea"));
    }
};

QTEST_MAIN(NoteScreenDocumentsTest)
#include "note_screen_documents_test.moc"
