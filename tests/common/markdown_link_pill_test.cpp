// Link pills: the label rules, the address rules, what a tap opens or says,
// and a Markdown answer whose links render as pills that hover and click.

#include "common/rich_text/markdown_link_pill.h"
#include "recording_url_opener.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;
using rich_text::LinkPillObject;
using rich_text::MarkdownLinkPill;

namespace {
// The escapes begin a three-byte UTF-8 sequence (E0 A4), but the last one has a single hex digit,
// so the address can't be percent-decoded. The tests expect it back raw in labels, domains and
// messages.
const QString kUndecodable = QStringLiteral("https://example.com/%E0%A4%A");

// Hands the event straight to the target and returns once it has been handled. The position is in
// the target's own coordinates, so pill rectangles must go to the viewport they were painted in.
void send(QWidget* target, QEvent::Type type, QPointF at)
{
    // The first button argument is the one that caused the event, and the second is what is held
    // afterwards. A move therefore has neither, a press has left in both, and a release names left
    // with nothing held.
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}
} // namespace

// The label and address rules are static functions checked through tables, while the later tests
// go through a real MarkdownView. Tests that tap create their own opener and snack bar recorder
// first, so counts start from zero in each test or data row.
class MarkdownLinkPillTest : public QObject {
    Q_OBJECT

private slots:
    // Each row runs labels() once. The expected label comes either from the link text, when that
    // reads as a phrase, or from the address's host, when the text is empty or looks like an
    // address.
    void labels_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("own address, www host") << "https://www.example.com/a/b" << "https://www.example.com/a/b" << "example.com";
        QTest::newRow("empty text") << "https://www.name.com" << "" << "name.com";
        QTest::newRow("phrase ending in ?") << "https://site.com/q" << "What is this?" << "What is this";
        QTest::newRow("32 characters") << "https://site.com" << "Lorem ipsum dolor sit amet, cons" << "Lorem ipsum dolor sit amet, cons";
        // The limit is 32 characters with the ellipsis included. The 33 characters here become the
        // first 31 plus the ellipsis, while the row above fits exactly and stays whole.
        QTest::newRow("33 characters") << "https://site.com" << "Lorem ipsum dolor sit amet, conse"
                                       << QStringLiteral("Lorem ipsum dolor sit amet, con\u2026");
        // A dotted word without spaces counts as an address, so 3.12 is not kept as a phrase. The
        // label comes from docs.python.org instead.
        QTest::newRow("version number") << "https://docs.python.org/3/" << "3.12" << "python";
        QTest::newRow("site name in other case") << "https://blog.medium.com/p" << "Medium" << "medium";
        // Taking the second part from the end would give "co" here. The expected label shows that
        // a two-part country ending is skipped as a whole.
        QTest::newRow("country code") << "https://news.paper.co.uk/x" << "https://news.paper.co.uk/x" << "paper";
        QTest::newRow("three labels") << "https://blog.name.com" << "" << "name";
        QTest::newRow("undecodable address") << kUndecodable << "" << kUndecodable;
        // The fallback to the raw address obeys the same limit: 20 characters up to the first path
        // slash, 8 for the broken escapes and 3 for "/an" make 31, and the ellipsis is the 32nd.
        QTest::newRow("long address, no text") << "https://example.com/%E0%A4%A/and/a/longer/path" << ""
                                               << QStringLiteral("https://example.com/%E0%A4%A/an\u2026");
        QTest::newRow("citation marked with the link emoji") << "https://www.news.example.com/a/1" << QStringLiteral("🔗 example") << "example";
        QTest::newRow("plain words") << "mailto:a@b.example" << "write to us" << "write to us";
        QTest::newRow("encoded text") << "https://x.example" << "https%3A%2F%2Fwww.y.example%2Fpath" << "x.example";
    }
    void labels()
    {
        QFETCH(QString, address);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(MarkdownLinkPill::buildLinkLabel(address, text), label);
    }

    void addresses()
    {
        // Where no host can be read, the input comes back unchanged. That holds for an undecodable
        // address, an empty string and plain words alike.
        QCOMPARE(MarkdownLinkPill::extractDomain(kUndecodable), kUndecodable);
        QCOMPARE(MarkdownLinkPill::extractDomain(QString()), QString());
        QCOMPARE(MarkdownLinkPill::extractDomain(QStringLiteral("no host here")), QStringLiteral("no host here"));
        QCOMPARE(MarkdownLinkPill::extractDomain(QStringLiteral("https://WWW.Example.COM/x")), QStringLiteral("example.com"));
        QCOMPARE(MarkdownLinkPill::sanitizeLinkText(QStringLiteral("  HTTPS://www.a.example/b?c#d ")), QStringLiteral("a.example"));
        // An invalid escape must not spoil the rest of the cleaning: the text stays undecoded, yet
        // the path is still cut off.
        QCOMPARE(MarkdownLinkPill::sanitizeLinkText(QStringLiteral("a%ZZ/b")), QStringLiteral("a%ZZ"));
        const QList<std::pair<QString, bool>> urlLike{{"", false},         {"//x", true},     {"HTTP://x", true},
                                                      {"www.a", true},     {"a b.c", false},  {"a.b", true},
                                                      {"abc", false},      {"ftp://host", true}};
        for (const auto& [text, expected] : urlLike)
            QVERIFY2(MarkdownLinkPill::isUrlLike(text) == expected, qPrintable(text));
    }

    // The opened column counts requests that reached the system opener. It is 0 when the pill
    // refuses the address itself, and 1 when the system was asked, even if the system then refused
    // or failed.
    void taps_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("snackBar");
        const int opens = int(RecordingUrlOpener::Answer::Opened);
        QTest::newRow("web page") << "https://example.com/a%20b" << opens << 1 << "";
        QTest::newRow("mail") << "mailto:a@b.example" << opens << 1 << "";
        QTest::newRow("script refused") << "javascript:alert(1)" << opens << 0 << "Could not launch javascript:alert(1)";
        QTest::newRow("file refused") << "file:///etc/passwd" << opens << 0 << "Could not launch file:///etc/passwd";
        QTest::newRow("undecodable") << kUndecodable << opens << 0 << "Invalid URL: " + kUndecodable;
        // %41 stands for A, which tells the two system rows apart: a refusal reports the decoded
        // address, while a failure reports the address as it was written.
        QTest::newRow("system refuses") << "https://x.example/%41" << int(RecordingUrlOpener::Answer::Refused) << 1
                                        << "Could not launch https://x.example/A";
        QTest::newRow("system fails") << "https://x.example/%41" << int(RecordingUrlOpener::Answer::Fails) << 1
                                      << "Invalid URL: https://x.example/%41";
    }
    void taps()
    {
        QFETCH(QString, address);
        QFETCH(int, answer);
        QFETCH(int, opened);
        QFETCH(QString, snackBar);
        RecordingUrlOpener opener;
        opener.answer = RecordingUrlOpener::Answer(answer);
        testing::SnackBarRecorder window;
        // The tap comes from a nested widget, so the message has to find its way up to the window
        // that records snack bars. The window owns this child.
        auto* inner = new QWidget(&window);
        MarkdownLinkPill::handleTap(inner, address);
        QCOMPARE(opener.opened.size(), opened);
        QCOMPARE(window.shown.size(), snackBar.isEmpty() ? 0 : 1);
        if (!snackBar.isEmpty())
            QCOMPARE(window.shown.first().message, snackBar);
        MarkdownLinkPill::handleTap(nullptr, QStringLiteral("javascript:x")); // no host: nothing shown, no crash
    }

    // Escapes that stand for delimiters reach the system as escapes.
    void tapOpensTheAddressAsWritten()
    {
        RecordingUrlOpener opener;
        testing::SnackBarRecorder window;
        // Decoding this query would change its meaning: %26 would become an & that starts a new
        // parameter, and %2B a plus that many servers read as a space.
        MarkdownLinkPill::handleTap(&window, QStringLiteral("https://s.example/find?q=C%2B%2B%20AT%26T#top"));
        QCOMPARE(opener.opened.size(), 1);
        // Compared fully encoded, because other string forms of QUrl may decode some escapes and
        // hide the difference under test.
        QCOMPARE(opener.opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://s.example/find?q=C%2B%2B%20AT%26T#top"));
        QVERIFY(window.shown.isEmpty());
    }

    // A pill that moved in a new layout no longer opens from where it was
    // drawn before, while the text now there was not repainted.
    void movedPillLeavesItsOldPlace()
    {
        RecordingUrlOpener opener;
        testing::SnackBarRecorder window;
        window.resize(600, 300);
        auto* layout = new QVBoxLayout(&window);
        auto* view = new rich_text::MarkdownView(&window);
        view->setLinkRenderer(MarkdownLinkPill::buildGenerator(view, Qt::darkGray, Qt::white, window.font()));
        layout->addWidget(view);
        // The link sits in the middle of one paragraph, so there is text before it on the line and
        // text after it that can move into its place.
        view->setMarkdown(QStringLiteral("회의 메모를 정리하면 다음과 같습니다 [출처](https://a.example/x) 그리고 나머지"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Painting records the pill rectangles, so pills() has a usable position only after this
        // call.
        window.grab();
        auto* segment = qobject_cast<rich_text::MarkdownTextSegment*>(view->segments().first());
        const QPointF drawnAt = segment->document()->findChild<LinkPillObject*>()->pills().first().rect.center();

        // The new width ends 20 pixels left of the pill's old centre, so the pill can't stay where
        // it was drawn.
        segment->resize(int(drawnAt.x()) - 20, segment->height()); // the pill wraps to the next line
        // Sent directly, with no turn of the event loop in between, so the rectangle from the
        // earlier paint is still the recorded one. A hit test that trusted that rectangle alone
        // would open the link.
        send(segment->viewport(), QEvent::MouseButtonPress, drawnAt);
        send(segment->viewport(), QEvent::MouseButtonRelease, drawnAt);
        QVERIFY(opener.opened.isEmpty());
    }

    // Every link with an address is a pill with its label; a click opens it
    // through the system's opener, or the snack bar refuses it.
    void answerWithPills()
    {
        RecordingUrlOpener opener;
        testing::SnackBarRecorder window;
        window.resize(testing::shotWindowSize());
        window.setStyleSheet(QStringLiteral("background: #1e1e1e;"));
        auto* layout = new QVBoxLayout(&window);
        rich_text::MarkdownStyle look;
        look.textColor = Qt::white;
        auto* view = new rich_text::MarkdownView(&window, look);
        QFont face = window.font();
        face.setPixelSize(13);
        face.setWeight(QFont::DemiBold);
        view->setLinkRenderer(MarkdownLinkPill::buildGenerator(view, QColor(255, 255, 255, 41), Qt::white, face));
        layout->addWidget(view);
        // The links stand in the places that could break them: directly before a Korean particle,
        // inside parentheses, in list items and in a heading. One has an empty address and two
        // have schemes that must be refused.
        view->setMarkdown(QStringLiteral(
            "서울의 날씨는 [https://www.weather.example/seoul](https://www.weather.example/seoul)에 따르면 맑습니다 "
            "([Medium](https://blog.medium.com/p), [What is this?](https://q.example/faq)).\n\n"
            "- 빈 주소: [empty]()\n- [javascript](javascript:alert(1)) 와 [file](file:///etc/passwd)\n\n"
            "## 제목의 [3.12](https://docs.python.org/3/)"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab(); // paints the pills, which places them

        QList<LinkPillObject::Pill> pills;
        QList<rich_text::MarkdownTextSegment*> segments;
        // The view may hold other kinds of widgets among its segments, and only text segments can
        // carry pills.
        for (QWidget* w : view->segments()) {
            auto* segment = qobject_cast<rich_text::MarkdownTextSegment*>(w);
            if (!segment)
                continue;
            auto* object = segment->document()->findChild<LinkPillObject*>();
            QVERIFY(object);
            // The two lists grow in step, so segments[i] is the segment that holds pills[i]. The
            // clicks below rely on this, since each rectangle is relative to its own segment's
            // viewport.
            for (const LinkPillObject::Pill& p : object->pills()) {
                pills.append(p);
                segments.append(segment);
            }
        }
        QStringList labels;
        for (const LinkPillObject::Pill& p : pills) {
            labels << p.label;
            QVERIFY2(!p.rect.isEmpty() && p.rect.width() <= MarkdownLinkPill::maxWidth, qPrintable(p.label));
        }
        // Seven links give six pills in reading order. The one with the empty address is missing
        // here and must remain as ordinary text, which the next check confirms.
        QCOMPARE(labels, (QStringList{"weather.example", "medium", "What is this", "javascript", "file", "python"}));
        QVERIFY(segments.first()->toPlainText().contains(QStringLiteral("empty")));
        testing::saveScreenshot(&window, QStringLiteral("link_pills"));

        // Hover shows the pointing hand; a click opens through the opener.
        QWidget* viewport = segments.first()->viewport();
        const QPointF center = pills.first().rect.center();
        send(viewport, QEvent::MouseMove, center);
        QCOMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
        send(viewport, QEvent::MouseButtonPress, center);
        send(viewport, QEvent::MouseButtonRelease, center);
        // Comparing the whole list also proves that a press and release open the link once, not
        // once for each event.
        QCOMPARE(opener.opened, (QList<QUrl>{QUrl("https://www.weather.example/seoul")}));

        // Indexes 3 and 4 are the javascript and file pills in the label list checked above. They
        // must add two messages and leave the opener's count at the one earlier click.
        for (const int i : {3, 4}) {
            QWidget* vp = segments[i]->viewport();
            send(vp, QEvent::MouseButtonPress, pills[i].rect.center());
            send(vp, QEvent::MouseButtonRelease, pills[i].rect.center());
        }
        QCOMPARE(opener.opened.size(), 1);
        QCOMPARE(window.shown.size(), 2);
        QCOMPARE(window.shown[0].message, QStringLiteral("Could not launch javascript:alert(1)"));
        QCOMPARE(window.shown[1].message, QStringLiteral("Could not launch file:///etc/passwd"));
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MarkdownLinkPillTest)
#include "markdown_link_pill_test.moc"
