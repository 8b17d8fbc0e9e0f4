// The editor tools of the notes screen over the devserver: the slash menu,
// the selection toolbar, links with their relations, inline tags, pictures,
// tables with inline cell editing, and web links.

#include "../../../common/recording_url_opener.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "core/async/detached.h"
#include "core/delta/note_embeds.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/views/widgets/item_search_dropdown.h"
#include "features/notes/views/widgets/note_editor_embeds.h"
#include "features/notes/views/widgets/selection_toolbar.h"
#include "features/notes/views/widgets/slash_command_menu.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/await.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;
using rich_text::TextSelection;

namespace {

// Both accounts are created with it, and the sign-in in initTestCase() must pass the same text.
const QString password = QStringLiteral("password-123");

// Hands its argument back unchanged; it only marks a literal at the call as the JSON list of delta
// operations that note() stores.
QString ops(const QString& json)
{
    return json;
}

using Mounted = MountedNoteScreen;

// Sends the press straight to the widget, so it arrives whichever widget has the focus, and it has
// been handled by the time the call returns. No release follows. With repeat set the event carries
// the auto-repeat flag, as for a key held down.
void key(QWidget* w, Qt::Key k, bool repeat = false)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(w, &press);
}

// Files dragged over the editor and dropped, as the window delivers them.
void dropOn(rich_text::RichTextEditor* editor, QMimeData* data)
{
    const QPoint at(150, 15);
    // Enter, move and drop go out in the order Qt uses for a real drag. The events only point to
    // the data and are handled before sendEvent() returns, so the caller keeps ownership and may
    // hold the QMimeData on its stack.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);
}

// Waits until the work queued on the event loop so far has run (the editor
// tools do some of theirs "after the frame").
bool queuedWorkDone()
{
    // A zero timer fires once the event loop turns again, behind work that was already waiting.
    // The flag therefore marks one turn of the loop and says nothing of work that starts later.
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    return waitFor([&] { return done; });
}

// Polls until a visible QDialog of that object name exists, because the dialogs open from work
// that may still need the event loop. The result is null when the wait runs out, so callers check
// it before use.
QDialog* openDialog(const QString& name)
{
    QDialog* found = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == name && w->isVisible())
                found = qobject_cast<QDialog*>(w);
        return found != nullptr;
    });
    return found;
}

// The embeds of a document as "type@offset".
QStringList embedsOf(const Delta& d)
{
    // The offset grows by the length of every operation, text and embed alike, with an embed
    // counting as one. For "t\n", table, "\n", table, "\n" the operations start at 0, 2, 3, 4 and
    // 5, which gives "table@2" and "table@4".
    QStringList out;
    qsizetype at = 0;
    for (const DeltaOp& op : d.ops()) {
        if (op.isEmbed())
            out << op.embedType() + QLatin1Char('@') + QString::number(at);
        at += op.length();
    }
    return out;
}

} // namespace

// Each test writes its notes by SQL, mounts a screen on the shared container, drives the tools
// through calls or events, and checks the controller's document, the widgets or the stored row.
// Backend, accounts and sign-in are made once and shared by the tests; the notes are emptied
// before each one, so no test may count on another's rows.
class NoteEditorToolsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    // Only ann signs in. bob exists to own notes that ann can read but did not write.
    TestUser ann, bob;
    std::unique_ptr<testing::AppContainer> container;
    QTemporaryDir dir;

    // Writes the row directly, past the application, and returns the new id. The content must be
    // valid JSON or the jsonb cast fails. Sharing other than "private" sets both is_shared and
    // can_fork, since $4 fills the two columns, while shared_with stays empty.
    QString note(const TestUser& owner, const QString& title, const QString& content,
                 const QString& sharing = QStringLiteral("private"))
    {
        const bool shared = sharing != QStringLiteral("private");
        return harness
            ->sql(QStringLiteral("insert into notes (title, content, creator_id, is_shared, can_fork, sharing_type, "
                                 "shared_with, created_at) values ($1, $2::jsonb, $3, $4::boolean, $4::boolean, $5, "
                                 "'{}', clock_timestamp()) returning id"),
                  {title, content, owner.id, shared ? QStringLiteral("true") : QStringLiteral("false"), sharing})
            .text(0, 0);
    }
    // The text comes from a jsonb column, so it has PostgreSQL's own spacing, such as a space
    // after each colon. Searches in it must be written that way, not as the application's JSON
    // text.
    QString stored(const QString& id)
    {
        return harness->sql(QStringLiteral("select content::text from notes where id = $1"), {id}).text(0, 0);
    }
    // Counts rows, not distinct targets, so two rows for the same pair of notes give 2.
    int relations(const QString& source)
    {
        return harness->sql(QStringLiteral("select count(*) from note_relations where source_note_id = $1"), {source})
            .text(0, 0)
            .toInt();
    }
    // The short settle delay keeps the wait for the selection toolbar brief. The size matters too:
    // slashMenuPlacement() computes its limits from the same 1280 by 800.
    Mounted mount()
    {
        NoteScreenOptions options;
        options.selectionSettleDelay = std::chrono::milliseconds(5);
        return mountNoteScreen(*container, QSize(1280, 800), options);
    }
    // Lets the event loop turn once after the navigation, so that the styling queued by opening a
    // note does not land among the edits a test makes next.
    void open(Mounted& m, const QString& id)
    {
        await(m.screen->navigateToNote(id));
        QVERIFY(queuedWorkDone()); // the opening tag pass
    }

