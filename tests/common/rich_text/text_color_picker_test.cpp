/*
 * Checks that the colour picker reads a stored colour, marks the matching tile, and writes the
 * chosen colour back to the document. The dialog tests load a delta into a controller, select a
 * range, open the picker on it, then click or inspect tiles and compare the resulting JSON. The
 * remaining tests skip the dialog and exercise the colour option, the tiles and the button face
 * directly.
 */
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/text_color_picker.h"
#include "common/widgets/app_dialog.h"
#include "support/widgets/widget_helpers.h"

#include <QPointer>
#include <QTest>

using namespace vantorel;
using namespace vantorel::rich_text;

class TextColorPickerTest : public QObject {
    Q_OBJECT

private slots:
    void storedFormsSelectTheirTile_data();
    void storedFormsSelectTheirTile();
    void tileFormatsTheSelectionAndCloses();
    void defaultEntryRemovesTheAttribute();
    void caretColoursWhatIsTypedNext();
    void tileLetters();
    void buttonFace();
};

namespace {

// The text is two UTF-16 units long, so the selection {0, 2} covers it exactly and leaves the
// unformatted newline outside.
Delta colored(const QString& key, const QString& value)
{
    Delta d;
    d.insert(QStringLiteral("글자"), OrderedJson(OrderedJson::Object{{key, value}})).insert(QStringLiteral("\n"));
    return d;
}

struct Picker {
    QWidget window;
    RichTextController controller;
    // Clears itself once the dialog is destroyed, so closing is recorded separately in closed, and
    // tile() may be called only while the dialog exists.
    QPointer<QDialog> dialog;
    bool closed = false;

    void open()
    {
        window.resize(600, 600);
        window.show();
        dialog = showTextAndBackgroundColorPicker(&window, controller);
        QObject::connect(dialog, &QDialog::finished, [this] { closed = true; });
    }
    ColorTile* tile(const QString& name) const { return dialog->findChild<ColorTile*>(name); }
};

} // namespace

void TextColorPickerTest::storedFormsSelectTheirTile_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    QTest::newRow("lower hex") << "#2b83a4" << 6;
    QTest::newRow("css rgb") << "rgb(43, 131, 164)" << 6;
    QTest::newRow("upper hex") << "#2B83A4" << 6;
    // Alpha comes first in the eight-digit forms: FF is opaque, then 2B, 83, A4 are 43, 131, 164,
    // the same colour as the css row.
    QTest::newRow("0x with alpha") << "0xFF2B83A4" << 6;
    QTest::newRow("fully transparent is none") << "#00FF0000" << 0;
    QTest::newRow("unreadable is none") << "blue" << 0;
}

void TextColorPickerTest::storedFormsSelectTheirTile()
{
    QFETCH(QString, stored);
    QFETCH(int, selected);
    Picker p;
    p.controller.setDelta(colored("color", stored));
    p.controller.updateSelection({0, 2});
    p.open();
    QVERIFY(p.dialog);
    QCOMPARE(p.dialog->objectName(), QStringLiteral("textColorPicker"));
    // Comparing all ten tiles proves that the expected one is selected and that no other is.
    for (int i = 0; i < 10; ++i) {
        ColorTile* tile = p.tile(QStringLiteral("textColorTile%1").arg(i));
        QVERIFY(tile);
        QCOMPARE(tile->isSelectedTile(), i == selected);
    }
    QVERIFY(p.tile("backgroundColorTile0")->isSelectedTile());
    p.dialog->reject();
    QVERIFY(p.closed);
}

void TextColorPickerTest::tileFormatsTheSelectionAndCloses()
{
    Picker p;
    p.controller.setDelta(Delta::fromJsonText(QByteArrayView(R"([{"insert":"글자\n"}])")));
    p.controller.updateSelection({0, 2});
    p.open();
    QVERIFY(p.tile("textColorTile6"));
    QCOMPARE(p.tile("textColorTile6")->toolTip(), QStringLiteral("파란색"));
    QTest::mouseClick(p.tile("textColorTile6"), Qt::LeftButton);
    QVERIFY(p.closed);
    // Only the selected range gains the attribute, so the single insert splits and the newline
    // becomes an operation of its own.
    QCOMPARE(p.controller.toDelta().toJsonText(),
             QByteArray(R"([{"insert":"글자","attributes":{"color":"#2b83a4"}},{"insert":"\n"}])"));
    Picker again;
    again.controller.setDelta(p.controller.toDelta());
    again.controller.updateSelection({0, 2});
    again.open();
    QVERIFY(again.tile("textColorTile6")->isSelectedTile());
    again.dialog->reject();
}

void TextColorPickerTest::defaultEntryRemovesTheAttribute()
{
    Picker p;
    p.controller.setDelta(colored("background", "#fde1e5"));
    p.controller.updateSelection({0, 2});
    p.open();
    QVERIFY(p.tile("backgroundColorTile9")->isSelectedTile());
    // Entry 0 drops the attribute instead of storing a colour; the text and newline then have
    // equal attributes and merge into one insert.
    QTest::mouseClick(p.tile("backgroundColorTile0"), Qt::LeftButton);
    QCOMPARE(p.controller.toDelta().toJsonText(), QByteArray(R"([{"insert":"글자\n"}])"));
}

void TextColorPickerTest::caretColoursWhatIsTypedNext()
{
    RichTextController c;
    c.updateSelection(TextSelection::caret(0));
    // With a bare caret there is no text to format, so the colour has to be kept until replaceText
    // inserts at that position.
    applyColorOption(c, textColorPalette()[9], false);
    c.replaceText(0, 0, QStringLiteral("빨강"));
    QCOMPARE(c.toDelta().toJsonText(),
             QByteArray(R"([{"insert":"빨강","attributes":{"color":"#b54646"}},{"insert":"\n"}])"));
}

void TextColorPickerTest::tileLetters()
{
    QWidget parent;
    for (std::size_t i = 0; i < backgroundColorPalette().size(); ++i) {
        const ColorTile tile(backgroundColorPalette()[i], true, false, &parent);
        // Background tiles draw a black letter except entry 0, which draws a white one; the text
        // tile below draws its letter in its own colour.
        QCOMPARE(tile.letterColor(), i == 0 ? QColor(Qt::white) : QColor(Qt::black));
    }
    const ColorTile text(textColorPalette()[3], false, false, &parent);
    QCOMPARE(text.letterColor(), QColor(0xD9, 0x71, 0x2B));
    QCOMPARE(text.fillColor(), QColor(0x2B, 0x2C, 0x30));
}

void TextColorPickerTest::buttonFace()
{
    RichTextController c;
    ColorPickerIcon face(c);
    QCOMPARE(face.letterColor(), QColor(Qt::white));
    QVERIFY(!face.barColor());
    // The alpha of 2 is out of range and reads as opaque, while the leading 80 in the background
    // is kept as alpha 128. The face was built earlier, so it must follow the controller's current
    // state.
    c.setDelta(Delta::fromJsonText(QByteArrayView(R"json([{"insert":"a","attributes":{"color":"rgba(255, 0, 0, 2)","background":"#80ff0000"}},{"insert":"\n"}])json")));
    c.updateSelection({0, 1});
    QCOMPARE(face.letterColor(), QColor(255, 0, 0));
    QCOMPARE(face.barColor().value(), QColor(255, 0, 0, 0x80));
}

QTEST_MAIN(TextColorPickerTest)
#include "text_color_picker_test.moc"
