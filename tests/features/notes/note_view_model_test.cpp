// The note-retrieval answer stream against the devserver (notes of two users)
// and scripted model fakes that tell the keyword, ranking and answer calls
// apart: which notes are used and in which order, the growing answer, the
// memory rule, failures, cancelling, two streams with different models at once,
// and a log that keeps none of the user's words.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/ai_services/chat_initialization_service.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_view_model.h"
#include "support/ai/collect_stream.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/captured_output.h"
#include "support/fakes/fake_anthropic.h"
#include "support/fakes/fake_openai_compatible.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace vantorel;
using notes::ChatResponseWithNotes;
using testing::ModelScript;
using testing::RecordedRequest;

namespace {

const QByteArray kRouterKey = "sk-or-test-key";
const QByteArray kClaudeKey = "sk-ant-test-key";
const QString kPassword = QStringLiteral("password-123");

enum class Call { Keywords, Ranking, Answer };

Call callOf(const RecordedRequest& r)
{
    const QString body = QString::fromUtf8(r.body);
    if (body.contains(QStringLiteral("precise keyword extractor")))
        return Call::Keywords;
    if (body.contains(QStringLiteral("noteId,score")) || body.contains(QStringLiteral("노트ID,평가점수")))
        return Call::Ranking;
    return Call::Answer;
}

// Every note id in a ranking prompt, in order.
QStringList idsIn(const RecordedRequest& r)
{
    QStringList ids;
    static const QRegularExpression id(QStringLiteral("ID: ([0-9a-f-]{36})"));
    for (auto it = id.globalMatch(QString::fromUtf8(r.body).replace(QStringLiteral("\\n"), QStringLiteral("\n"))); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

ModelScript text(const QString& reply) { return ModelScript{{reply}}; }

} // namespace

class NoteViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob;
    std::unique_ptr<testing::FakeOpenAiCompatible> router;
    std::unique_ptr<testing::FakeAnthropic> claude;
    std::unique_ptr<testing::AppContainer> container;
    QHash<QString, QString> titles; // id -> title of ann's notes

    // The three calls of one stream; `rank` scores the ids of the ranking prompt.
    void script(testing::FakeModelProvider& fake, QString keywords, std::function<QString(const QStringList&)> rank,
                ModelScript answer)
    {
        fake.setScript([=](const RecordedRequest& r) {
            switch (callOf(r)) {
            case Call::Keywords: return text(keywords);
            case Call::Ranking: return text(rank(idsIn(r)));
            case Call::Answer: break;
            }
            return answer;
        });
    }
    static QString scored(const QStringList& ids, const QList<int>& scores)
    {
        QStringList lines;
        for (qsizetype i = 0; i < ids.size() && i < scores.size(); ++i)
            lines << QStringLiteral("%1,%2,이유 %3, 그리고 더").arg(ids[i]).arg(scores[i]).arg(i);
        return lines.join('\n');
    }
    notes::NoteViewModel& model() { return container->notifier(notes::noteProvider); }
    QString addNote(const testing::TestUser& owner, const QString& title, const QString& body)
    {
        return harness->sql(QStringLiteral("insert into public.notes (title, content, creator_id, created_at) "
                                           "values ($1, $2::jsonb, $3::uuid, '2025-03-04T05:06:07.123456+00:00') returning id"),
                            {title, QStringLiteral("[{\"insert\": \"%1\\n\"}]").arg(body), owner.id})
            .text(0, 0);
    }

private slots:
    void initTestCase()
    {
        testing::HarnessOptions options;
        options.secrets = {{"OPENROUTER_API_KEY", Secret(QString::fromUtf8(kRouterKey))},
                           {"ANTHROPIC_API_KEY", Secret(QString::fromUtf8(kClaudeKey))}};
        harness = std::make_unique<testing::BackendHarness>(options);
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        bob = harness->createUser(QStringLiteral("bob@example.com"), kPassword);
        for (int i = 0; i < 8; ++i) {
            const QString title = QStringLiteral("회의 %1").arg(i);
            titles.insert(addNote(ann, title, QStringLiteral("회의 내용 %1").arg(i)), title);
        }
        addNote(bob, QStringLiteral("회의 비밀"), QStringLiteral("bob의 회의"));
        router = std::make_unique<testing::FakeOpenAiCompatible>(testing::FakeOpenAiCompatible::Profile::OpenRouter, kRouterKey);
        claude = std::make_unique<testing::FakeAnthropic>(kClaudeKey);
        qputenv("OPENROUTER_BASE_URL", router->baseUrl().toUtf8());
        qputenv("ANTHROPIC_BASE_URL", claude->baseUrl().toUtf8());
        QVERIFY(testing::connectApp(*harness));
        testing::await(testing::appClient().auth().signInWithPassword(ann.email, Secret(kPassword)));
        container = std::make_unique<testing::AppContainer>();
        QVERIFY(testing::waitFor([&] { return !container->read(notes::noteProvider).isLoading(); }));
    }
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }
    void init()
    {
        router->clearRequests();
        claude->clearRequests();
    }

