// The chat panel beside a note in the real notes screen (the shell's panel in
// the screen's seam), over the devserver and the model fakes on loopback: its
// answer with the pills of the note's links and their dialogs, "에디터에
// 삽입" writing the answer into the note as an edit (the caret, one
// attribute per run, the temporary save and the save), the insertion offered
// only beside a note the user may edit, and the PDF passages of an answer.

#include "app/feature_seams.h"
#include "chat_road_fixture.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/widgets/clamped_label.h"
#include "common/widgets/elided_label.h"
#include "core/delta/note_embeds.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/command/services/canvas_scene_summary.h"
#include "features/command/view_models/note_chat_panel_state.h"
#include "features/command/views/chat/chat_message_input.h"
#include "features/command/views/chat/source_pills.h"
#include "features/command/views/note_chat_panel/note_chat_entry.h"
#include "features/command/views/note_chat_panel/note_chat_panel.h"
#include "features/command/views/note_chat_panel/note_chat_source_dialogs.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "features/notes/views/note_screen/note_chat_dock.h"
#include "features/notes/views/widgets/note_preview_dialog.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"
#include "platform/preferences/preferences.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/widget_helpers.h"
#include "two_box_scene.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using command::NoteChatPanel;
using testing::ModelScript;

namespace {

// The document as normalized JSON text, so a test can compare the first ops with startsWith and
// leave the embeds behind them out of the expected string.
QString delta(const rich_text::RichTextController& controller) { return QString::fromUtf8(controller.toDelta().normalized().toJsonText()); }

// The pill labels of an entry in child order. An entry without a source row gives an empty list,
// the expected result for a question.
QStringList pillTexts(const command::NoteChatEntry* entry)
{
    QStringList texts;
    if (entry->sources())
        for (const auto* pill : entry->sources()->findChildren<command::SourcePill*>())
            texts << pill->text();
    return texts;
}

// The first pill with exactly this label, or null when the entry has no source row or no such
// pill.
command::SourcePill* pill(const command::NoteChatEntry* entry, const QString& text)
{
    if (entry->sources())
        for (auto* p : entry->sources()->findChildren<command::SourcePill*>())
            if (p->text() == text)
                return p;
    return nullptr;
}

} // namespace

// Most tests mount a real notes screen, open the dock's panel with openPanel(), put a question
// with ask() and then work on the entry that came out. Where no note is beside the chat, a panel
// is built directly instead. The container, the preferences and one stored canvas are set up once
// and shared.
class NoteChatPanelTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    // Declared before prefs, so the test drops its own hold on the preferences before the folder
    // with their file is removed.
    QTemporaryDir dir;
    // The screen's preferences provider gets this same object, which lets a test read the
    // temporary saves that the screen wrote.
    std::shared_ptr<platform::Preferences> prefs;
    QString canvasId;

    // Written with SQL, so the creator may be someone other than the signed-in user. The one
    // shared flag sets is_shared, can_fork and the sharing type together: true gives a public
    // note, false a private one.
    QString insertNote(const QString& title, const QJsonArray& content, const QString& creatorId, bool shared = false)
    {
        return world.harness
            ->sql(QStringLiteral("insert into public.notes (title, content, creator_id, is_shared, can_fork, sharing_type) "
                                 "values ($1, $2::jsonb, $3::uuid, $4::boolean, $4::boolean, "
                                 "case when $4::boolean then 'public' else 'private' end) returning id"),
                  {title, QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)), creatorId,
                   shared ? QStringLiteral("true") : QStringLiteral("false")})
            .text(0, 0);
    }

    testing::MountedNoteScreen mount()
    {
        notes::NoteScreenOptions options;
        // Short enough for the temporary save to turn up well within a test's wait.
        options.tempSaveDelay = std::chrono::milliseconds(200);
        return testing::mountNoteScreen(*world.container, {1280, 800}, options);
    }

    // The screen's chat panel, opened and started.
    NoteChatPanel* openPanel(testing::MountedNoteScreen& m)
    {
        notes::NoteChatDock& dock = m.screen->chatDock();
        // The call is a toggle, so on an open panel it would close it.
        if (!dock.isChatPanelOpen())
            dock.toggleCommentsPanel();
        NoteChatPanel* panel = nullptr;
        // The dock is asked again on each poll, as the panel may appear late and its memory and
        // chat later still. After a timeout the last value seen is returned, null if the dock held
        // no such panel.
        testing::waitFor([&] {
            panel = qobject_cast<NoteChatPanel*>(dock.panel());
            return panel && panel->state().memory() && panel->state().chat();
        }, 10000);
        return panel;
    }

    // Types the question and presses Enter; true once its answer is complete.
    static bool ask(NoteChatPanel* panel, const QString& question)
    {
        auto* input = panel->findChild<command::ChatMessageInput*>();
        if (!input)
            return false;
        // Taken before sending, because a panel may already hold a conversation; a finished
        // question adds two entries to it, its own and the answer's.
        const qsizetype before = panel->state().conversation().size();
        input->setFocus();
        input->setPlainText(question);
        QTest::keyClick(input, Qt::Key_Return);
        return testing::waitFor([&] {
            const QList<command::ChatEntry>& entries = panel->state().conversation();
            // The size alone is not enough: an answer's entry can exist while it is still empty or
            // growing. The last condition waits for the widgets to catch up with the conversation,
            // since callers go straight on to panel->entries().
            return entries.size() == before + 2 && panel->state().isResponseComplete() && panel->state().canSend() &&
                   !entries.last().text(command::ChatEntry::ai).isEmpty() && panel->entries().size() == entries.size();
        }, 10000);
    }

