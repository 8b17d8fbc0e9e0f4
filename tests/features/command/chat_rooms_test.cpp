// Chat rooms and messages against the devserver with two users: the records'
// member order, the repository's reads and writes under the row rules, the
// one-statement delete, and the room list provider's states.

#include "backend/auth/auth_client.h"
#include "common/ai_services/chat_response.h"
#include "common/services/signed_in_user.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/command/repo/command_repository.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"

#include <QTest>

using namespace vantorel;
using command::CommandRepository;
using command::LlmChatMessageModel;
using command::LlmChatModel;
using testing::await;

namespace {
// Used to create both accounts and again when providers() signs bob in, so the two places have to
// agree.
const QString password = QStringLiteral("password-123");

// Keeps the order in which members() yields the keys, so comparing with a QStringList checks the
// written order as well as which keys are present.
QStringList keysOf(const OrderedJson& object)
{
    QStringList keys;
    for (const OrderedJson::Member& m : object.members())
        keys << m.key;
    return keys;
}

// Keeps the list's order, so a comparison also checks how the rooms are sorted.
QStringList titlesOf(const QList<LlmChatModel>& rooms)
{
    QStringList titles;
    for (const LlmChatModel& r : rooms)
        titles << r.title;
    return titles;
}
} // namespace

// Qt Test runs the private slots in declaration order on one shared backend. providers() expects
// bob to start with no rooms, which holds because roomsAndMessages() creates rooms for ann only; a
// new test that leaves bob a room must clean it up or come later.
class ChatRoomsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob;
    // Declared after the harness and before the repositories built from them: members are
    // destroyed in reverse, so the repositories go first, then the clients, then the harness.
    std::unique_ptr<backend::BackendClient> annClient, bobClient;
    std::unique_ptr<CommandRepository> annRepo, bobRepo;

    // The query must take the id as $1 and return its number in the first cell. It runs through
    // the harness, not through a user's repository.
    qint64 count(const QString& sql, const QString& id) { return harness->sql(sql, {id}).text(0, 0).toLongLong(); }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        annClient = harness->userClient(ann);
        bobClient = harness->userClient(bob);
        annRepo = std::make_unique<CommandRepository>(*annClient);
        bobRepo = std::make_unique<CommandRepository>(*bobClient);
    }
    // Runs even when a test has failed, so the connection made in providers() is undone in that
    // case too.
    void cleanupTestCase() { testing::disconnectApp(); }

    // Pure JSON conversion in both directions; nothing here touches the backend.
    void records()
    {
        const QJsonObject row{{"id", "r1"}, {"user_id", "u1"}, {"title", "t"}, {"created_at", "2026-03-04T05:06:07+09:00"},
                              {"is_save", QJsonValue::Null}};
        const LlmChatModel room = LlmChatModel::fromJson(row);
        QCOMPARE(room.isSave, false);
        QCOMPARE(room.id, std::optional<QString>("r1"));
        // The id read from the row is not written back, although the model holds one.
        QCOMPARE(keysOf(room.toJson()), (QStringList{"user_id", "title", "created_at", "is_save"}));

        // Differs from the room row on purpose: the id is a number and becomes the text "7", and
        // the timestamp has a space and a short offset instead of "T" and "+09:00". Both forms
        // must be accepted, since a throw from fromJson would fail the test.
        const QJsonObject messageRow{{"id", 7}, {"chat_id", "c"}, {"user_id", "u"}, {"role", "AI"}, {"content", "x"},
                                     {"referenced_urls", QJsonArray{QJsonObject{{"url", "https://a"}}}},
                                     {"search_result_urls", QJsonValue::Null}, {"created_at", "2026-03-04 05:06:07.123456+00"}};
        const LlmChatMessageModel message = LlmChatMessageModel::fromJson(messageRow);
        QCOMPARE(message.id, std::optional<QString>("7"));
        // An explicit null (search_result_urls) and a key that is missing altogether
        // (referenced_notes) both read as no value.
        QVERIFY(message.referencedUrls && !message.searchResultUrls && !message.referencedNotes);
        // The lists without a value still get their keys, written as null, while id and created_at
        // are left out.
        QCOMPARE(keysOf(message.toJson()), (QStringList{"chat_id", "user_id", "role", "content", "referenced_urls",
                                                        "search_result_urls", "referenced_notes"}));
        QVERIFY(message.toJson().value(u"referenced_notes").isNull());
        // Each round removes one key from a fresh copy of the full row, so a throw can only come
        // from that key.
        for (const char* required : {"role", "content", "created_at"}) {
            QJsonObject missing = messageRow;
            missing.remove(QLatin1String(required));
            QVERIFY_THROWS_EXCEPTION(Error, LlmChatMessageModel::fromJson(missing));
        }
        QCOMPARE(command::toString(command::ContextType::pdf), QStringLiteral("ContextType.pdf"));
    }

    void roomsAndMessages()
    {
        // Dated a day back so that the newest-first order checked below does not hang on two
        // nearly equal timestamps.
        const QString older = harness->sql(QStringLiteral("insert into public.llm_chats (user_id, title, created_at) "
                                                          "values ($1::uuid, 'older', now() - interval '1 day') returning id"),
                                           {ann.id})
                                  .text(0, 0);
        const QString room = await(annRepo->createChatRoom(ann.id, QStringLiteral("New Chat")));
        QVERIFY(!room.isEmpty());
        const QList<LlmChatModel> rooms = await(annRepo->fetchChatRooms(ann.id));
        QCOMPARE(titlesOf(rooms), (QStringList{"New Chat", "older"}));
        QCOMPARE(rooms.first().isSave, false);
        QCOMPARE(rooms.first().id, std::optional<QString>(room));

        await(annRepo->saveMessage(LlmChatMessageModel(room, QStringLiteral("질문"), QStringLiteral("Human"), ann.id)));
        const common::ai::UrlInfo page{"제목", "https://a.example/p", "요약"};
        await(annRepo->saveMessage(LlmChatMessageModel(room, QStringLiteral("**답**"), QStringLiteral("AI"), ann.id, std::nullopt,
                                                       command::referencedUrlsJson({page}))));
        // Someone else's row in the room is not among the user's messages.
        harness->sql(QStringLiteral("insert into public.llm_chat_messages (chat_id, user_id, role, content) "
                                    "values ($1::uuid, $2::uuid, 'Human', 'foreign')"),
                     {room, bob.id});
        // The table now holds three messages for this room; the two of ann's come back, question
        // before answer.
        const QList<LlmChatMessageModel> messages = await(annRepo->fetchMessages(room, ann.id));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].content, QStringLiteral("질문"));
        QCOMPARE(messages[1].role, QStringLiteral("AI"));
        QCOMPARE(messages[1].referencedUrls->first().toObject().value("url").toString(), page.url);
        QVERIFY(!messages[1].referencedNotes && !messages[1].searchResultUrls);
        // Looks at the columns themselves: "is null" matches an SQL null but not a stored JSON
        // null, so the null keys written by toJson must end up as real nulls.
        QCOMPARE(count(QStringLiteral("select count(*) from public.llm_chat_messages where chat_id = $1::uuid "
                                      "and role = 'AI' and referenced_notes is null and search_result_urls is null "
                                      "and referenced_urls is not null"),
                       room),
                 1);

        await(annRepo->updateChatRoomTitle(room, QStringLiteral("답")));
        await(annRepo->updateChatRoomSaveStatus(room, true));
        const QList<LlmChatModel> changed = await(annRepo->fetchChatRooms(ann.id));
        QCOMPARE(changed.first().title, QStringLiteral("답"));
        QCOMPARE(changed.first().isSave, true);

        // The other user can neither read nor change the room nor write into it.
        QVERIFY(await(bobRepo->fetchChatRooms(ann.id)).isEmpty());
        // Bob asks with ann's id, so a filter on user_id alone would match her rows; the empty
        // result has to come from the row rules.
        QVERIFY(await(bobRepo->fetchMessages(room, ann.id)).isEmpty());
        // Neither call throws: an update or delete that reaches no visible row simply changes
        // nothing. The title read through the harness below is what shows that the room survived
        // both.
        await(bobRepo->updateChatRoomTitle(room, QStringLiteral("taken")));
        await(bobRepo->deleteChatRoom(room));
        // A refused insert does raise an error, unlike the update and delete above. Tried under
        // bob's own id and then under ann's, so neither naming himself nor naming the owner gets a
        // message in.
        QVERIFY(testing::fails(bobRepo->saveMessage(LlmChatMessageModel(room, "x", "Human", bob.id))));
        QVERIFY(testing::fails(bobRepo->saveMessage(LlmChatMessageModel(room, "x", "Human", ann.id))));
        QCOMPARE(harness->sql(QStringLiteral("select title from public.llm_chats where id = $1::uuid"), {room}).text(0, 0),
                 QStringLiteral("답"));

        // Deleting the room takes its messages with it.
        await(annRepo->deleteChatRoom(room));
        QCOMPARE(count(QStringLiteral("select count(*) from public.llm_chats where id = $1::uuid"), room), 0);
        // Not limited to one user, so bob's foreign row must be gone as well as ann's two
        // messages.
        QCOMPARE(count(QStringLiteral("select count(*) from public.llm_chat_messages where chat_id = $1::uuid"), room), 0);
        QCOMPARE(titlesOf(await(annRepo->fetchChatRooms(ann.id))), QStringList{"older"});
        (void)older;
    }

    // The providers over the window's client: empty until loaded, a new room
    // first, changes reloading the signed-in user's rooms, and a change made
    // while signed out failing on its reload.
    void providers()
    {
        QVERIFY(testing::connectApp(*harness));
        testing::AppContainer container;
        // Signed in before the room list is first read, so that its first load already has a user.
        await(testing::appClient().auth().signInWithPassword(bob.email, Secret(password)));
        const auto initial = container.read(command::llmChatRoomProvider);
        QVERIFY(testing::waitFor([&] { return !container.read(command::llmChatRoomProvider).isLoading(); }));
        QVERIFY(container.read(command::llmChatRoomProvider).valueOrNull()->isEmpty());
        auto& rooms = container.notifier(command::llmChatRoomProvider);

        QList<bool> loadingSeen;
        // The handle stays in scope to keep the listener active, and loadingSeen is declared first
        // so that it outlives the callback writing to it.
        const auto listening = container.listen(command::llmChatRoomProvider,
                                                [&](const state::AsyncValue<QList<LlmChatModel>>& v) { loadingSeen << v.isLoading(); });
        const QString first = await(rooms.createChatRoom(bob.id, QStringLiteral("one")));
        const QString second = await(rooms.createChatRoom(bob.id, QStringLiteral("two")));
        QVERIFY(loadingSeen.contains(true));
        QCOMPARE(titlesOf(*container.read(command::llmChatRoomProvider).valueOrNull()), (QStringList{"two", "one"}));

        await(rooms.updateChatRoomTitle(first, QStringLiteral("첫 대화")));
        // Renaming reloads the list but leaves the room in its place, because the order follows
        // creation and not the title.
        QCOMPARE(titlesOf(*container.read(command::llmChatRoomProvider).valueOrNull()), (QStringList{"two", "첫 대화"}));
        await(rooms.deleteChatRoom(second));
        QCOMPARE(titlesOf(*container.read(command::llmChatRoomProvider).valueOrNull()), (QStringList{"첫 대화"}));

        // A failed load is the list's error state, not a throw.
        await(rooms.loadChatRooms(QStringLiteral("not-an-id")));
        QVERIFY(container.read(command::llmChatRoomProvider).hasError());
        // A later good load replaces the error; the one room left is the renamed one, since "two"
        // was deleted.
        await(rooms.loadChatRooms(bob.id));
        QCOMPARE(container.read(command::llmChatRoomProvider).valueOrNull()->size(), 1);

        auto& messages = container.notifier(command::llmChatMessagesProvider);
        await(messages.addMessage(LlmChatMessageModel(first, QStringLiteral("안녕"), QStringLiteral("Human"), bob.id)));
        // The rows go to the caller as the result, while the provider's own value stays an empty
        // list.
        QCOMPARE(await(messages.loadMessages(first, bob.id)).size(), 1);
        QVERIFY(container.read(command::llmChatMessagesProvider).valueOrNull()->isEmpty());

        await(testing::appClient().auth().signOut());
        // The sign-out reaches the provider asynchronously. The outer value must be present and
        // the user inside it empty; a state without any value would not yet mean signed out.
        QVERIFY(testing::waitFor([&] {
            const auto auth = container.read(common::authStateProvider);
            return auth.valueOrNull() && !auth.valueOrNull()->has_value();
        }));
        // Here the failure reaches the caller, whereas loadChatRooms with a bad id kept it in the
        // list's state.
        QVERIFY(testing::fails(rooms.updateChatRoomSaveStatus(first, true)));
        (void)initial;
    }
};

// The .moc include after this is needed because a Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(ChatRoomsTest)
#include "chat_rooms_test.moc"
