/*
 * Shows Delta documents in a real viewer and checks what a user gets from them: the plain and
 * copied text, clicks on embeds, which pictures are fetched, the widget's height and the font of
 * emoji. Fixture supplies the embed renderers, which report clicks into its list and share its
 * image loader, so a test can ask both afterwards. Tests that click, wait for pictures or read
 * glyphs first set the content, show the window and wait until it is exposed, because they depend
 * on a finished layout.
 */
#include "common/rich_text/delta_viewer.h"
#include "support/fakes/fake_service.h"
#include "support/widgets/widget_helpers.h"

#include <QBuffer>
#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHttpServerResponder>
#include <QRawFont>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace vantorel;
using namespace vantorel::rich_text;

class DeltaViewerTest : public QObject {
    Q_OBJECT

private slots:
    void fixtureRendersCopiesAndClicks();
    void imagesLoadOnlyFromTheWeb();
    void heightFollowsContentOrStopsAtMaximum();
    void emojiComeFromTheEmojiFace();
};

namespace {

// The click handlers hold a pointer to this object, so it must outlive the viewer that uses its
// renderers. The tests declare it before the viewer, which is then destroyed first.
struct Fixture {
    std::shared_ptr<ViewerImageLoader> loader = std::make_shared<ViewerImageLoader>();
    QStringList clicked;

    std::vector<std::shared_ptr<ViewerEmbedRenderer>> renderers()
    {
        // Writes a click as type and label, as in "noteLink:다음 노트". The label is the title when
        // the embed's value is JSON, and the value itself when it is plain text like "옛 캔버스".
        const auto record = [this](const EmbedContext& e) { clicked << e.type + u':' + LinkLabelRenderer::label(e); };
        // There is one renderer for each embed type in kNote. pdfLink gets no click handler, so
        // the fixture test also covers a link that nobody listens to.
        return {std::make_shared<SimpleTextRenderer>(QStringLiteral("table")),
                std::make_shared<ViewerImageRenderer>(loader),
                std::make_shared<LinkLabelRenderer>(QStringLiteral("noteLink"), QColor(Qt::blue), QStringLiteral("노트 링크"), record),
                std::make_shared<LinkLabelRenderer>(QStringLiteral("canvasLink"), QColor(128, 0, 128), QStringLiteral("캔버스 링크"), record),
                std::make_shared<LinkLabelRenderer>(QStringLiteral("pdfLink"), QColor(Qt::red), QStringLiteral("PDF 링크")),
                std::make_shared<RuleRenderer>()};
    }
};

Delta doc(const QString& json)
{
    return Delta::fromJsonText(json.toUtf8());
}

// The viewport point of the embed at a Delta position.
QPoint embedPoint(DeltaViewer& viewer, int position)
{
    // An embed takes one position, so the carets before and after it mark its left and right edges
    // and their middle lies inside it. This holds only while both carets are on the same line: an
    // embed at a wrap would give a point elsewhere.
    QTextCursor c(viewer.document());
    c.setPosition(position);
    const QRect before = viewer.cursorRect(c);
    c.setPosition(position + 1);
    const QRect after = viewer.cursorRect(c);
    return {(before.left() + after.left()) / 2, before.center().y()};
}


// The positions used in fixtureRendersCopiesAndClicks count from this text, so a change before the
// PDF link moves them. The note link stores JSON in a string, the canvas link a bare title, and
// the image is a local path that must show as a placeholder.
const char* const kNote = R"([
  {"insert":"제목"},{"insert":"\n","attributes":{"header":1}},
  {"insert":"삭제됨","attributes":{"color":"#FF0000","background":"#FFECEC","strike":true}},{"insert":" 그리고 "},
  {"insert":{"noteLink":"{\"id\":\"n1\",\"title\":\"다음 노트\"}"}},{"insert":" "},
  {"insert":{"canvasLink":"옛 캔버스"}},{"insert":" "},{"insert":{"pdfLink":"보고서.pdf"}},{"insert":"\n"},
  {"insert":{"hr":""}},{"insert":"\n"},
  {"insert":{"table":"{\"cells\":[[\"a\"]]}"}},{"insert":"\n"},
  {"insert":{"image":"/home/u/secret.png"}},{"insert":"\n"}
])";

} // namespace

