// The note chat panel's context against the devserver: the open note with its
// unsaved text, linked notes and canvases; the open PDF among the user's
// PDFs; the preamble exchange in the conversation memory, rebuilt before each
// question and after the inputs change.

#include "common/ai_services/conversation_memory.h"
#include "core/delta/note_embeds.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/command/services/chat_context_texts.h"
#include "features/command/services/note_chat_preambles.h"
#include "features/command/view_models/note_chat_panel_context.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "support/captured_output.h"
#include "two_box_scene.h"
#include "support/widgets/notes_world.h"
#include "support/widgets/widget_helpers.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace vantorel;
using common::ai::ChatMessage;
using common::ai::ConversationMemory;
using command::ContextType;
using command::NoteChatPanelContext;

namespace {

QJsonObject textOp(const QString& text) { return {{"insert", text}}; }
// An embed op: the insert is a map with a single key instead of text. A plain string as value
// gives the legacy form that holds a title and no id.
QJsonObject linkOp(const QString& key, const QString& value) { return {{"insert", QJsonObject{{key, value}}}}; }
// The id is encoded together with a fixed title "t"; the tests that read titles expect the one
// stored with the note, not this one.
QJsonObject noteLink(const QString& id) { return linkOp(note_embeds::kNoteLink, note_embeds::encodeLinkValue(id, QStringLiteral("t"))); }
QJsonObject canvasLink(const QString& id) { return linkOp(note_embeds::kCanvasLink, note_embeds::encodeLinkValue(id, QStringLiteral("c"))); }

// Counts the human half of the preamble exchange, whose text is a fixed constant. The preamble
// itself is the message after it, so in these tests it sits at history index 1.
int preambleCount(const ConversationMemory& memory)
{
    int count = 0;
    for (const ChatMessage& message : memory.history())
        count += message.text == command::preamble::kContextLoadedInput ? 1 : 0;
    return count;
}

// Stands in for one question and its answer, adding two messages to the memory without asking a
// model.
void exchange(ConversationMemory& memory, const QString& question, const QString& answer)
{
    memory.saveContext({{"input", question}}, {{"output", answer}});
}

} // namespace

// The tests share one database world and one memory, both emptied in init(). Each test stores its
// rows, builds a context with contextFor(), loads it, and then checks the preamble text, the
// messages in the memory, or both.
class NoteChatContextTest : public QObject {
    Q_OBJECT

    testing::NotesWorld world;
    // Reset by assignment and never replaced, so the address handed out in contextFor() stays the
    // same for every context.
    ConversationMemory memory;

    state::ProviderContainer& container() { return *world.container; }

    // Goes through the repository as the signed-in user ann, and returns the id the database gave
    // the note.
    QString insertNote(const QString& title, const QJsonArray& content)
    {
        notes::NoteModel note;
        note.title = title;
        note.content = content;
        note.creatorId = world.ann.id;
        note.createdAt = QDateTime::currentDateTime();
        return *testing::await(container().read(notes::noteRepository)->insertNote(note));
    }

    QString insertCanvas(const QString& title, const QString& content)
    {
        canvas::CanvasModel model;
        model.title = title;
        model.content = content;
        model.creatorId = world.ann.id;
        return *testing::await(container().read(canvas::canvasRepositoryProvider)->saveCanvas(model));
    }

    // Written with SQL directly, so the owner can be another user. The id is made here, which
    // spares reading it back, and the path is the file name behind a slash.
    QString insertPdf(const QString& fileName, const QString& owner)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        world.harness->sql(QStringLiteral("insert into public.pdf_documents (id, file_name, file_path, storage_url, user_id, status) "
                                          "values ($1::uuid, $2, $3, 'u', $4::uuid, 'completed')"),
                           {id, fileName, QStringLiteral("/") + fileName, owner});
        return id;
    }

    std::unique_ptr<NoteChatPanelContext> contextFor(NoteChatPanelContext::Inputs inputs)
    {
        // The context gets a function for the memory instead of the memory itself; here it returns
        // the shared member.
        return std::make_unique<NoteChatPanelContext>(container(), inputs, [this] { return &memory; });
    }

