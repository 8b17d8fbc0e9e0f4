/*
 * Feeds Markdown to the view and inspects the widgets it is split into: text segments, each with
 * its own QTextDocument, and code blocks. Small helpers pick one kind out of the view's segments,
 * and the tests then read the document, click in it or look up its pictures. A local server and a
 * recording address opener take the place of the network and the browser, so fetches and opened
 * links can be counted. setMarkdown takes the whole text so far, not an added piece, and the
 * streaming test depends on that.
 */
#include "common/rich_text/code_block_view.h"
#include "common/rich_text/markdown_view.h"
#include "support/fakes/fake_service.h"
#include "support/widgets/widget_helpers.h"
#include "../recording_url_opener.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHttpServerResponder>
#include <QRawFont>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::rich_text;

class MarkdownViewTest : public QObject {
    Q_OBJECT

private slots:
    void codeBlocksCopyAndHeaderOnlyWithLanguage();
    void linkClicksOpenOnlyWebAndMail_data();
    void linkClicksOpenOnlyWebAndMail();
    void rawHtmlStaysText();
    void emojiComeFromTheEmojiFace();
    void imagesLoadOnlyFromTheWeb();
    void screenshotOfAnAnswer();
    void streamedChunksEndAsTheWholeAnswer();
    void listsIndentOneStepPerLevel();
};

namespace {

// Keeps the order on the page and leaves out code blocks, so an index counts text segments alone.
// The widgets belong to the view, and a later setMarkdown may replace them: fetch the list again
// after each call.
QList<MarkdownTextSegment*> textSegments(const MarkdownView& view)
{
    QList<MarkdownTextSegment*> out;
    for (QWidget* w : view.segments())
        if (auto* t = qobject_cast<MarkdownTextSegment*>(w))
            out << t;
    return out;
}

QList<CodeBlockView*> codeBlocks(const MarkdownView& view)
{
    QList<CodeBlockView*> out;
    for (QWidget* w : view.segments())
        if (auto* c = qobject_cast<CodeBlockView*>(w))
            out << c;
    return out;
}

// Clicks the middle of the first character of the link with that address.
void clickLink(MarkdownTextSegment* segment, const QString& href)
{
    QTextDocument* doc = segment->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // A fragment is a run of characters with one format, so a link with bold words inside
        // spans several; the first that carries the address is clicked.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().anchorHref() != href)
                continue;
            QTextCursor c(doc);
            c.setPosition(f.position() + 1);
            const QRect r = segment->cursorRect(c);
            // The caret behind the first character stands at that character's right edge, so three
            // pixels to the left is inside the link. The caret before it would mark the border
            // with the preceding text.
            const QPoint at(r.left() - 3, r.center().y());
            QTest::mouseClick(segment->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    // QFAIL marks the test as failed but returns only from this helper; the caller goes on to its
    // own checks.
    QFAIL("no such link");
}


// The screenshot and streaming tests both expect exactly two code blocks from this text, one fence
// with a language and one without. It also nests a list three levels deep and has a table, a quote
// and task items, so that chunk borders fall inside many kinds of block.
const char* const kAnswer = R"(# 회의 정리

## 결정 사항

프로젝트 일정은 **다음 주 금요일**로 정했고, *예산*은 `v2` 기준으로 ~~다시~~ 검토합니다. [자세한 내용](https://h.test/doc)

- 일정
  - 디자인 검토
    - 시안 두 가지
- 예산
1. 첫째
2. 둘째

> 인용: 모든 변경은 병합 요청으로 올립니다.

| 항목 | 담당 | 기한 |
|---|---|---|
| 디자인 | 김 | 월 |
| 개발 | 이 | 금 |

```python
def total(items):
    # 합계
    return sum(i.price for i in items)  # "원"
```

```
plain text block
```

---

- [x] 끝난 일
- [ ] 남은 일
)";

} // namespace

void MarkdownViewTest::codeBlocksCopyAndHeaderOnlyWithLanguage()
{
    MarkdownView view;
    view.setMarkdown(QStringLiteral("앞\n\n```python\nx = 1\nprint(x)\n```\n\n```\nno language\n```\n"));
    const auto blocks = codeBlocks(view);
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks[0]->language(), QStringLiteral("python"));
    // The copy button belongs to the header, so a fence without a language has neither.
    QVERIFY(blocks[0]->findChild<QWidget*>(QStringLiteral("codeBlockHeader")));
    QVERIFY(!blocks[1]->findChild<QWidget*>(QStringLiteral("codeBlockHeader")));
    QVERIFY(!blocks[1]->findChild<QToolButton*>(QStringLiteral("copyCodeButton")));

