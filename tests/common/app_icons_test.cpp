// The bundled icon fonts load from the resources, every glyph the screens use
// exists in its font, and the icon helper paints them sharp at any pixel ratio;
// the text stack's faces are present and emoji the text face also has are
// drawn from the emoji face.

#include "common/theme/app_fonts.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel::common;
namespace icons = vantorel::common::icons;

// Lets QTest carry a Glyph inside a QVariant: glyphExists_data stores one per row and QFETCH takes
// it out again by type. The macro specialises a Qt template, so it has to stand outside the
// namespaces.
Q_DECLARE_METATYPE(icons::Glyph)

namespace {
// Opaque pixels of a painted glyph: zero means nothing was drawn.
int inkedPixels(const QImage& image)
{
    // Each comparison yields 0 or 1, so the sum counts pixels. A faint antialiased edge pixel with
    // alpha 1 weighs as much as a full one. Width and height are device pixels, so the same glyph
    // at twice the pixel ratio counts about four times as many.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

// Pixels of a strong red, the colour of the "‼️" emoji (its text glyph is black).
int redPixels(const QImage& image)
{
    // All three limits must hold together: pure red (255, 0, 0) counts, black text fails the red
    // limit and a white background fails the green and blue ones. Blended edge pixels mostly drop
    // out, so callers ask for a handful of pixels and not for an exact number.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 110 && c.blue() < 110;
        }
    return n;
}
} // namespace

// The "runs" column of emojiRuns_data holds this list type, and QFETCH needs it known to the meta
// type system just as Glyph is.
Q_DECLARE_METATYPE(QList<vantorel::common::EmojiRun>)

class AppIconsTest : public QObject {
    Q_OBJECT

private slots:
    void bundledFontsLoad()
    {
        // The returned list holds family names, not file names. The checks below print the whole
        // list on failure, which shows what was registered instead.
        const QStringList families = loadAppFonts();
        QVERIFY2(families.contains(QStringLiteral("Material Icons")), qPrintable(families.join(u", ")));
        QVERIFY2(families.contains(QStringLiteral("Font Awesome 6 Free")), qPrintable(families.join(u", ")));
        // A second call registers nothing twice.
        QCOMPARE(loadAppFonts(), families);
        // value(0) gives an empty string for an empty list, so a face that failed to load fails
        // the comparison and does not read past the end.
        QCOMPARE(addFontFace(QStringLiteral(":/fonts/fa-solid-900.ttf")).value(0), QStringLiteral("Font Awesome 6 Free"));
        // A resource path that does not exist gives an empty list, with no exception to catch.
        QVERIFY(addFontFace(QStringLiteral(":/fonts/none.ttf")).isEmpty());
    }

