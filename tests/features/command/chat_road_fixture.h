/*
 * Builds the surroundings of a chat in the order they depend on each other: devserver and user,
 * fakes, environment variables, connection, sign-in, and last the container from which tests make
 * their screens. A test sets replies on the fakes, sends a question through a screen, and compares
 * the recorded requests and the database rows with what it expects. The database outlives the
 * single test, so rows pile up and tests look things up by room id.
 */
#pragma once

// The world of the chat road tests: the devserver with one signed-in user and
// her profile and notes, the model providers (OpenAI for chat and embeddings,
// OpenRouter for "instant"), the local chat backend, all on loopback.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/ai_services/llm_model_service.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/chat/chat_view_state.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/users/view_models/user_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_chat_backend.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QTest>
#include <memory>

namespace vantorel::testing {

// Each key goes to the devserver as a secret and to the fake that plays the provider, so both
// sides hold the same value.
inline const QByteArray kOpenAiKey = "sk-openai-road";
inline const QByteArray kRouterKey = "sk-or-road";
inline const QString kRoadPassword = QStringLiteral("password-123");
inline const QString kOpenAiLabel = QStringLiteral("OpenAI-4.1");

// The members are destroyed in reverse order, so the container goes first and the harness with its
// database last. Keep the declarations in this order.
struct ChatRoadWorld {
    std::unique_ptr<BackendHarness> harness;
    TestUser ann;
    std::unique_ptr<FakeOpenAiCompatible> openai;
    std::unique_ptr<FakeOpenAiCompatible> router;
    std::unique_ptr<FakeChatBackend> backend;
    std::unique_ptr<AppContainer> container;

    void start()
    {
        HarnessOptions options;
        // Anthropic has no entry here, and the tests for missing keys rely on that.
        options.secrets = {{"OPENAI_API_KEY", Secret(QString::fromUtf8(kOpenAiKey))},
                           {"OPENROUTER_API_KEY", Secret(QString::fromUtf8(kRouterKey))}};
        harness = std::make_unique<BackendHarness>(options);
        ann = harness->createUser(QStringLiteral("ann@example.com"), kRoadPassword);
        // The profile row shares the account's id, and start() waits for it at its end.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'ann')"), {ann.id, ann.email});
        openai = std::make_unique<FakeOpenAiCompatible>(FakeOpenAiCompatible::Profile::OpenAi, kOpenAiKey);
        router = std::make_unique<FakeOpenAiCompatible>(FakeOpenAiCompatible::Profile::OpenRouter, kRouterKey);
        backend = std::make_unique<FakeChatBackend>();
        // The fakes must exist by now, since their addresses are known only then, and the
        // variables are set before the app connects. They hold for the whole process.
        qputenv("OPENAI_BASE_URL", openai->baseUrl().toUtf8());
        qputenv("OPENROUTER_BASE_URL", router->baseUrl().toUtf8());
        qputenv("CHAT_BACKEND_BASE_URL", backend->baseUrl().toUtf8());
        QVERIFY(connectApp(*harness));
        await(appClient().auth().signInWithPassword(ann.email, Secret(kRoadPassword)));
        container = std::make_unique<AppContainer>();
        (void)container->read(users::usersProvider(ann.id));
        // The read above sets the loading off; the wait ends once the profile has arrived.
        QVERIFY(waitFor([&] { return container->read(users::usersProvider(ann.id)).hasValue(); }));
    }

    void stop()
    {
        // The container goes before the connection that its providers work over.
        container.reset();
        disconnectApp();
    }

    // Every fake forgets what it was asked; the OpenAI fake answers with its default.
    void resetFakes()
    {
        // The router and the chat backend keep their last reply, so a test that uses them sets its
        // own.
        openai->clearRequests();
        router->clearRequests();
        backend->clearRequests();
        openai->setReply({});
    }

    QString addNote(const QString& title, const QString& body)
    {
        // The body is put into the JSON text as it is, so it must hold no quotes, backslashes or
        // line breaks.
        return harness->sql(QStringLiteral("insert into public.notes (title, content, creator_id) values ($1, $2::jsonb, $3::uuid) returning id"),
                            {title, QStringLiteral("[{\"insert\": \"%1\\n\"}]").arg(body), ann.id})
            .text(0, 0);
    }

    // "Human: …" and "AI: …" of a room, in order.
    QStringList stored(const QString& chatId)
    {
        // For equal times the role decides: "Human" sorts after "AI", so descending order puts the
        // question before its answer.
        const devserver::PgResult rows = harness->sql(
            QStringLiteral("select role, content from public.llm_chat_messages where chat_id = $1::uuid order by created_at, role desc"), {chatId});
        QStringList out;
        for (int i = 0; i < rows.rows(); ++i)
            out << rows.text(i, 0) + ": " + rows.text(i, 1);
        return out;
    }
    QString title(const QString& chatId)
    {
        return harness->sql(QStringLiteral("select title from public.llm_chats where id = $1::uuid"), {chatId}).text(0, 0);
    }

    // A command screen started with `label` (its chat model made).
    std::unique_ptr<command::CommandScreenState> commandScreen(const QString& label = kOpenAiLabel)
    {
        // Null means that the start or the model change did not finish in time, so callers check
        // the result.
        auto screen = std::make_unique<command::CommandScreenState>(*container);
        screen->start();
        if (!waitFor([&] { return screen->isInitialized(); }))
            return nullptr;
        if (label != screen->selectedModel()) {
            screen->setSelectedModel(label);
            const QString model = common::ai::LLMModelService::getActualModelName(label);
            if (!waitFor([&] { return screen->chat() && screen->chat()->options().model == model && screen->memory(); }))
                return nullptr;
        }
        return screen;
    }
};

// A PDF's text about two topics, each some 900 characters: two passages once split.
inline QString twoTopicPdfText()
{
    QStringList passages;
    for (const char* topic : {"violin string tuning", "bread sourdough starter"}) {
        QString p = QString::fromLatin1(topic);
        // "violin string tuning" has 20 characters and grows by 21 a round: 881 is still too
        // short, so it ends at 902. The bread topic ends at 911.
        while (p.size() < 900)
            p += QLatin1Char(' ') + QString::fromLatin1(topic);
        passages << p;
    }
    return passages.join("\n\n");
}

// The model calls of one answer, told apart by their prompts.
enum class ModelCall { Keywords, Ranking, Decomposition, Answer };

// Looks for wording from each prompt in the raw JSON body, so the markers must be text that JSON
// does not escape. Whatever matches none counts as an answer, including a helper prompt whose
// wording has changed.
inline ModelCall modelCallOf(const RecordedRequest& r)
{
    const QString body = QString::fromUtf8(r.body);
    if (body.contains(QStringLiteral("precise keyword extractor")))
        return ModelCall::Keywords;
    if (body.contains(QStringLiteral("noteId,score")) || body.contains(QStringLiteral("노트ID,평가점수")))
        return ModelCall::Ranking;
    if (body.contains(QStringLiteral("break it into focused search queries")))
        return ModelCall::Decomposition;
    return ModelCall::Answer;
}

} // namespace vantorel::testing