private slots:
    // Runs once, and the order counts: the accounts need the backend, the container is made after
    // the application is connected, and the preferences are pointed at a file in the temporary
    // directory before the sign-in.
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        container->setState(notePreferencesProvider,
                            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of the set-up: the container goes while the connection
        // it was made on still stands.
        container.reset();
        testing::disconnectApp();
    }
    // Runs before each test. The accounts are not among the tables named, as the sign-in made once
    // in initTestCase() has to last for all tests; tags() relies on the emptied table when it
    // opens the note at index 0.
    void init() { harness->sql(QStringLiteral("truncate notes, folders, note_relations cascade")); }

    // One document goes through all the steps, each starting from the text the step before left,
    // so the offsets below depend on the order of the blocks.
    void slashMenu()
    {
        const QString id = note(ann, QStringLiteral("슬래시"), ops(R"([{"insert":"abc\n"}])"));
        Mounted m = mount();
        open(m, id);
        NoteEditorTools& tools = m.screen->editorTools();
        rich_text::RichTextController* c = m.screen->controller();

        // "/" at the end of a line opens the menu; in front of a word it does not.
        c->updateSelection(TextSelection::caret(0));
        c->replaceText(0, 0, QStringLiteral("/"));
        QVERIFY(!m.screen->isSlashMenuVisible());
        // Takes the "/" out again, which brings back "abc\n"; offset 3 is then the end of the
        // word, just before the line break.
        c->replaceText(0, 1, QString());
        c->replaceText(3, 0, QStringLiteral("/"));
        QVERIFY(m.screen->isSlashMenuVisible());
        SlashCommandMenu* menu = tools.slashMenu();
        QVERIFY(waitFor([&] { return menu->isVisible() && menu->hasFocus(); }));
        // The "/" follows "abc" here. This answer separates the two results checked below: a new
        // line for the block format, or formatting the line that holds the "/".
        QVERIFY(!tools.slashAtLineStart());

        // Arrows wrap; a held key moves once; the list keeps the entry in view.
        key(menu, Qt::Key_Up);
        // Up from entry 0 wraps to the last of thirteen entries, index 12.
        QCOMPARE(menu->selectedIndex(), 12);
        // Thirteen rows of 48 are 624 high and 300 of that is in view, so the end of the list is
        // reached at offset 324. The scrolling may take several frames, hence the wait.
        QVERIFY(waitFor([&] { return menu->scrollOffset() == 13 * 48 - 300; }));
        key(menu, Qt::Key_Down);
        QCOMPARE(menu->selectedIndex(), 0);
        key(menu, Qt::Key_Down);
        // The plain press before it moved the choice from 0 to 1. This one is flagged as a repeat
        // and must not carry it on to 2.
        key(menu, Qt::Key_Down, true);
        QCOMPARE(menu->selectedIndex(), 1);

        // Escape keeps the "/"; the editor has the focus again.
        key(menu, Qt::Key_Escape);
        QVERIFY(!menu->isVisible());
        QCOMPARE(c->plainText(), QStringLiteral("abc/\n"));
        QVERIFY(waitFor([&] { return m.screen->editor()->hasFocus(); }));

        // "abc" then "Bullet List": abc stays plain, a new bullet line holds the caret.
        await(tools.applySlashCommand(QStringLiteral("bullet")));
        // The "/" is gone and a line break is added. In "abc\n\n" the first break is at 3, so the
        // new empty line starts at 4, where the caret must be.
        QCOMPARE(c->plainText(), QStringLiteral("abc\n\n"));
        QCOMPARE(c->selection(), TextSelection::caret(4));
        // An attribute that is not set reads as a default OrderedJson, which is how the tests
        // check that a line has no format.
        QCOMPARE(c->bridge().lineAttributesAt(0).value(u"list"), OrderedJson());
        QCOMPARE(c->bridge().lineAttributesAt(4).value(u"list").toString(), QStringLiteral("bullet"));

        // At a line's start "Heading 1" removes the "/" and formats that line.
        c->replaceText(4, 0, QStringLiteral("/"));
        QVERIFY(tools.slashAtLineStart());
        await(tools.applySlashCommand(QStringLiteral("h1")));
        QCOMPARE(c->plainText(), QStringLiteral("abc\n\n"));
        QCOMPARE(c->bridge().lineAttributesAt(4).value(u"header").toDouble(), 1.0);
        QCOMPARE(c->selection(), TextSelection::caret(4));

        // "Divider": the rule stands where the "/" was, the caret after it.
        c->replaceText(4, 0, QStringLiteral("x/"));
        await(tools.applySlashCommand(QStringLiteral("divider")));
        QCOMPARE(embedsOf(c->toDelta()), QStringList{QStringLiteral("hr@5")});
        QCOMPARE(c->selection(), TextSelection::caret(6));
        QVERIFY(!c->plainText().contains(QLatin1Char('/')));

        // The caret moved while the menu stayed: "Quote" quotes its line, removing nothing.
        c->replaceText(c->length() - 1, 0, QStringLiteral("/"));
        c->updateSelection(TextSelection::caret(1));
        const QString before = c->plainText();
        await(tools.applySlashCommand(QStringLiteral("quote")));
        QCOMPARE(c->plainText(), before);
        QVERIFY(c->bridge().lineAttributesAt(0).value(u"blockquote").toBool());
    }

    // Checks the clamping on plain numbers first, then the place of a real menu against the same
    // formula.
    void slashMenuPlacement()
    {
        const double w = 1280, h = 800;
        // Upward: top = anchor - 370 kept on screen; downward: anchor - 25.
        QCOMPARE(restrictPosition(600 - 370, h - 50, 0), 230.0);
        // The arguments are the wanted value, the upper limit and the lower limit. 75 lies between
        // 0 and 480 and comes back unchanged.
        QCOMPARE(restrictPosition(100 - 25, h - 320, 0), 75.0);
        // 60 - 150 is -90, below the lower limit, so the result is that limit, 100.
        QCOMPARE(restrictPosition(60 - 150, w - 600, 100), 100.0);
        const QString id = note(ann, QStringLiteral("위치"), ops(R"([{"insert":"a\n"}])"));
        Mounted m = mount();
        open(m, id);
        m.screen->controller()->replaceText(1, 0, QStringLiteral("/"));
        NoteEditorTools& tools = m.screen->editorTools();
        QVERIFY(!tools.slashMenuOpensUpward()); // the first line is in the upper half
        const QPointF p = tools.slashMenuPosition();
        // Widget positions are whole pixels, so the expected value is cut to int just as the
        // position is compared.
        QCOMPARE(tools.slashMenu()->pos().y(), int(restrictPosition(p.y() - 25, h - 320, 0)));
    }

    void toolbarAndListEnter()
    {
        const QString id = note(ann, QStringLiteral("툴바"),
                                ops(R"([{"insert":"hello world"},{"insert":"\n","attributes":{"header":4}},)"
                                    R"({"insert":"item"},{"insert":"\n","attributes":{"list":"bullet"}}])"));
        Mounted m = mount();
        open(m, id);
        rich_text::RichTextController* c = m.screen->controller();
        rich_text::RichTextEditor* e = m.screen->editor();
        NoteEditorTools& tools = m.screen->editorTools();
        SelectionToolbar* bar = tools.selectionToolbar();

        // A mouse selection shows the toolbar at the formula's place.
        const QPoint from = e->cursorRect(QTextCursor(c->document())).center();
        QTextCursor end(c->document());
        end.setPosition(5);
        QTest::mousePress(e->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(e->viewport(), e->cursorRect(end).center());
        // Sets the range outright while the button is still down, so the selection is exactly 0 to
        // 5 whatever character the pointer's pixel falls on.
        c->updateSelection({0, 5});
        QTest::mouseRelease(e->viewport(), Qt::LeftButton, {}, e->cursorRect(end).center());
        QVERIFY(waitFor([&] { return bar->isVisible(); }));
        QVERIFY(m.screen->hasTextSelection());
        QVERIFY(queuedWorkDone()); // the toolbar is placed after the frame
        // Read after the toolbar has been placed, and the size is taken from the real window, so
        // both sides of the comparison use the same figures.
        const QPointF anchor = tools.selectionToolbarPosition();
        const QSize window = m.screen->window()->size();
        // An anchor lower than 230 puts the toolbar 215 above it, a higher one 130 above it. An
        // anchor at 300 gives 85, one at 150 gives 20, and one at 100 gives -30, which is raised
        // to 0.
        const double top = anchor.y() > 230 ? restrictPosition(anchor.y() - 215, window.height() - 200, 0)
                                            : restrictPosition(anchor.y() - 130, window.height() - 200, 0);
        // In a window 1280 wide the left edge is held between 0 and 560; an anchor at 300 would
        // give -180 and so ends at 0.
        QCOMPARE(bar->pos(), QPoint(int(restrictPosition(anchor.x() - 480, window.width() - 720, 0)), int(top)));

        // Heading 4 shows "Normal"; heading, bold, alignment apply.
        QCOMPARE(testing::findChild<QToolButton>(bar, QStringLiteral("toolbarHeading"))->text(), QStringLiteral("Normal"));
        // The calls from here to the colour button all work on the selected "hello", and each
        // result is read back from the same selection, so the selection must not change between
        // them.
        bar->applyHeader(QStringLiteral("h2"));
        QCOMPARE(currentHeaderValue(*c), QStringLiteral("h2"));
        bar->toggleInline(QStringLiteral("bold"));
        QVERIFY(c->selectionStyle().contains(u"bold"));
        bar->toggleInline(QStringLiteral("bold"));
        QVERIFY(!c->selectionStyle().contains(u"bold"));
        bar->applyAlignment(QStringLiteral("center"));
        QCOMPARE(selectedAlignment(*c), QStringLiteral("center"));
        bar->applyHeader(QStringLiteral("normal"));
        QVERIFY(!c->selectionStyle().contains(u"header"));
        click(testing::findChild<QToolButton>(bar, QStringLiteral("toolbarColor")));
        QVERIFY(waitFor([&] {
            const auto dialogs = m.window->findChildren<QDialog*>();
            return std::any_of(dialogs.begin(), dialogs.end(), [](QDialog* d) { return d->isVisible(); });
        }));
        // Closes the colour dialog without a choice, so that it is not left open over the editor
        // when the key presses below are sent.
        for (QDialog* d : m.window->findChildren<QDialog*>())
            d->reject();

        // Enter on an empty list item: the line leaves the list, nothing else changes.
        const qsizetype itemEnd = c->plainText().indexOf(QStringLiteral("item")) + 4;
        c->updateSelection(TextSelection::caret(itemEnd));
        e->setFocus();
        QTest::keyClick(e, Qt::Key_Return);
        const QString afterEnter = c->plainText();
        QCOMPARE(c->bridge().lineAttributesAt(itemEnd + 1).value(u"list").toString(), QStringLiteral("bullet"));
        // The second Enter meets the empty item: it takes away the list attribute and must leave
        // the text as the first Enter made it.
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(c->plainText(), afterEnter); // no stray line, no character gone
        QCOMPARE(c->bridge().lineAttributesAt(itemEnd + 1).value(u"list"), OrderedJson());
    }

    void linksAndRelations()
    {
        const QString target = note(ann, QStringLiteral("대상"), ops(R"([{"insert":"대상\n"}])"));
        // Public, so that ann may read it although it is bob's.
        const QString bobs = note(bob, QStringLiteral("밥의 노트"), ops(R"([{"insert":"x\n"}])"), QStringLiteral("public"));
        const QString id = note(ann, QStringLiteral("링크"), ops(R"([{"insert":"12345678\n"}])"));
        Mounted m = mount();
        open(m, id);
        rich_text::RichTextController* c = m.screen->controller();

        // "@" at offset 9 and a note: the embed at 9, a space at 10, the caret at 11, one row.
        c->replaceText(8, 0, QStringLiteral(" @"));
        QDialog* picker = openDialog(QStringLiteral("itemPickerDialog"));
        QVERIFY(picker);
        auto* dropdown = testing::findChild<ItemSearchDropdown>(picker, QStringLiteral("itemSearchDropdown"));
        for (const SearchableItem& item : dropdown->shownItems())
            QVERIFY(item.id != id); // never the open note
        // 10 is the offset just behind the "@", and the embed takes the place of the "@" itself.
        // The link is inserted by a direct call; the picker is then rejected, so it adds no link
        // of its own.
        m.screen->editorTools().insertNoteLink(target, 10);
        picker->reject();
        QCOMPARE(embedsOf(c->toDelta()), QStringList{QStringLiteral("noteLink@9")});
        QCOMPARE(c->plainText().at(10), QLatin1Char(' '));
        QCOMPARE(c->selection(), TextSelection::caret(11));
        QVERIFY(waitFor([&] { return relations(id) == 1; }));

        // A JSON link to a readable note of another user is labelled from every readable note.
        const OrderedJson foreign(note_embeds::encodeLinkValue(bobs, QStringLiteral("옛 제목")));
        QCOMPARE(EditorLinkEmbed::resolveNote(foreign.toString(), m.screen->editorTools().lists()).first,
                 QStringLiteral("밥의 노트"));

        // Removing the link and saving deletes its rows, duplicates too.
        harness->sql(QStringLiteral("insert into note_relations (source_note_id, target_note_id, creator_id) values ($1, $2, $3)"),
                     {id, target, ann.id});
        QCOMPARE(relations(id), 2);
        // Read before the edit, so the last check can demand exactly one step up for the whole
        // removal.
        const int generation = m.screen->editorTools().graphDataGeneration();
        // The embed is a single place long, so removing one character at 9 removes the link and
        // leaves the space after it.
        c->replaceText(9, 1, QString());
        await(m.screen->saveNote());
        QVERIFY(waitFor([&] { return relations(id) == 0; }));
        QVERIFY(waitFor([&] { return m.screen->editorTools().graphDataGeneration() == generation + 1; }));
    }

    void tags()
    {
        // 0x23 is the "#" sign, put in for every %1. The line reads "#Meeting! #회의 a#b ##x", with
        // the signs at 0, 10, 15, 18 and 19, which are the places probed below.
        const QString id = note(ann, QStringLiteral("태그"),
                                QStringLiteral("[{\"insert\":\"%1Meeting! %1회의 a%1b %1%1x\\n\"}]").arg(QChar(0x23)), QStringLiteral("public"));
        Mounted m = mount();
        // Opens the first note of the list, which is the only one there. This path does not go
        // through open(), so the test waits for the tag styling itself.
        await(m.screen->selectNote(0));
        rich_text::RichTextController* c = m.screen->controller();
        auto tagAt = [&](qsizetype p) { return c->bridge().attributesAt(p).value(u"tag").toString(); };
        QVERIFY(waitFor([&] { return !tagAt(0).isEmpty(); })); // the opening tag pass
        // The attribute holds the tag in lower case and without the "!", although the marked run
        // covers the "!" as well.
        QCOMPARE(tagAt(0), QStringLiteral("#meeting"));
        QCOMPARE(tagAt(8), QStringLiteral("#meeting")); // the "!" inside the run
        QCOMPARE(tagAt(10), QStringLiteral("#회의"));
        QCOMPARE(tagAt(15), QString()); // a#b
        QCOMPARE(tagAt(19), QString()); // ##x
        QVERIFY(!c->canUndo());                   // styling is no step of its own
        QVERIFY(!m.screen->isMergeRequestBarVisible()); // nor a user edit of the shared note

        // Typing after a tag: the caret and selection stay, the new text is unmarked, one undo step.
        c->updateSelection({2, 5});
        // Puts " plain" at 9, right behind the "!". Offset 11 is then the "l" of the new word,
        // which must not have taken over the tag before it.
        c->replaceText(9, 0, QStringLiteral(" plain"), TextSelection{2, 5});
        QCOMPARE(c->selection(), (TextSelection{2, 5}));
        QCOMPARE(tagAt(11), QString());
        c->undo();
        // Nothing is left to undo after a single undo, so the typing and any styling that followed
        // it made one step.
        QVERIFY(!c->canUndo());
        Q_UNUSED(id);
    }

    void pictures()
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString png = dir.filePath(QStringLiteral("picked.png"));
        QVERIFY(picture.save(png, "PNG"));
        // The file really exists, so a read of it would succeed; without that, the check at the
        // end could pass merely because the file was missing.
        const QString foreignPath = dir.filePath(QStringLiteral("secret.png"));
        QVERIFY(picture.save(foreignPath, "PNG"));
        const QString id = note(ann, QStringLiteral("그림"), ops(R"([{"insert":"a\n"}])"));
        const QString bobs = note(bob, QStringLiteral("밥 그림"),
                                  QStringLiteral(R"([{"insert":{"image":"%1"}},{"insert":"\n"}])").arg(foreignPath),
                                  QStringLiteral("public"));
        Mounted m = mount();
        open(m, id);
        NoteEditorTools& tools = m.screen->editorTools();
        // Stands in for the system's file dialogs: it answers with the path set here and records
        // the call, whose filters are checked afterwards.
        FakeFileDialogs dialogs;
        dialogs.openAnswer = {png};
        await(tools.pickAndInsertImage(1));
        QCOMPARE(dialogs.calls.size(), 1);
        QVERIFY(dialogs.calls.first().filters.first().extensions.contains(QStringLiteral("heic")));
        QVERIFY(stored(id).contains(QStringLiteral("/storage/v1/object/public/note-images/"))); // saved at once
        rich_text::EmbedContext e;
        // The picture file is 40 by 30, so 300 by 200 is the view's own size for a picture whose
        // context sets none.
        QCOMPARE(tools.imageView()->size(e), QSizeF(300, 200));

        // A drop takes only the first file and saves nothing; a PDF is refused by name.
        rich_text::RichTextController* c = m.screen->controller();
        // Kept to show that the drop changes the document but not the row, unlike the picked
        // picture, which was saved straight away.
        const QString storedBefore = stored(id);
        c->updateSelection(TextSelection::caret(0));
        QMimeData drop;
        // The second file is never created; only the first one may be used, which leaves two
        // embeds in all: the picked picture and the dropped one.
        drop.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(dir.filePath(QStringLiteral("other.png")))});
        dropOn(m.screen->editor(), &drop);
        QCOMPARE(m.messages().size(), 2);
        QCOMPARE(embedsOf(c->toDelta()).size(), 2);
        QCOMPARE(stored(id), storedBefore);
        QMimeData pdf;
        // No such file exists on disk, so the type named in the message has to come from the file
        // name.
        pdf.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("doc.pdf")))});
        dropOn(m.screen->editor(), &pdf);
        QCOMPARE(m.messages().last(), QStringLiteral("지원되는 이미지 형식이 아닙니다: application/pdf, doc.pdf"));
        QCOMPARE(embedsOf(c->toDelta()).size(), 2);

        // The handle: dragging far up and left stops at 100 by 100; the size lands in the row.
        m.screen->editor()->verticalScrollBar()->setValue(0);
        // Asked before the repaint and once more after it, to check that the computed place agrees
        // with the one the picture was drawn at. The scroll bar is set to the top first, so that
        // the embed at offset 0 is in view.
        const QRectF computed = tools.embedRect(0);
        m.screen->editor()->viewport()->repaint();
        const QRectF box = tools.embedRect(0); // where it was drawn
        QCOMPARE(computed, box);
        QCOMPARE(box.size(), QSizeF(300, 200));
        const QPoint corner = box.bottomRight().toPoint();
        QWidget* viewport = m.screen->editor()->viewport();
        // Five pixels inside the lower right corner, where the press has to catch the resize
        // handle.
        const QPoint handle = corner - QPoint(5, 5);
        QTest::mouseMove(viewport, handle);
        QTest::mousePress(viewport, Qt::LeftButton, {}, handle);
        // resizing() holds the offset of the embed being resized. Checking it before the drag
        // tells a missed handle, whose box is printed, from a wrong size later on.
        QVERIFY2(tools.imageView()->resizing() == std::optional<qsizetype>(0),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        // Built by hand so that the event reports the left button as held. Moving by -400 both
        // ways would turn 300 by 200 into -100 by -200, so both sides stop at the lower limit of
        // 100.
        QMouseEvent drag(QEvent::MouseMove, QPointF(handle - QPoint(400, 400)), viewport->mapToGlobal(QPointF(handle - QPoint(400, 400))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drag);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, handle - QPoint(400, 400));
        // Compared as text, which also fixes the order of the keys and the two decimals in the
        // style.
        QCOMPARE(c->bridge().attributesAt(0).toJsonText(),
                 QByteArray(R"({"width":100.0,"height":100.0,"style":"width: 100.00; height: 100.00;"})"));
        QVERIFY(waitFor([&] { return stored(id).contains(QStringLiteral("\"width\": 100,")); }));
        QVERIFY(stored(id).contains(QStringLiteral("width: 100.00; height: 100.00;")));

        // A local path in another user's note is never read.
        open(m, bobs);
        // Paints at once, so a read caused by drawing the picture would have been recorded before
        // the list is checked.
        m.screen->editor()->viewport()->repaint();
        QVERIFY(!tools.imageView()->localReads().contains(foreignPath));
        QVERIFY(!tools.mayReadLocalImage(QStringLiteral("\\\\server\\share\\a.png")));
    }

    void tables()
    {
        const QString table1 = QStringLiteral(R"({"id":"1","rows":2,"columns":2,"cells":[["a","b"],["c","d"]]})");
        const QString table2 = QStringLiteral(R"({"id":"2","rows":1,"columns":1,"cells":[["z"]]})");
        // The tables go in as JSON objects, not as quoted strings. The document has five
        // operations, with the tables at indexes 1 and 3 and at offsets 2 and 4; the checks below
        // use both kinds of number.
        const QString content = QStringLiteral(R"([{"insert":"t\n"},{"insert":{"table":%1}},{"insert":"\n"},{"insert":{"table":%2}},{"insert":"\n"}])")
                                    .arg(QString::fromUtf8(OrderedJson(table1).toJsonText()),
                                         QString::fromUtf8(OrderedJson(table2).toJsonText()));
        const QString id = note(ann, QStringLiteral("표"), content);
        Mounted m = mount();
        open(m, id);
        NoteEditorTools& tools = m.screen->editorTools();
        rich_text::RichTextController* c = m.screen->controller();
        QCOMPARE(TableEmbedBuilder::toPlainText(OrderedJson(table1)), QStringLiteral("[표 2x2]"));
        QCOMPARE(embedsOf(c->toDelta()), (QStringList{QStringLiteral("table@2"), QStringLiteral("table@4")}));

        // Menu entries by size.
        auto entries = [&](const QString& tableId) {
            // A QPointer turns null if the menu is deleted, and a menu that was not shown gives an
            // empty list. The labels are read before close(), after which the menu may no longer
            // exist.
            QPointer<QMenu> menu = tools.showTableMenu(tableId, QPoint(10, 10));
            QStringList labels;
            if (!menu)
                return labels;
            for (QAction* a : menu->actions())
                labels << a->text();
            menu->close();
            return labels;
        };
        QCOMPARE(TableEmbedData::fromRaw(c->toDelta().ops()[3].embedValue()).id(), QStringLiteral("2"));
        QCOMPARE(entries(QStringLiteral("2")), (QStringList{QStringLiteral("행 추가"), QStringLiteral("열 추가")}));
        // The 2 by 2 table offers four entries, the 1 by 1 table only the two that add a row or a
        // column.
        QCOMPARE(entries(QStringLiteral("1")).size(), 4);

        // A change to the second table rewrites only that one.
        tools.addColumn(QStringLiteral("2"));
        const Delta d = c->toDelta();
        QCOMPARE(TableEmbedData::fromRaw(d.ops()[1].embedValue()).columnCount(), 2);
        QCOMPARE(TableEmbedData::fromRaw(d.ops()[3].embedValue()).columnCount(), 2);
        QCOMPARE(TableEmbedData::fromRaw(d.ops()[1].embedValue()).cells()[0][0], QStringLiteral("a"));

        // Inline editing: arrows at the edges move between cells; Backspace and Delete never join.
        tools.startCellEditing(QStringLiteral("1"), 0, 1);
        QVERIFY(tools.isTableEditing());
        QPlainTextEdit* cell = tools.cellEditor();
        QVERIFY(!m.screen->editor()->caretAndSelectionEnabled());
        QTest::keyClick(cell, Qt::Key_Right);
        QCOMPARE(tools.tableView()->editing()->row, 1);
        QCOMPARE(tools.tableView()->editing()->column, 0);
        QCOMPARE(cell->textCursor().position(), 0);
        // The caret is at 0 in "c", so Backspace has nothing to take and must not reach into the
        // cell before. Left from there goes back to "b" and stops behind it, at 1, where Delete is
        // tried in the same way.
        QTest::keyClick(cell, Qt::Key_Backspace);
        QCOMPARE(cell->toPlainText(), QStringLiteral("c"));
        QTest::keyClick(cell, Qt::Key_Left);
        QCOMPARE(tools.tableView()->editing()->column, 1);
        QCOMPARE(tools.tableView()->editing()->row, 0);
        QCOMPARE(cell->textCursor().position(), 1);
        QTest::keyClick(cell, Qt::Key_Delete);
        QCOMPARE(cell->toPlainText(), QStringLiteral("b"));
        QTest::keyClick(cell, Qt::Key_Up); // the first row: nothing
        QCOMPARE(tools.tableView()->editing()->row, 0);
        cell->setPlainText(QStringLiteral("abc"));
        QTextCursor sel = cell->textCursor();
        // Selects backwards, with the anchor at 3 and the caret at 1. Left must drop the selection
        // and leave the caret at 2, still in the same cell.
        sel.setPosition(3);
        sel.setPosition(1, QTextCursor::KeepAnchor);
        cell->setTextCursor(sel);
        QTest::keyClick(cell, Qt::Key_Left);
        QCOMPARE(cell->textCursor().position(), 2);
        QVERIFY(!cell->textCursor().hasSelection());

        // A click into the note text writes back once.
        QTest::mouseClick(m.screen->editor()->viewport(), Qt::LeftButton, {}, QPoint(150, 15));
        QVERIFY(!tools.isTableEditing());
        QVERIFY(m.screen->editor()->caretAndSelectionEnabled());
        // The edited cell is row 0, column 1 of the first table, where "b" has become "abc". The
        // document has it as soon as the editing ends; the row follows with a later save, hence
        // the wait below.
        QCOMPARE(TableEmbedData::fromRaw(c->toDelta().ops()[1].embedValue()).cells()[0][1], QStringLiteral("abc"));
        QVERIFY(waitFor([&] { return stored(id).contains(QStringLiteral("abc")); }));

        // A pasted copy of a table gets a fresh id.
        Delta paste;
        // Inserts a copy of the second table at the start of the document, still with the id "2"
        // that the original has.
        paste.retain(0).insert(OrderedJson(OrderedJson::Object{{note_embeds::kTable, OrderedJson(table2)}}));
        c->compose(paste);
        QStringList ids;
        // Held in a variable so that the operations stay alive for the whole loop.
        const Delta pasted = c->toDelta();
        for (const DeltaOp& op : pasted.ops())
            if (op.isEmbed())
                ids << TableEmbedData::fromRaw(op.embedValue()).id();
        QCOMPARE(ids.size(), 3);
        // Three ids and three different ones: the copy was renamed, and no two tables are left
        // sharing an id by which the tools find them.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 3);
    }

    void webLinks()
    {
        QCOMPARE(NoteEditorTools::normalizeUrl(QStringLiteral("example.com")), std::optional(QStringLiteral("https://example.com")));
        QCOMPARE(NoteEditorTools::normalizeUrl(QStringLiteral("  ")), std::nullopt);
        QCOMPARE(NoteEditorTools::normalizeUrl(QStringLiteral("mailto:a@b.c")), std::optional(QStringLiteral("mailto:a@b.c")));
        const QString id = note(ann, QStringLiteral("웹"), ops(R"([{"insert":"ab\n"}])"));
        Mounted m = mount();
        open(m, id);
        NoteEditorTools& tools = m.screen->editorTools();
        bool done = false;
        // The dialog's task ends only when the dialog does, so it is started without waiting and
        // the test goes on to fill in the fields. It writes to a local variable, which is why the
        // test waits for the flag further down.
        async::runDetached([&]() -> QCoro::Task<> {
            co_await tools.showInsertLinkDialog(1);
            done = true;
        }, "link dialog");
        QDialog* dialog = openDialog(QStringLiteral("insertLinkDialog"));
        QVERIFY(dialog);
        testing::findChild<QLineEdit>(dialog, QStringLiteral("linkUrlField"))->setText(QStringLiteral("   "));
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("linkInsert")));
        QVERIFY(dialog->isVisible()); // spaces only: it stays
        testing::findChild<QLineEdit>(dialog, QStringLiteral("linkUrlField"))->setText(QStringLiteral("example.com"));
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("linkInsert")));
        QVERIFY(waitFor([&] { return done; }));
        rich_text::RichTextController* c = m.screen->controller();
        // The text shown is what was typed, while the link attribute holds the completed address.
        // "example.com" takes 11 places from offset 1, so "b" moves to 12, where the link has
        // ended and the caret stands.
        QCOMPARE(c->plainText(), QStringLiteral("aexample.comb\n"));
        QCOMPARE(c->bridge().attributesAt(1).value(u"link").toString(), QStringLiteral("https://example.com"));
        QCOMPARE(c->bridge().attributesAt(12).value(u"link"), OrderedJson());
        QCOMPARE(c->selection(), TextSelection::caret(12));
        // Read without a wait: the insertion must already be saved when the dialog's task is done.
        QVERIFY(stored(id).contains(QStringLiteral("https://example.com")));

        // Made before the first launch so that it records addresses instead of a browser opening
        // them. The file address must leave the record empty, and the web address must be the
        // single entry.
        RecordingUrlOpener opener;
        tools.launchLink(QStringLiteral("file:///etc/passwd"));
        QVERIFY(opener.opened.isEmpty());
        tools.launchLink(QStringLiteral("https://example.com"));
        QCOMPARE(opener.opened.size(), 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(NoteEditorToolsTest)
#include "note_editor_tools_test.moc"
