/*
 * Drives a rich text editor widget with simulated keys, mouse clicks, clipboard data and
 * input-method composition, then checks what its controller holds. A typical test loads a note as
 * Delta JSON, puts the caret or selection at a text offset, sends events to the widget and reads
 * the note back from the controller. In that JSON a line's own formats sit on its "\n". Offsets
 * count UTF-16 units, with one for a line end and one for an embed. Some tests look past the
 * content at the document's layout, where decorations, fonts and line positions live.
 */
#include "common/rich_text/rich_text_editor.h"
#include "common/rich_text/rich_text_style.h"
#include "common/utils/tag_utils.h"
#include "support/widgets/widget_helpers.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QMimeData>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

using namespace vantorel;
using namespace vantorel::rich_text;

// Qt Test finds the private slots through the meta-object and pairs a slot with the one of the
// same name plus "_data", running it once per row. The class is declared in a .cpp file, so the
// generated .moc has to be included at the end of that file.
class RichTextEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so no
    // text, undo history or selection carries over from one row to the next.
    void init();
    void cleanup();
    void spaceShortcuts_data();
    void spaceShortcuts();
    void shortcutsNeedAPlainSpace();
    void tabIndents_data();
    void tabIndents();
    void enterKeepsOrEndsTheLine_data();
    void enterKeepsOrEndsTheLine();
    void enterOnAnEmptyLastLineEndsQuoteAndCode_data();
    void enterOnAnEmptyLastLineEndsQuoteAndCode();
    void codeAndQuoteNeverStack_data();
    void codeAndQuoteNeverStack();
    void formatKeys_data();
    void formatKeys();
    void caretStaysAtTheChange();
    void typingAfterALinkEndsIt();
    void htmlPasteArrivesAsPlainText();
    void pasteInsideKeepsFormatsAndEmbeds();
    void hangulPreeditLeavesNoTraceBeforeCommit();
    void checkboxClickTogglesAsAnEdit();
    void keystrokesUndoOneByOne();
    void readOnlyTakesNoTyping();
    void marginsAndStyles();
    void styleRuleLeavesTheDocumentAlone();
    void emojiComeFromTheEmojiFace();
    void embedViews();
    void linkTapGoesToTheHook();
    void switchHidesCaretAndSelection();
    void liveContentMatchesAFullReadAfterEveryStep();
    void editsWhileALongNoteIsLaidOutLeaveEveryLineDrawn_data();
    void editsWhileALongNoteIsLaidOutLeaveEveryLineDrawn();

private:
    // The caret is an offset into the note's text, so it has to fit the JSON passed with it.
    void load(const QByteArray& json, qsizetype caret);
    // The result is compared as exact text, so the order of attributes and the way a number is
    // written count as well as the content.
    QByteArray exported() const { return controller_->toDelta().toJsonText(); }

    RichTextController* controller_ = nullptr;
    RichTextEditor* editor_ = nullptr;
};

void RichTextEditorTest::init()
{
    controller_ = new RichTextController;
    editor_ = new RichTextEditor(controller_);
    // Other tests depend on this size: embedViews works out the width of the text area from 900.
    editor_->resize(900, 700);
    editor_->show();
    // Key and mouse events need a shown window. A failure here ends init and Qt Test skips the
    // test function.
    QVERIFY(QTest::qWaitForWindowExposed(editor_));
    editor_->setFocus();
}

void RichTextEditorTest::cleanup()
{
    // The editor was built on the controller, so it goes first and never outlives the object it
    // was given.
    delete editor_;
    delete controller_;
}

void RichTextEditorTest::load(const QByteArray& json, qsizetype caret)
{
    // Content goes in before the caret, because the offset refers to the new text.
    controller_->setDelta(Delta::fromJsonText(json));
    controller_->updateSelection(TextSelection::caret(caret));
}