    void glyphExists_data()
    {
        QTest::addColumn<icons::Glyph>("glyph");
        namespace m = icons::material;
        // The text names the row in the test output, and the glyph is what gets tested. Nothing
        // here collects glyphs from the screens, so a newly used one needs its own entry. The rows
        // "delete" and "public" use deleteIcon and publicIcon because the plain words are C++
        // keywords.
        const std::pair<const char*, icons::Glyph> used[] = {
            {"accountTree", m::accountTree}, {"add", m::add}, {"star", m::star}, {"starBorder", m::starBorder}, {"save", m::save}, {"zoomIn", m::zoomIn}, {"zoomOut", m::zoomOut}, {"arrowBack", m::arrowBack}, {"arrowDropDown", m::arrowDropDown}, {"arrowForward", m::arrowForward},
            {"autoMode", m::autoMode}, {"calendarMonth", m::calendarMonth}, {"cancel", m::cancel},
            {"chat", m::chat}, {"check", m::check}, {"checkCircle", m::checkCircle}, {"checkCircleOutline", m::checkCircleOutline},
            {"close", m::close}, {"code", m::code}, {"contentCopy", m::contentCopy}, {"dashboard", m::dashboard},
            {"delete", m::deleteIcon}, {"description", m::description}, {"desktopWindows", m::desktopWindows}, {"openInNew", m::openInNew}, {"verticalSplit", m::verticalSplit}, {"edit", m::edit},
            {"editNote", m::editNote}, {"email", m::email}, {"error", m::error}, {"errorOutline", m::errorOutline},
            {"exitToApp", m::exitToApp}, {"expandLess", m::expandLess}, {"expandMore", m::expandMore},
            {"favorite", m::favorite}, {"filterList", m::filterList}, {"folder", m::folder}, {"help", m::help},
            {"history", m::history}, {"info", m::info}, {"link", m::link}, {"linkOff", m::linkOff},
            {"language", m::language}, {"lock", m::lock}, {"logout", m::logout}, {"markEmailUnread", m::markEmailUnread},
            {"menu", m::menu}, {"moreVert", m::moreVert}, {"notifications", m::notifications}, {"person", m::person},
            {"personOff", m::personOff}, {"personAdd", m::personAdd}, {"public", m::publicIcon}, {"refresh", m::refresh},
            {"search", m::search}, {"send", m::send}, {"settings", m::settings}, {"thumbUp", m::thumbUp},
            {"thumbUpOffAlt", m::thumbUpOffAlt},
            {"tune", m::tune}, {"upload", m::upload}, {"visibility", m::visibility},
            {"visibilityOff", m::visibilityOff}, {"warning", m::warning},
            {"clear", m::clear},
            {"helpOutline", m::helpOutline}, {"note", m::note}, {"people", m::people},
            {"brokenImage", m::brokenImage}, {"folderOpen", m::folderOpen}, {"groups", m::groups}, {"inbox", m::inbox}, {"insertDriveFile", m::insertDriveFile}, {"noteAdd", m::noteAdd}, {"playCircle", m::playCircle}, {"radioButtonUnchecked", m::radioButtonUnchecked}, {"slideshow", m::slideshow}, {"smartDisplay", m::smartDisplay}, {"tableChart", m::tableChart}, {"uploadFile", m::uploadFile},
            {"pictureAsPdf", m::pictureAsPdf}, {"tag", m::tag}, {"arrowDownward", m::arrowDownward}, {"arrowUpward", m::arrowUpward}, {"cloudUpload", m::cloudUpload}, {"hourglassEmpty", m::hourglassEmpty}, {"psychology", m::psychology}, {"storage", m::storage}, {"textFields", m::textFields},
            {"chevronLeft", m::chevronLeft}, {"chevronRight", m::chevronRight}, {"pendingActions", m::pendingActions},
            {"task", m::task}, {"taskAlt", m::taskAlt},
            {"notificationsActive", m::notificationsActive}, {"event", m::event}, {"locationOn", m::locationOn},
            {"schedule", m::schedule},
            {"chatBubbleOutline", m::chatBubbleOutline}, {"checklist", m::checklist}, {"doneAll", m::doneAll},
            {"dragHandle", m::dragHandle}, {"favoriteBorder", m::favoriteBorder},
            {"formatBold", m::formatBold}, {"formatItalic", m::formatItalic}, {"formatListBulleted", m::formatListBulleted},
            {"formatListNumbered", m::formatListNumbered}, {"formatQuote", m::formatQuote},
            {"formatUnderlined", m::formatUnderlined}, {"image", m::image}, {"mergeType", m::mergeType},
            {"reply", m::reply}, {"share", m::share}, {"speakerNotesOff", m::speakerNotesOff}, {"menuBook", m::menuBook}, {"arrowCircleUp", m::arrowCircleUp}, {"comment", m::comment},
            {"fa codeMerge", icons::fa::codeMerge}, {"fa codeFork", icons::fa::codeFork},
            {"fa terminal", icons::fa::terminal}, {"fa paintbrush", icons::fa::paintbrush},
            {"fa fileLines regular", icons::fa::fileLines}, {"fa filePdf regular", icons::fa::filePdf},
        };
        for (const auto& [name, glyph] : used)
            QTest::newRow(name) << glyph;
    }