    // Scores 9…2 keep 9 to 5, in that order; a "- id" line counts for keeping; the
    // answer grows piece by piece; another user's private note is no candidate.
    void usesTheBestNotes()
    {
        QStringList ranked;
        script(*router, QStringLiteral("{\"keywords\": [\"회의\"]}"),
               [&](const QStringList& ids) {
                   ranked = ids;
                   // The last candidate is listed as "- id": not ordered by it, but kept by it.
                   return scored(ids.mid(0, ids.size() - 1), {9, 8, 7, 6, 5, 4, 3}) + QStringLiteral("\n- %1,10,목록 표시").arg(ids.last());
               },
               ModelScript{{QStringLiteral("가"), QStringLiteral("나"), QStringLiteral("다")}});
        const auto memory = common::ai::ChatInitializationService::initializeMemory();
        const auto out = testing::collect(model().generateNoteBasedResponseStream(QStringLiteral("회의 정리"), ann.id, QStringLiteral("instant"), memory));
        QVERIFY(out->done && !out->error);
        QCOMPARE(ranked.size(), 8);
        QVERIFY(std::all_of(ranked.begin(), ranked.end(), [&](const QString& id) { return titles.contains(id); }));
        QCOMPARE(out->items.size(), 3);
        QCOMPARE(out->items[0].answer, QStringLiteral("가"));
        QCOMPARE(out->items[2].answer, QStringLiteral("가나다"));
        QStringList used;
        for (const notes::NoteReference& n : out->items[2].notes)
            used << n.id;
        // Ordered by exact ids: 9, 8, 7, 6, 5 first; the "- id" note (0 there) comes after the rest.
        QCOMPARE(used, ranked.mid(0, 5));
        const QString answerPrompt = QString::fromUtf8(router->requests().last().body);
        QVERIFY(answerPrompt.contains(QStringLiteral("관련성 점수: 9.0\\n선정 이유: 이유 0, 그리고 더\\n작성일: 2025-03-04 05:06:07.123456Z")));
        QCOMPARE(memory->history().size(), 2);
        QCOMPARE(memory->history()[1], common::ai::ChatMessage::ai(QStringLiteral("가나다")));

        // The next question carries the exchange before the new prompt.
        const auto again = testing::collect(model().generateNoteBasedResponseStream(QStringLiteral("또"), ann.id, QStringLiteral("instant"), memory));
        QVERIFY(again->done);
        const QJsonArray messages = router->requests().last().json().toObject().value("messages").toArray();
        QCOMPARE(messages[0].toObject().value("content").toString(), QStringLiteral("회의 정리"));
        QCOMPARE(messages[1].toObject().value("content").toString(), QStringLiteral("가나다"));
        QCOMPARE(memory->history().size(), 4);
    }

