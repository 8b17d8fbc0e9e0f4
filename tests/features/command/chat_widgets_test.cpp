// The chat views' shared widgets on their own: the message input's keys, its
// growth and its send button, the scope switch, the source pills, and the
// link opener that opens only web and mail addresses.

#include "../../common/recording_url_opener.h"
#include "chat_screen_grab.h"
#include "features/command/view_models/chat/chat_entry.h"
#include "features/command/views/chat/chat_link.h"
#include "features/command/views/chat/chat_message_input.h"
#include "features/command/views/chat/public_private_toggle.h"
#include "features/command/views/chat/source_pills.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include "common/theme/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;
using command::ChatEntry;
using command::ChatMessageInput;

// Each test builds its widgets anew on the stack, so no state passes from one to the next.
// Children made with new belong to the test's window and are deleted with it, which is why they
// are never deleted by hand.
class ChatWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row sets text, caret, key and flags, and then states the text, caret and sent messages
    // expected after one press and release. An empty sent list means that submitted must not be
    // emitted.
    void inputKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<int>("expectedCaret");
        QTest::addColumn<QStringList>("sent");
        // Qt has two codes here: Key_Return is the main key and Key_Enter the one on the keypad.
        // The rows depend on the difference, since just the first one sends or breaks lines.
        const int ret = Qt::Key_Return;
        const int pad = Qt::Key_Enter;
        // The caret stands between b and c, yet the break is added after c and the caret moves to
        // the end: three characters and the break make 4.
        QTest::newRow("shift+enter mid-text breaks at the end") << "abc" << 2 << ret << true << false << false << "abc\n" << 4 << QStringList{};
        // The message keeps its outer blanks, and the input keeps its text and caret after
        // sending. Emptying the field is therefore left to whoever handles submitted.
        QTest::newRow("enter sends the untrimmed text") << " hi " << 1 << ret << false << false << false << " hi " << 1 << QStringList{" hi "};
        // Blanks are trimmed for the check on emptiness, though not for the message that is sent.
        QTest::newRow("three blanks send nothing") << "   " << 3 << ret << false << false << false << "   " << 3 << QStringList{};
        QTest::newRow("an empty input sends nothing") << "" << 0 << ret << false << false << false << "" << 0 << QStringList{};
        QTest::newRow("keypad enter is ignored") << "hi" << 2 << pad << false << false << false << "hi" << 2 << QStringList{};
        QTest::newRow("shift+keypad enter is ignored") << "hi" << 1 << pad << true << false << false << "hi" << 1 << QStringList{};
        // Auto-repeat events are dropped, so holding the key down cannot send the same text again
        // or, with Shift, pile up line breaks.
        QTest::newRow("a held-down enter is ignored") << "hi" << 2 << ret << false << true << false << "hi" << 2 << QStringList{};
        QTest::newRow("a held-down shift+enter is ignored") << "hi" << 2 << ret << true << true << false << "hi" << 2 << QStringList{};
        QTest::newRow("nothing is sent while an answer streams") << "hi" << 2 << ret << false << false << true << "hi" << 2 << QStringList{};
        // Streaming blocks sending but not editing, so the next question can be written meanwhile.
        // The caret goes from 0 to the end at 3.
        QTest::newRow("shift+enter still breaks while streaming") << "가나" << 0 << ret << true << false << true << "가나\n" << 3 << QStringList{};
    }
    void inputKeys()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(bool, repeat);
        QFETCH(bool, streaming);
        QFETCH(QString, expectedText);
        QFETCH(int, expectedCaret);
        QFETCH(QStringList, sent);
        ChatMessageInput input;
        input.show();
        input.setPlainText(text);
        QTextCursor cursor = input.textCursor();
        // The caret is placed after setPlainText, which resets it to the start of the text.
        cursor.setPosition(caret);
        input.setTextCursor(cursor);
        input.setStreaming(streaming);
        QStringList got;
        // Connected before the key events are sent, since a signal emitted earlier would be
        // missed.
        connect(&input, &ChatMessageInput::submitted, this, [&](const QString& t) { got << t; });
        // A real keypad Enter carries KeypadModifier, so it is added for that key to make the
        // event look like one from the keyboard.
        const Qt::KeyboardModifiers modifiers = (shift ? Qt::ShiftModifier : Qt::NoModifier) | (key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // The events are built by hand because QTest::keyClick has no argument for auto-repeat.
        // The repeat flag goes into the press and the release alike.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(&input, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(&input, &release);
        QCOMPARE(input.toPlainText(), expectedText);
        QCOMPARE(input.textCursor().position(), expectedCaret);
        // Compares the whole list, so a message sent twice, for instance on the press and again on
        // the release, fails as well.
        QCOMPARE(got, sent);
    }

    // One line when empty, one more per line up to five, then it scrolls.
    void inputGrowsToFiveLines()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* input = new ChatMessageInput(&window);
        column->addWidget(input);
        // The stretch takes the spare height of the window, so the input's height follows its own
        // lines and not the layout.
        column->addStretch();
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(input->visibleLines(), 1);
        // Kept as the reference for the end of the test, where the cleared input must return to
        // exactly this height.
        const int oneLine = input->height();
        QStringList lines{QStringLiteral("줄 1")};
        int previous = oneLine;
        // Goes two lines past the limit: for n from 2 to 5 the height must grow each time, and for
        // 6 and 7 it must equal the height reached at five.
        for (int n = 2; n <= 7; ++n) {
            lines << QStringLiteral("줄 %1").arg(n);
            input->setPlainText(lines.join('\n'));
            // Waits instead of comparing at once, because the new line count may need a turn of
            // the event loop to take effect.
            QVERIFY(testing::waitFor([&] { return input->visibleLines() == std::min(n, 5); }));
            if (n <= 5) {
                QVERIFY(input->height() > previous);
                previous = input->height();
            } else {
                QCOMPARE(input->height(), previous);
            }
        }
        QCOMPARE(input->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        // The range above 0 shows that the seven lines really do not fit and can be scrolled to.
        QVERIFY(input->verticalScrollBar()->maximum() > 0);
        input->clear();
        // Shrinking is checked too: after clear() the height, the line count and the scroll bar
        // policy go back to the state of an empty input.
        QVERIFY(testing::waitFor([&] { return input->visibleLines() == 1; }));
        QCOMPARE(input->height(), oneLine);
        QCOMPARE(input->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // The send button is active exactly when the trimmed text is not empty and no answer streams.
    void sendButtonFollowsTextAndStreaming()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* input = new ChatMessageInput(&window);
        // The button is given the input it serves. It reads the text and the streaming state from
        // there, so the test changes just the input and then looks at the button.
        auto* send = new command::ChatSendButton(input, &window);
        column->addWidget(input);
        column->addWidget(send);
        window.show();
        QSignalSpy submitted(input, &ChatMessageInput::submitted);
        QVERIFY(!send->isEnabled());
        // Blanks and a line break together still count as empty after trimming.
        input->setPlainText(QStringLiteral("  \n "));
        QVERIFY(!send->isEnabled());
        input->setPlainText(QStringLiteral(" 질문 "));
        QVERIFY(send->isEnabled());
        input->setStreaming(true);
        QVERIFY(!send->isEnabled());
        // Calls submit() directly, past the disabled button, to show that the input itself refuses
        // to send while an answer streams.
        input->submit();
        QCOMPARE(submitted.size(), 0);
        input->setStreaming(false);
        QVERIFY(send->isEnabled());
        testing::click(send);
        QCOMPARE(submitted.size(), 1);
        // The button sends the same untrimmed text as the Enter key does.
        QCOMPARE(submitted[0][0].toString(), QStringLiteral(" 질문 "));
    }

    // A tap on the track asks the view; the switch shows what the view sets, the knob sliding in 200 ms.
    void scopeSwitch()
    {
        bool isPublic = true;
        // The callback is handed to the constructor and needs the widget, so it goes through this
        // pointer. It is null until the line after the construction, which holds because the
        // callback runs on a tap and not while the widget is built.
        command::PublicPrivateToggle* toggle = nullptr;
        command::PublicPrivateToggle widget(true, QStringLiteral("내것만"), [&] {
            isPublic = !isPublic;
            toggle->setPublic(isPublic);
        });
        toggle = &widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QCOMPARE(widget.labelText(), QStringLiteral("전체"));
        // The knob's position runs from 0.0 for private to 1.0 for public, and a new switch starts
        // at its end position without sliding.
        QCOMPARE(widget.knobPosition(), 1.0);
        testing::click(widget.track());
        QVERIFY(!isPublic);
        // The label changes at once with setPublic, while the knob is still on its way.
        QCOMPARE(widget.labelText(), QStringLiteral("내것만"));
        // Directly after the tap the slide has barely begun, so the knob must still be in the
        // public half. A knob that jumped to 0.0 would fail here.
        QVERIFY(widget.knobPosition() > 0.5);
        // Waits for the exact end value; the limit of 1000 ms leaves room for a slow machine
        // beyond the 200 ms slide.
        QVERIFY(testing::waitFor([&] { return widget.knobPosition() == 0.0; }, 1000));
        testing::click(widget.track());
        QVERIFY(isPublic);
        QVERIFY(testing::waitFor([&] { return widget.knobPosition() == 1.0; }, 1000));
        // A tap beside the track does nothing.
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QVERIFY(isPublic);
    }

    // The shared pills of an answer: notes when "noteData" holds one, sources
    // when "urlData" holds a cited or searched page; none for two empty lists.
    void sharedPills_data()
    {
        // The counts say how many notes and pages to build, and urlData whether the pages are
        // stored at all. The expected labels are also in order: notes first, then sources.
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("cited");
        QTest::addColumn<int>("searched");
        QTest::addColumn<bool>("urlData");
        QTest::addColumn<QStringList>("pills");
        QTest::newRow("notes and a cited page") << 2 << 1 << 0 << true << QStringList{"참조된 노트 2개", "출처 확인하기"};
        // Searched pages without a cited one are enough for the sources pill, and its label
        // carries no count, unlike the notes pill.
        QTest::newRow("searched pages only") << 0 << 0 << 3 << true << QStringList{"출처 확인하기"};
        QTest::newRow("two empty lists") << 0 << 0 << 0 << true << QStringList{};
        QTest::newRow("no urlData, an empty note list") << 0 << 0 << 0 << false << QStringList{};
    }
    void sharedPills()
    {
        QFETCH(int, notes);
        QFETCH(int, cited);
        QFETCH(int, searched);
        QFETCH(bool, urlData);
        QFETCH(QStringList, pills);
        common::ai::ChatResponse urls;
        for (int i = 0; i < cited; ++i)
            urls.referencedUrls.append({QStringLiteral("t"), QStringLiteral("https://a.example/%1").arg(i), {}});
        for (int i = 0; i < searched; ++i)
            urls.searchResultUrls.append({QStringLiteral("s"), QStringLiteral("https://b.example/%1").arg(i), {}});
        notes::ChatResponseWithNotes used{QStringLiteral("답"), {}};
        for (int i = 0; i < notes; ++i)
            used.notes.append(notes::NoteReference{QString::number(i), QStringLiteral("노트"), {}, {}, {}, 0});
        ChatEntry entry = ChatEntry::answer(QStringLiteral("답"));
        // Without urlData the key is still set, but with an invalid QVariant, so the row must cope
        // with a key that is present and holds no pages.
        entry.set(ChatEntry::urlData, urlData ? QVariant::fromValue(urls) : QVariant());
        // noteData is set in each row, even with no notes, so a missing notes pill comes from the
        // empty list and not from a missing key.
        entry.set(ChatEntry::noteData, QVariant::fromValue(used));
        std::optional<notes::ChatResponseWithNotes> openedNotes;
        std::optional<common::ai::ChatResponse> openedSources;
        command::SourcePillRow row;
        // The two callbacks copy what they are given, so the test can check both which pill called
        // and what it handed over.
        row.addSharedPills(entry, {[&](const notes::ChatResponseWithNotes& n) { openedNotes = n; },
                                   [&](const common::ai::ChatResponse& u) { openedSources = u; }});
        row.show();
        QStringList shown;
        for (command::SourcePill* pill : row.findChildren<command::SourcePill*>())
            shown << pill->text();
        QCOMPARE(shown, pills);
        QCOMPARE(row.pillCount(), int(pills.size()));
        // Clicks each pill that is shown, so an optional left empty afterwards means that there
        // was no pill for it.
        for (command::SourcePill* pill : row.findChildren<command::SourcePill*>())
            testing::click(pill);
        QCOMPARE(openedNotes.has_value(), notes > 0);
        if (openedNotes)
            QCOMPARE(*openedNotes, used);
        // The check for an empty list comes first because last() must not be called on one.
        // Otherwise the sources pill, if present, is the last label.
        QCOMPARE(openedSources.has_value(), !pills.isEmpty() && pills.last() == QStringLiteral("출처 확인하기"));
    }

    // The input with its send button, the scope switch and a row of pills as a
    // view puts them together; the pills wrap 8 px apart when the row narrows.
    void controlsTogether()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("chatControlsSample"));
        // The rule is tied to the object name, so the white background applies to the window and
        // does not spread to the child widgets.
        window.setStyleSheet(QStringLiteral("QWidget#chatControlsSample { background: white; }"));
        auto* column = new QVBoxLayout(&window);
        auto* pills = new command::SourcePillRow(&window);
        ChatEntry entry = ChatEntry::answer(QStringLiteral("답"));
        common::ai::ChatResponse urls;
        urls.referencedUrls.append({QStringLiteral("기사"), QStringLiteral("https://news.example.com"), {}});
        entry.set(ChatEntry::urlData, QVariant::fromValue(urls));
        entry.set(ChatEntry::noteData, QVariant::fromValue(notes::ChatResponseWithNotes{
                                           QStringLiteral("답"), {notes::NoteReference{QStringLiteral("1"), QStringLiteral("노트"), {}, {}, {}, 0}}}));
        // Passes no callbacks: this test looks at the layout and clicks nothing.
        pills->addSharedPills(entry, {});
        // A pill added by hand joins the two shared ones, giving three, enough to wrap when the
        // row gets narrow.
        pills->addPill(common::themecolors::green, common::icons::material::description, QStringLiteral("노트 보기 (1)"), {});
        column->addWidget(pills);
        auto* input = new ChatMessageInput(&window);
        input->setPlaceholderText(QStringLiteral("Ask me anything..."));
        input->setPlainText(QStringLiteral("첫 줄\n둘째 줄"));
        column->addWidget(input);
        auto* bar = new QHBoxLayout;
        bar->addWidget(new command::PublicPrivateToggle(false, QStringLiteral("내 노트만"), {}, &window));
        bar->addStretch();
        bar->addWidget(new command::ChatSendButton(input, &window));
        column->addLayout(bar);
        column->addStretch();
        window.resize(420, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<command::SourcePill*> shown = pills->findChildren<command::SourcePill*>();
        QCOMPARE(shown.size(), 3);
        // At a width of 420 the three pills fit on one line, so the first and last have the same
        // y.
        QCOMPARE(shown[0]->y(), shown[2]->y());
        QCOMPARE(shown[1]->x() - (shown[0]->x() + shown[0]->width()), 8);
        // Taken while the window still has its wide layout, before the resize below changes it.
        testing::shootWindow(&window, QStringLiteral("chat_input_and_pills"));
        window.resize(200, 240);
        // Wrapping happens when the layout is done again after the resize, so the test waits until
        // the last pill lies lower than the first.
        QVERIFY(testing::waitFor([&] { return shown[2]->y() > shown[0]->y(); }));
        for (int i = 1; i < 3; ++i) {
            // Where the line breaks fall depends on the width of the texts, so just neighbours on
            // different lines are compared. Their vertical gap must be 8, the same as the
            // horizontal one.
            if (shown[i]->y() != shown[i - 1]->y())
                QCOMPARE(shown[i]->y() - (shown[i - 1]->y() + shown[i - 1]->height()), 8);
        }
    }

    // Only http, https and mailto reach the launcher; anything else shows the
    // given message in red and opens nothing.
    void chatLinks_data()
    {
        // An empty value in the opened column means that the link must be refused; otherwise it
        // holds the address expected at the launcher.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("opened");
        // The rows use two different messages, which shows that the text on display is the one
        // passed by the caller and not one fixed inside openChatLink.
        const QString link = command::invalidLinkMessage;
        const QString url = command::invalidUrlMessage;
        QTest::newRow("https") << "https://example.com/a?b=1" << link << "https://example.com/a?b=1";
        QTest::newRow("http") << "http://example.com" << link << "http://example.com";
        QTest::newRow("mailto") << "mailto:ann@example.com" << link << "mailto:ann@example.com";
        QTest::newRow("no scheme is https") << "example.com/page" << link << "https://example.com/page";
        QTest::newRow("javascript") << "javascript:alert(1)" << link << "";
        // A leading blank and capital letters must not hide the scheme, so this is refused just
        // like the plain spelling above.
        QTest::newRow("javascript, upper case") << " JavaScript:alert(1)" << link << "";
        QTest::newRow("a file") << "file:///etc/passwd" << url << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << url << "";
        QTest::newRow("empty") << "" << link << "";
    }
    void chatLinks()
    {
        QFETCH(QString, url);
        QFETCH(QString, message);
        QFETCH(QString, opened);
        // Created before the call under test, because the check on what was launched reads the
        // addresses collected in opener.opened.
        RecordingUrlOpener opener;
        testing::SnackBarRecorder window;
        // The return value tells whether the link was opened, so it must agree with the recorder
        // and the message checked below.
        QCOMPARE(command::openChatLink(&window, url, message), !opened.isEmpty());
        if (opened.isEmpty()) {
            QVERIFY(opener.opened.isEmpty());
            QCOMPARE(window.shown.size(), 1);
            QCOMPARE(window.shown[0].message, message);
            QCOMPARE(window.shown[0].color, common::SnackBarColor::red);
        } else {
            // Comparing the whole list also proves that the address was opened once and not twice.
            QCOMPARE(opener.opened, QList<QUrl>{QUrl(opened)});
            QVERIFY(window.shown.isEmpty());
        }
    }
};

// Unlike the tests of the pure text functions, these need QTEST_MAIN, which creates the
// QApplication that widgets cannot exist without.
QTEST_MAIN(ChatWidgetsTest)
#include "chat_widgets_test.moc"
