/*
 * Checks the codecs that turn values stored in a note into something usable: link values, image
 * sources and sizes, and text colours. Most tests are table driven: a function ending in _data
 * fills the rows and Qt Test runs its partner once per row. Where a codec may return no result,
 * the row holds "-" and the check maps the empty optional to it. The codecs are called as plain
 * functions, and the tests keep no state between them.
 */
#include "core/delta/note_embeds.h"
#include "core/delta/text_colors.h"

#include <QTest>

using namespace vantorel;

class NoteCodecsTest : public QObject {
    Q_OBJECT

private slots:
    void linkValues_data();
    void linkValues();
    void linkEncodingEscapes();
    void remoteImages_data();
    void remoteImages();
    void imageObjectNames();
    void imageSizes_data();
    void imageSizes();
    void resizeWrite_data();
    void resizeWrite();
    void colours_data();
    void colours();
    void colourToHex();
};

void NoteCodecsTest::linkValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("id"); // "-" for none
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("legacy");
    QTest::newRow("compact object") << R"({"id":"n1","title":"회의"})" << "n1" << "회의" << false;
    QTest::newRow("legacy title") << "회의록" << "-" << "회의록" << true;
    // 2024 is valid JSON, but a number and not an object, so the text itself becomes a legacy
    // title.
    QTest::newRow("digits decode to a number") << "2024" << "-" << "2024" << true;
    // Being an object is enough to count as the current form: the id is missing, yet legacy stays
    // false and the title is kept.
    QTest::newRow("object without id") << R"({"title":"t"})" << "-" << "t" << false;
    // Text that fails to parse is kept whole as the title, so a damaged value still shows
    // something.
    QTest::newRow("broken json") << "{\"id\":\"n1\"" << "-" << "{\"id\":\"n1\"" << true;
}

void NoteCodecsTest::linkValues()
{
    QFETCH(QString, value);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(bool, legacy);
    const note_embeds::LinkValue link = note_embeds::decodeLinkValue(value);
    // A real id of "-" would look the same as no id here, so rows must not use one.
    QCOMPARE(link.id.value_or("-"), id);
    QCOMPARE(link.title, title);
    QCOMPARE(link.legacy, legacy);
}

void NoteCodecsTest::linkEncodingEscapes()
{
    const QString title = QStringLiteral("a \"quoted\" \\ title");
    const QString value = note_embeds::encodeLinkValue("id-1", title);
    // Both the quotes and the backslash need escaping in the stored text, and decoding must give
    // the first title back unchanged.
    QCOMPARE(value, QStringLiteral("{\"id\":\"id-1\",\"title\":\"a \\\"quoted\\\" \\\\ title\"}"));
    QCOMPARE(note_embeds::decodeLinkValue(value).title, title);
}

void NoteCodecsTest::remoteImages_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("remote");
    QTest::newRow("https") << "https://cdn/a.png" << true;
    QTest::newRow("http") << "http://cdn/a.png" << true;
    // The prefix "http" is not enough; without the scheme's "://" the source is a local path.
    QTest::newRow("starts with http but is a path") << "httpdocs/a.png" << false;
    QTest::newRow("windows path") << "C:\\img\\a.PNG" << false;
    QTest::newRow("unix path") << "/home/u/a.png" << false;
}

void NoteCodecsTest::remoteImages()
{
    QFETCH(QString, source);
    QFETCH(bool, remote);
    QCOMPARE(note_embeds::isRemoteImage(source), remote);
}

void NoteCodecsTest::imageObjectNames()
{
    // The name is the given number plus the source's extension in lower case, so .PNG with 17
    // gives 17.png.
    QCOMPARE(note_embeds::imageObjectName("C:\\img\\a.PNG", 17), QStringLiteral("17.png"));
    // The dot belongs to the directory "a.b", not to the file name, so there is no extension and
    // png is used.
    QCOMPARE(note_embeds::imageObjectName("/a.b/photo", 5), QStringLiteral("5.png"));
    QCOMPARE(note_embeds::imageObjectName("/x/p.JPEG", 5), QStringLiteral("5.jpeg"));
}

