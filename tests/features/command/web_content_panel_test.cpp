// The web content panel over loopback pages: its content shown 450 ms after
// it opens or expands, its header row by width, the web search dialog behind
// its search button, and the run over picked results with the one failure
// dialog naming every page that could not be read and why.

#include "common/web_search/web_content_providers.h"
#include "common/web_search/web_search_dialog.h"
#include "core/state/provider_container.h"
#include "features/command/services/web_page_extraction.h"
#include "features/command/views/widgets/web_content_panel.h"
#include "features/command/views/widgets/web_extraction_failure_dialog.h"
#include "support/fakes/fake_page_server.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using command::WebContentPanel;
using common::web::WebSearchResult;

namespace {

// The title is what failuresInOneDialog expects on the page it fetched.
const QByteArray kArticle = "<html><head><title>기사 제목</title></head><body><article><p>" + QByteArray("읽을 수 있는 본문 문장입니다. ").repeated(20) +
                            "</p></article></body></html>";
// As served, the body holds only an empty div and a script, so there is no text to read although
// the page loads with a title.
const QByteArray kScriptOnly = "<html><head><title>앱</title></head><body><div id=\"root\"></div><script>render()</script></body></html>";

} // namespace

// Each test gets its own container and window, so the lists start empty and no dialog is left over
// from another test. The page server is shared, as its pages are set up once.
class WebContentPanelTest : public QObject {
    Q_OBJECT

    testing::FakePageServer pages;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<testing::SnackBarRecorder> window;

    // Returns at once, with the content possibly still hidden; tests that need the header or its
    // buttons wait for isContentVisible() first.
    WebContentPanel* panel(WebContentPanel::Inputs inputs = {})
    {
        auto* made = new WebContentPanel(*container, std::move(inputs), window.get());
        made->setGeometry(0, 0, 360, 600);
        made->show();
        return made;
    }
    // The path doubles as the title. An empty path gives an empty address, not the server's root,
    // which makes a picked result with nothing to fetch.
    WebSearchResult result(const QString& path) { return {path, path.isEmpty() ? QString() : pages.baseUrl() + path, {}}; }

private slots:
    void initTestCase()
    {
        // "/article" and "/listed" serve the same body, so only the address tells a page already
        // listed from a new one.
        pages.page("/article", kArticle);
        pages.page("/listed", kArticle);
        pages.page("/app", kScriptOnly);
        pages.page("/missing", "<html><body>없음</body></html>", "text/html; charset=utf-8", 404);
        pages.page("/broken", "<html><body>오류</body></html>", "text/html; charset=utf-8", 500);
    }
    void init()
    {
        container = std::make_unique<state::ProviderContainer>();
        window = std::make_unique<testing::SnackBarRecorder>();
        window->resize(800, 600);
        window->show();
    }
    void cleanup()
    {
        // The window goes before the container that the panels shown in it were built on.
        window.reset();
        container.reset();
    }

