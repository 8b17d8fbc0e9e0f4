// The command screen's conversation for real, over its state on the
// devserver with the model fake: the text rewrites before rendering, what an
// entry shows for its kind and sources, the copy action, a streamed piece that
// touches only the last entry, link pills that open only web and mail
// addresses, and the mind map in the side panel (1000 px) or a dialog (999 px).

#include "chat_road_fixture.h"
#include "common/mind_map/markmap_dialog.h"
#include "common/rich_text/markdown_link_pill.h"
#include "common/rich_text/markdown_view.h"
#include "common/sources/source_button.h"
#include "features/command/views/command_screen/message_entry.h"
#include "features/command/views/command_screen/message_list.h"
#include "features/command/views/command_screen/message_source_text.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using command::ChatEntry;
using command::MessageEntry;
using command::MessageList;
using common::SnackBarColor;
using testing::waitFor;

namespace {

// Note data is set explicitly to an empty QVariant, so an entry built here carries sources only.
// Passing std::nullopt means no source data at all, which differs from a ChatResponse whose two
// lists are empty.
ChatEntry answerWith(const QString& text, std::optional<common::ai::ChatResponse> urls)
{
    return ChatEntry::answer(text).with(ChatEntry::urlData, command::urlValue(urls)).with(ChatEntry::noteData, QVariant());
}

// The title is the same for each page; tests tell pages apart by address only.
common::ai::UrlInfo page(const QString& url)
{
    common::ai::UrlInfo info;
    info.title = QStringLiteral("기사");
    info.url = url;
    return info;
}

} // namespace

// All tests share one world, started once, but each opens its own state and window. A test that
// depends on the model's reply must therefore reset the fakes itself before it sets a script.
class CommandMessagesTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;

    // Member order matters here: members are destroyed last to first, so the window and the list
    // it owns go before the state the list was built on. The list is a plain pointer because its
    // parent deletes it.
    struct View {
        std::unique_ptr<command::CommandScreenState> state;
        std::unique_ptr<testing::SnackBarRecorder> window;
        MessageList* list = nullptr;
    };
    // QVERIFY returns from a void function only, so a failed start is passed on as a View whose
    // state, window and list are null. Callers check v.state before touching anything else.
    View open(int width = 1000)
    {
        View v;
        v.state = world.commandScreen();
        if (!v.state)
            return v;
        v.window = std::make_unique<testing::SnackBarRecorder>();
        v.window->resize(width, 700);
        auto* column = new QVBoxLayout(v.window.get());
        // Without margins the list gets the full window width, so the width a test passes in is
        // also the width the list has to work with.
        column->setContentsMargins(0, 0, 0, 0);
        v.list = new MessageList(*v.state, v.window.get());
        column->addWidget(v.list);
        // The window has to be shown, because tests below rely on real layouts, on visible widgets
        // and on positions inside the viewport.
        v.window->show();
        return v;
    }

