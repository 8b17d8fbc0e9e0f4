// The controls shared by the chat views, driven without widgets over a host
// that keeps the view's fields in memory: model changes, the three mode
// toggles and the sidebar's space chooser per view, the web-content banner,
// the scope switch, and the memory rebuilt from a room before a mode flips.

#include "core/async/completion.h"
#include "core/error.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "support/widgets/await.h"

#include <QTest>

using namespace vantorel;
using command::ChatControls;
using command::ChatControlsFields;
using command::ChatControlsPolicy;
using command::ChatRefusal;
using command::LlmChatMessageModel;

namespace {

// Under this label the rows expect some modes to be refused or ignored, depending on the view;
// openAi stands for a model that has no such limits.
const QString instant = QStringLiteral("instant");
const QString openAi = QStringLiteral("OpenAI-4.1");
// First of the two entries that a reset memory holds. A rebuilt memory has to begin with it,
// followed by "general".
const QString preamble = QStringLiteral("System: Context loaded");

// The view's fields and memory; stored messages load through gates the test opens.
struct FakeHost : command::ChatControlsHost {
    // The controls get a copy of these through controlsFields and hand a whole set back through
    // applyControlsFields, so a test can replace them between calls.
    ChatControlsFields fields;
    // Counts writes, which tells a write of unchanged values from no write; comparing the fields
    // alone could not.
    int applied = 0;
    int reinitialized = 0;
    std::optional<QString> user = QStringLiteral("ann");
    // Unset by default, so the toggle rows run without loading messages; a test that wants the
    // rebuild sets it.
    std::optional<QString> room;
    QList<LlmChatMessageModel> stored;
    bool loadFails = false;
    bool holdLoads = false;
    // One gate per held load, in the order the loads began: gates[0] ends the first and gates[1]
    // the second, so a test chooses when each load finishes.
    QList<async::Completion<void>> gates;
    int loads = 0;
    // A flat list: after the two opening entries each exchange adds its question and then its
    // answer.
    QStringList memory{preamble, QStringLiteral("general")};
    int clearedWebPages = 0;

    ChatControlsFields controlsFields() const override { return fields; }
    void applyControlsFields(const ChatControlsFields& next) override
    {
        fields = next;
        ++applied;
    }
    QCoro::Task<> reinitializeChat() override
    {
        ++reinitialized;
        co_return;
    }
    std::optional<QString> controlsUserId() const override { return user; }
    std::optional<QString> controlsRoomId() const override { return room; }
    // The ids are taken by value because a coroutine keeps its own copies of such parameters
    // across a suspension, where a reference could dangle.
    QCoro::Task<QList<LlmChatMessageModel>> loadRoomMessages(QString chatId, QString userId) override
    {
        // Counted before the gate and the failure, so a held or failing load counts as well.
        ++loads;
        if (holdLoads) {
            gates.append(async::Completion<void>());
            // The coroutine awaits its own copy, since a second held load appends to the list and
            // may reallocate it. The copy shares its state with the list's element, so setValue on
            // the element resumes this wait.
            const async::Completion<void> gate = gates.last();
            co_await gate;
        }
        // Decided after the gate, so loadFails is read when the load ends and not when it starts.
        if (loadFails)
            throw Error(QStringLiteral("messages unreachable"));
        (void)chatId;
        (void)userId;
        co_return stored;
    }
    // Assigns instead of appending, so whatever was remembered after the two opening entries is
    // gone before a replay.
    void resetMemoryForReplay() override { memory = {preamble, QStringLiteral("general")}; }
    void rememberExchange(const QString& question, const QString& answer) override { memory << question << answer; }
    void clearChosenWebPages() override { ++clearedWebPages; }
    // This and reopenRoom complete at once and record nothing; they are here to satisfy the
    // interface.
    QCoro::Task<> startNewChat() override { co_return; }
    QCoro::Task<> reopenRoom(QString) override { co_return; }
};

// Plays the user: each question is answered without suspending, so a toggle runs through in one
// go, and what was shown is recorded for the checks.
struct FakeUi : command::ChatControlsUi {
    QList<ChatRefusal> refusals;
    // No value means the chooser was dismissed; an empty list means it was confirmed with nothing
    // selected. The rows cover both, and neither may change the fields.
    std::optional<QStringList> chosen;
    // Shows whether the chooser was opened at all, which unchanged ids would not prove after a
    // dismissal.
    int choosers = 0;
    QStringList snacks;