    // Hidden at first and shown 450 ms after the expansion; a collapse hides
    // it at once, and of two quick expansions only the last one shows it.
    void contentShowsAfterExpanding()
    {
        // Starting collapsed puts the moment of expansion in the test's hands.
        WebContentPanel::Inputs inputs;
        inputs.isCollapsed = true;
        WebContentPanel* view = panel(inputs);
        QVERIFY(testing::findChild<QToolButton>(view, "webPanelExpand"));
        QElapsedTimer clock;
        clock.start();
        QList<qint64> shownAt; // each time the content turned visible
        bool wasVisible = false;
        // Notes the time only when hidden turns to visible, since the state may also report
        // changes that leave the visibility as it was.
        connect(&view->state(), &command::WebContentPanelState::changed, this, [&] {
            const bool visible = view->state().isContentVisible();
            if (visible && !wasVisible)
                shownAt.append(clock.elapsed());
            wasVisible = visible;
        });
        const auto setCollapsed = [&](bool collapsed) {
            inputs.isCollapsed = collapsed;
            view->setInputs(inputs);
        };

        // Read before the expansion, so the measured delay is never shorter than the real one. Had
        // nothing been noted, shownAt.value(0) would give 0 and the check would fail instead of
        // reading past the end.
        qint64 expanded = clock.elapsed();
        setCollapsed(false);
        QVERIFY(!view->state().isContentVisible());
        QVERIFY(testing::waitFor([&] { return view->state().isContentVisible(); }));
        QVERIFY(shownAt.value(0) - expanded >= command::WebContentPanelState::revealDelayMs);
        QVERIFY(testing::findChild<QPushButton>(view, "webPanelSearch"));
        QVERIFY(testing::findChild<QToolButton>(view, "webPanelCollapse"));

        setCollapsed(true);
        QVERIFY(!view->state().isContentVisible());
        shownAt.clear();
        setCollapsed(false);
        // 200 ms is less than the 450 ms delay, so the first reveal is still pending at the
        // collapse. If it were not dropped, the content would show about 250 ms after the second
        // expansion, and the last check, which counts from that expansion, would fail.
        QTest::qWait(200);
        setCollapsed(true);
        expanded = clock.elapsed();
        setCollapsed(false);
        QVERIFY(testing::waitFor([&] { return view->state().isContentVisible(); }));
        QCOMPARE(shownAt.size(), 1);
        QVERIFY(shownAt[0] - expanded >= command::WebContentPanelState::revealDelayMs);
    }

    // Narrow (under 200 px): no title and an icon search; an overlay closes.
    void headerRowByWidth()
    {
        bool closed = false;
        WebContentPanel::Inputs inputs;
        inputs.isOverlay = true;
        // Closing only sets the flag here, so the panel stays and the rest of the test goes on
        // with it.
        inputs.onClose = [&] { closed = true; };
        WebContentPanel* view = panel(inputs);
        QVERIFY(testing::waitFor([&] { return view->state().isContentVisible(); }));
        QVERIFY(testing::findChild<QLabel>(view, "webPanelTitle"));
        testing::click(testing::findChild<QToolButton>(view, "webPanelClose"));
        QVERIFY(closed);

        // Asks the state about both sides of the limit, 199 and 200, without resizing; the resize
        // to 180 then checks that the widgets follow.
        const command::WebContentPanelState::HeaderRow narrow = view->state().headerRow(199);
        QVERIFY(narrow.shown && narrow.closeButton && !narrow.title && narrow.iconSearch);
        QVERIFY(view->state().headerRow(200).title);
        view->resize(180, 600);
        // Both forms of the search button share one object name, so the type tells them apart: a
        // QToolButton when narrow, a QPushButton when wide.
        QVERIFY(testing::waitFor([&] {
            return view->findChild<QToolButton*>("webPanelSearch") != nullptr && view->findChild<QLabel*>("webPanelTitle") == nullptr;
        }));
    }

    // The search button opens the web search dialog; cancelled, nothing runs.
    void searchOpensTheDialog()
    {
        WebContentPanel* view = panel();
        QVERIFY(testing::waitFor([&] { return view->state().isContentVisible(); }));
        testing::click(testing::findChild<QPushButton>(view, "webPanelSearch"));
        common::WebSearchDialog* dialog = nullptr;
        QVERIFY(testing::waitFor([&] { return (dialog = window->findChild<common::WebSearchDialog*>()) != nullptr; }));
        dialog->reject();
        // The dialog may be destroyed only after reject() returns, so its end is waited for.
        QVERIFY(testing::waitFor([&] { return window->findChild<common::WebSearchDialog*>() == nullptr; }));
        QVERIFY(container->read(common::web::selectedWebResultsProvider)->isEmpty());
        QVERIFY(!view->state().isExtracting());
    }

