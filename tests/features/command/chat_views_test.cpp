// The chat's keys and scroll follower in a bare view over the command
// screen's state (devserver and model fakes on loopback, widgets offscreen):
// Enter sends and Shift+Enter adds line breaks at the end, whatever Shift did
// before; the list follows a growing answer only while near its end.

#include "chat_harness_view.h"
#include "chat_road_fixture.h"

#include <QScrollBar>
#include <QTest>

using namespace vantorel;
using command::ChatEntry;

class ChatViewsTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;

    static QList<ChatEntry> filler(int pairs)
    {
        QList<ChatEntry> entries;
        for (int i = 0; i < pairs; ++i)
            entries << ChatEntry::question(QStringLiteral("질문 %1").arg(i)) << ChatEntry::answer(QStringLiteral("답 %1\n둘째 줄").arg(i));
        return entries;
    }
    static int gap(const QScrollBar* bar) { return bar->maximum() - bar->value(); }

private slots:
    void initTestCase() { world.start(); }
    void cleanupTestCase() { world.stop(); }

    void enterSendsShiftEnterBreaksLines()
    {
        world.openai->setReply(testing::ModelScript{{"보냄"}});
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        testing::ChatHarnessView view(*screen);
        view.resize(400, 500);
        view.show();
        view.input->setFocus();
        view.input->setPlainText(QStringLiteral("가나다"));
        QTextCursor caret = view.input->textCursor();
        caret.setPosition(1);
        view.input->setTextCursor(caret);
        // A Shift pressed and released while the input had no focus leaves nothing behind.
        QTest::keyPress(&view, Qt::Key_Shift);
        QTest::keyClick(view.input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(view.input, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(view.input->toPlainText(), QStringLiteral("가나다\n\n"));
        QCOMPARE(view.input->textCursor().position(), 5);
        QVERIFY(screen->conversation().isEmpty());

        view.input->setPlainText(QStringLiteral("보내기"));
        QTest::keyClick(view.input, Qt::Key_Return);
        QVERIFY(testing::waitFor([&] { return screen->conversation().size() == 2 && screen->canSend(); }));
        QCOMPARE(screen->conversation()[0], ChatEntry::question("보내기"));
        QCOMPARE(view.input->toPlainText(), QString());
        QCOMPARE(view.list->item(1)->text(), QStringLiteral("보냄"));
    }

    // Scrolled up by more than 80 px the list stays while the answer grows; a new question brings it to the end.
    void followsOnlyNearTheEnd()
    {
        QStringList pieces;
        for (int i = 0; i < 30; ++i)
            pieces << QStringLiteral("줄 %1\n").arg(i);
        world.openai->setReply(testing::ModelScript{pieces});
        const auto screen = world.commandScreen();
        QVERIFY(screen);
        testing::ChatHarnessView view(*screen);
        view.resize(400, 400);
        view.show();
        QScrollBar* bar = view.list->verticalScrollBar();

        // A room with many messages opens at its end.
        screen->showRoom(std::nullopt, filler(30));
        QVERIFY(testing::waitFor([&] { return bar->maximum() > 300 && gap(bar) <= 1 && view.autoScroll->ticksLeft() == 0; }));

        bar->setValue(bar->maximum() - 200);
        QVERIFY(!view.autoScroll->stickToBottom());
        const int kept = bar->value();
        screen->setWebSearchMode(false);
        world.backend->setReply({.body = testing::FakeChatBackend::textEvent(pieces.join(QString()))});
        screen->setWebSearchMode(true);
        screen->setNoteSearchMode(true);
        world.openai->setScript([&](const testing::RecordedRequest&) { return testing::ModelScript{{"{\"keywords\": []}"}}; });

        // The question itself forces the end; scrolling up during the answer keeps the list where the user put it.
        bool done = false;
        [](command::CommandScreenState* s, bool* d) -> QCoro::Task<> {
            co_await s->onSubmitted(QStringLiteral("긴 답을 주세요"));
            *d = true;
        }(screen.get(), &done);
        QVERIFY(testing::waitFor([&] { return gap(bar) <= 1; }));
        QVERIFY(kept < bar->value());
        QVERIFY(testing::waitFor([&] { return !screen->conversation().isEmpty() && screen->conversation().last().isQuestion() == false && !screen->conversation().last().text("AI").isEmpty() && !screen->isResponseComplete(); }));
        bar->setValue(bar->maximum() - 200);
        const int readingAt = bar->value();
        QVERIFY(testing::waitFor([&] { return done; }, 15000));
        QCOMPARE(bar->value(), readingAt);
        QVERIFY(gap(bar) > 200);

        // Near the end (within 80 px) it follows again, in at least six steps, the last two animated.
        bar->setValue(bar->maximum() - 60);
        QVERIFY(view.autoScroll->stickToBottom());
        view.list->addItem(QStringLiteral("더\n더\n더\n더"));
        view.autoScroll->markNeedsScrollToBottom(true, false);
        QCOMPARE(view.autoScroll->ticksLeft(), command::ChatAutoScroll::minimumSteps);
        QVERIFY(testing::waitFor([&] { return gap(bar) <= 1 && view.autoScroll->ticksLeft() == 0; }));
    }
};

QTEST_MAIN(ChatViewsTest)
#include "chat_views_test.moc"