private slots:
    void initTestCase() { QVERIFY(world.start()); }
    void cleanupTestCase() { world.stop(); }
    void init()
    {
        // Both the rows and the memory start empty, so message counts and history positions in a
        // test are its own.
        world.clear(QStringLiteral("public.notes, public.canvases, public.pdf_documents"));
        memory = ConversationMemory();
    }

    // The note as on screen with its links: the live text (runs of line
    // breaks one space), each linked note once, a deleted one left out,
    // legacy titles ignored, the canvas summarised. Three questions later the
    // memory holds one preamble, the newest, and the exchanges in order.
    void notePreambleFollowsTheEditor()
    {
        const QString linked = insertNote(QStringLiteral("연결 노트"), {textOp(QStringLiteral("연결된\n\n본문\n"))});
        const QString gone = insertNote(QStringLiteral("지운 노트"), {textOp(QStringLiteral("사라짐\n"))});
        const QString drawing = insertCanvas(QStringLiteral("흐름도"), testing::twoBoxScene());
        // The same note twice, a note deleted below, a canvas and a legacy title: of these, one
        // linked note and one diagram may reach the preamble.
        const QJsonArray links{noteLink(linked), noteLink(linked), noteLink(gone), canvasLink(drawing),
                               linkOp(note_embeds::kNoteLink, QStringLiteral("옛 제목")), textOp(QStringLiteral("\n"))};
        // Differs from the live text on purpose: finding it in the preamble would mean the stored
        // note was read instead of the screen's.
        QJsonArray stored{textOp(QStringLiteral("저장된 본문\n"))};
        for (const QJsonValue& op : links)
            stored.append(op);
        const QString noteId = insertNote(QStringLiteral("회의록"), stored);
        // Deleted after the links were written, so the open note still points at an id that no
        // longer has a row.
        world.harness->sql(QStringLiteral("delete from public.notes where id = $1::uuid"), {gone});
        // Puts new text into the live content provider as the editor would, with the same links
        // behind it, so successive versions differ in the text alone.
        const auto publish = [&](const QString& text) {
            QJsonArray live{textOp(text)};
            for (const QJsonValue& op : links)
                live.append(op);
            container().setState(notes::noteLiveContentProvider(noteId), std::optional<QJsonArray>(live));
        };
        publish(QStringLiteral("화면의 글\n\n\n둘째 줄\n"));

        // With both a note and a PDF given, the note decides the context type.
        auto context = contextFor({noteId, insertPdf(QStringLiteral("무시.pdf"), world.ann.id)});
        QVERIFY(context->contextType() == ContextType::note);
        testing::await(context->loadCurrentContext());
        QCOMPARE(context->contextDisplayName(), QStringLiteral("회의록"));
        const QString text = context->preamble();
        // The three line breaks inside the live text become one space and the last one is gone.
        // Compared from the start of the preamble, so heading, title and content must follow each
        // other exactly.
        QVERIFY(text.startsWith(QStringLiteral("📝 **Note Assistant Mode**\n\nYou are an AI assistant helping with a note titled \"회의록\".\n\n"
                                               "**Current Note Content:**\n---\n화면의 글 둘째 줄\n---\n")));
        QVERIFY(text.contains(QStringLiteral("\n**Linked Notes:**\n---\n- 연결 노트: 연결된 본문\n---\n\n")));
        // The scene has two labelled boxes joined by an arrow, hence two texts, two rectangles,
        // one arrow and one connection, which is sampled by its labels as 입력 -> 출력.
        QVERIFY(text.contains(QStringLiteral("\n**Linked Diagrams:**\n---\n- 흐름도: 텍스트:2, 사각형:2, 화살표:1, 연결:1\n\n"
                                             "예시 텍스트: \"입력\" · \"출력\"\n\n연결 샘플: 입력 -> 출력\n---\n")));
        QVERIFY(!text.contains(QStringLiteral("저장된 본문")));
        QVERIFY(!text.contains(QStringLiteral("지운 노트")));

        // Writes the first preamble. With the three refreshes below there would be four of them if
        // a refresh added one instead of replacing the old.
        context->setBasicContext(memory);
        for (int i = 1; i <= 3; ++i) {
            // Published before the refresh, which has to pick up the newest live text for the
            // question that follows.
            publish(QStringLiteral("버전 %1\n").arg(i));
            testing::await(context->refreshBeforeNoteQuestion());
            exchange(memory, QStringLiteral("질문 %1").arg(i), QStringLiteral("답 %1").arg(i));
        }
        const common::ai::Prompt history = memory.history();
        QCOMPARE(preambleCount(memory), 1);
        // One preamble exchange and three questions with answers: 2 + 3 * 2 = 8 messages.
        QCOMPARE(history.size(), 8);
        // The newest preamble stands in front, at index 1, although it was written after the first
        // two questions.
        QVERIFY(history[1].text.contains(QStringLiteral("---\n버전 3\n---\n")));
        for (int i = 1; i <= 3; ++i) {
            // The preamble takes indexes 0 and 1, so question i is at 2 * i and its answer right
            // after: question 3 at 6, answer 3 at 7.
            QCOMPARE(history[2 * i], ChatMessage::human(QStringLiteral("질문 %1").arg(i)));
            QCOMPARE(history[2 * i + 1], ChatMessage::ai(QStringLiteral("답 %1").arg(i)));
        }
    }

    // Without links both blocks are absent: three empty lines after the
    // closing "---", then the instructions; without live content the stored text.
    void noteWithoutLinks()
    {
        const QString noteId = insertNote(QStringLiteral("빈 링크"), {textOp(QStringLiteral("첫 줄\n둘째 줄\n"))});
        auto context = contextFor({noteId, std::nullopt});
        testing::await(context->loadCurrentContext());
        // Nothing was published for this note, so there is no live delta and the text comes from
        // the stored content.
        QVERIFY(!context->liveNoteDelta());
        // Compared in full, so a changed word, emoji or line break in the template fails here. The
        // line break between the two stored lines has become a space.
        QCOMPARE(context->preamble(),
                 QStringLiteral("📝 **Note Assistant Mode**\n\nYou are an AI assistant helping with a note titled \"빈 링크\".\n\n"
                                "**Current Note Content:**\n---\n첫 줄 둘째 줄\n---\n\n\n\n**Instructions:**\n"
                                "✨ **Understand**: Analyze the note's content and context to provide relevant and insightful responses\n"
                                "🔍 **Assist**: Offer insights, suggest improvements, or answer questions directly related to the note\n"
                                "💡 **Enhance**: Provide creative suggestions like rephrasing ideas or adding structure to the note\n"
                                "🎯 **Stay Focused**: Keep responses aligned with the note's content and user queries\n"
                                "😊 **Be Friendly**: Maintain a warm and helpful tone throughout our conversation\n"
                                "🎨 **Use Emojis**: Incorporate appropriate emojis in your responses to make interactions more engaging and friendly\n"
                                "📝 **Use Markdown**: Always format your responses using proper Markdown syntax (headers, bold, italic, lists, "
                                "code blocks, etc.) to make content well-structured and easy to read\n"
                                "\nReady to help! 📚 How can I assist you with this note?\n"));
    }

    // Link ids: first-seen order, each once; legacy titles, empty ids, other
    // embeds and ops that are no maps are skipped; map values are read too.
    void linkIds()
    {
        const QJsonArray ops{noteLink("n1"), canvasLink("c1"), noteLink("n2"), noteLink("n1"),
                             linkOp(note_embeds::kNoteLink, QStringLiteral("그냥 제목")), noteLink(""),
                             QJsonObject{{"insert", QJsonObject{{"noteLink", QJsonObject{{"id", "n3"}}}}}},
                             QJsonObject{{"insert", QJsonObject{{"image", "https://h.test/a.png"}}}}, QJsonValue(5)};
        // The second n1 is dropped, the plain title and the empty id give nothing, and n3 comes
        // from a map value with an "id" key. Order is that of first appearance.
        QCOMPARE(NoteChatPanelContext::extractNoteIdsFromDelta(ops), (QStringList{"n1", "n2", "n3"}));
        QCOMPARE(NoteChatPanelContext::extractCanvasIdsFromDelta(ops), QStringList{"c1"});
        // The embed adds no text of its own: the break after "a" becomes the one space, and the
        // trailing breaks are cut.
        QCOMPARE(command::chat_text::plainTextOfDelta({textOp("a\n"), noteLink("n1"), textOp("b\n\n")}), QStringLiteral("a b"));
        QCOMPARE(command::chat_text::plainTextOfDelta({QJsonValue(5)}), QString());
    }

    // The open PDF is found among the signed-in user's PDFs; another user's
    // PDF loads nothing and writes no preamble, and after a PDF was loaded a
    // change to an unknown one keeps it and writes its preamble again.
    void pdfContext()
    {
        const QString mine = insertPdf(QStringLiteral("보고서.pdf"), world.ann.id);
        const QString theirs = insertPdf(QStringLiteral("남의 것.pdf"), world.bob.id);

        // The PDF exists but belongs to bob, while the context searches among ann's. A context
        // with an id but no document found must leave the memory untouched.
        auto stranger = contextFor({std::nullopt, theirs});
        testing::await(stranger->loadCurrentContext());
        QVERIFY(!stranger->currentPdfInfo());
        stranger->setBasicContext(memory);
        QVERIFY(memory.history().isEmpty());

        auto context = contextFor({std::nullopt, mine});
        QVERIFY(context->isPdfContext());
        testing::await(context->loadCurrentContext());
        QCOMPARE(context->contextDisplayName(), QStringLiteral("보고서.pdf"));
        context->setBasicContext(memory);
        QVERIFY(memory.history().value(1).text.contains(
            QStringLiteral("\n\nYou are an AI assistant helping with a PDF document titled \"보고서.pdf\".\n\n**Document Information:**\n")));
        exchange(memory, QStringLiteral("요약해줘"), QStringLiteral("요약"));

        // The spy is connected before the change. Its wait() counts only emissions that come while
        // it runs, so the signal has to arrive from the event loop, after setInputs() has
        // returned.
        QSignalSpy changed(context.get(), &NoteChatPanelContext::contextChanged);
        context->setInputs({std::nullopt, theirs});
        QVERIFY(changed.wait());
        // The lookup of bob's PDF finds nothing, and the document loaded earlier stays current.
        QCOMPARE(pdfviewer::pdfDocumentId(*context->currentPdfInfo()), mine);
        QCOMPARE(preambleCount(memory), 1);
        // One preamble exchange and one question with its answer; the preamble was replaced, and
        // the question is still at index 2.
        QCOMPARE(memory.history().size(), 4);
        QCOMPARE(memory.history()[2], ChatMessage::human(QStringLiteral("요약해줘")));
    }

    // No inputs: the general preamble. The same context id again changes
    // nothing; a change to none keeps the memory and reads "No Context".
    void inputChanges()
    {
        auto general = contextFor({});
        QVERIFY(general->contextType() == ContextType::none);
        general->setBasicContext(memory);
        QCOMPARE(memory.history().value(1).text, command::preamble::generalPreamble());
        // Drops the general preamble, so the counts below start from an empty memory.
        memory = ConversationMemory();

        const QString noteId = insertNote(QStringLiteral("하나"), {textOp(QStringLiteral("본문\n"))});
        auto context = contextFor({noteId, std::nullopt});
        testing::await(context->loadCurrentContext());
        context->setBasicContext(memory);
        exchange(memory, QStringLiteral("q"), QStringLiteral("a"));
        const common::ai::Prompt before = memory.history();

        testing::CapturedOutput output;
        // The PDF id is new but the note id is the same. As the note decides the context, this is
        // no change, which shows in the missing log line.
        context->setInputs({noteId, QStringLiteral("other-pdf")});
        QVERIFY(!output.finish().contains(QStringLiteral("Context changed")));

        QSignalSpy changed(context.get(), &NoteChatPanelContext::contextChanged);
        context->setInputs({});
        // The signal may come inside setInputs() or later. wait() alone would miss the first case,
        // so the count is looked at before it.
        QVERIFY(changed.count() == 1 || changed.wait());
        QVERIFY(context->contextType() == ContextType::none);
        QCOMPARE(context->contextDisplayName(), QStringLiteral("No Context"));
        // Going to no context writes no general preamble over the old one: the history equals the
        // copy taken before both changes.
        QCOMPARE(memory.history(), before);
        // The loaded note is kept as well, even though the type and the display name no longer
        // speak of it.
        QVERIFY(context->currentNote());
    }
};

QTEST_MAIN(NoteChatContextTest)
#include "note_chat_context_test.moc"