// The marker must fill the line from its start up to the caret. A row that matches loses its
// marker and the space, so "#" with the caret at 1 gives an empty heading with the caret at 0. A
// row that doesn't match keeps the space as text and the caret moves on by one.
void RichTextEditorTest::spaceShortcuts_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("caretAfter");
    QTest::newRow("# heading 1") << QByteArray(R"([{"insert":"#\n"}])") << 1 << ""
                                 << QByteArray(R"([{"insert":"\n","attributes":{"header":1}}])") << 0;
    QTest::newRow("##### heading 5") << QByteArray(R"([{"insert":"#####\n"}])") << 5 << ""
                                     << QByteArray(R"([{"insert":"\n","attributes":{"header":5}}])") << 0;
    // Five marks are the limit: a sixth makes the space plain text, so the caret goes from 6 to 7.
    QTest::newRow("###### is typed") << QByteArray(R"([{"insert":"######\n"}])") << 6 << ""
                                     << QByteArray(R"([{"insert":"###### \n"}])") << 7;
    // The caret is right after "#", but "a " stands before it on the line, so this is not a
    // marker.
    QTest::newRow("# after text is typed") << QByteArray(R"([{"insert":"a #\n"}])") << 3 << ""
                                           << QByteArray(R"([{"insert":"a # \n"}])") << 4;
    QTest::newRow("1. numbered") << QByteArray(R"([{"insert":"1.\n"}])") << 2 << ""
                                 << QByteArray(R"([{"insert":"\n","attributes":{"list":"ordered"}}])") << 0;
    QTest::newRow("2. is typed") << QByteArray(R"([{"insert":"2.\n"}])") << 2 << ""
                                 << QByteArray(R"([{"insert":"2. \n"}])") << 3;
    QTest::newRow("``` with language in one segment is typed")
        << QByteArray(R"([{"insert":"```js\n"}])") << 5 << "" << QByteArray(R"([{"insert":"```js \n"}])") << 6;
    // Here the fence and the language are separate inserts because their formats differ. Both are
    // removed: five characters go and the caret ends at 0. The row above has the same characters
    // in one insert and gets only a space.
    QTest::newRow("``` with language as its own segment")
        << QByteArray(R"([{"insert":"```"},{"insert":"js","attributes":{"bold":true}},{"insert":"\n"}])") << 5 << ""
        << QByteArray(R"([{"insert":"\n","attributes":{"code-block":true}}])") << 0;
    // The rule is an embed of length 1 that replaces the three dashes, so the caret lands at 1,
    // and "x" typed there follows the rule on the same line.
    QTest::newRow("--- rule") << QByteArray(R"([{"insert":"---\n"}])") << 3 << "x"
                              << QByteArray(R"([{"insert":{"hr":""}},{"insert":"x\n"}])") << 1;
    QTest::newRow("* bullet") << QByteArray(R"([{"insert":"*\n"}])") << 1 << ""
                              << QByteArray(R"([{"insert":"\n","attributes":{"list":"bullet"}}])") << 0;
    // No format shows on an empty line, so the row types "b" to prove that bold was armed for the
    // next input.
    QTest::newRow("** bold typed next") << QByteArray(R"([{"insert":"**\n"}])") << 2 << "b"
                                        << QByteArray(R"([{"insert":"b","attributes":{"bold":true}},{"insert":"\n"}])") << 0;
    QTest::newRow("[] unchecked") << QByteArray(R"([{"insert":"[]\n"}])") << 2 << ""
                                  << QByteArray(R"([{"insert":"\n","attributes":{"list":"unchecked"}}])") << 0;
    QTest::newRow("> quote") << QByteArray(R"([{"insert":">\n"}])") << 1 << ""
                             << QByteArray(R"([{"insert":"\n","attributes":{"blockquote":true}}])") << 0;
    // Only the dash is removed. The bold "x" after the caret keeps its format and becomes the text
    // of the bullet.
    QTest::newRow("- before formatted text keeps that text")
        << QByteArray(R"([{"insert":"-"},{"insert":"x","attributes":{"bold":true}},{"insert":"\n"}])") << 1 << ""
        << QByteArray(R"([{"insert":"x","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"bullet"}}])") << 0;
    // The line start is found from the caret, not from the start of the note: "#" is at 2, the
    // caret at 3, and removing the marker brings the caret back to 2.
    QTest::newRow("# on the second line")
        << QByteArray(R"([{"insert":"a\n#\n"}])") << 3 << ""
        << QByteArray(R"([{"insert":"a\n"},{"insert":"\n","attributes":{"header":1}}])") << 2;
}

void RichTextEditorTest::spaceShortcuts()
{
    QFETCH(QByteArray, before);
    QFETCH(int, caret);
    QFETCH(QString, typedAfter);
    QFETCH(QByteArray, after);
    QFETCH(int, caretAfter);
    load(before, caret);
    QTest::keyClick(editor_, Qt::Key_Space);
    // Compared before typedAfter is sent, since typing would move the caret.
    QCOMPARE(controller_->selection(), TextSelection::caret(caretAfter));
    QTest::keyClicks(editor_, typedAfter);
    QCOMPARE(QString::fromUtf8(exported()), QString::fromUtf8(after));
}

void RichTextEditorTest::shortcutsNeedAPlainSpace()
{
    load(R"([{"insert":"#\n"}])", 1);
    // With Ctrl held the key neither triggers the heading nor inserts a space, so the note stays
    // as loaded.
    QTest::keyClick(editor_, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(exported(), QByteArray(R"([{"insert":"#\n"}])"));
    controller_->updateSelection({0, 1}); // a range: the space replaces it
    QTest::keyClick(editor_, Qt::Key_Space);
    QCOMPARE(exported(), QByteArray(R"([{"insert":" \n"}])"));
}

// A caret indents whatever line it is on, while a range indents only the list lines it touches.
// Removing the last level drops the attribute altogether instead of leaving an indent of 0.
void RichTextEditorTest::tabIndents_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("extent");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("caret indents a paragraph") << QByteArray(R"([{"insert":"ab\n"}])") << 1 << 1 << false
                                               << QByteArray(R"([{"insert":"ab"},{"insert":"\n","attributes":{"indent":1}}])");
    QTest::newRow("shift removes the indent")
        << QByteArray(R"([{"insert":"ab"},{"insert":"\n","attributes":{"indent":1}}])") << 1 << 1 << true
        << QByteArray(R"([{"insert":"ab\n"}])");
    QTest::newRow("shift at no indent does nothing") << QByteArray(R"([{"insert":"ab\n"}])") << 1 << 1 << true
                                                     << QByteArray(R"([{"insert":"ab\n"}])");
    QTest::newRow("range in paragraphs does nothing") << QByteArray(R"([{"insert":"ab\ncd\n"}])") << 0 << 4 << false
                                                      << QByteArray(R"([{"insert":"ab\ncd\n"}])");
    // In "ab\ncd\n" the range 0 to 4 ends between "c" and "d", so it touches both lines, yet only
    // the bullet line gets an indent.
    QTest::newRow("range indents only list lines")
        << QByteArray(R"([{"insert":"ab"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"cd\n"}])") << 0 << 4
        << false
        << QByteArray(R"([{"insert":"ab"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"cd\n"}])");
}

void RichTextEditorTest::tabIndents()
{
    QFETCH(QByteArray, before);
    QFETCH(int, base);
    QFETCH(int, extent);
    QFETCH(bool, shift);
    QFETCH(QByteArray, after);
    load(before, 0);
    // Set apart from load, which can only place a caret; equal base and extent make a caret here
    // too.
    controller_->updateSelection({base, extent});
    // Qt reports Shift+Tab as Key_Backtab with Shift held, so sending Key_Tab with Shift would not
    // imitate the real key.
    QTest::keyClick(editor_, shift ? Qt::Key_Backtab : Qt::Key_Tab, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QString::fromUtf8(exported()), QString::fromUtf8(after));
    // Tab must not reach the text as a character, even in the rows where it changes nothing.
    QVERIFY(!controller_->plainText().contains('\t'));
}

// A heading carries over only when it is split in the middle. Lists, code, alignment and indent
// carry over even when Enter is pressed at the end of the line.
void RichTextEditorTest::enterKeepsOrEndsTheLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("after a heading the new line is plain")
        << QByteArray(R"([{"insert":"제목"},{"insert":"\n","attributes":{"header":1}}])") << 2
        << QByteArray(R"([{"insert":"제목"},{"insert":"\n","attributes":{"header":1}},{"insert":"x\n"}])");
    // The caret at 1 is between the two syllables, so the "x" typed after Enter opens the second
    // half, in front of the syllable that moved down.
    QTest::newRow("inside a heading both halves stay headings")
        << QByteArray(R"([{"insert":"제목"},{"insert":"\n","attributes":{"header":1}}])") << 1
        << QByteArray(R"([{"insert":"제"},{"insert":"\n","attributes":{"header":1}},{"insert":"x목"},{"insert":"\n","attributes":{"header":1}}])");
    QTest::newRow("list, align and indent continue")
        << QByteArray(R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered","align":"center","indent":2}}])") << 1
        << QByteArray(R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"ordered","align":"center","indent":2}},{"insert":"x"},{"insert":"\n","attributes":{"list":"ordered","align":"center","indent":2}}])");
    QTest::newRow("code continues")
        << QByteArray(R"([{"insert":"a"},{"insert":"\n","attributes":{"code-block":true}}])") << 1
        << QByteArray(R"([{"insert":"a"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"x"},{"insert":"\n","attributes":{"code-block":true}}])");
}

void RichTextEditorTest::enterKeepsOrEndsTheLine()
{
    QFETCH(QByteArray, before);
    QFETCH(int, caret);
    QFETCH(QByteArray, after);
    load(before, caret);
    QTest::keyClick(editor_, Qt::Key_Return);
    // The typed letter shows which line the caret is on after Enter and which formats that line
    // has.
    QTest::keyClicks(editor_, "x");
    QCOMPARE(QString::fromUtf8(exported()), QString::fromUtf8(after));
}

// Enter leaves a quote or code block only from an empty line with no line of the same kind below
// it. The line then loses its format in place and no line is added; anywhere else in the block
// Enter adds another line of that kind.
void RichTextEditorTest::enterOnAnEmptyLastLineEndsQuoteAndCode_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("enters");
    QTest::addColumn<QByteArray>("after");
    // The first Enter adds an empty quote line and the second turns that line plain, so two
    // presses give two lines, not three.
    QTest::newRow("quote: Enter twice leaves it")
        << QByteArray(R"([{"insert":"인용"},{"insert":"\n","attributes":{"blockquote":true}}])") << 2 << 2
        << QByteArray(R"([{"insert":"인용"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"x\n"}])");
    QTest::newRow("code: Enter twice leaves it")
        << QByteArray(R"([{"insert":"a = 1"},{"insert":"\n","attributes":{"code-block":true}}])") << 5 << 2
        << QByteArray(R"([{"insert":"a = 1"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"x\n"}])");
    // In "a\n\n끝\n" offset 2 is the empty quote line. What follows it is plain, so a single Enter
    // is enough, and "x" goes into that same line.
    QTest::newRow("empty last quote line before plain text")
        << QByteArray(R"([{"insert":"a"},{"insert":"\n\n","attributes":{"blockquote":true}},{"insert":"끝\n"}])") << 2 << 1
        << QByteArray(R"([{"insert":"a"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"x\n끝\n"}])");
    // The same caret and the same empty line as in the row before, but "b" below is quoted too.
    // Enter therefore adds a line, and "x" lands on the new one with the quote kept.
    QTest::newRow("an empty line inside a quote continues it")
        << QByteArray(R"([{"insert":"a"},{"insert":"\n\n","attributes":{"blockquote":true}},{"insert":"b"},)"
                      R"({"insert":"\n","attributes":{"blockquote":true}}])") << 2 << 1
        << QByteArray(R"([{"insert":"a"},{"insert":"\n\n","attributes":{"blockquote":true}},{"insert":"x"},)"
                      R"({"insert":"\n","attributes":{"blockquote":true}},{"insert":"b"},{"insert":"\n","attributes":{"blockquote":true}}])");
    // The empty line is the first of the note, so nothing above it can decide the case; the code
    // line below does.
    QTest::newRow("an empty code line with the code going on below continues it")
        << QByteArray(R"([{"insert":"\n","attributes":{"code-block":true}},{"insert":"b"},{"insert":"\n","attributes":{"code-block":true}}])")
        << 0 << 1
        << QByteArray(R"([{"insert":"\n","attributes":{"code-block":true}},{"insert":"x"},{"insert":"\n","attributes":{"code-block":true}},)"
                      R"({"insert":"b"},{"insert":"\n","attributes":{"code-block":true}}])");
}

void RichTextEditorTest::enterOnAnEmptyLastLineEndsQuoteAndCode()
{
    QFETCH(QByteArray, before);
    QFETCH(int, caret);
    QFETCH(int, enters);
    QFETCH(QByteArray, after);
    load(before, caret);
    for (int i = 0; i < enters; ++i)
        QTest::keyClick(editor_, Qt::Key_Return);
    QTest::keyClicks(editor_, "x");
    QCOMPARE(QString::fromUtf8(exported()), QString::fromUtf8(after));
}

// The typed text starts with the space that fires the shortcut. The "x" after it shows that the
// marker is gone and that the caret is on the converted line.
void RichTextEditorTest::codeAndQuoteNeverStack_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("``` in a quote makes a code line")
        << QByteArray(R"([{"insert":"```"},{"insert":"\n","attributes":{"blockquote":true}}])") << " x"
        << QByteArray(R"([{"insert":"x"},{"insert":"\n","attributes":{"code-block":true}}])");
    QTest::newRow("> in a code line makes a quote")
        << QByteArray(R"([{"insert":">"},{"insert":"\n","attributes":{"code-block":true}}])") << " x"
        << QByteArray(R"([{"insert":"x"},{"insert":"\n","attributes":{"blockquote":true}}])");
}

void RichTextEditorTest::codeAndQuoteNeverStack()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, typed);
    QFETCH(QByteArray, after);
    load(before, 0);
    // A block's length includes its line end, so one less is the end of the text: 3 for the fence,
    // 1 for ">".
    controller_->updateSelection(TextSelection::caret(controller_->document()->firstBlock().length() - 1));
    QTest::keyClicks(editor_, typed);
    QCOMPARE(QString::fromUtf8(exported()), QString::fromUtf8(after));
    // Formatting from elsewhere (the slash menu, the toolbar) keeps one of them too.
    controller_->formatText(0, 0, QStringLiteral("blockquote"), true);
    // In the second row the line is already a quote at this point. Setting the attribute to true
    // again keeps it and does not toggle it off.
    QCOMPARE(QString::fromUtf8(exported()),
             QStringLiteral(R"([{"insert":"x"},{"insert":"\n","attributes":{"blockquote":true}}])"));
    controller_->formatText(0, 0, QStringLiteral("code-block"), true);
    QCOMPARE(QString::fromUtf8(exported()),
             QStringLiteral(R"([{"insert":"x"},{"insert":"\n","attributes":{"code-block":true}}])"));
}

// Keys and modifiers travel as int, because the fetched type has to match the column's type
// exactly; formatKeys casts them back.
void RichTextEditorTest::formatKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("attribute");
    QTest::newRow("Ctrl+B bold") << int(Qt::Key_B) << int(Qt::ControlModifier) << "bold";
    QTest::newRow("Ctrl+I italic") << int(Qt::Key_I) << int(Qt::ControlModifier) << "italic";
    QTest::newRow("Ctrl+U underline") << int(Qt::Key_U) << int(Qt::ControlModifier) << "underline";
    QTest::newRow("Ctrl+Shift+S strike") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << "strike";
}

void RichTextEditorTest::formatKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, attribute);
    const auto press = [&] { QTest::keyClick(editor_, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
    // The first placeholder takes the text and the second the attribute name. The filled piece
    // then goes into the %1 of the whole expected note.
    const QString styled = QStringLiteral(R"({"insert":"%1","attributes":{"%2":true}})");
    load(R"([{"insert":"첫 줄 끝\n"}])", 0);
    // In "첫 줄 끝" the range 2 to 3 is the middle word alone, so the formatted run must have plain
    // text on both sides of it.
    controller_->updateSelection({2, 3});
    press();
    QCOMPARE(QString::fromUtf8(exported()),
             QStringLiteral(R"([{"insert":"첫 "},%1,{"insert":" 끝\n"}])").arg(styled.arg(QStringLiteral("줄"), attribute)));
    // Formatting must leave the range selected, or the second press would act on a caret and not
    // take the format off again.
    QCOMPARE(controller_->selection(), TextSelection({2, 3}));
    press(); // again: off
    // With the format gone the three pieces join into a single insert, just as loaded.
    QCOMPARE(QString::fromUtf8(exported()), QStringLiteral(R"([{"insert":"첫 줄 끝\n"}])"));
    // At a caret: what is typed next, and nothing before the caret goes.
    controller_->updateSelection(TextSelection::caret(5));
    press();
    QTest::keyClicks(editor_, "x");
    QCOMPARE(QString::fromUtf8(exported()),
             QStringLiteral(R"([{"insert":"첫 줄 끝"},%1,{"insert":"\n"}])").arg(styled.arg(QStringLiteral("x"), attribute)));
    // The caret now follows a formatted "x", whose format would carry on into new text; the press
    // has to end it before "y" is typed.
    press();
    QTest::keyClicks(editor_, "y");
    QCOMPARE(QString::fromUtf8(exported()),
             QStringLiteral(R"([{"insert":"첫 줄 끝"},%1,{"insert":"y\n"}])").arg(styled.arg(QStringLiteral("x"), attribute)));
}

// Undo and redo must put the caret at the place of the change, and the controller's selection has
// to agree with the widget's own cursor.
void RichTextEditorTest::caretStaysAtTheChange()
{
    const QByteArray note = R"([{"insert":"첫 줄\n둘째 줄\n"},{"insert":"할 일"},{"insert":"\n","attributes":{"list":"unchecked"}}])";
    // Offset 9 is the start of the third line: four characters for the first line and five for the
    // second, line ends included.
    load(note, 9);
    QTest::keyClicks(editor_, "ab");
    QTest::keySequence(editor_, QKeySequence::Undo);
    // Two undos, because each typed letter is a step of its own.
    QTest::keySequence(editor_, QKeySequence::Undo);
    QCOMPARE(controller_->selection().extent, 9);
    QCOMPARE(editor_->textCursor().position(), 9);
    // At a line start Backspace removes the line end at 8 and joins two lines. Undo has to split
    // them again and bring the caret back to 9, not leave it at 8.
    QTest::keyClick(editor_, Qt::Key_Backspace);
    QTest::keySequence(editor_, QKeySequence::Undo);
    QCOMPARE(controller_->selection().extent, 9);
    controller_->updateSelection({4, 6});
    QTest::keyClick(editor_, Qt::Key_B, Qt::ControlModifier);
    QTest::keySequence(editor_, QKeySequence::Undo);
    QCOMPARE(controller_->selection().start(), 4);
    QTest::keySequence(editor_, QKeySequence::Redo);
    QCOMPARE(controller_->selection().start(), 4);

    // The caret waits on the second line, so a click on the box in the third line would show if it
    // moved the caret.
    controller_->updateSelection(TextSelection::caret(6));
    const QByteArray unchecked = exported();
    const QTextBlock block = controller_->document()->lastBlock();
    const QTextLine line = block.layout()->lineAt(0);
    const QPointF textStart = block.layout()->position() + QPointF(line.x(), line.y() + line.height() / 2);
    // The box is drawn to the left of the text, and 13 pixels before the first character hits it.
    // Layout coordinates serve as viewport coordinates here, which holds only while the view is
    // not scrolled.
    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, {}, (textStart - QPointF(13, 0)).toPoint());
    QVERIFY(controller_->bridge().lineAttributes(block).value(u"list").toString() == QLatin1String("checked"));
    QCOMPARE(controller_->selection(), TextSelection::caret(6));
    QCOMPARE(editor_->textCursor().position(), 6);
    QTest::keySequence(editor_, QKeySequence::Undo);
    // This undo changes the third line, but the click never moved the caret there, so the caret
    // stays at 6.
    QCOMPARE(controller_->selection().extent, 6);
    QCOMPARE(exported(), unchecked);
}

// At the end of a link, typing would normally take over the format of the character before the
// caret; the link has to be left out of that.
void RichTextEditorTest::typingAfterALinkEndsIt()
{
    load(R"([{"insert":"링크","attributes":{"link":"https://a.example/"}},{"insert":"\n"}])", 2);
    QTest::keyClicks(editor_, "ab");
    const QByteArray want = R"([{"insert":"링크","attributes":{"link":"https://a.example/"}},{"insert":"ab\n"}])";
    QCOMPARE(exported(), want);
}

void RichTextEditorTest::htmlPasteArrivesAsPlainText()
{
    load(R"([{"insert":"ab\n"}])", 1);
    // The clipboard takes ownership in setMimeData, so the test must not delete this object.
    auto* mime = new QMimeData;
    mime->setHtml("<b>굵게</b><img src=x>");
    // The plain text differs from the HTML on purpose: the result shows which one was used, and
    // its "\r\n" has to arrive as a single "\n".
    mime->setText("굵게\r\n둘");
    QGuiApplication::clipboard()->setMimeData(mime);
    editor_->paste();
    QCOMPARE(QString::fromUtf8(exported()), QStringLiteral(R"([{"insert":"a굵게\n둘b\n"}])"));
}

// Copy and paste within the editor keeps colour, bold, the rule and the heading, unlike a paste of
// foreign HTML.
void RichTextEditorTest::pasteInsideKeepsFormatsAndEmbeds()
{
    load(R"([{"insert":"가","attributes":{"color":"#ff0000","bold":true}},{"insert":{"hr":""}},{"insert":"나"},)"
         R"({"insert":"\n","attributes":{"header":2}},{"insert":"끝\n"}])",
         0);
    controller_->updateSelection({0, 4}); // through the heading's line end
    editor_->copy();
    // The note is six long and its last line end is at 5. The paste lands before that line end, so
    // the pasted heading's own line end splits the last line and leaves an empty plain line behind
    // it.
    controller_->updateSelection(TextSelection::caret(6));
    editor_->paste();
    QCOMPARE(QString::fromUtf8(exported()),
             QString::fromUtf8(R"([{"insert":"가","attributes":{"color":"#ff0000","bold":true}},{"insert":{"hr":""}},{"insert":"나"},)"
                               R"({"insert":"\n","attributes":{"header":2}},{"insert":"끝"},)"
                               R"({"insert":"가","attributes":{"color":"#ff0000","bold":true}},{"insert":{"hr":""}},{"insert":"나"},)"
                               R"({"insert":"\n","attributes":{"header":2}},{"insert":"\n"}])"));
}

// While a syllable is being composed, neither the exported note nor the change count may move.
// Only a commit counts as an edit, and each commit is one undo step.
void RichTextEditorTest::hangulPreeditLeavesNoTraceBeforeCommit()
{
    load(R"([{"insert":"\n"}])", 0);
    int changes = 0;
    controller_->setChangeListener([&] { ++changes; });
    QTest::keyClicks(editor_, "#");
    QCOMPARE(changes, 1);
    bool clean = true;
    // The expected text follows the change count: 1 means only "#" is in the note, a higher count
    // means the first syllable is in too. A notification sent too early would therefore also fail
    // the text comparison. The outcome is collected in a flag because a QVERIFY in here would
    // return only from the lambda.
    auto untouched = [&](const QString&) {
        clean = clean && exported() == QByteArray(changes == 1 ? R"([{"insert":"#\n"}])" : R"([{"insert":"#한\n"}])")
             && editor_->isComposing();
    };
    testing::composeText(editor_, {"ㅎ", "하", "한"}, "한", untouched);
    // Three preedit steps and one commit make one change, so the count goes from 1 to 2.
    QCOMPARE(changes, 2);
    testing::composeText(editor_, {"ㄱ", "그", "글"}, "글", untouched);
    QVERIFY(clean);
    QVERIFY(!editor_->isComposing());
    QCOMPARE(changes, 3);
    QCOMPARE(QString::fromUtf8(exported()), QStringLiteral(R"([{"insert":"#한글\n"}])"));
    QCOMPARE(controller_->selection(), TextSelection::caret(3));
    // The candidate window goes at the caret.
    const QRect at = editor_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The left margin is 100, and the caret stands behind three characters, so its rectangle has
    // to start further right than that.
    QVERIFY(at.left() > 100);
    // Takes back the second syllable alone, as the two commits are separate steps.
    controller_->undo();
    QCOMPARE(QString::fromUtf8(exported()), QStringLiteral(R"([{"insert":"#한\n"}])"));
}

void RichTextEditorTest::checkboxClickTogglesAsAnEdit()
{
    load(R"([{"insert":"할 일"},{"insert":"\n","attributes":{"list":"unchecked"}}])", 0);
    const QTextBlock block = controller_->document()->firstBlock();
    const QTextLine line = block.layout()->lineAt(0);
    const QPointF textStart = block.layout()->position() + QPointF(line.x(), line.y() + line.height() / 2);
    // The click has to change the line's list value from unchecked to checked through the undo
    // history, so that one undo brings the exact note back.
    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, {}, (textStart - QPointF(13, 0)).toPoint());
    QCOMPARE(exported(), QByteArray(R"([{"insert":"할 일"},{"insert":"\n","attributes":{"list":"checked"}}])"));
    controller_->undo();
    QCOMPARE(exported(), QByteArray(R"([{"insert":"할 일"},{"insert":"\n","attributes":{"list":"unchecked"}}])"));
}

void RichTextEditorTest::keystrokesUndoOneByOne()
{
    load(R"([{"insert":"\n"}])", 0);
    QTest::keyClicks(editor_, "ab");
    QTest::keyClick(editor_, Qt::Key_Backspace);
    QCOMPARE(exported(), QByteArray(R"([{"insert":"a\n"}])"));
    QTest::keySequence(editor_, QKeySequence::Undo);
    QCOMPARE(exported(), QByteArray(R"([{"insert":"ab\n"}])"));
    // The second undo removes only the "b", because typed letters are not merged into one step.
    QTest::keySequence(editor_, QKeySequence::Undo);
    QCOMPARE(exported(), QByteArray(R"([{"insert":"a\n"}])"));
    QTest::keySequence(editor_, QKeySequence::Redo);
    QCOMPARE(exported(), QByteArray(R"([{"insert":"ab\n"}])"));
}

void RichTextEditorTest::readOnlyTakesNoTyping()
{
    load(R"([{"insert":"#\n"}])", 1);
    controller_->setReadOnly(true);
    // The "x" is refused, so the caret still stands right after "#". The space would then fire the
    // heading shortcut if shortcuts were not blocked as well.
    QTest::keyClicks(editor_, "x ");
    QTest::keyClick(editor_, Qt::Key_Return);
    QTest::keyClick(editor_, Qt::Key_Backspace);
    QTest::keyClick(editor_, Qt::Key_Tab);
    QCOMPARE(exported(), QByteArray(R"([{"insert":"#\n"}])"));
}

void RichTextEditorTest::marginsAndStyles()
{
    // Read before any load, so these are the margins a new editor starts with.
    const QTextFrameFormat root = controller_->document()->rootFrame()->frameFormat();
    QCOMPARE(QList<qreal>({root.leftMargin(), root.topMargin(), root.rightMargin(), root.bottomMargin()}),
             QList<qreal>({100, 20, 100, 380}));
    load(R"([{"insert":"본문 "},{"insert":"굵게","attributes":{"bold":true}},{"insert":"\n"}])", 0);
    const QTextBlock block = controller_->document()->firstBlock();
    auto it = block.begin();
    QCOMPARE(controller_->document()->defaultFont().pixelSize(), 16);
    // Text of differing formats is split into fragments; this step goes from the plain one to the
    // bold one.
    ++it;
    // The run carries its own size of 18 pixels, although the document's default font is 16.
    QCOMPARE(it.fragment().charFormat().intProperty(QTextFormat::FontPixelSize), 18);
    QCOMPARE(it.fragment().charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(editor_->contextMenuPolicy() == Qt::NoContextMenu);
    // Replacing the content must not reset the root frame's format, where the margins are kept.
    controller_->setDelta(Delta::fromJsonText(QByteArray(R"([{"insert":"x\n"}])")));
    const QTextFrameFormat kept = controller_->document()->rootFrame()->frameFormat();
    QCOMPARE(kept.leftMargin(), 100.0); // a new note keeps the margins
}

// Strikeout on checked items and tag colours are kept as format ranges on the block layouts. These
// are not part of the document's content, so they neither show in the export nor create an undo
// step.
void RichTextEditorTest::styleRuleLeavesTheDocumentAlone()
{
    const QByteArray note = R"([{"insert":"끝낸 일"},{"insert":"\n","attributes":{"list":"checked"}},)"
                            R"({"insert":"a "},{"insert":"#회의","attributes":{"tag":"#회의"}},{"insert":"\n"}])";
    load(note, 0);
    QVERIFY(!controller_->canUndo());
    QTextBlock block = controller_->document()->firstBlock();
    const QList<QTextLayout::FormatRange> checked = block.layout()->formats();
    QVERIFY(!checked.isEmpty());
    QVERIFY(checked.first().format.fontStrikeOut());
    block = block.next();
    const QList<QTextLayout::FormatRange> tag = block.layout()->formats();
    QCOMPARE(tag.size(), 1);
    // The tag follows "a ", so its range starts at 2; a single range means the text before it gets
    // no decoration.
    QCOMPARE(tag.first().start, 2);
    QCOMPARE(tag.first().format.background().color(),
             tag_utils::colorForTag(tag_utils::normalizeTag(QStringLiteral("#회의"))));
    QCOMPARE(tag.first().format.foreground().color(), QColor(Qt::white));
    QCOMPARE(exported(), note);
    QVERIFY(!controller_->canUndo());
}

void RichTextEditorTest::emojiComeFromTheEmojiFace()
{
    // "‼" is in the text face too: asked for as an emoji it is drawn from the
    // emoji face, as typed text and inside a tag; the note stays as it was.
    load(R"([{"insert":"a‼️ "},{"insert":"#‼️","attributes":{"tag":"#‼️"}},{"insert":"\n"}])", 0);
    QTest::keyClicks(editor_, "b");
    testing::typeText(editor_, QStringLiteral("🆓"));
    const QTextLayout* layout = controller_->document()->firstBlock().layout();
    // Gives the font family of the first glyph run in the stretch, which is the face the
    // characters are really drawn with after font fallback, not the one that was asked for.
    const auto faceAt = [&](int at, int length) { return layout->glyphRuns(at, length).value(0).rawFont().familyName(); };
    const QString emoji = QStringLiteral("Noto Color Emoji");
    QVERIFY(faceAt(0, 1) != emoji); // b
    QCOMPARE(faceAt(1, 2), emoji);  // 🆓
    // Offsets after typing: "b" is 0, the typed emoji takes 1 and 2 as a surrogate pair, "a" is 3
    // and this sign is 4. Its variation selector and the space take 5 and 6, and "#" takes 7,
    // which puts the tag's sign at 8.
    QCOMPARE(faceAt(4, 1), emoji);  // ‼
    QCOMPARE(faceAt(8, 1), emoji);  // the tag's ‼
    QCOMPARE(QString::fromUtf8(exported()),
             QStringLiteral(R"([{"insert":"b🆓a‼️ "},{"insert":"#‼️","attributes":{"tag":"#‼️"}},{"insert":"\n"}])"));
}

void RichTextEditorTest::embedViews()
{
    load(R"([{"insert":"a"},{"insert":{"mystery":{"k":[1.0]}}},{"insert":{"hr":""}},{"insert":"\n"}])", 0);
    QAbstractTextDocumentLayout* layout = controller_->document()->documentLayout();
    QTextCursor c(controller_->document());
    // A cursor reports the format of the character before it, so position 2 gives the format of
    // the unknown embed at 1.
    c.setPosition(2);
    const QTextCharFormat unknown = c.charFormat();
    QVERIFY(unknown.isCharFormat());
    const QTextBlock block = controller_->document()->firstBlock();
    const QTextLine first = block.layout()->lineAt(0);
    QVERIFY(first.naturalTextWidth() > 20); // the chip takes room
    // The rule spans the line: it wraps to a line of its own, as wide as the text area.
    QVERIFY(block.layout()->lineCount() >= 2);
    const QRectF rule = block.layout()->lineAt(block.layout()->lineCount() - 1).naturalTextRect();
    // More than 660: the window's 900 less the two side margins of 100, with 40 pixels of leeway.
    QVERIFY(rule.width() > 900 - 200 - 40);
    QVERIFY(layout);
    // An embed of an unknown type has to come back untouched, down to 1.0 not turning into 1.
    QCOMPARE(exported(), QByteArray(R"([{"insert":"a"},{"insert":{"mystery":{"k":[1.0]}}},{"insert":{"hr":""}},{"insert":"\n"}])"));
    // In plain text each embed is one object replacement character, which keeps text offsets and
    // document positions in step.
    QCOMPARE(controller_->plainText(), QStringLiteral("a\uFFFC\uFFFC\n"));
}

void RichTextEditorTest::linkTapGoesToTheHook()
{
    const QByteArray note = R"([{"insert":"열기","attributes":{"link":"https://a.example/x"}},{"insert":" 글\n"}])";
    load(note, 0);
    QStringList tapped;
    editor_->setLinkTapHandler([&](const QString& link) { tapped << link; });
    const QTextBlock block = controller_->document()->firstBlock();
    const QTextLine line = block.layout()->lineAt(0);
    // Position 1 is between the two characters of the link, well inside it.
    const QPointF onLink = block.layout()->position() + QPointF(line.cursorToX(1), line.y() + line.height() / 2);
    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, {}, onLink.toPoint());
    QCOMPARE(tapped, QStringList{"https://a.example/x"});
    // Position 4 is the end of the line, two characters past the link, so this click must not
    // reach the handler.
    const QPointF onText = block.layout()->position() + QPointF(line.cursorToX(4), line.y() + line.height() / 2);
    QTest::mouseClick(editor_->viewport(), Qt::LeftButton, {}, onText.toPoint());
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(exported(), note);
}

void RichTextEditorTest::switchHidesCaretAndSelection()
{
    load(R"([{"insert":"abc\n"}])", 0);
    controller_->updateSelection({0, 2});
    // Switching off collapses the selection at once and blocks both selecting by keyboard and
    // typing.
    editor_->setCaretAndSelectionEnabled(false);
    QCOMPARE(editor_->cursorWidth(), 0);
    QVERIFY(controller_->selection().isCollapsed());
    QTest::keyClick(editor_, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(editor_, "x");
    QVERIFY(controller_->selection().isCollapsed());
    QCOMPARE(exported(), QByteArray(R"([{"insert":"abc\n"}])"));
    editor_->setCaretAndSelectionEnabled(true);
    // The same key press selects once the switch is on again, so the collapsed selection above was
    // due to the switch and not to a key that never arrived.
    QTest::keyClick(editor_, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!controller_->selection().isCollapsed());
}

// The controller's toDelta is compared with a full read of the document by the bridge. Each step
// is an edit that could let the two drift apart, and the order matters, since later steps build on
// the text, clipboard and undo history of earlier ones.
void RichTextEditorTest::liveContentMatchesAFullReadAfterEveryStep()
{
    // Embeds, a table, lists (whose blocks the document regroups), a check
    // item, a code line and a stand-in character.
    load(R"([{"insert":"제목"},{"insert":"\n","attributes":{"header":1}},)"
         R"({"insert":"앞 "},{"insert":"굵게","attributes":{"bold":true}},{"insert":{"hr":""}},{"insert":"a\rb\n"},)"
         R"({"insert":{"table":"{\"rows\":[[\"a\",\"b\"]]}"}},{"insert":"\n"},)"
         R"({"insert":"하나"},{"insert":"\n","attributes":{"list":"bullet"}},)"
         R"({"insert":"둘"},{"insert":"\n","attributes":{"list":"bullet"}},)"
         R"({"insert":"할 일"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
         R"({"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":true}},)"
         R"({"insert":{"image":"https://cdn.test/a.png"},"attributes":{"width":350.0}},{"insert":"끝\n"}])",
         2);
    int step = 0;
    // QFAIL returns only from this lambda, so the steps after a mismatch still run; the step
    // number and label tell which edit came first.
    auto check = [&](const char* what) {
        ++step;
        const Delta full = controller_->bridge().read();
        if (!(controller_->toDelta() == full))
            QFAIL(qPrintable(QStringLiteral("step %1 (%2)\n live: %3\n full: %4")
                                 .arg(step)
                                 .arg(QLatin1String(what), QString::fromUtf8(controller_->toDelta().toJsonText()),
                                      QString::fromUtf8(full.toJsonText()))));
    };
    check("loaded");
    QTest::keyClicks(editor_, "ab");
    check("typed");
    QTest::keyClick(editor_, Qt::Key_Return);
    check("line split in a heading");
    QTest::keyClick(editor_, Qt::Key_Backspace);
    // The first press joins the lines again and the second deletes the "b".
    QTest::keyClick(editor_, Qt::Key_Backspace);
    check("deleted back across the line end");
    controller_->updateSelection({3, 12}); // over the rule and the stand-in, into the table line
    // Copied before it is deleted, because the same stretch, with its line end and embeds, is
    // pasted into the list later.
    editor_->copy();
    QTest::keyClick(editor_, Qt::Key_Delete);
    check("selection deleted across lines and embeds");
    // Looked up in the current text, since the deletion has moved everything behind it.
    const qsizetype inList = controller_->lineStart(controller_->plainText().indexOf(QStringLiteral("둘")));
    controller_->updateSelection(TextSelection::caret(inList));
    editor_->paste();
    check("pasted into a list item");
    // Leaves out the final line end, which stays in the document whatever is done to the text.
    controller_->updateSelection({0, controller_->length() - 1});
    QTest::keyClick(editor_, Qt::Key_B, Qt::ControlModifier);
    check("bold over everything");
    controller_->formatText(0, controller_->length(), QStringLiteral("list"), QStringLiteral("ordered"));
    check("every line numbered");
    // The selection still covers the whole note. Tab on a range indents only list lines, so the
    // numbering has to come first.
    QTest::keyClick(editor_, Qt::Key_Tab);
    check("indented");
    controller_->updateSelection(TextSelection::caret(controller_->length() - 1));
    QTest::keyClick(editor_, Qt::Key_Return);
    QTest::keyClicks(editor_, "---");
    QTest::keyClick(editor_, Qt::Key_Space);
    check("a rule by its shortcut");
    // At most ten steps back, fewer if the history ends sooner; the redo loop below then runs to
    // the end of what was undone.
    for (int i = 0; i < 10 && controller_->canUndo(); ++i) {
        controller_->undo();
        check("undone");
    }
    while (controller_->canRedo()) {
        controller_->redo();
        check("redone");
    }
    controller_->setDelta(Delta::fromJsonText(QByteArray(R"([{"insert":"새 글\n"}])")));
    // Typing right after a full replacement shows whether the live content was started anew or
    // still holds parts of the old note.
    QTest::keyClicks(editor_, "x");
    check("typed after a new content");
}

QTEST_MAIN(RichTextEditorTest)
void RichTextEditorTest::editsWhileALongNoteIsLaidOutLeaveEveryLineDrawn_data()
{
    QTest::addColumn<int>("lineOfEdit");
    QTest::addColumn<bool>("tagStyle"); // a silent format, as the tag styling after opening makes
    QTest::newRow("typed near the top") << 3 << false;
    // This row edits a line the layout has not reached yet, the other two a line near the top.
    QTest::newRow("typed below the layout's front") << 2500 << false;
    QTest::newRow("styled near the top") << 3 << true;
}

void RichTextEditorTest::editsWhileALongNoteIsLaidOutLeaveEveryLineDrawn()
{
    // A long note is laid out from the top on later turns of the event loop;
    // an edit before that is done must not leave lines below it without a
    // layout (drawn as an empty page, the note looking cut short).
    QFETCH(int, lineOfEdit);
    QFETCH(bool, tagStyle);
    Delta note;
    for (int i = 0; i < 4000; ++i)
        note.insert(QStringLiteral("줄 %1 of a long note with words\n").arg(i));
    controller_->setDelta(note);
    QTextDocument* doc = controller_->document();
    // A precondition: if the last block already had lines, the edit would come after the layout
    // and the test would prove nothing.
    QVERIFY(doc->lastBlock().layout()->lineCount() == 0); // still being laid out
    // One past the line's start, so the edit falls inside the text and not on the line boundary.
    const qsizetype at = doc->findBlockByNumber(lineOfEdit).position() + 1;
    if (tagStyle) {
        // The format covers two characters and goes straight through the controller, with no key
        // press and no change of selection.
        controller_->formatTextSilently(at, 2, QStringLiteral("tag"), OrderedJson(QStringLiteral("#x")));
    } else {
        controller_->updateSelection(TextSelection::caret(at));
        QTest::keyClicks(editor_, "a");
    }
    doc->documentLayout()->blockBoundingRect(doc->lastBlock()); // the rest of the layout
    int empty = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        empty += b.layout()->lineCount() == 0 ? 1 : 0;
    QCOMPARE(empty, 0);
    const QTextBlock last = doc->lastBlock();
    // Lines alone are not enough, the blocks must also be stacked: with 4000 lines at over 20
    // pixels each, the last one starts below 80000.
    QVERIFY(doc->documentLayout()->blockBoundingRect(last).top() > 4000 * 20.0);
}

#include "rich_text_editor_test.moc"
