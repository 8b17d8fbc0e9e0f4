// The command screen's message road against the devserver and loopback fakes:
// the general, web, note, note-with-spaces and space roads, what each stores
// and how the room is titled, error events, missing keys, hostile keywords,
// and one answer at a time per screen.

#include "chat_road_fixture.h"

#include "common/knowledge/space_vector_store_service.h"
#include "common/services/signed_in_user.h"
#include "common/web_search/web_content_providers.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/llm_chat_view_models.h"

#include <QSignalSpy>

using namespace vantorel;
using command::ChatEntry;
using testing::FakeChatBackend;
using testing::ModelCall;
using testing::ModelScript;
using testing::RecordedRequest;

namespace {

ModelScript reply(const QStringList& pieces) { return ModelScript{pieces}; }

// The space search takes the question as its one query.
ModelScript decomposition()
{
    return reply({QStringLiteral("{\"queries\": [\"세금 신고 기한\"], \"strategy\": \"single\", \"reasoning\": \"한 갈래\"}")});
}

// Keywords, every candidate scored 9, then `answer`.
std::function<ModelScript(const RecordedRequest&)> noteScript(const QString& keywords, const QStringList& answer)
{
    // Captures by value, because the fake calls the function after noteScript's arguments are
    // gone.
    return [=](const RecordedRequest& r) {
        switch (testing::modelCallOf(r)) {
        case ModelCall::Keywords: return reply({keywords});
        case ModelCall::Ranking: {
            QStringList lines;
            const QString body = QString::fromUtf8(r.body);
            // Picks the note ids out of the ranking prompt and answers one line for each, such as
            // "<id>,9,좋음". With equal scores for every candidate, the notes that come through
            // depend on the keyword search.
            static const QRegularExpression id(QStringLiteral("ID: ([0-9a-f-]{36})"));
            for (auto it = id.globalMatch(body); it.hasNext();)
                lines << it.next().captured(1) + QStringLiteral(",9,좋음");
            return reply({lines.join('\n')});
        }
        case ModelCall::Decomposition: return decomposition();
        case ModelCall::Answer: break;
        }
        return reply(answer);
    };
}

QString systemPromptOf(const RecordedRequest& r)
{
    const QJsonArray messages = r.json().toObject().value("messages").toArray();
    // A request without messages gives an empty string, on which the checks for a prompt's
    // beginning fail.
    return messages.isEmpty() ? QString() : messages[0].toObject().value("content").toString();
}

} // namespace

// World, notes and space are shared by the tests, and each test works in a room of its own. The
// slots run in the order they are declared, so a test that changes something shared, such as the
// sign-in or a table constraint, has to put it back.
class ChatRoadTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    // Id of the space that holds the one tax document.
    QString space;

    // Chat requests since the last reset without the keyword, ranking and decomposition calls, so
    // that last() is the prompt of the newest answer.
    QList<RecordedRequest> answers() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : world.openai->requestsTo("/v1/chat/completions")) {
            if (testing::modelCallOf(r) == ModelCall::Answer)
                out << r;
        }
        return out;
    }
    void pickPage(const QString& markdown)
    {
        world.container->notifier(common::web::webContentProvider)
            .addWebContent({QStringLiteral("https://pages.test/a"), QStringLiteral("A"), markdown, markdown});
    }