    view.show();
    auto* copy = testing::findChild<QToolButton>(blocks[0], QStringLiteral("copyCodeButton"));
    QVERIFY(copy);
    QCOMPARE(copy->toolTip(), QStringLiteral("복사하기"));
    copy->click();
    // The line break before the closing fence is not part of the code, so the copied text ends
    // with the last character of "print(x)".
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("x = 1\nprint(x)"));
}

void MarkdownViewTest::linkClicksOpenOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://h.test/a" << true;
    QTest::newRow("mailto") << "mailto:p@h.test" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("relative") << "/etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:x" << false;
}

void MarkdownViewTest::linkClicksOpenOnlyWebAndMail()
{
    QFETCH(QString, href);
    QFETCH(bool, opened);
    // Creating it installs it as the system's opener, so it must exist before the click. It is
    // made anew for each row, which starts its list empty.
    RecordingUrlOpener opener;
    MarkdownView view;
    view.resize(500, 200);
    view.setMarkdown(QStringLiteral("보기: [링크입니다](%1) 끝").arg(href));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto segments = textSegments(view);
    QCOMPARE(segments.size(), 1);
    // The click needs a link with exactly this address in the document, also in the refused rows:
    // the address stays a link there, and the refusal happens when it is clicked.
    clickLink(segments[0], href);
    QCOMPARE(opener.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(opener.opened.front(), QUrl(href));
}

void MarkdownViewTest::rawHtmlStaysText()
{
    MarkdownView view;
    // Covers HTML inside a paragraph and HTML as a block of its own. Both must land in the same
    // text segment, with the tags readable and no picture made from the img tag.
    view.setMarkdown(QStringLiteral("<b>굵게</b> <img src=\"/etc/hostname\">\n\n<div>\nblock\n</div>"));
    const auto segments = textSegments(view);
    QCOMPARE(segments.size(), 1);
    const QString text = segments[0]->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("<b>굵게</b> <img src=\"/etc/hostname\">")), qPrintable(text));
    // The line breaks inside the block become spaces, so three source lines read as "<div> block
    // </div>".
    QVERIFY(text.contains(QStringLiteral("<div> block </div>")));
}

void MarkdownViewTest::emojiComeFromTheEmojiFace()
{
    MarkdownView view;
    view.setMarkdown(QStringLiteral("주의 ‼️"));
    const auto segments = textSegments(view);
    QCOMPARE(segments.size(), 1);
    // The emoji follows "주의 ", which takes positions 0-2. The view is not shown here, so the
    // layout has to exist after setMarkdown alone.
    const QTextLayout* layout = segments[0]->document()->firstBlock().layout();
    QCOMPARE(layout->glyphRuns(3, 1).value(0).rawFont().familyName(), QStringLiteral("Noto Color Emoji"));
}

void MarkdownViewTest::imagesLoadOnlyFromTheWeb()
{
    testing::FakeService site;
    site.handleRaw("GET", QStringLiteral("/ok.png"), [](const testing::RecordedRequest&, QHttpServerResponder& out) {
        out.write(testing::pngBytes({64, 32}), "image/png");
    });
    const QString ok = site.baseUrl() + QStringLiteral("/ok.png");
    const QString missing = site.baseUrl() + QStringLiteral("/missing.png");
    QTemporaryFile local;
    QVERIFY(local.open());
    // Real picture data, so the error box for the local addresses cannot come from a file that
    // does not decode.
    local.write(testing::pngBytes({10, 10}));
    local.close();

    MarkdownView view;
    // One arg call with three values fills both uses of %3 and does not search the inserted
    // addresses for further place markers.
    view.setMarkdown(QStringLiteral("![a](%1) ![b](%2) ![c](%3) ![d](file://%3)").arg(ok, missing, local.fileName()));
    // Asks the document for the picture it would draw under that name. The segments are looked up
    // on every call because loading happens between calls; with no segment the invalid size
    // matches none of the expected ones.
    const auto imageSize = [&view](const QString& name) {
        const auto segments = textSegments(view);
        if (segments.isEmpty())
            return QSize();
        return segments[0]->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size();
    };
    // Checked before the event loop has run again, so no answer can have arrived yet.
    QCOMPARE(imageSize(ok), QSize(240, 140)); // the loading box
    // The loaded picture takes its own size of 64 by 32, while the failed one changes from the
    // loading box to the lower error box.
    QVERIFY(testing::waitFor([&] { return imageSize(ok) == QSize(64, 32) && imageSize(missing) == QSize(240, 80); }));
    // A local path and a file: address are never fetched nor read: the error box.
    QCOMPARE(imageSize(QStringLiteral("about:blocked-image")), QSize(240, 80));
    QCOMPARE(site.requests().size(), 2);
}

