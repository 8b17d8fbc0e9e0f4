// Reopening a stored room in the note chat panel and on the command screen
// against the devserver: entries appear one by one with their cited pages and
// the notes they used read again, the memory gets the room's pairs (after the
// panel's preamble), and a room that cannot be read completely keeps what was
// replayed and says so in a red snack bar. The controls then work on the
// reopened state through the same host.

#include "chat_road_fixture.h"

#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/note_chat_panel_state.h"

#include <QSignalSpy>

using namespace vantorel;
using command::ChatEntry;

namespace {

struct Snack {
    QString message;
    common::SnackBarColor color;
};

// Records the red and other coloured snack bars of a state.
QList<Snack>* recordSnacks(command::ChatViewState& state)
{
    auto* shown = new QList<Snack>;
    QObject::connect(&state, &QObject::destroyed, [shown] { delete shown; });
    QObject::connect(&state, &command::ChatViewState::coloredSnackBarRequested, &state,
                     [shown](const QString& message, int, common::SnackBarColor color) { shown->append({message, color}); });
    return shown;
}

struct ChosenSpaces : command::ChatControlsUi {
    QStringList ids;
    int refusals = 0;
    QCoro::Task<> showRefusal(command::ChatRefusal) override
    {
        ++refusals;
        co_return;
    }
    QCoro::Task<std::optional<QStringList>> chooseSpaces() override
    {
        std::optional<QStringList> chosen = ids; // a member named in co_return would be moved from
        co_return chosen;
    }
    void showSnackBar(const QString&, int) override {}
};

} // namespace

class ChatRoomReopenTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    QString firstNote, secondNote;

    QString room()
    {
        return world.harness->sql(QStringLiteral("insert into public.llm_chats (user_id, title) values ($1::uuid, '저장된 방') returning id"),
                                  {world.ann.id}).text(0, 0);
    }
    // A stored message `minute` minutes from now, with its lists as JSON text (empty for null).
    void store(const QString& chatId, int minute, const QString& role, const QString& content, const QString& urls = {},
               const QString& notes = {})
    {
        world.harness->sql(QStringLiteral("insert into public.llm_chat_messages (chat_id, user_id, role, content, referenced_urls, referenced_notes, created_at) "
                                          "values ($1::uuid, $2::uuid, $3, $4, nullif($5, '')::jsonb, nullif($6, '')::jsonb, now() + make_interval(mins => $7::int))"),
                           {chatId, world.ann.id, role, content, urls, notes, QString::number(minute)});
    }
    QStringList memoryTexts(const command::ChatViewState& state)
    {
        QStringList out;
        for (const common::ai::ChatMessage& message : state.memory()->history())
            out << message.text.left(12);
        return out;
    }
    std::unique_ptr<command::NoteChatPanelState> panel()
    {
        auto p = std::make_unique<command::NoteChatPanelState>(*world.container, std::nullopt, std::nullopt);
        p->start();
        if (!testing::waitFor([&] { return p->memory() != nullptr && p->chat() != nullptr; }))
            return nullptr;
        return p;
    }

