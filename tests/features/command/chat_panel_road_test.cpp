// The note chat panel's side of the message road against the devserver and
// loopback fakes: "instant" answers and their citations for the web content
// panel, the PDF road and its not-found answer, the PDF passages in web
// mode, the open note's context in the preamble before every question, and
// the memory after a new chat, a stored room and a mode switch.

#include "chat_road_fixture.h"

#include "features/command/view_models/note_chat_panel_state.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "core/delta/note_embeds.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/command/services/note_chat_preambles.h"
#include "features/notes/repositories/note_providers.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"
#include "two_box_scene.h"

#include <QSignalSpy>

using namespace vantorel;
using command::ChatEntry;
using command::NoteChatPanelState;
using testing::FakeChatBackend;
using testing::ModelScript;

namespace {

// Takes the first message whatever its role, so the request must hold at least one message and
// start with the system prompt.
QString systemPromptOf(const testing::RecordedRequest& r)
{
    return r.json().toObject().value("messages").toArray()[0].toObject().value("content").toString();
}

} // namespace

// The tests share one world, started once: the fakes' request logs are cleared before each test,
// while database rows stay. Each test therefore makes its own panel and reads the rows of its own
// room. The panels are locals and are gone before the world stops its container.
class ChatPanelRoadTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    // Ids of two PDFs of the same user: one whose text went through the vector store, and one that
    // is a bare row with no passages to find.
    QString pdfWithPassages, pdfWithout;

    // Starts a panel and waits until its memory exists and its chat runs on the wanted model. The
    // model is set only when it differs from the one the panel came up with. A null return means
    // that one of the waits ran out, so callers check it before use.
    std::unique_ptr<NoteChatPanelState> panel(std::optional<QString> noteId, std::optional<QString> pdfId,
                                              const QString& label = QStringLiteral("instant"))
    {
        auto p = std::make_unique<NoteChatPanelState>(*world.container, noteId, pdfId);
        p->start();
        if (!testing::waitFor([&] { return p->memory() != nullptr; }))
            return nullptr;
        if (label != p->selectedModel())
            p->setSelectedModel(label);
        // The chat's options hold the provider's model name and not the label: "OpenAI-4.1" is
        // compared as "gpt-4.1".
        const QString model = common::ai::LLMModelService::getActualModelName(label);
        if (!testing::waitFor([&] { return p->chat() && p->chat()->options().model == model && p->memory(); }))
            return nullptr;
        return p;
    }