private slots:
    void initTestCase()
    {
        world.start();
        // Both notes contain "회의", the keyword the tests search with, which is where the expected
        // count of two comes from.
        world.addNote(QStringLiteral("회의 메모"), QStringLiteral("회의 안건은 예산입니다"));
        world.addNote(QStringLiteral("회의 결과"), QStringLiteral("회의 결과 예산 승인"));
        // The storage id is built from the user's id and a number; spaceRoad takes number 2 for
        // its empty space, so the two differ.
        space = world.harness->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id) values ('연구', $1, $2::uuid) returning id"),
                                   {QStringLiteral("user_%1_1").arg(world.ann.id), world.ann.id})
                    .text(0, 0);
        world.harness->sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext) values ('tax', $1::uuid, 'tax.txt', 'txt')"),
                           {space});
        // Uses the file id and the space of the row above, and is awaited so that the document can
        // be found from the first test on.
        testing::await(world.container->read(common::knowledge::spaceVectorStoreServiceProvider)
                           ->processSpaceDocument(QStringLiteral("세금 신고 기한은 5월입니다"), "tax", "tax.txt", space));
    }
    void cleanupTestCase() { world.stop(); }
    void init()
    {
        world.resetFakes();
        // Picked pages live in the container and not in a screen, so one left over from spaceRoad
        // would reach the tests after it.
        world.container->notifier(common::web::webContentProvider).clearWebContents();
    }

    // A "New Chat" room is made, the answer streams into the last entry, both
    // messages are stored and the room takes its title from the answer.
    void generalRoadStoresAndTitles_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("title");
        // The title is the answer trimmed and put on one line. Up to 40 characters it stays whole;
        // 41 are cut to 40 and get "...". The last row spreads its 41 over two pieces, 20 and 21,
        // so the length has to be taken from the joined answer.
        QTest::newRow("two lines") << QStringList{" 첫 줄\n", "둘째 줄 "} << "첫 줄 둘째 줄";
        QTest::newRow("40 characters") << QStringList{QString(40, 'a')} << QString(40, 'a');
        QTest::newRow("41 characters") << QStringList{QString(20, 'b'), QString(21, 'b')} << QString(40, 'b') + "...";
    }
    void generalRoadStoresAndTitles()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, title);
        world.openai->setReply(reply(pieces));
        // Counted before the screen is made, because the screen reads the list when it starts and
        // the question below adds a room.
        const QString rooms = world.harness->sql(QStringLiteral("select count(*) from public.llm_chats where user_id = $1::uuid"),
                                                 {world.ann.id}).text(0, 0);
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        // One key per room of the list, made at start-up (the mind-map page is not in the test's assets).
        QCOMPARE(QString::number(screen->listItemKeys().size()), rooms);
        QVERIFY(!screen->markmapHtmlContent());
        QSignalSpy inputs(screen.get(), &command::ChatViewState::inputReplaced);
        // Starting a screen makes no room; the first question does.
        QVERIFY(!screen->currentChatId());
        testing::await(screen->onSubmitted(QStringLiteral("안녕?")));
        QVERIFY(screen->currentChatId());
        // The first replacement is an empty text: the input is cleared when the question is
        // accepted.
        QCOMPARE(inputs.first().first().toString(), QString());
        // The entry and the stored row keep the answer as it was streamed, with its outer spaces
        // and line break; just the title is tidied.
        const QString answer = pieces.join(QString());
        QCOMPARE(screen->conversation().size(), 2);
        QCOMPARE(screen->conversation()[0], ChatEntry::question("안녕?"));
        QCOMPARE(screen->conversation()[1], ChatEntry::answer(answer));
        QVERIFY(screen->isResponseComplete());
        QCOMPARE(world.stored(*screen->currentChatId()), (QStringList{"Human: 안녕?", "AI: " + answer}));
        QCOMPARE(world.title(*screen->currentChatId()), title);
        // The second exchange does not rename the room; the memory holds both turns.
        world.openai->setReply(reply({"다음"}));
        testing::await(screen->onSubmitted(QStringLiteral("또")));
        QCOMPARE(world.title(*screen->currentChatId()), title);
        QCOMPARE(screen->memory()->history().size(), 4);
        // The first question, its answer and the new question. The command screen's general road
        // puts no preamble in front.
        QCOMPARE(answers().last().json().toObject().value("messages").toArray().size(), 3);
    }

    // Web mode alone: the backend gets the request's fields and keeps the
    // exchange itself; thinking sections move to "thinking".
    void webRoadAlone()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        screen->setWebSearchMode(true);
        const QJsonObject urls{{"referenced_urls", QJsonArray{QJsonObject{{"title", "T"}, {"url", "https://u"}, {"snippet", "s"}}}}};
        // Thinking, addresses and answer come as separate events. The blank lines after the
        // closing tag belong to neither part, so the entry's answer is exactly "안녕하세요".
        world.backend->setReply({.body = FakeChatBackend::textEvent("<think>계획</think>\n\n")
                                         + FakeChatBackend::event({{"type", "urls"}, {"data", urls}})
                                         + FakeChatBackend::textEvent("안녕하세요")});
        testing::await(screen->onSubmitted(QStringLiteral("날씨")));
        const QJsonObject sent = world.backend->requests().last().json().toObject();
        QCOMPARE(sent.value("chat_id").toString(), *screen->currentChatId());
        QCOMPARE(sent.value("user_id").toString(), world.ann.id);
        QCOMPARE(sent.value("message").toString(), QStringLiteral("날씨"));
        // Provider and model name follow from the chosen label "OpenAI-4.1", and the key sent
        // along is that provider's.
        QCOMPARE(sent.value("provider").toString(), QStringLiteral("openai"));
        QCOMPARE(sent.value("model_name").toString(), QStringLiteral("gpt-4.1"));
        QCOMPARE(sent.value("api_key").toString(), QString::fromUtf8(testing::kOpenAiKey));
        QCOMPARE(sent.value("skip_save"), QJsonValue(false));
        // Without notes or passages the field is left out altogether instead of being sent empty.
        QVERIFY(!sent.contains("additional_context"));
        const ChatEntry& entry = screen->conversation().last();
        QCOMPARE(entry.keys(), (QStringList{"AI", "thinking", "urlData"}));
        QCOMPARE(entry.text("AI"), QStringLiteral("안녕하세요"));
        QCOMPARE(entry.text("thinking"), QStringLiteral("계획"));
        QVERIFY(entry.urls());
        QCOMPARE(entry.urls()->referencedUrls.first().url, QStringLiteral("https://u"));
        // The state holds the newest address list as well, next to the copy in the entry.
        QCOMPARE(screen->currentUrlData()->referencedUrls.size(), 1);
        QVERIFY(!screen->showProgress() && !screen->currentProgress());
        // With skip_save false the backend does the storing, and the fake writes no rows. An empty
        // room thus shows that the app did not store the exchange a second time.
        QVERIFY(world.stored(*screen->currentChatId()).isEmpty());
    }

    // With note mode too: skip_save, the notes block first (keywords that
    // would break a filter find the notes all the same), two messages stored.
    // An error event then shows only the error and stores nothing.
    void webRoadWithNotesAndErrors()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        screen->setWebSearchMode(true);
        screen->setNoteSearchMode(true);
        // Commas, brackets, quotes and wildcards are characters a filter could take for its own
        // syntax; the last keyword is the one that matches. The model's answer is empty because in
        // web mode the text comes from the backend.
        world.openai->setScript(noteScript(QString::fromUtf8("{\"keywords\": [\"a,b)\", \"(x\", \"\\\"q'\", \"*\", \"%\", \"_\", \"회의\"]}"), {}));
        world.backend->setReply({.body = FakeChatBackend::textEvent("답")});
        QSignalSpy snacks(screen.get(), &command::ChatViewState::snackBarRequested);
        testing::await(screen->onSubmitted(QStringLiteral("회의 정리")));
        const QJsonObject sent = world.backend->requests().last().json().toObject();
        QCOMPARE(sent.value("skip_save"), QJsonValue(true));
        const QString context = sent.value("additional_context").toString();
        // On a failure the message prints the first 80 characters of what was sent.
        QVERIFY2(context.startsWith("## User's Personal Notes (2 relevant notes found):\n"), qPrintable(context.left(80)));
        QVERIFY(context.contains("### Note Title: 회의 메모") && context.contains("### Note Title: 회의 결과"));
        // Since skip_save was true, these two rows were written by the app itself.
        QCOMPARE(world.stored(*screen->currentChatId()), (QStringList{"Human: 회의 정리", "AI: 답"}));

        // The stream breaks off after a thinking section and part of an answer. Both must vanish,
        // so the last entry is compared as a whole and may hold nothing but the error.
        world.backend->setReply({.body = FakeChatBackend::textEvent("<think>x</think>일부")
                                         + FakeChatBackend::event({{"type", "error"}, {"data", "boom"}})});
        testing::await(screen->onSubmitted(QStringLiteral("다시")));
        QCOMPARE(screen->conversation().last(), ChatEntry::answer("Error: boom"));
        QCOMPARE(snacks.last().first().toString(), QStringLiteral("Error: boom"));
        // The two rows are those of the first exchange; the failed question is not stored either.
        QCOMPARE(world.stored(*screen->currentChatId()).size(), 2);
        QVERIFY(screen->isResponseComplete());
    }

    // Road N fills "noteData" and stores the notes it used; road NS adds "spaceData".
    void noteRoads()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        screen->setNoteSearchMode(true);
        world.openai->setScript(noteScript(QStringLiteral(R"({"keywords": ["회의"]})"), {"예산", "입니다"}));
        testing::await(screen->onSubmitted(QStringLiteral("회의 요약")));
        // The reference points into the conversation, so it is used only before the next question
        // is sent.
        const ChatEntry& entry = screen->conversation().last();
        QCOMPARE(entry.keys(), (QStringList{"AI", "noteData"}));
        QCOMPARE(entry.text("AI"), QStringLiteral("예산입니다"));
        QVERIFY(entry.notes());
        QCOMPARE(entry.notes()->notes.size(), 2);
        // The stored notes are read as JSON text, where the field name "likes_count" shows that
        // more than the titles was kept.
        const QString refs = world.harness->sql(QStringLiteral("select referenced_notes::text from public.llm_chat_messages "
                                                               "where chat_id = $1::uuid and role = 'AI'"), {*screen->currentChatId()}).text(0, 0);
        QVERIFY2(refs.contains("회의 메모") && refs.contains("likes_count"), qPrintable(refs));

        // Note mode is still on, so choosing a space changes the road from N to NS.
        screen->setSpaceSearch({space});
        testing::await(screen->onSubmitted(QStringLiteral("세금 신고 기한")));
        const ChatEntry& withSpaces = screen->conversation().last();
        QCOMPARE(withSpaces.keys(), (QStringList{"AI", "noteData", "spaceData"}));
        QVERIFY(!withSpaces.spaces().isEmpty());
        // The document is short enough to come back as one piece, so the found text equals the
        // text that was stored.
        QCOMPARE(withSpaces.spaces().first().value("content").toString(), QStringLiteral("세금 신고 기한은 5월입니다"));
        QVERIFY(QString::fromUtf8(answers().last().body).contains("## User's Space Documents:"));
        // Both roads store their exchange in the same room: 2 + 2 rows.
        QCOMPARE(world.stored(*screen->currentChatId()).size(), 4);
    }

    // Road S: the research prompt over the results, or the fallback message without them (pages left out).
    void spaceRoad()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        screen->setSpaceSearch({space});
        // This road needs two kinds of model call, the splitting into queries and the answer, so
        // the script tells just these apart.
        world.openai->setScript([](const RecordedRequest& r) {
            return testing::modelCallOf(r) == ModelCall::Decomposition ? decomposition() : reply({"5월", "입니다"});
        });
        testing::await(screen->onSubmitted(QStringLiteral("세금 신고 기한")));
        QCOMPARE(screen->conversation().last().keys(), (QStringList{"AI", "spaceData"}));
        QCOMPARE(screen->conversation().last().text("AI"), QStringLiteral("5월입니다"));
        const QString system = systemPromptOf(answers().last());
        QVERIFY(system.startsWith("# 🔬 Advanced Research Assistant System Prompt"));
        // The document block must be in the system prompt, while no page block may be, as no page
        // is picked yet.
        QVERIFY(system.contains("## 📚 Space 문서 정보\n제목: ") && !system.contains("WebContent"));

        // An empty space: the fallback, without the picked page.
        const QString empty = world.harness->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id) values ('빈', $1, $2::uuid) returning id"),
                                                 {QStringLiteral("user_%1_2").arg(world.ann.id), world.ann.id}).text(0, 0);
        screen->setSpaceSearch({empty});
        // The page's text matches the question, and "페이지" occurs nowhere else in the test's data,
        // so finding it in the request would show that the page was used.
        pickPage(QStringLiteral("# 페이지\n세금 이야기"));
        testing::await(screen->onSubmitted(QStringLiteral("세금 신고 기한")));
        const QJsonArray messages = answers().last().json().toObject().value("messages").toArray();
        // The fallback changes the user's message and not the system prompt: a notice in front,
        // the question itself at the end.
        const QString human = messages.last().toObject().value("content").toString();
        QVERIFY(human.startsWith("사용자가 선택한 Space에서는") && human.endsWith("\n\n사용자 질문: 세금 신고 기한"));
        QVERIFY(!QString::fromUtf8(answers().last().body).contains("페이지"));
        // The fallback answer is stored like the one before it, which makes four rows.
        QCOMPARE(world.stored(*screen->currentChatId()).size(), 4);
    }

    // No key for the model's provider: the answer says which at once, nothing is stored.
    // Road NS keeps "New Chat" after its failure.
    void missingKeys_data()
    {
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("spaces");
        QTest::addColumn<QString>("shown");
        // The road decides the wording around this text: the space road puts its own Korean prefix
        // in front, the other three "Error: ".
        const QString missing = QStringLiteral("Exception: Anthropic API Key is missing");
        QTest::newRow("general") << false << false << false << "Error: " + missing;
        QTest::newRow("web") << true << false << false << "Error: " + missing;
        QTest::newRow("notes and spaces") << false << true << true << "Error: " + missing;
        QTest::newRow("spaces") << false << false << true << "Space 검색 중 오류가 발생했습니다: " + missing;
    }
    void missingKeys()
    {
        QFETCH(bool, web);
        QFETCH(bool, notes);
        QFETCH(bool, spaces);
        QFETCH(QString, shown);
        // Made by hand, because commandScreen() waits for a chat on the chosen model and would
        // return null without the key.
        auto screen = std::make_unique<command::CommandScreenState>(*world.container);
        screen->start();
        QVERIFY(testing::waitFor([&] { return screen->isInitialized(); }));
        screen->setSelectedModel(QStringLiteral("Claude-4-sonnet"));
        // Lets the events queued by the model choice run before the modes are set.
        QTest::qWait(0);
        screen->setWebSearchMode(web);
        screen->setNoteSearchMode(notes);
        if (spaces)
            screen->setSpaceSearch({space});
        QSignalSpy snacks(screen.get(), &command::ChatViewState::snackBarRequested);
        testing::await(screen->onSubmitted(QStringLiteral("질문")));
        QCOMPARE(screen->conversation().last().text("AI"), shown);
        QVERIFY(screen->isResponseComplete() && screen->canSend());
        // The room is made before the key is missed, so there is a room id, but no messages and no
        // title taken from an answer.
        QVERIFY(world.stored(*screen->currentChatId()).isEmpty());
        QCOMPARE(world.title(*screen->currentChatId()), QStringLiteral("New Chat"));
        // In the web row the failure comes before the request goes out, so the backend is not
        // asked at all.
        QVERIFY(world.backend->requests().isEmpty());
        // Road NS reports in the entry alone.
        QCOMPARE(snacks.isEmpty(), notes && spaces);
        // The snack bar has the same text on each road that shows one, so the space road's Korean
        // prefix appears in its entry but not here.
        if (!snacks.isEmpty())
            QCOMPARE(snacks.last().first().toString(), "Error: " + QStringLiteral("Exception: Anthropic API Key is missing"));
    }

    // Choosing a model whose key is missing says which key, in red, at once;
    // a model with its key says nothing.
    void choosingAModelWithoutItsKey()
    {
        // Answers each dialog without a user and drops its snack bars, so what the test counts
        // comes from the state's own signal. It is declared before the controls that use it and
        // therefore outlives them.
        struct NoDialogs : command::ChatControlsUi {
            QCoro::Task<> showRefusal(command::ChatRefusal) override { co_return; }
            QCoro::Task<std::optional<QStringList>> chooseSpaces() override { co_return std::nullopt; }
            void showSnackBar(const QString&, int) override {}
        } ui;
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        command::ChatControls controls(command::ChatControlsPolicy::commandScreen(), *screen, ui);
        QSignalSpy snacks(screen.get(), &command::ChatViewState::coloredSnackBarRequested);
        // The missing key has to show twice: as an exception to the caller of changeModel and as a
        // snack bar to the user.
        bool failed = false;
        try {
            testing::await(controls.changeModel(QStringLiteral("Claude-4-sonnet")));
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(snacks.size(), 1);
        // Here the text goes without the "Exception: " that a failed send puts after "Error: ".
        QCOMPARE(snacks[0][0].toString(), QStringLiteral("Error: Anthropic API Key is missing"));
        QCOMPARE(snacks[0][2].value<common::SnackBarColor>(), common::SnackBarColor::red);

        testing::await(controls.changeModel(testing::kOpenAiLabel));
        // The count is still the one from the failed choice, so a model with its key added no
        // message.
        QCOMPARE(snacks.size(), 1);
        QVERIFY(screen->chat());
    }

    // While an answer streams a second send is refused (its text stays in the
    // input); a room chosen meanwhile keeps its entries, and the answer goes to
    // the room it was asked in.
    void oneAnswerAtATime()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        screen->setWebSearchMode(true);
        // Note mode makes the app store the exchange itself; with web mode alone the rows checked
        // at the end would be left to the fake backend, which writes none.
        screen->setNoteSearchMode(true);
        world.openai->setScript(noteScript(QStringLiteral(R"({"keywords": []})"), {}));
        // Long on purpose: the second question and the room change below have to happen while this
        // text is still arriving.
        const QString longAnswer(240, QLatin1Char('x'));
        world.backend->setReply({.body = FakeChatBackend::textEvent(longAnswer)});
        QSignalSpy inputs(screen.get(), &command::ChatViewState::inputReplaced);
        bool done = false;
        // The lambda is a coroutine and is itself gone after this statement, so captures would
        // dangle once it resumes. Parameters are copied into the coroutine's frame. The screen and
        // the flag they point to live until the wait for done below.
        [](command::CommandScreenState* s, bool* d) -> QCoro::Task<> {
            co_await s->onSubmitted(QStringLiteral("첫 질문"));
            *d = true;
        }(screen.get(), &done);
        // Waits for the first piece of the answer and not for its end, so that the stream is
        // caught in the middle.
        QVERIFY(testing::waitFor([&] { return screen->conversation().size() == 2 && !screen->conversation().last().text("AI").isEmpty(); }));
        // Kept now, because showRoom changes the current room.
        const QString asked = *screen->currentChatId();
        // Returns without an answer while the first one runs; neither an entry nor a cleared input
        // may follow from it.
        testing::await(screen->onSubmitted(QStringLiteral("둘째 질문")));
        QCOMPARE(screen->conversation().size(), 2);
        QCOMPARE(inputs.size(), 1); // cleared once, for the first question only

        const QString other = testing::await(world.container->notifier(command::llmChatRoomProvider).createChatRoom(world.ann.id, "다른 방"));
        screen->showRoom(other, {ChatEntry::question("옛 질문"), ChatEntry::answer("옛 답")});
        // Waits for the whole stream, with a limit of its own because of the long answer.
        QVERIFY(testing::waitFor([&] { return done; }, 15000));
        // The late answer must not write into the entries on show, even though it ended after the
        // room had changed.
        QCOMPARE(screen->conversation(), (QList<ChatEntry>{ChatEntry::question("옛 질문"), ChatEntry::answer("옛 답")}));
        QCOMPARE(world.stored(asked), (QStringList{"Human: 첫 질문", "AI: " + longAnswer}));
        // Titling follows the asked room as well: 240 characters are cut to 40 and "...".
        QCOMPARE(world.title(asked), QString(40, 'x') + "...");
        QVERIFY(world.stored(other).isEmpty());
        QCOMPARE(world.title(other), QStringLiteral("다른 방"));
    }

    // A stored room opens as entries with its addresses and notes; another
    // model then gets a memory refilled from those entries.
    void storedRoomAndModelSwitch()
    {
        // Starts on another model than the one chosen below, so that the later choice is a real
        // change and makes a new chat.
        auto screen = world.commandScreen(QStringLiteral("instant"));
        QVERIFY(screen);
        auto& rooms = world.container->notifier(command::llmChatRoomProvider);
        const QString room = testing::await(rooms.createChatRoom(world.ann.id, "저장된 방"));
        auto& messages = world.container->notifier(command::llmChatMessagesProvider);
        testing::await(messages.addMessage(command::LlmChatMessageModel(room, "물음", "Human", world.ann.id)));
        // The addresses are stored as JSON with the message, and opening the room has to turn them
        // back into the entry's address list.
        testing::await(messages.addMessage(command::LlmChatMessageModel(
            room, "대답", "AI", world.ann.id, std::nullopt, command::referencedUrlsJson({{"T", "https://u", "s"}}))));
        command::LlmChatModel chosen;
        chosen.id = room;
        testing::await(screen->onChatRoomSelected(chosen));
        QCOMPARE(*screen->currentChatId(), room);
        QCOMPARE(screen->conversation().size(), 2);
        // A loaded entry has the address and note keys even when nothing is stored under them,
        // unlike a new question, so code must look at the values and not at the keys.
        QCOMPARE(screen->conversation()[0].keys(), (QStringList{"Human", "urlData", "noteData"}));
        QVERIFY(!screen->conversation()[0].urls() && !screen->conversation()[0].notes());
        QCOMPARE(screen->conversation()[1].urls()->referencedUrls.first().url, QStringLiteral("https://u"));

        screen->setSelectedModel(testing::kOpenAiLabel);
        // The chat appears with the new model's name, and the memory is ready once it holds the
        // two stored messages. There is no preamble on this screen to count.
        QVERIFY(testing::waitFor([&] { return screen->chat() && screen->chat()->options().model == "gpt-4.1" && screen->memory()->history().size() == 2; }));
        QCOMPARE(screen->memory()->history()[0], common::ai::ChatMessage::human("물음"));
        QCOMPARE(screen->memory()->history()[1], common::ai::ChatMessage::ai("대답"));
    }

    // A room that cannot be made gives the question back to the input.
    void roomFailureKeepsTheText()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        // 'not valid' skips the rows already there, so rooms that earlier tests left with the
        // title "New Chat" do not stop the constraint from being added. New rows are checked, and
        // thus the room's insert fails.
        world.harness->sql(QStringLiteral("alter table public.llm_chats add constraint no_new_chat check (title <> 'New Chat') not valid"));
        QSignalSpy inputs(screen.get(), &command::ChatViewState::inputReplaced);
        testing::await(screen->onSubmitted(QStringLiteral("잃으면 안 됨")));
        // Dropped before the first check, because a failing check leaves the function and the
        // constraint would then break the tests that follow.
        world.harness->sql(QStringLiteral("alter table public.llm_chats drop constraint no_new_chat"));
        // Looks at the last replacement, as the input may have been cleared before the failure was
        // known.
        QCOMPARE(inputs.last().first().toString(), QStringLiteral("잃으면 안 됨"));
        QVERIFY(screen->conversation().isEmpty());
        // The failure must leave the screen ready for another try, with no room chosen.
        QVERIFY(screen->canSend() && !screen->currentChatId());
    }

    // Nobody signed in: the input is cleared and nothing is added.
    void signedOut()
    {
        // Not started, since the test needs just the sending and the container's sign-in state.
        command::CommandScreenState screen(*world.container);
        testing::await(testing::appClient().auth().signOut());
        // The sign-out reaches the provider after the call. The outer value says that the state is
        // loaded, the inner one whether a user is in it; the wait needs the first without the
        // second.
        QVERIFY(testing::waitFor([&] { const auto auth = screen.container().read(common::authStateProvider);
            return auth.valueOrNull() && !auth.valueOrNull()->has_value(); }));
        testing::await(screen.onSubmitted(QStringLiteral("누구?")));
        QVERIFY(screen.conversation().isEmpty());
        // The world is shared, so the user is signed in again, and the wait makes sure the
        // container knows it before any later test runs.
        testing::await(testing::appClient().auth().signInWithPassword(world.ann.email, Secret(testing::kRoadPassword)));
        QVERIFY(testing::waitFor([&] { const auto auth = screen.container().read(common::authStateProvider);
            return auth.valueOrNull() && auth.valueOrNull()->has_value(); }));
    }
};

QTEST_MAIN(ChatRoadTest)
#include "chat_road_test.moc"