    QCoro::Task<> showRefusal(ChatRefusal refusal) override
    {
        refusals.append(refusal);
        co_return;
    }
    QCoro::Task<std::optional<QStringList>> chooseSpaces() override
    {
        ++choosers;
        std::optional<QStringList> answer = chosen; // a member named in co_return would be moved from
        co_return answer;
    }
    void showSnackBar(const QString& message, int milliseconds) override
    {
        // Text and duration become one string, such as "… 4000", so that a single column of the
        // rows checks both.
        snacks << message + QStringLiteral(" ") + QString::number(milliseconds);
    }
};

// A name other than "panel" and "command" gives the drawer, so a further view needs its own branch
// here before rows can use its name.
ChatControlsPolicy policyNamed(const QString& name)
{
    if (name == QLatin1String("panel"))
        return ChatControlsPolicy::notePanel();
    if (name == QLatin1String("command"))
        return ChatControlsPolicy::commandScreen();
    return ChatControlsPolicy::drawer();
}

// Flags as letters: w web, n note, s space, f space files panel, b banner,
// u and o the URL and note reference drawers; the scope stays public.
ChatControlsFields fieldsOf(const QString& model, const QString& flags, const QStringList& ids)
{
    // Fields without a letter keep their defaults. That includes isPublic, which theScopeSwitch
    // expects to start out true.
    ChatControlsFields f;
    f.selectedModel = model;
    // Letters are looked up one by one, so their order in a start string does not matter: "sn" and
    // "ns" give the same fields.
    f.isWebSearchMode = flags.contains('w');
    f.isNoteSearchMode = flags.contains('n');
    f.isSpaceSearchMode = flags.contains('s');
    f.showSpaceFilesPanel = flags.contains('f');
    f.showWebContentPanel = flags.contains('b');
    f.showUrlReferences = flags.contains('u');
    f.showNoteReferences = flags.contains('o');
    f.selectedSpaceIds = ids;
    return f;
}

// Reverses fieldsOf, but writes the letters in the fixed order w, n, s, f, b, u, o. Expected
// strings must follow that order: "wsf" can match, while "fws" cannot.
QString flagsOf(const ChatControlsFields& f)
{
    QString out;
    if (f.isWebSearchMode)
        out += 'w';
    if (f.isNoteSearchMode)
        out += 'n';
    if (f.isSpaceSearchMode)
        out += 's';
    if (f.showSpaceFilesPanel)
        out += 'f';
    if (f.showWebContentPanel)
        out += 'b';
    if (f.showUrlReferences)
        out += 'u';
    if (f.showNoteReferences)
        out += 'o';
    return out;
}

LlmChatMessageModel message(const QString& role, const QString& content, std::optional<int> minute)
{
    LlmChatMessageModel m(QStringLiteral("room"), content, role, QStringLiteral("ann"));
    // Minutes count from 09:00 UTC on a fixed day, so 2 adds 120 seconds and gives 09:02. Without
    // a minute createdAt stays as the constructor left it, which is how a message without a time
    // is made.
    if (minute)
        m.createdAt = QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::UTC).addSecs(60 * *minute);
    return m;
}

} // namespace