private slots:
    void initTestCase()
    {
        world.start();
        firstNote = world.addNote(QStringLiteral("첫 노트"), QStringLiteral("하나"));
        secondNote = world.addNote(QStringLiteral("둘째 노트"), QStringLiteral("둘"));
    }
    void cleanupTestCase() { world.stop(); }

    void aStoredRoomComesBackEntryByEntry()
    {
        const QString chatId = room();
        store(chatId, 0, "Human", "먼저");
        // Stored titles are old: the notes are read again by id, in the stored order.
        store(chatId, 1, "AI", "답 하나", R"([{"title": "기사", "url": "https://news.example/a"}])",
              QStringLiteral(R"([{"id": "%1", "title": "옛 제목"}, {"id": "%2"}])").arg(secondNote, firstNote));
        store(chatId, 2, "Human", "다시");
        store(chatId, 3, "AI", "답 둘");
        const auto p = panel();
        QVERIFY(p);
        QList<qsizetype> sizes;
        connect(p.get(), &command::ChatViewState::scrollToBottomRequested, this, [&](bool animated, bool force) {
            QVERIFY(!animated && force);
            sizes << p->conversation().size();
        });
        testing::await(p->selectExistingChatRoom(chatId));
        QCOMPARE(sizes, (QList<qsizetype>{0, 1, 2, 3, 4}));
        const QList<ChatEntry>& entries = p->conversation();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].keys(), (QStringList{"Human", "urlData", "noteData"}));
        QVERIFY(!entries[0].urls() && !entries[0].notes());
        const std::optional<common::ai::ChatResponse> urls = entries[1].urls();
        QVERIFY(urls);
        QCOMPARE(urls->referencedUrls.size(), 1);
        QCOMPARE(urls->referencedUrls[0].snippet, QString());
        QVERIFY(urls->searchResultUrls.isEmpty());
        const std::optional<notes::ChatResponseWithNotes> used = entries[1].notes();
        QVERIFY(used);
        QCOMPARE(used->answer, QStringLiteral("답 하나"));
        QCOMPARE(used->notes.size(), 2);
        QCOMPARE(used->notes[0].title, QStringLiteral("둘째 노트"));
        QCOMPARE(used->notes[1].title, QStringLiteral("첫 노트"));
        QVERIFY(!entries[3].urls() && !entries[3].notes());
        QCOMPARE(memoryTexts(*p).mid(2), (QStringList{"먼저", "답 하나", "다시", "답 둘"}));
        QCOMPARE(memoryTexts(*p).first(), QStringLiteral("System: Cont"));
    }

    // A note that cannot be read ends the replay at its answer: what came
    // before stays, with the memory's pairs so far, and a red snack bar says why.
    void anUnreadableNoteStopsTheReplayVisibly()
    {
        const QString chatId = room();
        store(chatId, 0, "Human", "q1");
        store(chatId, 1, "AI", "a1", {}, QStringLiteral(R"([{"id": "%1"}])").arg(firstNote));
        store(chatId, 2, "Human", "q2");
        store(chatId, 3, "AI", "a2", {}, R"([{"id": "00000000-0000-0000-0000-000000000000"}])");
        store(chatId, 4, "Human", "q3");
        const auto p = panel();
        QVERIFY(p);
        QList<Snack>* snacks = recordSnacks(*p);
        testing::await(p->selectExistingChatRoom(chatId));
        QCOMPARE(p->conversation().size(), 3);
        QCOMPARE(p->conversation()[2].text(ChatEntry::human), QStringLiteral("q2"));
        QCOMPARE(p->currentChatId(), std::optional(chatId));
        QCOMPARE(memoryTexts(*p).mid(2), (QStringList{"q1", "a1"}));
        QCOMPARE(snacks->size(), 1);
        QVERIFY(snacks->at(0).message.startsWith(QStringLiteral("대화를 모두 불러오지 못했습니다: ")));
        QCOMPARE(snacks->at(0).color, common::SnackBarColor::red);
    }

    void aRoomThatCannotLoadSaysSo()
    {
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        QList<Snack>* snacks = recordSnacks(*screen);
        command::LlmChatModel broken;
        broken.id = QStringLiteral("not-a-room");
        testing::await(screen->onChatRoomSelected(broken));
        QVERIFY(screen->conversation().isEmpty());
        QCOMPARE(snacks->size(), 1);
        QVERIFY(snacks->at(0).message.startsWith(QStringLiteral("대화를 불러오지 못했습니다: ")));
        QCOMPARE(snacks->at(0).color, common::SnackBarColor::red);
    }

    // The command screen seeds nothing before the room's pairs; the model and
    // modes stay. Spaces chosen through the sidebar under "instant" switch
    // space mode on, and its icon can switch it off again.
    void theCommandScreenReopensAndItsControlsFollow()
    {
        const QString chatId = room();
        store(chatId, 0, "Human", "질문");
        store(chatId, 1, "AI", "대답");
        const auto screen = world.commandScreen(QStringLiteral("instant"));
        QVERIFY(screen);
        testing::await(screen->onChatRoomSelected(command::LlmChatModel{chatId, world.ann.id, {}, {}, false}));
        QCOMPARE(screen->conversation().size(), 2);
        QCOMPARE(memoryTexts(*screen), (QStringList{"질문", "대답"}));
        ChosenSpaces ui;
        ui.ids = {QStringLiteral("space-1"), QStringLiteral("space-2")};
        command::ChatControls controls(command::ChatControlsPolicy::commandScreen(), *screen, ui);
        testing::await(controls.toggleWebSearchMode());
        QVERIFY(screen->isWebSearchMode());
        QCOMPARE(memoryTexts(*screen), (QStringList{"질문", "대답"}));
        testing::await(controls.chooseSpacesFromSidebar());
        QVERIFY(screen->isSpaceSearchMode());
        QVERIFY(!screen->isWebSearchMode());
        QCOMPARE(screen->selectedSpaceIds(), ui.ids);
        testing::await(controls.toggleSpaceSearchMode());
        QVERIFY(!screen->isSpaceSearchMode());
        QCOMPARE(screen->selectedSpaceIds(), ui.ids);
        QCOMPARE(ui.refusals, 0);
        testing::await(controls.toggleSpaceSearchMode());
        QCOMPARE(ui.refusals, 1);
        QVERIFY(!screen->isSpaceSearchMode());
        QCOMPARE(screen->selectedModel(), QStringLiteral("instant"));
    }
};

QTEST_MAIN(ChatRoomReopenTest)
#include "chat_room_reopen_test.moc"