void MarkdownViewTest::screenshotOfAnAnswer()
{
    for (const QSize size : {QSize(600, 600), QSize(1280, 800)}) {
        QWidget window;
        window.resize(size);
        window.setStyleSheet(QStringLiteral("background: white;"));
        // Hosts scroll the full-height view, as the chat panels do.
        auto* scroll = new QScrollArea(&window);
        scroll->setGeometry(16, 16, size.width() - 32, size.height() - 32);
        // The view follows the width of the scroll area, so text wraps there: 600 less two margins
        // of 16 leaves 568.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the view and the window owns the scroll area, so both
        // go with the window at the end of each round.
        auto* view = new MarkdownView;
        scroll->setWidget(view);
        view->setMarkdown(QString::fromUtf8(kAnswer));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(codeBlocks(*view).size(), 2);
        testing::saveScreenshot(&window, QStringLiteral("markdown_view_%1x%2").arg(size.width()).arg(size.height()));
    }
}

void MarkdownViewTest::streamedChunksEndAsTheWholeAnswer()
{
    // Chunks cut anywhere (inside a list, a table, a fence, a word) rebuild
    // only the last block; the end is the answer set at once.
    const QString answer = QString::fromUtf8(kAnswer);
    MarkdownView whole;
    whole.setMarkdown(answer);
    MarkdownView streamed;
    // The first step is the empty text, which may give no segments at all. Each prefix is compared
    // with a fresh view given the same prefix, so anything left over from an earlier chunk shows
    // as a difference. The first text segment is compared by its HTML, the others by their number.
    for (qsizetype at = 0; at < answer.size(); at += 7) {
        streamed.setMarkdown(answer.left(at));
        const auto partial = textSegments(streamed);
        MarkdownView once;
        once.setMarkdown(answer.left(at));
        const auto reference = textSegments(once);
        QCOMPARE(partial.size(), reference.size());
        if (!partial.isEmpty())
            QCOMPARE(partial[0]->document()->toHtml(), reference[0]->document()->toHtml());
        QCOMPARE(codeBlocks(streamed).size(), codeBlocks(once).size());
    }
    // The loop stops short of the full length, so the complete answer is set here.
    streamed.setMarkdown(answer);
    QCOMPARE(textSegments(streamed)[0]->document()->toHtml(), textSegments(whole)[0]->document()->toHtml());
    QCOMPARE(codeBlocks(streamed).size(), 2);
    QCOMPARE(codeBlocks(streamed)[0]->code(), codeBlocks(whole)[0]->code());
}

void MarkdownViewTest::listsIndentOneStepPerLevel()
{
    // Each level of a list moves its items one indent step from the text
    // around it; a later paragraph of an item lines up with the item's text.
    MarkdownView view;
    view.resize(600, 400);
    view.setMarkdown(QStringLiteral("앞 문단\n\n- 하나\n  - 둘\n\n    둘의 다음 문단\n- 셋\n\n뒤 문단\n"));
    view.show();
    const auto segments = textSegments(view);
    QCOMPARE(segments.size(), 1);
    MarkdownTextSegment* segment = segments[0];
    QTextDocument* doc = segment->document();
    // Maps each paragraph's text to the caret's left edge at its start. The text is the key, so
    // all paragraphs in the sample must differ.
    QHash<QString, int> left;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        left.insert(b.text(), segment->cursorRect(c).left());
    }
    // The step comes from the document instead of a fixed number. With a step of 40 and outer text
    // at 4, "하나" and "셋" start at 44 and both paragraphs of "둘" at 84.
    const int step = int(doc->indentWidth());
    const int text = left.value(QStringLiteral("앞 문단"));
    QCOMPARE(left.value(QStringLiteral("뒤 문단")), text);
    QCOMPARE(left.value(QStringLiteral("하나")), text + step);
    QCOMPARE(left.value(QStringLiteral("셋")), text + step);
    QCOMPARE(left.value(QStringLiteral("둘")), text + 2 * step);
    QCOMPARE(left.value(QStringLiteral("둘의 다음 문단")), text + 2 * step);
}

QTEST_MAIN(MarkdownViewTest)
#include "markdown_view_test.moc"