// The macro specializes a Qt template, so it has to stand at global scope, outside the unnamed
// namespace and ahead of toggles, whose "chosen" column carries this type through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class ChatControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row starts with the single space id "a", so expectedIds tells whether the change of
    // model kept the chosen spaces or dropped them.
    void changingTheModel_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("expectedIds");
        const QStringList a{QStringLiteral("a")};
        QTest::newRow("panel: a model after instant turns web on") << "panel" << "" << openAi << "w" << a;
        // The start model is instant here too, because the label is a different one. Web comes on
        // and joins the two modes already set: "ns" becomes "wns".
        QTest::newRow("panel: another model keeps note and space") << "panel" << "ns" << "Claude-4-sonnet" << "wns" << a;
        QTest::newRow("panel: instant turns every mode off, spaces forgotten") << "panel" << "wns" << instant << "" << QStringList{};
        // Under instant the panel's banner rule gives false, yet "b" survives: changing the model
        // leaves the banner as it was.
        QTest::newRow("panel: the banner is not recomputed") << "panel" << "b" << instant << "b" << QStringList{};
        // Starting from "wnsf" only "w" goes. The files panel and the ids stay, where the same
        // change in the panel clears the modes and the ids.
        QTest::newRow("command: instant turns only web off") << "command" << "wnsf" << instant << "nsf" << a;
        QTest::newRow("command: a model after instant keeps note on") << "command" << "n" << openAi << "wn" << a;
        QTest::newRow("drawer: instant keeps note and space") << "drawer" << "ws" << instant << "s" << a;
    }
    void changingTheModel()
    {
        QFETCH(QString, policy);
        QFETCH(QString, start);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QFETCH(QStringList, expectedIds);
        FakeHost host;
        FakeUi ui;
        // Starts from a model other than the label, so each row is a real change: instant is
        // reached from openAi, the other labels from instant.
        host.fields = fieldsOf(instant == label ? openAi : instant, start, {QStringLiteral("a")});
        ChatControls controls(policyNamed(policy), host, ui);
        testing::await(controls.changeModel(label));
        QCOMPARE(host.fields.selectedModel, label);
        QCOMPARE(flagsOf(host.fields), expected);
        QCOMPARE(host.fields.selectedSpaceIds, expectedIds);
        // Model, flags and ids arrive in one write, so the host is not left for a moment with the
        // new model and the old modes.
        QCOMPARE(host.applied, 1);
        QCOMPARE(host.reinitialized, 1);
        QCOMPARE(host.loads, 0);
    }

    // A null label returns before anything is written and before the chat is reinitialized, so the
    // conversation and the selected model stay.
    void anEmptyModelChoiceIsIgnored()
    {
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(instant, "", {});
        ChatControls controls(ChatControlsPolicy::notePanel(), host, ui);
        testing::await(controls.changeModel(QString()));
        QCOMPARE(host.applied, 0);
        QCOMPARE(host.reinitialized, 0);
        QCOMPARE(host.fields.selectedModel, instant);
    }

    // The "action" column picks the call and "chosen" is the chooser's reply, which matters only
    // where a chooser opens. The fields start with the id "old", so expectedIds shows whether the
    // ids were kept or replaced.
    void toggles_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<std::optional<QStringList>>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("clearedWebPages");
        const QStringList old{QStringLiteral("old")};
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        const std::optional<QStringList> none;
        const std::optional<QStringList> empty = QStringList{};
        // The 2 is the number of ids in ab, and the closing 4000 is the duration that
        // FakeUi::showSnackBar appends.
        const QString chosen2 = QStringLiteral("2개의 Space가 선택되었습니다 4000");
        // The note chat panel.
        QTest::newRow("panel instant: web does nothing") << "panel" << instant << "" << "web" << none << "" << old << "" << "" << 0;
        QTest::newRow("panel instant: note refused") << "panel" << instant << "" << "note" << none << "" << old << "note" << "" << 0;
        // The chooser would have answered with two spaces, so ids that stay "old" show that the
        // refusal comes before the question.
        QTest::newRow("panel instant: space refused") << "panel" << instant << "" << "space" << std::optional(ab) << "" << old << "space" << "" << 0;
        // After the toggle web and space are off and the model is not instant, which is what the
        // panel's banner needs: "" becomes "nb".
        QTest::newRow("panel: note on offers the banner") << "panel" << openAi << "" << "note" << none << "nb" << old << "" << "" << 0;
        QTest::newRow("panel: note beside web, no banner") << "panel" << openAi << "w" << "note" << none << "wn" << old << "" << "" << 0;
        // Web joins note here, since the panel's modes do not exclude each other, but the banner
        // has to go while web is on: "nb" becomes "wn".
        QTest::newRow("panel: web on withdraws the banner") << "panel" << openAi << "nb" << "web" << none << "wn" << old << "" << "" << 0;
        QTest::newRow("panel: chosen spaces switch space on") << "panel" << openAi << "w" << "space" << std::optional(ab) << "ws" << ab << "" << "" << 0;
        // Switching off asks nothing and leaves the ids in place. With web and space both off the
        // banner returns, so "s" becomes "b".
        QTest::newRow("panel: space off keeps the ids") << "panel" << openAi << "s" << "space" << none << "b" << old << "" << "" << 0;
        QTest::newRow("panel: dismissed chooser changes nothing") << "panel" << openAi << "" << "space" << none << "" << old << "" << "" << 0;
        QTest::newRow("panel: empty choice changes nothing") << "panel" << openAi << "" << "space" << empty << "" << old << "" << "" << 0;
        // The command screen.
        QTest::newRow("command instant: web flips") << "command" << instant << "" << "web" << none << "w" << old << "" << "" << 0;
        QTest::newRow("command instant: web flips back") << "command" << instant << "w" << "web" << none << "" << old << "" << "" << 0;
        QTest::newRow("command instant: note refused") << "command" << instant << "" << "note" << none << "" << old << "note" << "" << 0;
        QTest::newRow("command instant: space on refused") << "command" << instant << "" << "space" << std::optional(ab) << "" << old << "space" << "" << 0;
        // Only switching space on is refused under instant; switching it off has to work, or the
        // mode could not be left. The files panel closes with it and the chosen pages are cleared
        // once.
        QTest::newRow("command instant: space off still works") << "command" << instant << "sf" << "space" << none << "" << old << "" << "" << 1;
        QTest::newRow("command: spaces chosen open the files panel") << "command" << openAi << "w" << "space" << std::optional(ab) << "wsf" << ab << "" << chosen2 << 0;
        // The same step as under instant, but this model allows the banner. The files panel is
        // closed by the time the rule is applied, so "sf" ends as "b".
        QTest::newRow("command: space off closes panel, empties pages") << "command" << openAi << "sf" << "space" << none << "b" << old << "" << "" << 1;
        // The command screen's rule also asks for a closed files panel, so note gives "nf" here,
        // where the panel view gives "nb" from an empty start.
        QTest::newRow("command: files panel open keeps the banner away") << "command" << openAi << "f" << "note" << none << "nf" << old << "" << "" << 0;
        // The sidebar is not subject to the refusal that the space toggle meets under instant. Its
        // choice replaces the other modes and closes both reference drawers: "wnuo" becomes "sf".
        QTest::newRow("command sidebar: space on under instant") << "command" << instant << "wnuo" << "sidebar" << std::optional(ab) << "sf" << ab << "" << chosen2 << 0;
        QTest::newRow("command sidebar: closes the web content panel") << "command" << openAi << "nb" << "sidebar" << std::optional(ab) << "sf" << ab << "" << chosen2 << 0;
        // Note and banner are still there after a dismissal, so the sidebar switches them off only
        // once spaces have been chosen.
        QTest::newRow("command sidebar: dismissed changes nothing") << "command" << openAi << "nb" << "sidebar" << none << "nb" << old << "" << "" << 0;
        // The assistant drawer.
        QTest::newRow("drawer instant: web does nothing") << "drawer" << instant << "" << "web" << none << "" << old << "" << "" << 0;
        // The drawer does not refuse note under instant, and its modes exclude each other, so note
        // takes the place of space: "s" becomes "n".
        QTest::newRow("drawer instant: note allowed") << "drawer" << instant << "s" << "note" << none << "n" << old << "" << "" << 0;
        QTest::newRow("drawer: web on turns note and space off") << "drawer" << openAi << "ns" << "web" << none << "w" << old << "" << "" << 0;
        QTest::newRow("drawer: note off alone") << "drawer" << openAi << "n" << "note" << none << "" << old << "" << "" << 0;
        // Space is open under instant as well and again stands alone: "wn" becomes "s". No files
        // panel opens and no message is shown, unlike on the command screen.
        QTest::newRow("drawer instant: chosen spaces turn the rest off") << "drawer" << instant << "wn" << "space" << std::optional(ab) << "s" << ab << "" << "" << 0;
        QTest::newRow("drawer: space off keeps the ids") << "drawer" << openAi << "s" << "space" << none << "" << old << "" << "" << 0;
    }
    void toggles()
    {
        QFETCH(QString, policy);
        QFETCH(QString, model);
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(std::optional<QStringList>, chosen);
        QFETCH(QString, expected);
        QFETCH(QStringList, expectedIds);
        QFETCH(QString, refusal);
        QFETCH(QString, snack);
        QFETCH(int, clearedWebPages);
        FakeHost host;
        FakeUi ui;
        ui.chosen = chosen;
        host.fields = fieldsOf(model, start, {QStringLiteral("old")});
        ChatControls controls(policyNamed(policy), host, ui);
        // An action other than "web", "note" and "space" runs the sidebar's chooser.
        if (action == QLatin1String("web"))
            testing::await(controls.toggleWebSearchMode());
        else if (action == QLatin1String("note"))
            testing::await(controls.toggleNoteSearchMode());
        else if (action == QLatin1String("space"))
            testing::await(controls.toggleSpaceSearchMode());
        else
            testing::await(controls.chooseSpacesFromSidebar());
        QCOMPARE(flagsOf(host.fields), expected);
        QCOMPARE(host.fields.selectedSpaceIds, expectedIds);
        QCOMPARE(host.fields.selectedModel, model);
        // Turns only the first refusal into the row's word, so the size check below is needed to
        // catch a second one.
        const QString shown = ui.refusals.isEmpty() ? QString()
                              : ui.refusals[0] == ChatRefusal::noteSearch ? QStringLiteral("note")
                                                                          : QStringLiteral("space");
        QCOMPARE(shown, refusal);
        QVERIFY(ui.refusals.size() <= 1);
        // A refused toggle must stop before its first effect: no write, and no chooser opened
        // behind the alert.
        if (!refusal.isEmpty()) {
            QCOMPARE(host.applied, 0);
            QCOMPARE(ui.choosers, 0);
        }
        // Joined rather than indexed, so an unexpected second message also breaks the comparison.
        QCOMPARE(ui.snacks.join('|'), snack);
        QCOMPARE(host.clearedWebPages, clearedWebPages);
    }

    // The refusal alerts carry the texts of their mode.
    void refusalTexts()
    {
        const command::ChatRefusalText note = command::refusalText(ChatRefusal::noteSearch);
        QCOMPARE(note.title, QStringLiteral("Note Search 이용이 불가합니다"));
        QVERIFY(note.text.startsWith(QStringLiteral("Note Search는 instant에서 사용할 수 없습니다.\n\n")));
        const command::ChatRefusalText space = command::refusalText(ChatRefusal::spaceSearch);
        QCOMPARE(space.title, QStringLiteral("Space Search 이용이 불가합니다"));
        QVERIFY(space.text.endsWith(QStringLiteral("Space Search 모드를 사용하려면 플래그십 모델 (OpenAI, Claude, Gemini 또는 Grok)을 선택하세요.")));
    }

    // For the panel the banner needs a model other than instant with web and space off; the
    // command screen also needs the files panel closed, and the drawer does not show it at all.
    void theBannerRule_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("panel, all off") << "panel" << openAi << "" << true;
        QTest::newRow("panel, note does not matter") << "panel" << openAi << "n" << true;
        QTest::newRow("panel, web") << "panel" << openAi << "w" << false;
        QTest::newRow("panel, space") << "panel" << openAi << "s" << false;
        QTest::newRow("panel, instant") << "panel" << instant << "" << false;
        QTest::newRow("panel ignores the files panel") << "panel" << openAi << "f" << true;
        QTest::newRow("command, files panel") << "command" << openAi << "f" << false;
        QTest::newRow("command, all off") << "command" << openAi << "n" << true;
        QTest::newRow("drawer never") << "drawer" << openAi << "" << false;
    }
    void theBannerRule()
    {
        QFETCH(QString, policy);
        QFETCH(QString, model);
        QFETCH(QString, flags);
        QFETCH(bool, wanted);
        QCOMPARE(ChatControls::webContentPanelWanted(policyNamed(policy), fieldsOf(model, flags, {})), wanted);
        // Only a change is written.
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(model, flags, {});
        // The field already holds the rule's result, so the update has nothing to change and must
        // not write.
        host.fields.showWebContentPanel = wanted;
        ChatControls controls(policyNamed(policy), host, ui);
        controls.updateWebContentPanelVisibility();
        QCOMPARE(host.applied, 0);
    }

    // Two controls share one host, so a switch made through the panel shows in the drawer's label
    // as well. Neither keeps a scope of its own.
    void theScopeSwitch()
    {
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(openAi, "n", {});
        ChatControls panel(ChatControlsPolicy::notePanel(), host, ui);
        ChatControls drawer(ChatControlsPolicy::drawer(), host, ui);
        QCOMPARE(panel.scopeLabel(), QStringLiteral("전체"));
        panel.togglePublic();
        QVERIFY(!host.fields.isPublic);
        QCOMPARE(panel.scopeLabel(), QStringLiteral("내 노트만"));
        // The same private scope has a shorter label in the drawer than in the panel and on the
        // command screen.
        QCOMPARE(drawer.scopeLabel(), QStringLiteral("내것만"));
        QCOMPARE(ChatControls::scopeLabel(ChatControlsPolicy::commandScreen(), false), QStringLiteral("내 노트만"));
        drawer.togglePublic();
        QVERIFY(host.fields.isPublic);
        // With this model and only note on, the panel's banner rule would give true, yet no "b"
        // appears: switching the scope does not recompute the banner.
        QCOMPARE(flagsOf(host.fields), QStringLiteral("n"));
    }

    void theWebButton()
    {
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(instant, "", {});
        ChatControls panel(ChatControlsPolicy::notePanel(), host, ui);
        ChatControls command(ChatControlsPolicy::commandScreen(), host, ui);
        // Under instant the panel's button looks active although the web flag is off, and it
        // cannot be tapped. On the command screen it can be, matching the rows where web flips
        // under instant.
        QVERIFY(panel.webButtonActive());
        QVERIFY(!panel.webButtonTappable());
        QVERIFY(command.webButtonTappable());
        host.fields = fieldsOf(openAi, "", {});
        QVERIFY(!panel.webButtonActive());
        QVERIFY(panel.webButtonTappable());
    }

    // Stored Human, Human, AI (out of order, one without a time, which counts
    // as now) give one pair: the second question with the answer. An answer
    // without a question and other roles are skipped.
    void theMemoryIsRebuiltFromTheRoom()
    {
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(openAi, "", {});
        host.room = QStringLiteral("room");
        // By time the order is 먼저 (09:00), 다시 and the System message (09:01), 대답 (09:02), then 늦은
        // 답. The second question replaces the unanswered first one and pairs with 대답, which leaves
        // no question for 늦은 답.
        host.stored = {message("AI", "대답", 2), message("Human", "먼저", 0), message("AI", "늦은 답", std::nullopt),
                       message("Human", "다시", 1), message("System", "알림", 1)};
        // Must be gone afterwards, which shows that the memory is reset before the replay and not
        // just extended.
        host.memory << QStringLiteral("stale");
        ChatControls controls(ChatControlsPolicy::notePanel(), host, ui);
        testing::await(controls.toggleNoteSearchMode());
        QCOMPARE(host.memory, (QStringList{preamble, "general", "다시", "대답"}));
        QCOMPARE(flagsOf(host.fields), QStringLiteral("nb"));
        QCOMPARE(host.loads, 1);
    }

    void theMemoryStaysWithoutUserOrRoom()
    {
        // The first pass has a room but no user, the second a user but no room; either gap is
        // enough to skip the load.
        for (const bool signedIn : {false, true}) {
            FakeHost host;
            FakeUi ui;
            host.fields = fieldsOf(openAi, "", {});
            host.user = signedIn ? std::optional(QStringLiteral("ann")) : std::nullopt;
            host.room = signedIn ? std::nullopt : std::optional(QStringLiteral("room"));
            host.memory << QStringLiteral("kept");
            ChatControls controls(ChatControlsPolicy::commandScreen(), host, ui);
            testing::await(controls.toggleWebSearchMode());
            QCOMPARE(host.loads, 0);
            QCOMPARE(host.memory.last(), QStringLiteral("kept"));
            // The skipped rebuild does not stop the toggle: web is still switched on.
            QVERIFY(host.fields.isWebSearchMode);
        }
    }

    // A failed load ends the toggle before its flag changes; the memory stays.
    void aFailedRebuildLeavesTheFlag()
    {
        FakeHost host;
        FakeUi ui;
        // The chooser has an answer ready, so a count of zero openings shows that the rebuild
        // runs, and fails, before the user is asked.
        ui.chosen = QStringList{QStringLiteral("a")};
        host.fields = fieldsOf(openAi, "", {});
        host.room = QStringLiteral("room");
        host.loadFails = true;
        host.memory << QStringLiteral("kept");
        ChatControls controls(ChatControlsPolicy::commandScreen(), host, ui);
        // These three calls return normally although the load throws: the toggles keep the error
        // to themselves, while preserveMemoryOnModeSwitch, called directly at the end, passes it
        // on.
        testing::await(controls.toggleNoteSearchMode());
        testing::await(controls.toggleSpaceSearchMode());
        testing::await(controls.chooseSpacesFromSidebar());
        QCOMPARE(host.applied, 0);
        QCOMPARE(ui.choosers, 0);
        // The memory may be reset only after the messages have arrived; a reset before the load
        // would have lost this entry.
        QCOMPARE(host.memory.last(), QStringLiteral("kept"));
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(controls.preserveMemoryOnModeSwitch()));
    }

    // Taps made while a rebuild is in flight are not blocked: each flips the
    // flag once, when its own rebuild ends.
    void tapsDuringARebuildEachFlipOnce()
    {
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(openAi, "", {});
        host.room = QStringLiteral("room");
        host.holdLoads = true;
        ChatControls controls(ChatControlsPolicy::commandScreen(), host, ui);
        // A QCoro task starts running when it is called, so both toggles have reached their gates
        // before either is awaited.
        QCoro::Task<> first = controls.toggleNoteSearchMode();
        QCoro::Task<> second = controls.toggleNoteSearchMode();
        QCOMPARE(host.gates.size(), 2);
        QVERIFY(!host.fields.isNoteSearchMode);
        host.gates[0].setValue();
        // Opening a gate resumes the waiting toggle inside setValue, so the flag can be checked
        // without running the event loop.
        QVERIFY(host.fields.isNoteSearchMode);
        host.gates[1].setValue();
        // The second toggle reads the flag when its load ends, not when it was tapped: off, on,
        // off. Had both used the value at the tap, note would now be on.
        QVERIFY(!host.fields.isNoteSearchMode);
        // Both have finished by now; awaiting them brings out an exception that either may have
        // ended with.
        testing::await(std::move(first));
        testing::await(std::move(second));
    }

    // A room opened while the messages of the previous one loaded keeps its own memory.
    void aRoomChangedDuringTheRebuildKeepsItsMemory()
    {
        FakeHost host;
        FakeUi ui;
        host.fields = fieldsOf(openAi, "", {});
        host.room = QStringLiteral("room");
        host.stored = {message("Human", "q", 0), message("AI", "a", 1)};
        host.holdLoads = true;
        ChatControls controls(ChatControlsPolicy::notePanel(), host, ui);
        QCoro::Task<> rebuild = controls.preserveMemoryOnModeSwitch();
        // The load for "room" is still held when the view moves on, so its messages arrive for a
        // room that is no longer open.
        host.room = QStringLiteral("other");
        host.memory << QStringLiteral("other room");
        host.gates[0].setValue();
        testing::await(std::move(rebuild));
        // A replay would have reset the memory and left the answer "a" as its last entry.
        QCOMPARE(host.memory.last(), QStringLiteral("other room"));
    }
};

// Creates a QCoreApplication, which gives the awaits an event loop; nothing here needs a screen.
QTEST_GUILESS_MAIN(ChatControlsTest)
#include "chat_controls_test.moc"