    // Runs once per row and asks three separate questions: does the font map the code point, does
    // the icon helper agree, and does painting leave ink. A glyph can pass the first and still
    // have an empty outline, which the last one catches.
    void glyphExists()
    {
        QFETCH(icons::Glyph, glyph);
        const QFont font = icons::iconFont(glyph.font, 24);
        // The Ucs4 form takes a full 32-bit code point, so glyphs above 0xFFFF work too. The
        // message prints it in hexadecimal, the form used in font tables: 0xf15c shows as "f15c".
        QVERIFY2(QFontMetrics(font).inFontUcs4(glyph.codePoint), qPrintable(QString::number(glyph.codePoint, 16)));
        QVERIFY(icons::hasGlyph(glyph));
        // More than 5 inked pixels of the 24 by 24 is a low bar on purpose: it separates a drawn
        // shape from an empty pixmap and leaves thin icons room.
        QVERIFY(inkedPixels(icons::pixmap(glyph, 24, Qt::black).toImage()) > 5);
    }

    void solidAndRegularAreTwoFaces()
    {
        // The same code point in the two Font Awesome styles: regular is an outline, solid filled.
        const icons::Glyph solid{icons::IconFont::faSolid, 0xf15c};
        // Both are painted at 48 so that the inside of the outline is open enough for the counts
        // to differ clearly.
        const QImage filled = icons::pixmap(solid, 48, Qt::black).toImage();
        const QImage outline = icons::pixmap(icons::fa::fileLines, 48, Qt::black).toImage();
        // If both styles resolved to one face, the counts would be equal and this would fail. With
        // 400 pixels in the outline, the filled form needs more than 520.
        QVERIFY(inkedPixels(filled) > inkedPixels(outline) * 1.3);
        // The two styles differ in coverage too: the terminal glyph is not in the regular face. An
        // answer of true would mean that another face had been picked for it.
        QVERIFY(!QFontMetrics(icons::iconFont(icons::IconFont::faRegular, 24)).inFontUcs4(icons::fa::terminal.codePoint));
    }