    // One page listed before, a readable page, a 404 and a page that builds
    // itself by script: two fetched pages more, the failures in one dialog.
    void failuresInOneDialog()
    {
        // This address is already among the pages, so picking it again must not add a second
        // entry.
        container->notifier(common::web::webContentProvider).addWebContent({pages.baseUrl() + "/listed", "이미", "있음", ""});
        WebContentPanel* view = panel();
        testing::await(view->state().takeSearchResults(
            {result("/listed"), result(""), result("/missing"), result("/article"), result("/app")}));
        QVERIFY(!view->state().isExtracting());
        const common::web::WebPages listed = container->read(common::web::webContentProvider);
        // The page listed before plus "/article" make two. Of the five picks four stay chosen, the
        // failed ones among them; the one without an address appears in neither the pages nor the
        // failures.
        QCOMPARE(listed->size(), 2);
        QCOMPARE(listed->at(1).title, QStringLiteral("기사 제목"));
        QCOMPARE(container->read(common::web::selectedWebResultsProvider)->size(), 4);

        QList<command::WebExtractionFailureDialog*> dialogs;
        QVERIFY(testing::waitFor([&] {
            dialogs = window->findChildren<command::WebExtractionFailureDialog*>();
            return !dialogs.isEmpty();
        }));
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(testing::findChild<QLabel>(dialogs[0], "webFailureSummary")->text(),
                 QStringLiteral("2개의 페이지에서 콘텐츠를 추출하지 못했습니다:"));
        // The failures keep the order of the picks, although the readable "/article" came between
        // them.
        QCOMPARE(testing::visibleLabelTexts(dialogs[0], "webFailureUrl"),
                 (QStringList{pages.baseUrl() + "/missing", pages.baseUrl() + "/app"}));
        QCOMPARE(testing::visibleLabelTexts(dialogs[0], "webFailureReason"),
                 (QStringList{"사유: 페이지를 찾을 수 없습니다", "사유: iframe 또는 JavaScript를 사용하는 페이지입니다"}));
        testing::saveScreenshot(window.get(), QStringLiteral("web_extraction_failures"));
        testing::click(testing::findChild<QPushButton>(dialogs[0], "webFailureOk"));
        QVERIFY(testing::waitFor([&] { return window->findChildren<command::WebExtractionFailureDialog*>().isEmpty(); }));
    }

    // The reasons by the failure's text, in the table's order; a 500 is unknown.
    void classification_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        // This text also contains the wording of the next row, so the script reason has to be
        // tried before the one for no direct access.
        QTest::newRow("scripts") << "이 페이지는 iframe 또는 JavaScript를 사용하여 콘텐츠를 로드합니다. 직접 접근할 수 없습니다."
                                 << "iframe 또는 JavaScript를 사용하는 페이지입니다";
        QTest::newRow("no direct access") << "직접 접근할 수 없습니다" << "직접 접근할 수 없는 페이지입니다";
        QTest::newRow("timeout") << "connection timeout" << "페이지 로딩 시간 초과";
        QTest::newRow("the reader's own time-out") << "웹페이지 내용 추출 실패: 페이지 응답 시간 초과" << "페이지 로딩 시간 초과";
        QTest::newRow("404") << "HTTP 404: 페이지를 불러올 수 없습니다" << "페이지를 찾을 수 없습니다";
        // Apart from the number the text equals the 404 row, so the status alone decides the
        // reason.
        QTest::newRow("500") << "HTTP 500: 페이지를 불러올 수 없습니다" << "알 수 없는 오류";
        QTest::newRow("upper-case Timeout is not a time-out") << "Timeout" << "알 수 없는 오류";
    }
    void classification()
    {
        QFETCH(QString, error);
        QFETCH(QString, reason);
        QCOMPARE(command::classifyExtractionFailure(error), reason);
    }

    // A panel closed mid-run adds nothing more and shows no dialog.
    void closedMidRun()
    {
        WebContentPanel* view = panel();
        // The task is kept and the panel deleted before it is awaited, so the run has to finish
        // without its panel. "/broken" would bring up the dialog and "/article" would add a page,
        // so both effects are covered.
        auto run = view->state().takeSearchResults({result("/broken"), result("/article")});
        delete view;
        testing::await(std::move(run));
        QVERIFY(container->read(common::web::webContentProvider)->isEmpty());
        QVERIFY(window->findChildren<command::WebExtractionFailureDialog*>().isEmpty());
    }
};

QTEST_MAIN(WebContentPanelTest)
#include "web_content_panel_test.moc"