    // No keywords, or every score below 3: no notes, the answer still streams; extra context only when not empty.
    void answersWithoutNotes_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("extra");
        QTest::newRow("no keywords") << "nothing to extract" << "";
        QTest::newRow("all below 3") << "{\"keywords\": [\"회의\"]}" << "웹 페이지 내용";
    }
    void answersWithoutNotes()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, extra);
        script(*router, keywords, [](const QStringList& ids) { return scored(ids, QList<int>(ids.size(), 2)); },
               ModelScript{{QStringLiteral("답")}});
        const auto out = testing::collect(model().generateNoteBasedResponseStream(QStringLiteral("질문"), ann.id, QStringLiteral("instant"),
                                                                                  common::ai::ChatInitializationService::initializeMemory(), extra));
        QVERIFY(out->done);
        QCOMPARE(out->items.size(), 1);
        QCOMPARE(out->items[0], (ChatResponseWithNotes{QStringLiteral("답"), {}}));
        const QString answerPrompt = router->requests().last().json().toObject().value("messages").toArray()[1].toObject().value("content").toString();
        if (extra.isEmpty())
            QVERIFY(answerPrompt.contains(QStringLiteral("### 검색된 노트 정보:\n\n\n답변 작성 지침:")));
        else
            QVERIFY(answerPrompt.contains(QStringLiteral("\n\n### 추가 컨텍스트 정보:\n웹 페이지 내용\n")));
    }

    // A failure ends with one item that says so, without notes; the memory is unchanged.
    void failureEndsWithAnItem()
    {
        ModelScript failing;
        failing.failStatus = 500;
        failing.failMessage = QStringLiteral("provider down");
        script(*router, QStringLiteral("{\"keywords\": [\"회의\"]}"), [](const QStringList& ids) { return scored(ids, {9}); }, failing);
        const auto memory = common::ai::ChatInitializationService::initializeMemory();
        const auto out = testing::collect(model().generateNoteBasedResponseStream(QStringLiteral("q"), ann.id, QStringLiteral("instant"), memory));
        QVERIFY(out->done && !out->error);
        QCOMPARE(out->items.size(), 1);
        QVERIFY(out->items[0].answer.startsWith(QStringLiteral("응답 생성 중 오류가 발생했습니다: ")));
        QVERIFY(out->items[0].answer.contains(QStringLiteral("provider down")));
        QVERIFY(out->items[0].notes.isEmpty());
        QVERIFY(memory->history().isEmpty());
    }

    // Cancelling during the answer closes the provider's connection and saves nothing.
    void cancelSavesNothing()
    {
        ModelScript stalled;
        stalled.pieces = {"a", "b", "c", "d"};
        stalled.stallAfter = 4;
        script(*router, QStringLiteral("{\"keywords\": []}"), [](const QStringList&) { return QString(); }, stalled);
        const auto memory = common::ai::ChatInitializationService::initializeMemory();
        const qsizetype before = router->streams().size();
        const auto out = testing::listenTo(model().generateNoteBasedResponseStream(QStringLiteral("q"), ann.id, QStringLiteral("instant"), memory));
        QVERIFY(testing::waitFor([&] { return !out->items.isEmpty() && router->streams().size() > before; }));
        out->subscription.cancel();
        QVERIFY(testing::waitFor([&] { return !router->streams().last()->isOpen(); }));
        QVERIFY(memory->history().isEmpty());
        QVERIFY(!out->done);
    }

    // Two streams at once with different labels: each reaches its own provider with its own key.
    void twoStreamsKeepTheirModels()
    {
        script(*router, QStringLiteral("{\"keywords\": [\"회의\"]}"), [](const QStringList& ids) { return scored(ids, {9}); },
               ModelScript{{QStringLiteral("router")}});
        script(*claude, QStringLiteral("{\"keywords\": [\"회의\"]}"), [](const QStringList& ids) { return scored(ids, {9}); },
               ModelScript{{QStringLiteral("claude")}});
        const auto memory = common::ai::ChatInitializationService::initializeMemory();
        const auto a = testing::listenTo(model().generateNoteBasedResponseStream(QStringLiteral("q"), ann.id, QStringLiteral("instant"), memory));
        const auto b = testing::listenTo(model().generateNoteBasedResponseStream(QStringLiteral("q"), ann.id, QStringLiteral("Claude-4-sonnet"), memory));
        QVERIFY(testing::waitFor([&] { return a->done && b->done; }, 10000));
        QCOMPARE(a->items.last().answer, QStringLiteral("router"));
        QCOMPARE(b->items.last().answer, QStringLiteral("claude"));
        QCOMPARE(router->requests().size(), 3);
        QCOMPARE(claude->requests().size(), 3);
        QCOMPARE(a->items.last().notes.size(), 1);
    }

    // The log of a whole answer, at debug level, holds none of the user's
    // words: not the question, not the note's text, not the answer.
    void logHoldsNoUserText()
    {
        const QString question = QStringLiteral("분기 예산 검토를 부탁해");
        const QString noteText = QStringLiteral("예산 초안은 금고 비밀번호 옆에 있다");
        const QString answer = QStringLiteral("초안은 금고 옆에 있습니다");
        const QString id = addNote(ann, QStringLiteral("예산 메모"), noteText);
        script(*router, QStringLiteral("{\"keywords\": [\"예산\"]}"), [](const QStringList& ids) { return scored(ids, {9}); },
               ModelScript{{answer.left(5), answer.mid(5)}});
        const auto memory = common::ai::ChatInitializationService::initializeMemory();
        vlog::setLevel(vlog::Level::Debug);
        testing::CapturedOutput captured;
        const auto out = testing::collect(model().generateNoteBasedResponseStream(question, ann.id, QStringLiteral("instant"), memory));
        const QString log = captured.finish();
        vlog::setLevel(vlog::Level::Info);
        harness->sql(QStringLiteral("delete from public.notes where id = $1::uuid"), {id});
        QVERIFY(out->done && !out->error);
        QCOMPARE(out->items.last().answer, answer);
        QCOMPARE(out->items.last().notes.size(), 1); // the note was read and used
        QVERIFY(!log.isEmpty());
        for (const QString& secret : {question, noteText, answer})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }
};

QTEST_MAIN(NoteViewModelTest)
#include "note_view_model_test.moc"