    void pixmapsFollowThePixelRatio()
    {
        // The size argument is in logical pixels and the last argument is the pixel ratio, so both
        // pixmaps take up the same room on screen.
        const QPixmap one = icons::pixmap(icons::material::send, 20, Qt::white, 1.0);
        const QPixmap two = icons::pixmap(icons::material::send, 20, Qt::white, 2.0);
        QCOMPARE(one.size(), QSize(20, 20));
        QCOMPARE(two.size(), QSize(40, 40));
        // size() counts device pixels, while deviceIndependentSize() divides by the stored ratio:
        // 40 / 2 = 20. A pixmap that lost its ratio would report 40 here and be laid out at double
        // size.
        QCOMPARE(two.deviceIndependentSize(), QSizeF(20, 20));
        // Twice the ratio gives four times the area, so 100 inked pixels become about 400. Asking
        // for more than 300 allows for the different share of edge pixels.
        QVERIFY(inkedPixels(two.toImage()) > 3 * inkedPixels(one.toImage()));

        const QIcon icon = icons::icon(icons::material::send, QColor(Qt::red));
        // QIcon takes the logical size and the ratio apart; 20 at ratio 2.0 must come back as 40
        // device pixels.
        const QImage sharp = icon.pixmap(QSize(20, 20), 2.0).toImage();
        QCOMPARE(sharp.size(), QSize(40, 40));
        const QImage disabled = icon.pixmap(QSize(20, 20), 1.0, QIcon::Disabled).toImage();
        // The strongest pixel decides, since edge pixels are faint even in an enabled icon. Below
        // 128 means that the disabled icon is under about half opacity throughout, and above 0
        // rules out an empty pixmap passing as a faint one.
        int maxAlpha = 0;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x)
                maxAlpha = qMax(maxAlpha, qAlpha(disabled.pixel(x, y)));
        QVERIFY(maxAlpha > 0 && maxAlpha < 128);
    }

    void textStackCoversLatinHangulAndEmoji()
    {
        const QStringList families = appFontFamilies();
        // The order matters: the first family is the one Qt tries first, so the text face has to
        // lead the list.
        QCOMPARE(families.value(0), QStringLiteral("Noto Sans CJK KR"));
        QVERIFY(hasFontFamily(QStringLiteral("Noto Sans CJK KR")));
        QVERIFY(hasFontFamily(QStringLiteral("Noto Color Emoji")));
        QFont latinAndHangul(families.value(0));
        // Without this Qt may borrow missing glyphs from other fonts, and inFont could then say
        // yes for a character this face lacks.
        latinAndHangul.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetrics metrics(latinAndHangul);
        // 가 and 힣 are the first and last of Unicode's precomposed Hangul syllables. Each of the
        // four characters is a single UTF-16 unit, so walking by QChar is enough.
        for (const QChar c : QStringLiteral("Aa가힣"))
            QVERIFY(metrics.inFont(c));
        QFont emoji(QStringLiteral("Noto Color Emoji"));
        emoji.setStyleStrategy(QFont::NoFontMerging);
        QVERIFY(QFontMetrics(emoji).inFontUcs4(0x2705)); // ✅ of the help dialog
        // The application font carries the whole list in the same order, not just its first
        // family.
        QCOMPARE(appFont().families(), families);
    }

    void emojiRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<EmojiRun>>("runs");
        // © can be an emoji, but without a presentation selector it stays text, as do the digit
        // and the plain exclamation marks. No run is expected.
        QTest::newRow("plain text") << QStringLiteral("폴더 !! © 1") << QList<EmojiRun>{};
        // A run is a start and a length in UTF-16 units: ‼ and its invisible selector take one
        // unit each, giving {0, 2}.
        QTest::newRow("presentation selector") << QStringLiteral("‼️ 폴더") << QList<EmojiRun>{{0, 2}};
        // The digit belongs to the run: after "a" at 0 come the digit, the selector and the
        // enclosing keycap mark, three units from index 1.
        QTest::newRow("keycap") << QStringLiteral("a1️⃣") << QList<EmojiRun>{{1, 3}};
        QTest::newRow("pictograph, no selector") << QStringLiteral("🆓자유") << QList<EmojiRun>{{0, 2}};
        // The thumb and its skin tone are two surrogate pairs, so four units. The space at index 4
        // splits the runs, and the second holds pair, joiner and pair: 2 + 1 + 2 = 5 from index 5.
        QTest::newRow("skin tone and joiner") << QStringLiteral("👍🏽 👩‍💻") << QList<EmojiRun>{{0, 4}, {5, 5}};
        // Two emoji with nothing between them form one run: heart and selector (2) plus the
        // surrogate pair of the flame (2) make {0, 4}.
        QTest::newRow("neighbours join") << QStringLiteral("❤️🔥") << QList<EmojiRun>{{0, 4}};
    }
    void emojiRuns()
    {
        QFETCH(QString, text);
        QFETCH(QList<EmojiRun>, runs);
        // The full name is needed: inside this class plain emojiRuns finds the test slot of the
        // same name.
        QCOMPARE(vantorel::common::emojiRuns(text), runs);
    }

    // Labels (wrapped or not) and buttons of the themed application draw "‼️"
    // as the red emoji, not as the text face's black "!!".
    void widgetsDrawEmojiFromTheEmojiFace()
    {
        applyAppTheme(*qApp);
        // The layout makes the widgets children of this window, so they are destroyed with it when
        // the test ends and need no delete.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        const QString text = QStringLiteral("‼️ 폴더 안의 모든 노트도 함께 삭제됩니다.");
        auto* label = new QLabel(text);
        auto* wrapped = new QLabel(text);
        wrapped->setWordWrap(true);
        auto* button = new QPushButton(text);
        auto* plain = new QLabel(QStringLiteral("!! 폴더"));
        // A braced list needs a single element type, hence the casts of labels and button to
        // QWidget.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(wrapped), static_cast<QWidget*>(button),
                           static_cast<QWidget*>(plain)})
            column->addWidget(w);
        window.show();
        // Waiting for exposure lets the window be shown and laid out before its widgets are
        // grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(redPixels(label->grab().toImage()) > 5);
        QVERIFY(redPixels(wrapped->grab().toImage()) > 5);
        QVERIFY(redPixels(button->grab().toImage()) > 5);
        // The counterpart to the three checks above: with real exclamation marks the count is
        // exactly zero, so the red comes from the emoji and not from a theme colour.
        QCOMPARE(redPixels(plain->grab().toImage()), 0);
    }
};

// Fonts, pixmaps and widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(AppIconsTest)
#include "app_icons_test.moc"