private slots:
    void initTestCase()
    {
        world.start();
        prefs = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        // The preferences and the seams go into the container before a screen is mounted; the
        // seams are what bring the chat panel into the notes screen's dock.
        world.container->setState(notes::notePreferencesProvider, prefs);
        app::provideFeatureSeams(*world.container);
        canvas::CanvasModel drawing;
        drawing.title = QStringLiteral("흐름도");
        drawing.content = testing::twoBoxScene();
        drawing.creatorId = world.ann.id;
        // Saved once for the run. A test reaches the canvas by putting this id into a link.
        canvasId = *testing::await(world.container->read(canvas::canvasRepositoryProvider)->saveCanvas(drawing));
    }
    void cleanupTestCase() { world.stop(); }
    // A scripted reply does not carry over to the next test, so each one that asks sets its own.
    void init() { world.resetFakes(); }

    // A note linking a note and a canvas: before a question the English hint;
    // an answer citing pages shows "노트 보기 (1)", "출처 확인하기" and
    // "다이어그램 보기 (1)"; their dialogs show the linked note cut at 200
    // characters (its preview opens over the list) and the canvas summary.
    // "에디터에 삽입" with the caret at 10 puts the five-character answer
    // between two line breaks with the caret at 17; a run with two
    // attributes keeps the first; the note then is edited as by typing:
    // its live content, its temporary save and its save hold the answer.
    // "New Chat" empties the panel.
    void answerBesideANote()
    {
        // One character past the preview's limit of 200, so the card has to cut it and add the
        // dots.
        const QString linked = insertNote(QStringLiteral("연결 노트"), {QJsonObject{{"insert", QString(201, QLatin1Char('x')) + "\n"}}},
                                          world.ann.id);
        const QJsonArray content{QJsonObject{{"insert", "0123456789abc"}},
                                 QJsonObject{{"insert", QJsonObject{{note_embeds::kNoteLink, note_embeds::encodeLinkValue(linked, "연결 노트")}}}},
                                 QJsonObject{{"insert", QJsonObject{{note_embeds::kCanvasLink, note_embeds::encodeLinkValue(canvasId, "흐름도")}}}},
                                 QJsonObject{{"insert", "\n"}}};
        const QString noteId = insertNote(QStringLiteral("회의록"), content, world.ann.id);
        testing::MountedNoteScreen m = mount();
        testing::await(m.screen->state().navigateToNote(noteId));
        NoteChatPanel* panel = openPanel(m);
        QVERIFY(panel);
        QCOMPARE(panel->state().noteId(), std::optional<QString>(noteId));
        QVERIFY(testing::findChild<QLabel>(panel, "noteChatEmptyHint")->isVisible());
        // Both links are loaded before the question, as the answer is expected to show pills
        // counting one note and one canvas.
        QVERIFY(testing::waitFor([&] {
            return panel->state().context().linkedNotes().size() == 1 && panel->state().context().linkedCanvases().size() == 1;
        }));

        ModelScript script{{"abcd"}};
        // The citation and its search result travel with the first chunk of the streamed answer,
        // and they are what the 출처 확인하기 pill stands for.
        script.firstChunkExtra = {{"citations", QJsonArray{"https://a.test/x"}},
                                  {"search_results", QJsonArray{QJsonObject{{"url", "https://a.test/x"}, {"title", "A"}, {"snippet", "s"}}}}};
        world.router->setReply(script);
        QVERIFY(ask(panel, QStringLiteral("요약해 줘")));
        QVERIFY(!testing::findChild<QLabel>(panel, "noteChatEmptyHint")->isVisible());
        command::NoteChatEntry* answer = panel->entries().last();
        QCOMPARE(pillTexts(answer), (QStringList{"노트 보기 (1)", "출처 확인하기", "다이어그램 보기 (1)"}));
        // The question's own entry carries no pills.
        QCOMPARE(pillTexts(panel->entries().first()), QStringList{});
        QVERIFY(panel->offersInsertion());
        testing::saveScreenshot(m.window.get(), QStringLiteral("note_chat_panel_answer"));

        // The linked notes: cut at 200, and a tap previews the note over the list.
        testing::click(pill(answer, "노트 보기 (1)"));
        command::LinkedNotesDialog* notesDialog = nullptr;
        // The dialog is made on the tap, so it is looked up until it is there and visible.
        QVERIFY(testing::waitFor([&] { return (notesDialog = panel->findChild<command::LinkedNotesDialog*>()) && notesDialog->isVisible(); }));
        QCOMPARE(testing::findChild<common::ElidedLabel>(notesDialog, "linkedNotesDialogTitle")->fullText(), QStringLiteral("참조된 노트 (1개)"));
        // 200 characters and three dots: the 201st x and the closing line break are gone.
        QCOMPARE(testing::findChild<common::ClampedLabel>(notesDialog, "linkedNotePreview")->text(), QString(200, QLatin1Char('x')) + "...");
        testing::click(testing::findChild<QWidget>(notesDialog, "linkedNoteCard"));
        notes::NotePreviewDialog* preview = nullptr;
        // Searched below the list dialog, its parent, not below the panel.
        QVERIFY(testing::waitFor([&] { return (preview = notesDialog->findChild<notes::NotePreviewDialog*>()) && preview->isVisible(); }));
        // The preview loads its note by itself; it is closed once that has ended, and the list
        // under it must still be open.
        QVERIFY(testing::waitFor([&] { return !preview->isLoading(); }));
        preview->reject();
        QVERIFY(notesDialog->isVisible());
        notesDialog->reject();

        // The linked diagrams: the title and the scene's summary in full.
        testing::click(pill(answer, "다이어그램 보기 (1)"));
        command::CanvasReferencesDialog* canvases = nullptr;
        QVERIFY(testing::waitFor([&] { return (canvases = panel->findChild<command::CanvasReferencesDialog*>()) && canvases->isVisible(); }));
        QCOMPARE(testing::findChild<common::ElidedLabel>(canvases, "canvasReferencesDialogTitle")->fullText(),
                 QStringLiteral("참조된 다이어그램 (1개)"));
        QCOMPARE(testing::findChild<common::ElidedLabel>(canvases, "canvasReferenceTitle")->fullText(), QStringLiteral("흐름도"));
        // Compared with the summary function's own result for the loaded canvas, so the dialog
        // must show it uncut whatever its wording.
        QCOMPARE(testing::findChild<QLabel>(canvases, "canvasReferenceSummary")->text(),
                 command::summarizeExcalidraw(panel->state().context().linkedCanvases().first()));
        canvases->reject();

        // Into the note at the caret.
        rich_text::RichTextController* controller = m.screen->controller();
        // Between the 9 and the a of the first run, so the text after the caret shows what the
        // insertion moved.
        controller->updateSelection(rich_text::TextSelection::caret(10));
        QToolButton* insert = testing::findChild<QToolButton>(answer, "noteChatInsert");
        QVERIFY(insert);
        QCOMPARE(insert->toolTip(), QStringLiteral("에디터에 삽입"));
        testing::click(insert);
        // One break before, the four letters and two breaks after make seven characters: 10 + 7 =
        // 17, right in front of "abc".
        QCOMPARE(controller->selection(), rich_text::TextSelection::caret(17));
        // The comma at the end shows that more ops follow, so the link embeds were not swallowed
        // by the insertion.
        QVERIFY(delta(*controller).startsWith(QStringLiteral(R"([{"insert":"0123456789\nabcd\n\nabc"},)")));
        QVERIFY(m.messages().contains(QStringLiteral("✅ AI 응답이 에디터에 삽입되었습니다.")));

        // Three asterisks mean bold and italic at once, the case of a run with two attributes; the
        // inserted run is expected to carry italic alone.
        world.router->setReply(ModelScript{{"***둘 다*** 끝"}});
        QVERIFY(ask(panel, QStringLiteral("하나 더")));
        // At the very start of the note, so the inserted text has nothing in front of it and the
        // whole result can be read from the first op.
        controller->updateSelection(rich_text::TextSelection::caret(0));
        testing::click(testing::findChild<QToolButton>(panel->entries().last(), "noteChatInsert"));
        // The plain tail of the answer, its two breaks and the old text have equal attributes and
        // form one run.
        QVERIFY(delta(*controller).startsWith(QStringLiteral(R"([{"insert":"\n"},{"insert":"둘 다","attributes":{"italic":true}},{"insert":" 끝\n\n0123456789\nabcd\n\nabc"},)")));
        // 1 break, 3 characters in italics, 2 plain ones and 2 breaks: 0 + 8 = 8.
        QCOMPARE(controller->selection(), rich_text::TextSelection::caret(8));

        // As after typing: the live content, the temporary save, then the save.
        const QJsonArray edited = controller->toDelta().toJson();
        // Checked without waiting: the live content has to follow an insertion at once.
        QCOMPARE(world.container->read(notes::noteLiveContentProvider(noteId)), std::optional<QJsonArray>(edited));
        notes::TempNoteStore temp(prefs, world.ann.id);
        QVERIFY(testing::waitFor([&] {
            const std::optional<QString> saved = temp.read(noteId).content;
            // Compared as parsed arrays, so spacing and key order in the saved text play no part.
            return saved && QJsonDocument::fromJson(saved->toUtf8()).array() == edited;
        }));
        testing::await(m.screen->state().saveNote());
        const QString stored = world.harness->sql(QStringLiteral("select content::text from public.notes where id = $1::uuid"), {noteId}).text(0, 0);
        // The column is jsonb, which does not keep the text as written, hence the comparison of
        // parsed arrays here too.
        QCOMPARE(QJsonDocument::fromJson(stored.toUtf8()).array(), edited);

        // "New Chat": no entries, the hint again; the room stays in the history.
        const QString room = *panel->state().currentChatId();
        testing::click(testing::findChild<QToolButton>(panel, "noteChatNewChat"));
        QVERIFY(testing::waitFor([&] { return panel->entries().isEmpty() && testing::findChild<QLabel>(panel, "noteChatEmptyHint")->isVisible(); }));
        QVERIFY(m.messages().contains(QStringLiteral("새로운 채팅이 시작되었습니다.")));
        // Two questions and two answers: emptying the panel has deleted none of them.
        QCOMPARE(world.stored(room).size(), 4);
    }

    // Another note opened while the panel is docked: the same panel follows
    // it, its conversation stays and its context and editor are the new note's.
    void followsAnotherNoteInPlace()
    {
        // Set before the screen is mounted and used for the one question asked beside the first
        // note.
        world.router->setReply(ModelScript{{"첫 답"}});
        const QString first = insertNote(QStringLiteral("첫 노트"), {QJsonObject{{"insert", "첫 본문\n"}}}, world.ann.id);
        const QString second = insertNote(QStringLiteral("둘째 노트"), {QJsonObject{{"insert", "둘째 본문\n"}}}, world.ann.id);
        testing::MountedNoteScreen m = mount();
        testing::await(m.screen->state().navigateToNote(first));
        NoteChatPanel* panel = openPanel(m);
        QVERIFY(panel);
        QVERIFY(ask(panel, QStringLiteral("질문")));
        // Becomes null if the panel is deleted, so the comparison with the dock's panel below also
        // shows that it survived the change of note.
        const QPointer<NoteChatPanel> kept(panel);
        testing::await(m.screen->state().navigateToNote(second));
        // The context loads the new note after the navigation, so its id is waited for.
        QVERIFY(testing::waitFor([&] { return panel->state().context().currentNote() && panel->state().context().currentNote()->id == second; }));
        QCOMPARE(m.screen->chatDock().panel(), kept.data());
        QCOMPARE(panel->state().conversation().size(), 2);
        QVERIFY(panel->offersInsertion());
        // The answer was given beside the first note, but the insertion must go to the note that
        // is open now.
        testing::click(testing::findChild<QToolButton>(panel->entries().last(), "noteChatInsert"));
        QVERIFY(m.screen->controller()->plainText().contains(QStringLiteral("첫 답")));
        testing::await(m.screen->state().saveNote()); // nothing left for the next screen to recover
    }

    // "에디터에 삽입" only beside a note the user may edit: not beside another
    // user's shared note opened read-only, a PDF, or nothing; copying is always there.
    void insertionOnlyBesideAnEditableNote_data()
    {
        // Each row names what stands beside the chat and whether the insertion is offered there.
        QTest::addColumn<QString>("beside");
        QTest::addColumn<bool>("offered");
        QTest::newRow("own note") << "own" << true;
        QTest::newRow("another's shared note, read-only") << "shared" << false;
        QTest::newRow("a PDF") << "pdf" << false;
        QTest::newRow("nothing") << "none" << false;
    }
    void insertionOnlyBesideAnEditableNote()
    {
        QFETCH(QString, beside);
        QFETCH(bool, offered);
        world.router->setReply(ModelScript{{"답"}});
        testing::MountedNoteScreen m = mount();
        NoteChatPanel* panel = nullptr;
        std::unique_ptr<NoteChatPanel> own;
        rich_text::RichTextController spare;
        if (beside == "own" || beside == "shared") {
            // The time in milliseconds keeps the address distinct between the rows that each
            // create this user.
            const QString bob = world.harness->createUser(QStringLiteral("bob%1@example.com").arg(QDateTime::currentMSecsSinceEpoch()),
                                                          testing::kRoadPassword).id;
            const QString id = beside == "own" ? insertNote("내 노트", {QJsonObject{{"insert", "본문\n"}}}, world.ann.id)
                                               : insertNote("공유 노트", {QJsonObject{{"insert", "본문\n"}}}, bob, true);
            testing::await(m.screen->state().navigateToNote(id));
            // Makes sure the premise holds: another user's shared note really is read-only, and
            // one's own is not.
            QCOMPARE(m.screen->controller()->isReadOnly(), beside == "shared");
            panel = openPanel(m);
        } else {
            const std::optional<QString> pdf = beside == "pdf"
                ? std::optional<QString>(world.harness->sql(QStringLiteral("insert into public.pdf_documents (id, file_name, file_path, storage_url, user_id, status) "
                                                                           "values (gen_random_uuid(), 'a.pdf', '/a.pdf', 'http://x/a.pdf', $1::uuid, 'completed') returning id"),
                                                            {world.ann.id}).text(0, 0))
                : std::nullopt;
            // A panel with no notes dock around it. It is given an editor controller even here, so
            // the missing insertion follows from there being no note, not from there being no
            // editor.
            own = std::make_unique<NoteChatPanel>(*world.container, std::nullopt, pdf, [] {}, &spare, m.window.get());
            own->setGeometry(0, 0, 420, 760);
            own->show();
            panel = own.get();
            // The panel sets up its memory and chat after construction, and asking before that
            // could not succeed.
            QVERIFY(testing::waitFor([&] { return panel->state().memory() && panel->state().chat(); }, 10000));
        }
        QVERIFY(panel);
        QVERIFY(ask(panel, QStringLiteral("질문")));
        QCOMPARE(panel->offersInsertion(), offered);
        const command::NoteChatEntry* answer = panel->entries().last();
        // Without the right to edit, the button is absent from the entry, not merely disabled.
        QCOMPARE(answer->findChild<QToolButton*>(QStringLiteral("noteChatInsert")) != nullptr, offered);
        QToolButton* copy = testing::findChild<QToolButton>(answer, "noteChatCopy");
        QVERIFY(copy);
        testing::click(copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("답"));
        if (beside == "own") {
            // A note turned read-only while the panel stands beside it loses the button.
            m.screen->controller()->setReadOnly(true);
            // The last entry is fetched anew on each poll, since the pointer taken above may
            // belong to a widget that was rebuilt when the mode changed.
            QVERIFY(testing::waitFor([&] { return !panel->entries().last()->findChild<QToolButton*>(QStringLiteral("noteChatInsert")); }));
        }
    }

    // Beside a PDF an answer drawn from its passages shows "청크 확인하기":
    // one card per passage, numbered from its stored index, naming the PDF,
    // each copying its passage.
    void pdfPassages()
    {
        // The text has two topics and is split and stored before the panel opens; the id that
        // comes back is the one the panel is given.
        const QString pdfId = testing::await(world.container->read(pdfviewer::pdfVectorRepositoryProvider)
                                                 ->storePdfInVectorStore(testing::twoTopicPdfText(), "doc.pdf", "/doc.pdf", {},
                                                                         "http://x/pdf-documents/a/doc.pdf", world.ann.id));
        // The reply is set on the OpenAI fake, as the model chosen below is served from there and
        // not from the router.
        world.openai->setReply(ModelScript{{"조율법"}});
        testing::SnackBarRecorder window;
        window.resize(1000, 800);
        window.show();
        rich_text::RichTextController controller;
        // Built on the stack with the window as Qt parent, so it must come after the window and
        // the controller: it is destroyed first and leaves the parent before the parent deletes
        // its children.
        NoteChatPanel panel(*world.container, std::nullopt, pdfId, [] {}, &controller, &window);
        panel.setGeometry(0, 0, 420, 780);
        panel.show();
        QVERIFY(testing::waitFor([&] { return panel.state().memory() && panel.state().chat() && panel.state().currentPdfInfo(); }, 10000));
        panel.state().setSelectedModel(testing::kOpenAiLabel);
        // The chosen model takes effect with a delay. A question sent earlier could still go out
        // with the previous model and miss the scripted reply.
        QVERIFY(testing::waitFor([&] { return panel.state().chat() && panel.state().chat()->options().model ==
                                                               common::ai::LLMModelService::getActualModelName(testing::kOpenAiLabel); }, 10000));
        QVERIFY(ask(&panel, QStringLiteral("how to tune a violin string")));
        // How many passages the search returns is not fixed here; the title, the badges and the
        // copied text below are derived from this list.
        const QList<QJsonObject> chunks = panel.state().conversation().last().pdfChunks();
        QVERIFY(!chunks.isEmpty());
        command::NoteChatEntry* answer = panel.entries().last();
        // With no linked notes and no web citations, the passages are the one source to show.
        QCOMPARE(pillTexts(answer), QStringList{"청크 확인하기"});
        testing::click(pill(answer, "청크 확인하기"));
        command::PdfChunksDialog* dialog = nullptr;
        QVERIFY(testing::waitFor([&] { return (dialog = panel.findChild<command::PdfChunksDialog*>()) && dialog->isVisible(); }));
        QCOMPARE(testing::findChild<common::ElidedLabel>(dialog, "pdfChunksDialogTitle")->fullText(),
                 QStringLiteral("PDF 청크 내용 (%1개)").arg(chunks.size()));
        QStringList badges;
        // The stored index starts at 0 and the badge at 1: index 0 reads 청크 1.
        for (const QJsonObject& chunk : chunks)
            badges << QStringLiteral("청크 %1").arg(chunk.value("chunk_index").toInt() + 1);
        QCOMPARE(testing::visibleLabelTexts(dialog, "pdfChunkBadge"), badges);
        for (const auto* name : dialog->findChildren<common::ElidedLabel*>(QStringLiteral("pdfChunkFileName")))
            QCOMPARE(name->fullText(), QStringLiteral("doc.pdf"));
        testing::click(testing::findChild<QToolButton>(dialog, "pdfChunkCopy"));
        // The first copy button found belongs to the first card, and it copies the passage's full
        // content.
        QCOMPARE(QGuiApplication::clipboard()->text(), chunks.first().value("content").toString());
        QCOMPARE(window.shown.last().message, QStringLiteral("✅ 청크 내용이 클립보드에 복사되었습니다."));
        QCOMPARE(window.shown.last().duration, std::chrono::milliseconds(2000));
        dialog->reject();
    }

    // The cards' texts: the number from "chunk_index" (from 0) or the
    // position, "PDF Document" without a row or name, and the note preview's cut.
    void cardTexts()
    {
        QCOMPARE(command::pdfChunkNumber({{"chunk_index", 0}}, 1), 1);
        QCOMPARE(command::pdfChunkNumber({{"content", "x"}}, 3), 3);
        QCOMPARE(command::pdfChunkNumber({{"chunk_index", 4}}, 1), 5);
        // An index stored as text does not count as a number. Parsed, "2" would give 3; the
        // position 2 is used instead.
        QCOMPARE(command::pdfChunkNumber({{"chunk_index", "2"}}, 2), 2);
        QCOMPARE(command::pdfChunkFileName(std::nullopt), QStringLiteral("PDF Document"));
        // A row without a file name is treated like no row at all.
        QCOMPARE(command::pdfChunkFileName(QJsonObject{{"id", "p"}}), QStringLiteral("PDF Document"));
        QCOMPARE(command::pdfChunkFileName(QJsonObject{{"file_name", "a.pdf"}}), QStringLiteral("a.pdf"));
        QCOMPARE(command::pdfChunkText({}), QString());
        // Content that is not text is turned into text instead of being dropped.
        QCOMPARE(command::pdfChunkText({{"content", 7}}), QStringLiteral("7"));
        // Wraps bare ops in a note, as the preview function takes a whole model.
        const auto note = [](const QJsonArray& content) {
            notes::NoteModel n;
            n.content = content;
            return command::linkedNotePreview(n);
        };
        // Exactly 200 characters stay whole: the closing line break is removed before the length
        // is measured, or this would be cut as 201.
        QCOMPARE(note({QJsonObject{{"insert", QString(200, 'y') + "\n"}}}), QString(200, 'y'));
        QCOMPARE(note({QJsonObject{{"insert", QString(201, 'y') + "\n"}}}), QString(200, 'y') + "...");
        // Ops that are no maps give no text, even when one of them is a string.
        QCOMPARE(note({QJsonValue(3), QJsonValue("x")}), QString());
        // A fraction is no valid index either, so the position is used.
        QCOMPARE(command::pdfChunkNumber({{"chunk_index", 0.5}}, 2), 2);
    }
};

QTEST_MAIN(NoteChatPanelTest)
#include "note_chat_panel_test.moc"