void DeltaViewerTest::fixtureRendersCopiesAndClicks()
{
    Fixture f;
    DeltaViewer viewer;
    viewer.setRenderers(f.renderers());
    viewer.setContent(doc(QString::fromUtf8(kNote)));
    viewer.resize(600, 400);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // Links show their kind and label, the rule leaves an empty line, the table shows its raw JSON
    // and the image a fixed word.
    QCOMPARE(viewer.plainText(),
             QStringLiteral("제목\n삭제됨 그리고 [노트 링크: 다음 노트] [캔버스 링크: 옛 캔버스] [PDF 링크: 보고서.pdf]\n\n"
                            "{\"cells\":[[\"a\"]]}\n[이미지]\n"));
    // The copy of a selection goes through the same forms.
    QTextCursor c(viewer.document());
    // "제목\n" takes 0-2, "삭제됨" 3-5 and the space 6, so 7 up to but not including 10 is "그리고".
    c.setPosition(7);
    c.setPosition(10, QTextCursor::KeepAnchor);
    viewer.setTextCursor(c);
    viewer.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("그리고"));
    testing::saveScreenshot(&viewer, QStringLiteral("delta_viewer_600x400"));

    // Clicks reach their renderer.
    // Positions: "제목\n" 0-2, "삭제됨 그리고 " 3-10, note link 11, " " 12, canvas 13, " " 14, pdf 15.
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, embedPoint(viewer, 11));
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, embedPoint(viewer, 13));
    QTest::mouseClick(viewer.viewport(), Qt::LeftButton, {}, embedPoint(viewer, 15)); // no handler: nothing
    // Exactly two entries in click order show that each handler got its own embed and that the PDF
    // click, made last, added nothing.
    QCOMPARE(f.clicked, (QStringList{QStringLiteral("noteLink:다음 노트"), QStringLiteral("canvasLink:옛 캔버스")}));
}

void DeltaViewerTest::imagesLoadOnlyFromTheWeb()
{
    testing::FakeService site;
    // Only /a.png has a handler. The request for /missing.png fails but is still recorded, hence
    // the count of 2 at the end.
    site.handleRaw("GET", QStringLiteral("/a.png"), [](const testing::RecordedRequest&, QHttpServerResponder& out) {
        out.write(testing::pngBytes({40, 20}), "image/png");
    });
    // The local file holds a valid picture, so a Blocked state comes from the address and not from
    // absent or broken data. Closing it flushes the bytes to disk.
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(testing::pngBytes({40, 20}));
    local.close();
    const QString remote = site.baseUrl() + QStringLiteral("/a.png");
    const QString missing = site.baseUrl() + QStringLiteral("/missing.png");

    Fixture f;
    DeltaViewer viewer;
    viewer.setRenderers(f.renderers());
    // The two web addresses come first; the check with mid(2) relies on that to pick the plain
    // path, the file: address and the network share.
    const QStringList sources{remote, missing, local.fileName(), QStringLiteral("file://") + local.fileName(),
                              QStringLiteral("\\\\server\\share\\a.png")};
    QString ops;
    for (const QString& s : sources)
        ops += QStringLiteral(R"({"insert":{"image":%1}},{"insert":"\n"},)").arg(QString::fromUtf8(OrderedJson(s).toJsonText()));
    // Each operation was added with a comma behind it, and JSON allows none before the closing
    // bracket. The sources went through OrderedJson so that the backslashes of the share path are
    // escaped.
    ops.chop(1);
    viewer.setContent(doc(u'[' + ops + u']'));
    viewer.resize(400, 600);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(testing::waitFor([&] {
        return f.loader->state(remote) == ViewerImageLoader::State::Loaded &&
               f.loader->state(missing) == ViewerImageLoader::State::Failed;
    }));
    QCOMPARE(f.loader->requested(), (QStringList{remote, missing}));
    for (const QString& s : sources.mid(2))
        QCOMPARE(f.loader->state(s), ViewerImageLoader::State::Blocked);
    QCOMPARE(site.requests().size(), 2);
}

void DeltaViewerTest::heightFollowsContentOrStopsAtMaximum()
{
    QString ops;
    for (int i = 0; i < 40; ++i)
        ops += QStringLiteral(R"({"insert":"줄 %1\n"},)").arg(i);
    ops.chop(1);
    DeltaViewer viewer(nullptr, ViewerStyle{16, 1.4});
    viewer.resize(300, 100);
    viewer.setContent(doc(u'[' + ops + u']'));
    const int full = viewer.height();
    // 40 lines times the style's 16 is 640, far above the 100 given to resize, so the height must
    // come from the content. The window is never shown: setContent alone has to set it.
    QVERIFY(full > 40 * 16);
    viewer.setMaxHeight(200);
    QCOMPARE(viewer.height(), 200);
    QCOMPARE(viewer.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void DeltaViewerTest::emojiComeFromTheEmojiFace()
{
    DeltaViewer viewer;
    viewer.setContent(doc(QStringLiteral(R"([{"insert":"주의 ‼️\n"}])")));
    viewer.resize(400, 200);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // "주의 " fills positions 0-2, so the emoji is at 3. If there is no glyph run, value(0) gives an
    // empty one and the comparison fails instead of crashing. The font must be installed where the
    // test runs.
    const QTextLayout* layout = viewer.document()->firstBlock().layout();
    QCOMPARE(layout->glyphRuns(3, 1).value(0).rawFont().familyName(), QStringLiteral("Noto Color Emoji"));
}

QTEST_MAIN(DeltaViewerTest)
#include "delta_viewer_test.moc"
