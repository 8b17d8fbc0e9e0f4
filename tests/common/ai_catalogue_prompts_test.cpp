// The model catalogue and its keys against the devserver's key functions, and
// the prompt builders and reply parsers.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/ai_services/chat_initialization_service.h"
#include "common/ai_services/llm_model_service.h"
#include "common/services/environment.h"
#include "devserver/dev_server.h"
#include "features/notes/models/note_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/fakes/fake_service.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using common::ai::ChatInitializationService;
using common::ai::ChatMessage;
using common::ai::LLMModelService;
using Role = ChatMessage::Role;

namespace {

QString failureOf(QCoro::Task<Secret> task)
{
    try {
        testing::await(std::move(task));
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}

common::ai::PromptNote note(std::optional<QString> id, const QString& createdAt)
{
    const notes::NoteModel read = notes::NoteModel::fromJson(QJsonObject{
        {"id", id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null)}, {"title", "제목"},
        {"content", QJsonArray{QJsonObject{{"insert", "Hi"}, {"attributes", QJsonObject{{"bold", true}}}}, QJsonObject{{"insert", "\n"}}}},
        {"creator_id", "u1"}, {"created_at", createdAt}});
    return {read.id, read.title, read.content, read.createdAt, read.createdAtDetail};
}

} // namespace

class CataloguePromptsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        options.secrets = {{"OPENAI_API_KEY", Secret("sk-openai-test")},
                           {"ANTHROPIC_API_KEY", Secret("sk-ant-test")},
                           {"OPENROUTER_API_KEY", Secret("sk-or-test")},
                           {"GROK_API_KEY", Secret("xai-test")}}; // no Gemini key
        harness = std::make_unique<testing::BackendHarness>(options);
        const testing::TestUser user = harness->createUser(QStringLiteral("ai@example.com"));
        QVERIFY(testing::connectApp(*harness));
        testing::appClient().setAccessToken(user.accessToken);
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void catalogue_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("modelId");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("key");
        QTest::newRow("instant") << "instant" << "perplexity/sonar" << "openRouter" << "sk-or-test";
        QTest::newRow("OpenAI-4.1") << "OpenAI-4.1" << "gpt-4.1" << "openai" << "sk-openai-test";
        QTest::newRow("OpenAI-4.1-mini") << "OpenAI-4.1-mini" << "openai/gpt-4.1-mini" << "openRouter" << "sk-or-test";
        QTest::newRow("Claude-4-sonnet") << "Claude-4-sonnet" << "claude-sonnet-4-20250514" << "anthropic" << "sk-ant-test";
        QTest::newRow("Claude-3.5-haiku") << "Claude-3.5-haiku" << "claude-3-5-haiku-latest" << "anthropic" << "sk-ant-test";
        QTest::newRow("Grok-4") << "Grok-4" << "grok-4" << "grok" << "xai-test";
        QTest::newRow("Grok-3-mini") << "Grok-3-mini" << "grok-3-mini" << "grok" << "xai-test";
    }
    void catalogue()
    {
        QFETCH(QString, label);
        QFETCH(QString, modelId);
        QFETCH(QString, provider);
        QFETCH(QString, key);
        QCOMPARE(LLMModelService::getActualModelName(label), modelId);
        QCOMPARE(LLMModelService::getProvider(label), provider);
        QVERIFY(testing::await(LLMModelService::getApiKey(testing::appClient(), label)).reveal() == key); // a key stays out of failure messages
    }

    void outsideTheCatalogue()
    {
        QCOMPARE(LLMModelService::labels().size(), 9);
        QCOMPARE(LLMModelService::labels().first(), QStringLiteral("instant"));
        for (const QString& label : {QStringLiteral("Instant"), QStringLiteral("grok-4"), QStringLiteral("")}) {
            QVERIFY_THROWS_EXCEPTION(Error, LLMModelService::getActualModelName(label));
            try {
                LLMModelService::createChatModel(common::Environment(), Secret("k"), label);
                QFAIL("no failure");
            } catch (const Error& e) {
                QCOMPARE(e.message(), QStringLiteral("Unknown or unsupported model: ") + label);
            }
            try {
                LLMModelService::getProvider(label);
                QFAIL("no failure");
            } catch (const Error& e) {
                QCOMPARE(e.message(), QStringLiteral("Unsupported model selected: ") + label);
            }
            QCOMPARE(failureOf(LLMModelService::getApiKey(testing::appClient(), label)), QStringLiteral("Unsupported model selected: ") + label);
        }
    }

    // A key function that fails (no Gemini key configured) or answers an empty key.
    void missingKeys()
    {
        QCOMPARE(failureOf(LLMModelService::getApiKey(testing::appClient(), QStringLiteral("Gemini-2.5-flash"))), QStringLiteral("Gemini API Key is missing"));
        QCOMPARE(failureOf(LLMModelService::getApiKey(testing::appClient(), QStringLiteral("Gemini-2.5-pro"))), QStringLiteral("Gemini API Key is missing"));
    }

    // Nothing is cached: every fetch invokes the function, so a key changed on the server shows at once.
    void everyFetchInvokes()
    {
        const QString first = testing::await(LLMModelService::getApiKey(testing::appClient(), QStringLiteral("Grok-4"))).reveal();
        const_cast<devserver::DevServerConfig&>(harness->server().config()).secrets.insert("GROK_API_KEY", Secret("xai-rotated"));
        QVERIFY(first == QStringLiteral("xai-test"));
        QVERIFY(testing::await(LLMModelService::getApiKey(testing::appClient(), QStringLiteral("Grok-3-mini"))).reveal() == QStringLiteral("xai-rotated"));
    }

    void messageOrder_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("systemFirst");
        QTest::newRow("default") << "OpenAI-4.1" << false;
        QTest::newRow("outside the catalogue") << "whatever" << false;
        QTest::newRow("Claude") << "Claude-3.5-haiku" << true;
        QTest::newRow("Gemini") << "Gemini-2.5-pro" << true;
    }
    void messageOrder()
    {
        QFETCH(QString, label);
        QFETCH(bool, systemFirst);
        const QList<common::ai::PromptNote> notes{note(QStringLiteral("n1"), "2025-03-04T05:06:07+00:00")};
        const auto ranking = ChatInitializationService::getRankingMessages(QStringLiteral("질문"), notes, label);
        const auto answer = ChatInitializationService::getResponseGenerationMessages(QStringLiteral("질문"), QStringLiteral("ctx"), label);
        for (const auto& prompt : {ranking, answer}) {
            QCOMPARE(prompt.size(), 2);
            QCOMPARE(prompt[0].role, systemFirst ? Role::System : Role::Human);
            if (!systemFirst)
                QCOMPARE(prompt[0].text, QStringLiteral("질문"));
        }
        for (const auto& prompt : {ChatInitializationService::getKeywordExtractionMessages("q", label),
                                   ChatInitializationService::getMultiQueryDecompositionMessages("q", label)}) {
            QCOMPARE(prompt[0].role, Role::System);
            QCOMPARE(prompt[1], ChatMessage::human("q"));
        }
    }

    void promptTexts()
    {
        const auto keyword = ChatInitializationService::getKeywordExtractionMessages("q", "instant");
        QVERIFY(keyword[0].text.endsWith(QStringLiteral("5. Return ONLY in this exact JSON format: {\"keywords\": [\"keyword1\", \"keyword2\", \"keyword3\"]}")));
        QCOMPARE(keyword[0].text.count('\n'), 5);

        const QList<common::ai::PromptNote> notes{note(std::nullopt, "2025-03-04T05:06:07+00:00"),
                                                  note(QStringLiteral("n2"), "2025-03-04T05:06:07.123456Z")};
        const QString gemini = ChatInitializationService::getRankingMessages("q", notes, "Gemini-2.5-flash")[1].text;
        QCOMPARE(gemini, QStringLiteral("Query: q\n\nNotes:\n"
                                        "ID: null\nTitle: 제목\nContent: [{insert: Hi, attributes: {bold: true}}, {insert: \n}]\nDate: 2025-03-04 05:06:07.000Z\n"
                                        "\n---\n"
                                        "ID: n2\nTitle: 제목\nContent: [{insert: Hi, attributes: {bold: true}}, {insert: \n}]\nDate: 2025-03-04 05:06:07.123456Z\n"));
        const QString korean = ChatInitializationService::getRankingMessages("q", notes.mid(1), "Grok-4")[1].text;
        QVERIFY(korean.startsWith(QStringLiteral("다음은 사용자의 질문과 검색된 노트들입니다. 각 노트의 관련성을 평가해주세요.\n질문: q\n\n노트 목록:\n---\nID: n2\n제목: 제목\n")));
        QVERIFY(korean.endsWith(QStringLiteral("\n\n각 노트에 대해 다음 정보를 포함하여 응답해주세요:\n- 노트ID,평가점수,선정이유\n- 평가점수는 1-10 사이의 숫자\n"
                                               "- 각 노트는 새로운 줄에 작성\n- 다른 설명 없이 위 형식으로만 응답\n")));
        const QString claude = ChatInitializationService::getResponseGenerationMessages("q", "ctx", "Claude-4-sonnet")[1].text;
        QCOMPARE(claude, QStringLiteral("Question: q\n\nReference Information:\nctx\n\nProvide a comprehensive response."));
        // A zone-less time is local and has no "Z".
        const common::ai::PromptNote local = note(QStringLiteral("n3"), "2025-03-04 05:06:07.5");
        QCOMPARE(common::ai::prompt_text::creationTime(local), QStringLiteral("2025-03-04 05:06:07.500"));
        QCOMPARE(common::ai::prompt_text::real(8), QStringLiteral("8.0"));
        QCOMPARE(common::ai::prompt_text::real(7.5), QStringLiteral("7.5"));
    }

    void keywords_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("prose around JSON") << "Sure: {\"keywords\": [\"회의\", \"일정\"]} done" << QStringList{"회의", "일정"};
        QTest::newRow("commas without braces") << "a, b, c" << QStringList{};
        QTest::newRow("commas in braces") << "{a, b ,c}" << QStringList{"{a", "b", "c}"};
        QTest::newRow("null keywords") << "{\"keywords\": null}" << QStringList{};
        QTest::newRow("no keywords member") << "{\"x\": 1}" << QStringList{};
    }
    void keywords()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QCOMPARE(ChatInitializationService::parseKeywords(reply), expected);
    }

    void decomposition_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<QString>("reasoning");
        const QString fallback = QStringLiteral("Fallback to single query due to parsing error");
        QTest::newRow("no reasoning") << "x {\"strategy\": \"multiple\", \"queries\": [\"a\", \"b\"]} y" << QStringList{"a", "b"} << "multiple" << "";
        QTest::newRow("no strategy") << "{\"reasoning\": \"r\", \"queries\": [\"a\"]}" << QStringList{"a"} << "single" << "r";
        QTest::newRow("no queries") << "  {\"strategy\": \"single\"}  " << QStringList{"{\"strategy\": \"single\"}"} << "single" << fallback;
        QTest::newRow("no JSON") << " just text " << QStringList{"just text"} << "single" << fallback;
    }
    void decomposition()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, queries);
        QFETCH(QString, strategy);
        QFETCH(QString, reasoning);
        const common::ai::MultiQueryResult r = ChatInitializationService::parseMultiQueryResult(reply);
        QCOMPARE(r.queries, queries);
        QCOMPARE(r.strategy, strategy);
        QCOMPARE(r.reasoning, reasoning);
    }

    // What a key function answers, against a project whose functions are a fake:
    // an empty or absent apiKey is the missing-key failure, and every fetch invokes the function.
    void keyAnswers_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("key") << QJsonValue(QJsonObject{{"apiKey", "AIza-test"}}) << "AIza-test";
        QTest::newRow("empty key") << QJsonValue(QJsonObject{{"apiKey", ""}}) << "Gemini API Key is missing";
        QTest::newRow("no apiKey") << QJsonValue(QJsonObject{{"key", "x"}}) << "Gemini API Key is missing";
        QTest::newRow("apiKey not a text") << QJsonValue(QJsonObject{{"apiKey", 7}}) << "Gemini API Key is missing";
        QTest::newRow("not an object") << QJsonValue(QJsonArray{"AIza"}) << "Gemini API Key is missing";
    }
    void keyAnswers()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QString, expected);
        testing::FakeService project;
        project.replyJson("POST", "/functions/v1/get-gemini-key", answer);
        testing::disconnectApp();
        testing::connectClient(QUrl(project.baseUrl()), Secret("anon"), std::make_shared<testing::FakeSecureStorage>());
        QVERIFY(testing::waitFor([] { return testing::appClient().auth().isInitialized(); }));
        const auto fetched = [] {
            try {
                return testing::await(LLMModelService::getApiKey(testing::appClient(), QStringLiteral("Gemini-2.5-flash"))).reveal();
            } catch (const Error& e) {
                return e.message();
            }
        };
        QVERIFY(fetched() == expected);
        QVERIFY(fetched() == expected);
        QCOMPARE(project.requestsTo("/functions/v1/get-gemini-key").size(), 2);
        testing::disconnectApp();
    }

    void memory()
    {
        const auto memory = ChatInitializationService::initializeMemory();
        QVERIFY(memory->loadMemoryVariables().value("history").isEmpty());
        memory->saveContext({{"input", "q"}}, {{"output", "a"}});
        QCOMPARE(memory->loadMemoryVariables().value("history"), (common::ai::Prompt{ChatMessage::human("q"), ChatMessage::ai("a")}));
        QVERIFY(ChatInitializationService::initializeMemory()->history().isEmpty());
    }
};

QTEST_MAIN(CataloguePromptsTest)
#include "ai_catalogue_prompts_test.moc"