private slots:
    void initTestCase() { world.start(); }
    void cleanupTestCase() { world.stop(); }

    void sourceText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Each break tag becomes two blanks, two slashes and one blank, whatever its case or
        // closing slash. The cell's own blank stays behind it: "d<BR/> |" turns into "d  //  |",
        // with two blanks before the bar.
        QTest::newRow("break in a table row") << QStringLiteral("| a | b<br>c |\n|---|---|\n| d<BR/> | e<br /> |\n")
                                              << QStringLiteral("| a | b  // c |\n|---|---|\n| d  //  | e  //  |\n");
        // The rewrite works line by line: only the middle line, which begins and ends with a bar,
        // changes. The prose lines around it keep their tags, even the one at the very end of the
        // text.
        QTest::newRow("break outside a table") << QStringLiteral("첫 줄<br>둘째 줄\n| x<br>y |\n끝<br>")
                                               << QStringLiteral("첫 줄<br>둘째 줄\n| x  // y |\n끝<br>");
        // The same row as above, but with no newline after it, must come through untouched: a line
        // counts as a table row only once its line break is there.
        QTest::newRow("table line without its line break") << QStringLiteral("| x<br>y |") << QStringLiteral("| x<br>y |");
        // Blanks between the last bar and the newline do not stop a line from being a table row,
        // and they are kept as they were.
        QTest::newRow("blanks after the last bar") << QStringLiteral("| x<br>y |  \n") << QStringLiteral("| x  // y |  \n");
        QTest::newRow("article citation")
            << QStringLiteral("출처 [🔗 제목, [기사 링크](https://www.news.example.com/a/1)] 참고")
            << QStringLiteral("출처 [🔗 example](https://www.news.example.com/a/1)] 참고");
        // One finished pill anywhere in the text switches the citation rewrite off for the whole
        // text, so the second, still nested citation is expected unchanged too.
        QTest::newRow("a pill already there keeps the citation")
            << QStringLiteral("[🔗 site](https://a.example.org) 그리고 [🔗 제목, [기사 링크](https://b.example.org)]")
            << QStringLiteral("[🔗 site](https://a.example.org) 그리고 [🔗 제목, [기사 링크](https://b.example.org)]");
    }
    // The rewrite is a free function on strings, so these rows need neither a window nor the
    // server.
    void sourceText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(command::processSourceText(text), shown);
    }

    // What each entry shows, by its kind, place and sources.
    void entriesShowTheirParts()
    {
        View v = open();
        QVERIFY(v.state);
        // Left with empty lists on purpose: a response that is present but cites nothing must look
        // the same as one without sources.
        common::ai::ChatResponse empty;
        common::ai::ChatResponse cited;
        cited.referencedUrls = {page(QStringLiteral("https://example.com/a"))};
        notes::ChatResponseWithNotes withNotes{QStringLiteral("노트 답"), {}};
        notes::NoteReference note;
        note.id = QStringLiteral("n1");
        note.title = QStringLiteral("회의록");
        // The same note is listed twice, and the button below must say 2: the count is the length
        // of the list, with no merging of equal ids.
        withNotes.notes = {note, note};
        // Positions matter in the checks that follow: 0 is the question, 1 has empty lists, 2
        // cites a page, 3 has notes, and 4 is an answer with no text in last place.
        v.state->showRoom(QStringLiteral("room"),
                          {ChatEntry::question(QStringLiteral("질문")), answerWith(QStringLiteral("두 빈 목록"), empty),
                           answerWith(QStringLiteral("인용"), cited),
                           ChatEntry::answer(QStringLiteral("노트 답")).with(ChatEntry::urlData, QVariant()).with(ChatEntry::noteData, QVariant::fromValue(withNotes)),
                           ChatEntry::answer(QString())});
        QVERIFY(waitFor([&] { return v.list->entries().size() == 5; }));
        const QList<MessageEntry*> e = v.list->entries();
        QVERIFY(e[0]->findChild<QLabel*>(QStringLiteral("questionText")));
        QCOMPARE(e[0]->findChild<QLabel*>(QStringLiteral("questionText"))->text(), QStringLiteral("질문"));
        // Two empty lists give no source button; one cited page does.
        QVERIFY(e[1]->findChild<QLabel*>(QStringLiteral("answerLogo")));
        QVERIFY(!e[1]->findChild<common::SourceButton*>(QStringLiteral("answerSourceButton")));
        // The object name is needed in the lookup, since the waiting indicator is a SourceButton
        // as well and a search by type alone could not tell them apart.
        auto* source = e[2]->findChild<common::SourceButton*>(QStringLiteral("answerSourceButton"));
        QVERIFY(source);
        QCOMPARE(source->face(), common::SourceButton::Face::pill);
        auto* notesButton = e[3]->findChild<QPushButton*>(QStringLiteral("answerNotesButton"));
        QVERIFY(notesButton);
        // Only the end of the label is compared, which leaves anything in front of the count free
        // to change.
        QVERIFY(notesButton->text().endsWith(QStringLiteral("참조된 노트 2개")));
        // The last answer without text is only the waiting indicator; no actions under the others.
        QVERIFY(!e[4]->findChild<QLabel*>(QStringLiteral("answerLogo")));
        QVERIFY(e[4]->findChild<common::SourceButton*>(QStringLiteral("waitingIndicator")));
        QVERIFY(!e[3]->findChild<QToolButton*>(QStringLiteral("answerCopy")));

        // Pressing the sources puts them in the state for the right drawer.
        int drawers = 0;
        // Connected before the click so that the request cannot be missed. The button itself opens
        // nothing here: it fills the state and asks for the drawer through this signal.
        connect(v.state.get(), &command::CommandScreenState::referencesDrawerRequested, this, [&] { ++drawers; });
        testing::click(notesButton);
        QVERIFY(waitFor([&] { return drawers == 1; }));
        QVERIFY(v.state->showNoteReferences());
        QCOMPARE(v.state->currentNoteData()->notes.size(), 2);

        // Once a newer question follows, the empty answer is drawn with its logo.
        QList<ChatEntry> more = v.state->conversation();
        // The empty answer keeps index 4 but is no longer last, and being last is what made it a
        // waiting indicator.
        more << ChatEntry::question(QStringLiteral("다음"));
        v.state->showRoom(QStringLiteral("room"), more);
        QVERIFY(waitFor([&] { return v.list->entries().size() == 6; }));
        // Entries are read from the list again, not from e, because showing the room anew may have
        // replaced the widget at this index.
        QVERIFY(v.list->entries()[4]->findChild<QLabel*>(QStringLiteral("answerLogo")));
        QVERIFY(waitFor([&] { return !v.list->entries()[4]->findChild<common::SourceButton*>(QStringLiteral("waitingIndicator")); }));
    }

    // A growing answer re-lays only the last entry; the others keep their widgets and text.
    void streamedPieceTouchesOnlyTheLastEntry()
    {
        View v = open();
        QVERIFY(v.state);
        QList<ChatEntry> entries;
        // Six rounds of a question and an answer make 12 entries, so 11 of them come before the
        // one that grows.
        for (int i = 0; i < 6; ++i)
            entries << ChatEntry::question(QStringLiteral("q%1").arg(i)) << answerWith(QStringLiteral("## 답 %1\n\n본문").arg(i), std::nullopt);
        v.state->showRoom(QStringLiteral("room"), entries);
        QVERIFY(waitFor([&] { return v.list->entries().size() == 12; }));
        QTest::qWait(200); // the first layout settles
        // Widget pointers are recorded per index for comparison after the update. An entry without
        // a markdown view adds a null and an empty list, which keeps both lists in step with the
        // entries.
        QList<rich_text::MarkdownView*> views;
        QList<QList<QWidget*>> segments;
        for (MessageEntry* e : v.list->entries()) {
            views << e->markdownView();
            segments << (e->markdownView() ? e->markdownView()->segments() : QList<QWidget*>{});
        }
        // Paints and layouts of the earlier entries are counted from here on.
        int earlierRepaints = 0;
        // An event filter sees events before their target does. This one raises the count for
        // LayoutRequest alone and returns false, so each event still reaches the entry and the
        // layout behaves as usual.
        struct Counter : QObject {
            int* count;
            explicit Counter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::LayoutRequest)
                    ++*count;
                return false;
            }
        } counter(&earlierRepaints);
        // The condition i + 1 < size leaves out the last entry, which is expected to be laid out
        // again. The filter lives on the stack; Qt detaches it when it is destroyed, ahead of the
        // view.
        for (int i = 0; i + 1 < v.list->entries().size(); ++i)
            v.list->entries()[i]->installEventFilter(&counter);

        // The new text starts with the old one and only adds to its last paragraph, as a streamed
        // piece would.
        entries.last() = answerWith(QStringLiteral("## 답 5\n\n본문이 더 이어집니다"), std::nullopt);
        // The whole conversation is handed over again under the same room id, so it is up to the
        // list to find out that only one entry differs.
        v.state->showRoom(QStringLiteral("room"), entries);
        QVERIFY(waitFor([&] { return v.list->entries().last()->markdownView()->markdown().endsWith(QStringLiteral("이어집니다")); }));
        // A short pause lets layout requests that were posted late arrive before the count is
        // read.
        QTest::qWait(20);
        for (int i = 0; i + 1 < v.list->entries().size(); ++i) {
            // Equal pointers prove the view was kept; a rebuilt view with the same text would fail
            // here.
            QCOMPARE(v.list->entries()[i]->markdownView(), views[i]);
            if (views[i])
                QCOMPARE(views[i]->segments(), segments[i]);
        }
        // A single layout request in any of the 11 earlier entries fails the test.
        QCOMPARE(earlierRepaints, 0);
    }

    void copyGivesTheRawAnswer()
    {
        View v = open();
        QVERIFY(v.state);
        // The text holds a nested citation, which the rewrite changes for display, so the raw and
        // the shown text are bound to differ.
        const QString raw = QStringLiteral("답 [🔗 제목, [기사 링크](https://example.com/x)] | a<br>b |\n");
        v.state->showRoom(QStringLiteral("room"), {ChatEntry::question(QStringLiteral("q")), answerWith(raw, std::nullopt)});
        QToolButton* copy = nullptr;
        // The assignment inside the condition is intended: the lambda stores the button and yields
        // true once it exists.
        QVERIFY(waitFor([&] { return (copy = v.list->findChild<QToolButton*>(QStringLiteral("answerCopy"))); }));
        // Guards the clipboard check below: if both texts were equal, copying the shown text would
        // pass as well.
        QVERIFY(v.list->entries().last()->markdownView()->markdown() != raw);
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), raw);
        QCOMPARE(v.window->shown.last().message, QStringLiteral("답변이 클립보드에 복사되었습니다."));
    }

    // A pill opens only web and mail addresses; others are refused with a red message.
    void pillsRefuseOtherAddresses()
    {
        View v = open();
        QVERIFY(v.state);
        v.state->showRoom(QStringLiteral("room"), {ChatEntry::question(QStringLiteral("q")),
                                                   answerWith(QStringLiteral("보기 [열기](javascript:alert(1)) 끝"), std::nullopt)});
        QVERIFY(waitFor([&] { return v.list->entries().size() == 2; }));
        rich_text::MarkdownView* view = v.list->entries().last()->markdownView();
        // value(0) yields null for an empty list and qobject_cast passes null through, so an
        // answer without segments fails at the QVERIFY instead of crashing.
        auto* segment = qobject_cast<rich_text::MarkdownTextSegment*>(view->segments().value(0));
        QVERIFY(segment);
        auto* pills = segment->document()->findChild<rich_text::LinkPillObject*>();
        QVERIFY(pills);
        // A pill can be listed before it has a place. Its rectangle must be non-empty before its
        // centre is of any use as a click position.
        QVERIFY(waitFor([&] { return !pills->pills().isEmpty() && !pills->pills().first().rect.isEmpty(); }));
        const QPoint at = pills->pills().first().rect.center().toPoint();
        // Mouse events of a scroll area go to its viewport, so both halves of the click are sent
        // there and not to the segment itself.
        QTest::mousePress(segment->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(segment->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(waitFor([&] { return !v.window->shown.isEmpty(); }));
        QCOMPARE(v.window->shown.last().message, QStringLiteral("유효하지 않은 링크입니다."));
        QCOMPARE(v.window->shown.last().color, SnackBarColor::red);
    }

    void mindMapByWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panel");
        // The two rows sit on either side of the limit: 1000 still gets the panel, one pixel less
        // gets the dialog.
        QTest::newRow("1000 px: side panel") << 1000 << true;
        QTest::newRow("999 px: dialog") << 999 << false;
    }
    void mindMapByWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, panel);
        // The world outlives each data row, so whatever an earlier test or row left in the fakes
        // is cleared before the new script is set.
        world.resetFakes();
        world.openai->setReply(testing::ModelScript{{QStringLiteral("# 주제\n## 가지")}});
        View v = open(width);
        QVERIFY(v.state);
        v.state->showRoom(QStringLiteral("room"), {ChatEntry::question(QStringLiteral("q")), answerWith(QStringLiteral("긴 답"), std::nullopt)});
        QToolButton* mindMap = nullptr;
        QVERIFY(waitFor([&] { return (mindMap = v.list->findChild<QToolButton*>(QStringLiteral("answerMindMap"))); }));
        mindMap->click();
        // No events are processed between the click and this check, so the flag must be raised
        // within the click handler itself.
        QVERIFY(v.state->isGeneratingMindMap());
        if (panel) {
            // Both conditions are awaited together, so the checks after it never look at a panel
            // that is open while generation is still running.
            QVERIFY(waitFor([&] { return v.state->showMindMapPanel() && !v.state->isGeneratingMindMap(); }));
            QCOMPARE(v.state->currentMarkdown().value_or(QString()), QStringLiteral("# 주제\n## 가지"));
            QVERIFY(waitFor([&] { return !v.window->shown.isEmpty(); }));
            QCOMPARE(v.window->shown.last().message, QStringLiteral("🧠 마인드맵이 표시됩니다!"));
            QCOMPARE(v.window->shown.last().color, SnackBarColor::green);
        } else {
            common::MarkmapDialog* dialog = nullptr;
            QVERIFY(waitFor([&] { return (dialog = v.window->findChild<common::MarkmapDialog*>()); }));
            // Below the limit the result goes to the dialog only, and the panel flag in the state
            // must stay off.
            QVERIFY(!v.state->showMindMapPanel());
            QVERIFY(!v.state->isGeneratingMindMap());
            // The dialog belongs to the window, so it is closed before the view and its window are
            // torn down.
            dialog->reject();
        }
    }

    // A streamed answer longer than the list ends with the list at its very end,
    // the action row that appears once it is finished included.
    void aFinishedAnswerEndsAtTheBottom()
    {
        world.resetFakes();
        QStringList pieces;
        // Forty list lines, one per streamed piece, outgrow the 700 px window, so the list has to
        // scroll while the answer arrives.
        for (int i = 0; i < 40; ++i)
            pieces << QStringLiteral("- 항목 %1\n").arg(i);
        world.openai->setReply(testing::ModelScript{pieces});
        View v = open(1000);
        QVERIFY(v.state);
        v.state->setWebSearchMode(false);
        testing::await(v.state->onSubmitted(QStringLiteral("긴 목록")));
        QVERIFY(v.state->isResponseComplete());
        QToolButton* copy = nullptr;
        // Existing is not enough: the button must be visible, since its row adds height below the
        // answer after the last piece.
        QVERIFY(waitFor([&] { return (copy = v.list->findChild<QToolButton*>(QStringLiteral("answerCopy"))) && copy->isVisible(); }));
        QScrollBar* bar = v.list->verticalScrollBar();
        const auto atTheEnd = [&] {
            // The button's rectangle is translated into viewport coordinates, so being contained
            // there means it is fully on screen.
            const QRect copyInView(copy->mapTo(v.list->viewport(), QPoint(0, 0)), copy->size());
            // A maximum above 0 rules out a list too short to scroll, which would count as "at the
            // end" without proving anything. One pixel of slack is allowed: with a maximum of 900,
            // a value of 899 passes and 898 does not.
            return bar->maximum() > 0 && bar->maximum() - bar->value() <= 1 && v.list->viewport()->rect().contains(copyInView);
        };
        QVERIFY2(waitFor(atTheEnd), qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    }

    // For looking at by hand: an answer with link pills, a table and code (VANTOREL_SCREENSHOT_DIR).
    void answerScreenshot()
    {
        // Without a target folder the test is reported as skipped, so ordinary runs neither spend
        // time here nor fail.
        if (testing::screenshotFolder().isEmpty())
            QSKIP("no screenshot folder");
        View v = open(1000);
        QVERIFY(v.state);
        // The chat area's white page.
        QPalette ground = v.window->palette();
        ground.setColor(QPalette::Window, Qt::white);
        v.window->setPalette(ground);
        v.window->setAutoFillBackground(true);
        common::ai::ChatResponse cited;
        cited.referencedUrls = {page(QStringLiteral("https://www.news.example.com/a/1"))};
        // One answer covers a nested citation, an ordinary link, a table cell with a break tag and
        // a code block, so a single picture shows them all.
        const QString answer = QStringLiteral(
            "## 회의 요약\n\n이번 주 **일정**은 [🔗 제목, [기사 링크](https://www.news.example.com/a/1)] 기사와 "
            "[공식 문서](https://docs.example.org/guide)를 참고했습니다.\n\n| 항목 | 내용 |\n|---|---|\n| 예산 | 1차<br>2차 |\n| 기한 | 3월 |\n\n"
            "```python\nprint(\"안녕\")\n```\n");
        v.state->showRoom(QStringLiteral("room"), {ChatEntry::question(QStringLiteral("이번 주 회의 내용을 정리해 줘")), answerWith(answer, cited)});
        QVERIFY(waitFor([&] { return v.list->findChild<QToolButton*>(QStringLiteral("answerCopy")); }));
        QTest::qWait(300);
        testing::saveScreenshot(v.window.get(), QStringLiteral("answer_with_pills"));
    }

    void mindMapFailureIsReported()
    {
        View v = open();
        QVERIFY(v.state);
        v.state->showRoom(QStringLiteral("room"), {ChatEntry::question(QStringLiteral("q")), answerWith(QStringLiteral("답"), std::nullopt)});
        QToolButton* mindMap = nullptr;
        QVERIFY(waitFor([&] { return (mindMap = v.list->findChild<QToolButton*>(QStringLiteral("answerMindMap"))); }));
        // A label outside the catalogue has no key.
        v.state->setSelectedModel(QStringLiteral("no-such-model"));
        // The click comes after the model has been changed, so it is this request that meets the
        // unknown label. The fake's reply plays no part, which is why it is not scripted here.
        mindMap->click();
        // The message alone would not do: the generating flag must drop as well, or the screen
        // would look busy after a failure.
        QVERIFY(waitFor([&] { return !v.window->shown.isEmpty() && !v.state->isGeneratingMindMap(); }));
        // Only the fixed beginning is compared; the rest is the error's own text.
        QVERIFY(v.window->shown.last().message.startsWith(QStringLiteral("마인드맵 생성 오류: ")));
        QCOMPARE(v.window->shown.last().color, SnackBarColor::red);
        QVERIFY(!v.state->showMindMapPanel());
    }
};

QTEST_MAIN(CommandMessagesTest)
#include "command_messages_test.moc"
