// The note chat panel's side of the message road against the devserver and
// loopback fakes: "instant" answers and their citations for the web content
// panel, the PDF road and its not-found answer, the PDF passages in web
// mode, and the hooks through which the panel's context comes in.

#include "chat_road_fixture.h"

#include "features/command/view_models/note_chat_panel_state.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "features/pdfviewer/repositories/pdf_vector_repository.h"

#include <QSignalSpy>

using namespace vantorel;
using command::ChatEntry;
using command::NoteChatPanelState;
using testing::FakeChatBackend;
using testing::ModelScript;

namespace {

// Counts the calls of the panel's context and names the attached PDF.
class RecordingContext : public command::NoteChatPanelContext {
public:
    int loads = 0, preambles = 0, refreshes = 0;
    std::optional<QJsonArray> liveAtRefresh;
    QCoro::Task<> loadCurrentContext(NoteChatPanelState& panel) override
    {
        ++loads;
        if (panel.attachedPdfId())
            panel.setCurrentPdfInfo(QVariantMap{{"file_name", "doc.pdf"}});
        co_return;
    }
    QCoro::Task<> setBasicContext(NoteChatPanelState&, common::ai::ConversationMemory& memory) override
    {
        ++preambles;
        memory.saveContext({{"input", "System: Context loaded"}}, {{"output", "준비됨"}});
        co_return;
    }
    QCoro::Task<> refreshNoteContext(NoteChatPanelState& panel, common::ai::ConversationMemory&) override
    {
        ++refreshes;
        liveAtRefresh = panel.liveNoteDelta();
        co_return;
    }
};

QString systemPromptOf(const testing::RecordedRequest& r)
{
    return r.json().toObject().value("messages").toArray()[0].toObject().value("content").toString();
}

} // namespace

class ChatPanelRoadTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    std::shared_ptr<RecordingContext> context;
    QString pdfWithPassages, pdfWithout;

    std::unique_ptr<NoteChatPanelState> panel(std::optional<QString> noteId, std::optional<QString> pdfId,
                                              const QString& label = QStringLiteral("instant"))
    {
        auto p = std::make_unique<NoteChatPanelState>(*world.container, noteId, pdfId, context);
        p->start();
        if (!testing::waitFor([&] { return p->memory() != nullptr; }))
            return nullptr;
        if (label != p->selectedModel())
            p->setSelectedModel(label);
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
        QStringList passages;
        for (const char* topic : {"violin string tuning", "bread sourdough starter"}) {
            QString p = QString::fromLatin1(topic);
            while (p.size() < 900)
                p += QLatin1Char(' ') + QString::fromLatin1(topic);
            passages << p;
        }
        pdfWithPassages = testing::await(repository->storePdfInVectorStore(passages.join("\n\n"), "doc.pdf", "/doc.pdf", {},
                                                                          "http://x/pdf-documents/a/doc.pdf", world.ann.id));
        pdfWithout = world.harness->sql(QStringLiteral("insert into public.pdf_documents (id, file_name, file_path, storage_url, user_id, status) "
                                                       "values (gen_random_uuid(), 'blank.pdf', '/blank.pdf', 'http://x/b.pdf', $1::uuid, 'completed') returning id"),
                                        {world.ann.id})
                         .text(0, 0);
    }
    void cleanupTestCase() { world.stop(); }
    void init()
    {
        context = std::make_shared<RecordingContext>();
        world.openai->clearRequests();
        world.router->clearRequests();
        world.backend->clearRequests();
        world.openai->setReply({});
    }

    // "instant" cites pages: a citation without a search result is titled
    // from its address; the list reaches the web content panel and the stored answer.
    void instantCitations_data()
    {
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
        QSignalSpy published(p.get(), &NoteChatPanelState::urlResultsChanged);
        testing::await(p->onSubmitted(QStringLiteral("오늘 뉴스")));
        const ChatEntry& entry = p->conversation().last();
        QCOMPARE(entry.text("AI"), QStringLiteral("웹 답"));
        const QString refs = world.harness->sql(QStringLiteral("select coalesce(referenced_urls::text, 'null') from public.llm_chat_messages "
                                                               "where chat_id = $1::uuid and role = 'AI'"), {*p->currentChatId()}).text(0, 0);
        if (!withCitations) {
            QCOMPARE(entry.keys(), QStringList{"AI"});
            QCOMPARE(refs, QStringLiteral("null"));
            QVERIFY(published.isEmpty());
            return;
        }
        const QList<common::ai::UrlInfo> expected{{"example.com - news/tech", "https://www.example.com/news/2024/tech/story.html", ""},
                                                  {"A", "https://a.test/x", "s"}};
        QCOMPARE(entry.urls()->referencedUrls, expected);
        QCOMPARE(p->urlResults(), expected);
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
        QCOMPARE(context->loads, 1);
        testing::await(p->onSubmitted(QStringLiteral("how to tune a violin string")));
        const ChatEntry& entry = p->conversation().last();
        QCOMPARE(entry.keys(), (QStringList{"AI", "pdfData"}));
        QCOMPARE(entry.text("AI"), QStringLiteral("조율법"));
        QVERIFY(!entry.pdfChunks().isEmpty());
        const QString system = systemPromptOf(world.openai->requestsTo("/v1/chat/completions").last());
        QVERIFY(system.startsWith("[Instructions: PDF Document Analysis Mode]\n\nYou are analyzing content from a specific PDF document titled \"doc.pdf\". "));
        QVERIFY(system.contains("📄 PDF: doc.pdf\n📖 청크 1:\nviolin"));
        QCOMPARE(world.stored(*p->currentChatId()), (QStringList{"Human: how to tune a violin string", "AI: 조율법"}));

        const auto blank = panel(std::nullopt, pdfWithout, testing::kOpenAiLabel);
        QVERIFY(blank);
        testing::await(blank->onSubmitted(QStringLiteral("anything")));
        QCOMPARE(blank->conversation().last(), ChatEntry::answer("조율법"));
        const QJsonArray messages = world.openai->requestsTo("/v1/chat/completions").last().json().toObject().value("messages").toArray();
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
        QCOMPARE(p->conversation().last().keys(), (QStringList{"AI", "urlData"}));
        QCOMPARE(p->conversation().last().text("AI"), QStringLiteral("<think>a</think>\n\nb"));
        const QJsonObject sent = world.backend->requests().last().json().toObject();
        QVERIFY(sent.value("additional_context").toString().startsWith("## PDF Context:\n📄 PDF: doc.pdf\n📖 청크 "));
        QCOMPARE(sent.value("skip_save"), QJsonValue(false));
    }

    // Attached to a note: before the question the live content is taken and the context renewed, once.
    void noteContextHook()
    {
        const QString noteId = world.addNote(QStringLiteral("열린 노트"), QStringLiteral("저장된 글"));
        const QJsonArray live{QJsonObject{{"insert", "저장 안 된 글\n"}}};
        world.container->setState(notes::noteLiveContentProvider(noteId), std::optional<QJsonArray>(live));
        world.router->setReply(ModelScript{{"네"}});
        const auto p = panel(noteId, std::nullopt);
        QVERIFY(p);
        QVERIFY(p->contextType() == command::ContextType::note);
        QCOMPARE(context->preambles, 1);
        testing::await(p->onSubmitted(QStringLiteral("요약")));
        QCOMPARE(context->refreshes, 1);
        QCOMPARE(context->liveAtRefresh, std::optional<QJsonArray>(live));
        QCOMPARE(p->liveNoteDelta(), std::optional<QJsonArray>(live));
    }
};

QTEST_MAIN(ChatPanelRoadTest)
#include "chat_panel_road_test.moc"