void NoteCodecsTest::imageSizes_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // With no attributes the size falls back to 300 by 200. Each side falls back on its own, as
    // the rows giving just a width show.
    QTest::newRow("none") << QByteArray("null") << 300.0 << 200.0;
    QTest::newRow("numbers") << QByteArray(R"({"width":350.0,"height":210})") << 350.0 << 210.0;
    QTest::newRow("text with unit") << QByteArray(R"({"width":"320px"})") << 320.0 << 200.0;
    // Property names in the style match in any letter case and with spaces around the colon.
    QTest::newRow("style only") << QByteArray(R"({"style":"WIDTH : 12.5; height:40.00;"})") << 12.5 << 40.0;
    // The width attribute beats the 99 in the style, and the height, given in neither place, stays
    // at 200.
    QTest::newRow("number wins over style") << QByteArray(R"({"width":10,"style":"width: 99;"})") << 10.0 << 200.0;
}

void NoteCodecsTest::imageSizes()
{
    QFETCH(QByteArray, attributes);
    QFETCH(double, width);
    QFETCH(double, height);
    const note_embeds::ImageSize size = note_embeds::imageSize(OrderedJson::fromJsonText(attributes));
    QCOMPARE(size.width, width);
    QCOMPARE(size.height, height);
}

void NoteCodecsTest::resizeWrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("fresh image") << QByteArray("null")
                                 << QByteArray(R"({"width":350.0,"height":210.0,"style":"width: 350.00; height: 210.00;"})");
    // A key already present gets its new value where it stands, "alt" is left alone, and the
    // absent "width" goes to the end.
    QTest::newRow("present keys keep their place")
        << QByteArray(R"({"style":"x","alt":"a","height":1})")
        << QByteArray(R"({"style":"width: 350.00; height: 210.00;","alt":"a","height":210.0,"width":350.0})");
}

void NoteCodecsTest::resizeWrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // The comparison is on the written text, so key order, the ".0" of 350.0 and the two decimals
    // in the style all count.
    QCOMPARE(note_embeds::resizedImageAttributes(OrderedJson::fromJsonText(before), 350, 210).toJsonText(), after);
}

void NoteCodecsTest::colours_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("hex"); // "-" for none
    QTest::newRow("lower hex") << "#2b83a4" << "#2b83a4";
    QTest::newRow("upper hex") << "#2B83A4" << "#2b83a4";
    QTest::newRow("css rgb") << "rgb(43, 131, 164)" << "#2b83a4";
    QTest::newRow("0x integer") << "0xFF2B83A4" << "#2b83a4";
    // Eight digits are read with alpha first: 80 is the alpha and FF0000 the colour, which is
    // returned without its alpha.
    QTest::newRow("alpha first") << "#80FF0000" << "#ff0000";
    // Zero alpha means nothing would be visible, so the result is no colour rather than #ff0000.
    QTest::newRow("alpha zero") << "#00FF0000" << "-";
    QTest::newRow("transparent any case") << "TransParent" << "-";
    QTest::newRow("opacity above one") << "rgba(255, 0, 0, 2)" << "#ff0000";
    // An opacity that cannot be read does not discard the colour; it is treated as visible.
    QTest::newRow("opacity not a number") << "rgba(255, 0, 0, x)" << "#ff0000";
    QTest::newRow("opacity zero") << "rgba(255, 0, 0, 0)" << "-";
    // Channels keep their low eight bits instead of being clamped: 300 - 256 = 44, which is 2c,
    // and -1 becomes 255, which is ff.
    QTest::newRow("channel wraps") << "rgb(300, 0, -1)" << "#2c00ff";
    QTest::newRow("inside other text") << "color: rgb(1,2,3) !important" << "#010203";
    QTest::newRow("two parts") << "rgb(1,2)" << "-";
    QTest::newRow("five hex digits") << "#12345" << "-";
    QTest::newRow("not hex") << "#GGGGGG" << "-";
    QTest::newRow("name") << "blue" << "-";
}

void NoteCodecsTest::colours()
{
    QFETCH(QString, value);
    QFETCH(QString, hex);
    QCOMPARE(text_colors::attributeHexValue(OrderedJson(value)).value_or("-"), hex);
}

void NoteCodecsTest::colourToHex()
{
    QCOMPARE(text_colors::colorToHex(0xFF0A0B0C), QStringLiteral("#0a0b0c"));
    // The spaces around the text are ignored, and unlike the hex form the parsed value still
    // carries its alpha.
    QCOMPARE(text_colors::alphaOf(*text_colors::parseHexColor(" #80FF0000 ")), 0x80);
    // A number is not read as a colour, and neither is a default-built value; both give an empty
    // optional.
    QVERIFY(!text_colors::attributeHexValue(OrderedJson(12)));
    QVERIFY(!text_colors::attributeHexValue(OrderedJson()));
}

QTEST_APPLESS_MAIN(NoteCodecsTest)
#include "note_codecs_test.moc"