private slots:
    void initTestCase()
    {
        world.start();
        auto repository = world.container->read(pdfviewer::pdfVectorRepositoryProvider);
        // Awaited here so that the passages are stored before the first test asks about them.
        pdfWithPassages = testing::await(repository->storePdfInVectorStore(testing::twoTopicPdfText(), "doc.pdf", "/doc.pdf", {},
                                                                          "http://x/pdf-documents/a/doc.pdf", world.ann.id));
        // Written straight into the table as 'completed', so the document looks processed although
        // nothing was split or stored for it. That is what sends pdfRoad down its not-found
        // branch.
        pdfWithout = world.harness->sql(QStringLiteral("insert into public.pdf_documents (id, file_name, file_path, storage_url, user_id, status) "
                                                       "values (gen_random_uuid(), 'blank.pdf', '/blank.pdf', 'http://x/b.pdf', $1::uuid, 'completed') returning id"),
                                        {world.ann.id})
                         .text(0, 0);
    }
    void cleanupTestCase() { world.stop(); }
    void init()
    {
        world.resetFakes();
    }

    // "instant" cites pages: a citation without a search result is titled
    // from its address; the list reaches the web content panel and the stored answer.
    void instantCitations_data()
    {
        // The second row asks the same question without citations and checks the negative side: no
        // address key, a null column, no signal and an empty web panel.
        QTest::addColumn<bool>("withCitations");
        QTest::newRow("citations") << true;
        QTest::newRow("none") << false;
    }
    void instantCitations()
    {
        QFETCH(bool, withCitations);
        ModelScript script{{"웹 ", "답"}};
        if (withCitations) {
            script.firstChunkExtra = {{"citations", QJsonArray{"https://www.example.com/news/2024/tech/story.html", "https://a.test/x"}},
                                      {"search_results", QJsonArray{QJsonObject{{"url", "https://a.test/x"}, {"title", "A"}, {"snippet", "s"}}}}};
        }
        world.router->setReply(script);
        const auto p = panel(std::nullopt, std::nullopt);
        QVERIFY(p);
        // The spy and the web panel are both in place before the question, so neither misses the
        // list when it is published.
        QSignalSpy published(p.get(), &NoteChatPanelState::urlResultsChanged);
        command::WebContentPanelState webPanel(*world.container, {.isOverlay = true});
        p->attachWebContentPanel(webPanel);
        testing::await(p->onSubmitted(QStringLiteral("오늘 뉴스")));
        const ChatEntry& entry = p->conversation().last();
        QCOMPARE(entry.text("AI"), QStringLiteral("웹 답"));
        // SQL null becomes the text 'null' here, so that a missing list can be compared as a
        // string in the row without citations.
        const QString refs = world.harness->sql(QStringLiteral("select coalesce(referenced_urls::text, 'null') from public.llm_chat_messages "
                                                               "where chat_id = $1::uuid and role = 'AI'"), {*p->currentChatId()}).text(0, 0);
        if (!withCitations) {
            QCOMPARE(entry.keys(), QStringList{"AI"});
            QCOMPARE(refs, QStringLiteral("null"));
            QVERIFY(published.isEmpty());
            QVERIFY(webPanel.citedPages().isEmpty());
            // The checks below read entry.urls(), and this row's entry has just the "AI" key.
            return;
        }
        // Title, address and snippet, in the order of the citations and not of the search results.
        // A page without a search result has an empty snippet.
        const QList<common::ai::UrlInfo> expected{{"example.com - news/tech", "https://www.example.com/news/2024/tech/story.html", ""},
                                                  {"A", "https://a.test/x", "s"}};
        // One list must turn up in the entry, the state, the web panel and the stored row, and be
        // announced once.
        QCOMPARE(entry.urls()->referencedUrls, expected);
        QCOMPARE(p->urlResults(), expected);
        QCOMPARE(webPanel.citedPages(), expected);
        QCOMPARE(published.size(), 1);
        QVERIFY(refs.contains("example.com - news/tech"));
        // The memory holds the preamble and the exchange.
        QCOMPARE(p->memory()->history().size(), 4);
    }

    // Attached to a PDF with no mode on: its chunks in the prompt and "pdfData";
    // without a matching chunk, the not-found notice gives way to a plain answer.
    void pdfRoad()
    {
        world.openai->setReply(ModelScript{{"조율", "법"}});
        const auto p = panel(std::nullopt, pdfWithPassages, testing::kOpenAiLabel);
        QVERIFY(p);
        QCOMPARE(pdfviewer::pdfDocumentFileName(*p->currentPdfInfo()), QStringLiteral("doc.pdf"));
        // The question shares words with the PDF's first topic, and the chunk quoted in the prompt
        // below must begin with that topic.
        testing::await(p->onSubmitted(QStringLiteral("how to tune a violin string")));
        const ChatEntry& entry = p->conversation().last();
        // The "pdfData" key comes from the attached PDF alone, as no mode is on.
        QCOMPARE(entry.keys(), (QStringList{"AI", "pdfData"}));
        QCOMPARE(entry.text("AI"), QStringLiteral("조율법"));
        QVERIFY(!entry.pdfChunks().isEmpty());
        // The same fake serves embeddings too, so the path picks out the chat calls. The last of
        // them is this question's answer.
        const QString system = systemPromptOf(world.openai->requestsTo("/v1/chat/completions").last());
        QVERIFY(system.startsWith("[Instructions: PDF Document Analysis Mode]\n\nYou are analyzing content from a specific PDF document titled \"doc.pdf\". "));
        QVERIFY(system.contains("📄 PDF: doc.pdf\n📖 청크 1:\nviolin"));
        QCOMPARE(world.stored(*p->currentChatId()), (QStringList{"Human: how to tune a violin string", "AI: 조율법"}));

        // A second panel with its own chat, while the fake's reply script is still the one set
        // above; hence the same answer text.
        const auto blank = panel(std::nullopt, pdfWithout, testing::kOpenAiLabel);
        QVERIFY(blank);
        testing::await(blank->onSubmitted(QStringLiteral("anything")));
        // Comparing the whole entry shows that it has no "pdfData" and that nothing of the notice
        // is left in the text.
        QCOMPARE(blank->conversation().last(), ChatEntry::answer("조율법"));
        const QJsonArray messages = world.openai->requestsTo("/v1/chat/completions").last().json().toObject().value("messages").toArray();
        // The first message is the memory's opening line instead of the PDF prompt, which shows
        // that the question went out as a plain one.
        QCOMPARE(messages.first().toObject().value("content").toString(), QStringLiteral("System: Context loaded"));
    }

    // Web mode in the panel: the whole answer without a thinking split, the PDF passages first in the context.
    void webRoadInThePanel()
    {
        const auto p = panel(std::nullopt, pdfWithPassages, testing::kOpenAiLabel);
        QVERIFY(p);
        p->setWebSearchMode(true);
        world.backend->setReply({.body = FakeChatBackend::textEvent("<think>a</think>\n\nb")});
        testing::await(p->onSubmitted(QStringLiteral("violin string")));
        // "urlData" is there although the reply held no urls event, so the key alone does not tell
        // that pages were found.
        QCOMPARE(p->conversation().last().keys(), (QStringList{"AI", "urlData"}));
        // The thinking tags stay in the answer here; on the command screen the same kind of reply
        // is split into "AI" and "thinking".
        QCOMPARE(p->conversation().last().text("AI"), QStringLiteral("<think>a</think>\n\nb"));
        const QJsonObject sent = world.backend->requests().last().json().toObject();
        QVERIFY(sent.value("additional_context").toString().startsWith("## PDF Context:\n📄 PDF: doc.pdf\n📖 청크 "));
        // Passages in the context do not change who stores the exchange: it stays with the
        // backend. The command screen's note mode sends true instead.
        QCOMPARE(sent.value("skip_save"), QJsonValue(false));
    }

    // Attached to a note: the preamble holds the note as the editor shows it
    // (not as stored), its linked note and its canvas summarised; before each
    // question the live text is read again, and three questions later the
    // memory holds one preamble, the newest, and the three exchanges.
    void noteContextBeforeEveryQuestion()
    {
        const auto repository = world.container->read(notes::noteRepository);
        // Gives back the new note's id. The result is dereferenced unchecked, so the helper counts
        // on the insert to succeed.
        const auto insertNote = [&](const QString& title, const QJsonArray& content) {
            notes::NoteModel note;
            note.title = title;
            note.content = content;
            note.creatorId = world.ann.id;
            note.createdAt = QDateTime::currentDateTime();
            return *testing::await(repository->insertNote(note));
        };
        canvas::CanvasModel drawing;
        drawing.title = QStringLiteral("흐름도");
        drawing.content = testing::twoBoxScene();
        drawing.creatorId = world.ann.id;
        const QString canvasId = *testing::await(world.container->read(canvas::canvasRepositoryProvider)->saveCanvas(drawing));
        // The body has a blank line inside; the preamble must show it on one line, as "연결된 본문".
        const QString linked = insertNote(QStringLiteral("연결 노트"), {QJsonObject{{"insert", "연결된\n\n본문\n"}}});
        // Both versions of the note share these operations, so the stored and the live one differ
        // in their text alone. Each embed carries the target's id and title in one encoded value,
        // and the closing newline ends the document.
        const QJsonArray links{QJsonObject{{"insert", QJsonObject{{note_embeds::kNoteLink, note_embeds::encodeLinkValue(linked, "연결 노트")}}}},
                               QJsonObject{{"insert", QJsonObject{{note_embeds::kCanvasLink, note_embeds::encodeLinkValue(canvasId, "흐름도")}}}},
                               QJsonObject{{"insert", "\n"}}};
        // This text is in the database and not in the live content, so finding it in the preamble
        // would mean that the stored note was read.
        QJsonArray stored{QJsonObject{{"insert", "저장된 본문\n"}}};
        for (const QJsonValue& op : links)
            stored.append(op);
        const QString noteId = insertNote(QStringLiteral("회의록"), stored);
        // Plays the open editor: each call replaces the note's live content in the container,
        // keeps the links and leaves the database row as it was.
        const auto publish = [&](const QString& text) {
            QJsonArray live{QJsonObject{{"insert", text}}};
            for (const QJsonValue& op : links)
                live.append(op);
            world.container->setState(notes::noteLiveContentProvider(noteId), std::optional<QJsonArray>(live));
        };
        // Published before the panel is made, because the first preamble is already built when
        // panel() returns.
        publish(QStringLiteral("화면의 글\n"));

        world.router->setReply(ModelScript{{"네"}});
        const auto p = panel(noteId, std::nullopt);
        QVERIFY(p);
        QVERIFY(p->contextType() == command::ContextType::note);
        // The memory opens with the context-loaded input at index 0, and the preamble is its
        // counterpart at index 1.
        const QString preamble = p->memory()->history().value(1).text;
        QVERIFY(preamble.contains(QStringLiteral("**Current Note Content:**\n---\n화면의 글\n---\n")));
        QVERIFY(preamble.contains(QStringLiteral("\n**Linked Notes:**\n---\n- 연결 노트: 연결된 본문\n---\n")));
        // The drawing appears as counts of its parts: two texts, two rectangles, one arrow and one
        // connection.
        QVERIFY(preamble.contains(QStringLiteral("- 흐름도: 텍스트:2, 사각형:2, 화살표:1, 연결:1\n")));
        QVERIFY(!preamble.contains(QStringLiteral("저장된 본문")));

        for (int i = 1; i <= 3; ++i) {
            // The text changes before each question, so a preamble built once at the start, or one
            // question late, would hold the wrong version.
            publish(QStringLiteral("버전 %1\n").arg(i));
            testing::await(p->onSubmitted(QStringLiteral("질문 %1").arg(i)));
        }
        const common::ai::Prompt history = p->memory()->history();
        // Two messages for the preamble pair and two for each of three exchanges: 2 + 3 * 2 = 8.
        // The third question is then at index 2 + 2 * 2 = 6.
        QCOMPARE(history.size(), 8);
        int preambles = 0;
        // Each preamble comes in with this fixed input, so counting the inputs counts the
        // preambles. Preambles added instead of replaced would give more than one.
        for (const common::ai::ChatMessage& message : history)
            preambles += message.text == command::preamble::kContextLoadedInput ? 1 : 0;
        QCOMPARE(preambles, 1);
        QVERIFY(history[1].text.contains(QStringLiteral("---\n버전 3\n---\n")));
        QCOMPARE(history[6].text, QStringLiteral("질문 3"));
        // The third question went out with the newest text only.
        const QByteArray sent = world.router->requests().last().body;
        // The older version is looked for in the whole request body, so it would be noticed in any
        // message and not just in the preamble.
        QVERIFY(sent.contains("버전 3") && !sent.contains("버전 2"));
    }

    // A new chat, a stored room and a mode switch each leave the memory the
    // preamble and, for a room, its stored exchanges: an answer pairs with the
    // question just before it, a question without an answer is left out.
    void memoryAfterRoomChanges()
    {
        world.router->setReply(ModelScript{{"답"}});
        const auto p = panel(std::nullopt, std::nullopt);
        QVERIFY(p);
        // This exchange makes a room through the panel itself, and the test comes back to it after
        // visiting another one.
        testing::await(p->onSubmitted(QStringLiteral("첫 질문")));
        const QString asked = *p->currentChatId();
        // Room and messages are written with SQL, so the panel can know them only by loading them.
        const QString older = world.harness->sql(QStringLiteral("insert into public.llm_chats (user_id, title) values ($1::uuid, '옛 방') returning id"),
                                                 {world.ann.id}).text(0, 0);
        // Each message is dated one minute after the one before, which fixes the order: question,
        // question, answer.
        int minute = 0;
        for (const auto& [role, content] : {std::pair{"Human", "먼저"}, {"Human", "다시"}, {"AI", "대답"}})
            world.harness->sql(QStringLiteral("insert into public.llm_chat_messages (chat_id, user_id, role, content, created_at) "
                                              "values ($1::uuid, $2::uuid, $3, $4, now() + make_interval(mins => $5::int))"),
                               {older, world.ann.id, role, content, QString::number(minute++)});
        // Ten characters are enough to tell the messages apart: the fixed input shortens to
        // "System: Co", and the general preamble is cut to the same length below.
        const auto memoryText = [&] {
            QStringList out;
            for (const common::ai::ChatMessage& message : p->memory()->history())
                out << message.text.left(10);
            return out;
        };
        const QString general = command::preamble::generalPreamble().left(10);

        testing::await(p->selectExistingChatRoom(older));
        QCOMPARE(p->currentChatId(), std::optional(older));
        // The conversation shows three entries, but the memory takes two of them: "대답" pairs with
        // "다시", and "먼저" has no answer of its own.
        QCOMPARE(p->conversation().size(), 3);
        QCOMPARE(p->conversation()[1].text(ChatEntry::human), QStringLiteral("다시"));
        QCOMPARE(memoryText(), (QStringList{"System: Co", general, "다시", "대답"}));

        // An exchange that exists in the memory alone. The mode switch rebuilds the memory from
        // the entries, so it must be gone afterwards while the entries stay as they were.
        p->memory()->saveContext({{"input", "덧붙임"}}, {{"output", "x"}});
        testing::await(p->preserveMemoryOnModeSwitch());
        QCOMPARE(memoryText(), (QStringList{"System: Co", general, "다시", "대답"}));
        QCOMPARE(p->conversation().size(), 3);

        testing::await(p->selectExistingChatRoom(asked));
        // Nothing of the other room may remain: the memory is refilled for the chosen room and not
        // added to.
        QCOMPARE(memoryText(), (QStringList{"System: Co", general, "첫 질문", "답"}));

        p->setSelectedModel(testing::kOpenAiLabel);
        const QString model = common::ai::LLMModelService::getActualModelName(testing::kOpenAiLabel);
        // The model change ends later than the call, so the test waits for the new chat and its
        // memory before it goes on.
        QVERIFY(testing::waitFor([&] { return p->chat() && p->chat()->options().model == model && p->memory(); }));
        // Both modes are turned on so that the new chat has something to reset.
        p->setWebSearchMode(true);
        p->setNoteSearchMode(true);
        // Made after the switches above, so the count of one belongs to startNewChat.
        QSignalSpy snacks(p.get(), &command::ChatViewState::snackBarRequested);
        testing::await(p->startNewChat());
        QVERIFY(!p->currentChatId());
        QVERIFY(p->conversation().isEmpty());
        QVERIFY(!p->isWebSearchMode() && !p->isNoteSearchMode() && !p->isSpaceSearchMode());
        // The preamble pair survives a new chat, while the exchanges of the last room are dropped.
        QCOMPARE(memoryText(), (QStringList{"System: Co", general}));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks[0], (QVariantList{"새로운 채팅이 시작되었습니다.", 1000}));
    }
};

QTEST_MAIN(ChatPanelRoadTest)
#include "chat_panel_road_test.moc"
