// The web search dialog against the engine, hosted-search and page fakes: a
// blank query, ticking and returning in order, a failed preview, a new search
// emptying the selection, the kept "TXT" choice, the red notices, and keys.

#include "common/services/snack_bar_host.h"
#include "common/web_search/web_search_dialog.h"
#include "core/state/provider_container.h"
#include "recording_url_opener.h"
#include "support/fakes/fake_hosted_search.h"
#include "support/fakes/fake_page_server.h"
#include "support/fakes/fake_search_engine.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using namespace vantorel;
using common::WebSearchDialog;
using common::web::SearchEngineClient;
using common::web::WebSearchResult;
using common::web::WebSearchService;
using testing::FakeSearchEngine;

namespace {

// Drives a real dialog by keys and clicks while local fakes play the search engine, the hosted
// search and the web pages. initTestCase() starts the fakes once and points the service at them;
// init() resets their answers and opens a new dialog over a new host window for each test. Widgets
// are found by object name, and results arrive asynchronously, so tests wait for rows or texts
// before they act. HostWindow collects the notices the dialog shows.
class HostWindow : public QWidget, public common::SnackBarHost {
public:
    void showSnackBar(const QString& message, std::chrono::milliseconds) override { messages << message; }
    void showSnackBar(const QString& message, std::chrono::milliseconds d, common::SnackBarColor color) override
    {
        // Messages from both overloads land in one list, but a colour is recorded only here. A
        // notice shown without a colour would leave colors shorter than messages.
        showSnackBar(message, d);
        colors << color;
    }
    QStringList messages;
    QList<common::SnackBarColor> colors;
};

// Served at two addresses, so the first and third results lead to identical content. Title,
// heading and search hit all read differently, which lets a test tell which of them the viewer
// shows.
const QByteArray kPage = "<html><head><title>서울 날씨 안내</title></head><body><article><h1>서울 날씨</h1><p>"
                         + QByteArray("오늘 서울은 맑고 기온은 영상 5도입니다. 내일은 흐리고 비가 옵니다. ").repeated(5)
                         + "</p><table><tr><th>요일</th><th>날씨</th></tr><tr><td>월</td><td>맑음</td></tr></table></article></body></html>";

} // namespace

class WebSearchDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeSearchEngine> engine;
    std::unique_ptr<testing::FakeHostedSearch> hosted;
    std::unique_ptr<testing::FakePageServer> pages;
    // Shared by all tests of the run, while the dialog and its host are replaced for each one.
    state::ProviderContainer container;
    std::unique_ptr<HostWindow> host;
    // Turns null if the dialog is destroyed elsewhere, so the delete in cleanup() cannot hit a
    // dangling pointer.
    QPointer<WebSearchDialog> dialog;

    // Gives null when no such widget exists, and several tests use that to prove absence. Tests
    // look widgets up again after a search or a change of view instead of keeping old pointers.
    template <typename T>
    T* child(const QString& name) const { return dialog->findChild<T*>(name); }

    void search(const QString& text)
    {
        auto* field = child<QLineEdit>(QStringLiteral("webSearchField"));
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Rows are numbered from 0, so three rows means webResultRow_2 exists and webResultRow_3 does
    // not. Rows left from an earlier search satisfy this as well.
    bool rowsShown(int count)
    {
        return testing::waitFor([&] { return child<QWidget>(QStringLiteral("webResultRow_%1").arg(count - 1)) != nullptr
                                          && child<QWidget>(QStringLiteral("webResultRow_%1").arg(count)) == nullptr; });
    }
    void tick(int row) { child<QCheckBox>(QStringLiteral("webResultCheck_%1").arg(row))->click(); }
    void tapRow(int row)
    {
        // The row is used without a null check, so call rowsShown() first. The click is sent to
        // the row itself, 6 pixels below its top edge at half its width.
        QWidget* r = child<QWidget>(QStringLiteral("webResultRow_%1").arg(row));
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(r->width() / 2, 6));
    }

private slots:
    void initTestCase()
    {
        // Shortens the engine client's pacing for the whole process, so searches in the tests do
        // not wait long.
        SearchEngineClient::pacing() = std::chrono::milliseconds(5);
        engine = std::make_unique<FakeSearchEngine>();
        hosted = std::make_unique<testing::FakeHostedSearch>();
        pages = std::make_unique<testing::FakePageServer>();
        pages->page(QStringLiteral("/weather"), kPage);
        pages->page(QStringLiteral("/weather2"), kPage);
        pages->page(QStringLiteral("/broken"), "<html><body><p>짧음</p></body></html>");
        // The fakes' addresses are known only once they run, and the variables must be in place
        // before the first search.
        qputenv("SEARCH_ENGINE_BASE_URL", engine->baseUrl().toUtf8());
        qputenv("WEB_SEARCH_API_URL", hosted->baseUrl().toUtf8());
    }

    void init()
    {
        // The service keeps state for the whole process, which would otherwise carry over from one
        // test's searches to the next.
        WebSearchService::resetProcessState();
        engine->setMode(FakeSearchEngine::Mode::Results);
        // The order fixes the row numbers used below: 0 and 2 can be read, 1 leads to the page
        // with too little content.
        engine->setHits({{"서울 날씨 - 오늘의 예보", pages->baseUrl() + "/weather", "서울은 <b>맑음</b>"},
                         {"깨진 페이지", pages->baseUrl() + "/broken", "읽을 수 없는 페이지"},
                         {"주간 날씨", pages->baseUrl() + "/weather2", "한 주의 날씨"}});
        // The hosted search starts out empty, so rows come from the engine unless a test says
        // otherwise.
        hosted->setRawAnswer("{\"results\":[]}", 200);
        host = std::make_unique<HostWindow>();
        host->resize(1280, 800);
        host->show();
        dialog = new WebSearchDialog(container, host.get());
        dialog->show();
    }

    void cleanup()
    {
        // Deleted while the host it was given still exists; the host goes next.
        delete dialog;
        host.reset();
    }

    void blankQueryDoesNothing()
    {
        engine->clearRequests();
        search(QStringLiteral("   "));
        // A request that must not happen gives nothing to wait for, so the event loop runs for a
        // fixed time in which one could arrive.
        QTest::qWait(50);
        QVERIFY(engine->requests().isEmpty());
        QVERIFY(child<QWidget>(QStringLiteral("webResultsEmpty")));
        QVERIFY(child<QPushButton>(QStringLiteral("webSearchButton"))->isEnabled());
    }

    void ticksReturnInOrder()
    {
        search(QStringLiteral("서울 날씨"));
        QVERIFY(rowsShown(3));
        QVERIFY(!child<QPushButton>(QStringLiteral("webSelectButton"))->isVisible());
        // Ticked from the bottom up on purpose: the selection must follow the order of ticking, so
        // /weather2 comes first although its row is last.
        tick(2);
        tick(0);
        auto* select = child<QPushButton>(QStringLiteral("webSelectButton"));
        QVERIFY(select->isVisible());
        QCOMPARE(select->text(), QStringLiteral("선택 (2)"));
        select->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selection().size(), 2);
        QCOMPARE(dialog->selection()[0].url, pages->baseUrl() + QStringLiteral("/weather2"));
        QCOMPARE(dialog->selection()[1].title, QStringLiteral("서울 날씨 - 오늘의 예보"));
    }

    void failedPreviewKeepsItsTick()
    {
        search(QStringLiteral("서울 날씨"));
        QVERIFY(rowsShown(3));
        // Ticked before the preview, because the check box is gone once the row has failed.
        tick(1);
        tapRow(1);
        QVERIFY(testing::waitFor([&] { return child<QWidget>(QStringLiteral("webResultRow_1"))->property("failed").toBool(); }));
        QVERIFY(!child<QCheckBox>(QStringLiteral("webResultCheck_1")));
        QVERIFY(dialog->findChildren<QLabel*>().size() > 0);
        bool label = false;
        // The failure label is found by its text among all labels of the dialog.
        for (QLabel* l : dialog->findChildren<QLabel*>())
            label = label || l->text() == QStringLiteral("내용 추출 실패");
        QVERIFY(label);
        // Forgets the request of the first preview, so anything recorded after the second tap
        // would be a repeat.
        pages->clearRequests();
        tapRow(1); // a failed row cannot be previewed again
        QTest::qWait(50);
        QVERIFY(pages->requests().isEmpty());
        // The failed row still counts as selected, and its address is returned although its page
        // could not be read.
        QCOMPARE(child<QPushButton>(QStringLiteral("webSelectButton"))->text(), QStringLiteral("선택 (1)"));
        child<QPushButton>(QStringLiteral("webSelectButton"))->click();
        QCOMPARE(dialog->selection().first().url, pages->baseUrl() + QStringLiteral("/broken"));
    }

    void newSearchEmptiesTheSelection()
    {
        search(QStringLiteral("서울 날씨"));
        QVERIFY(rowsShown(3));
        tick(0);
        search(QStringLiteral("주간 날씨"));
        // The three old rows would satisfy rowsShown(3) at once, so the end of the search is
        // awaited through the button first.
        QVERIFY(testing::waitFor([&] { return child<QPushButton>(QStringLiteral("webSearchButton"))->isEnabled(); }));
        QVERIFY(rowsShown(3));
        // The engine returns the same three hits for both queries, so an unticked first row shows
        // that the selection was emptied, not that the results changed.
        QVERIFY(!child<QCheckBox>(QStringLiteral("webResultCheck_0"))->isChecked());
        QVERIFY(!child<QPushButton>(QStringLiteral("webSelectButton"))->isVisible());
    }

    void previewAndTextModeStays()
    {
        search(QStringLiteral("서울 날씨"));
        QVERIFY(rowsShown(3));
        tapRow(0);
        // The viewer shows the page's h1, not its longer title element or the search hit's title.
        QVERIFY(testing::waitFor([&] { return child<QLabel>(QStringLiteral("webViewerTitle"))->text() == QStringLiteral("서울 날씨"); }));
        auto* body = child<QTextBrowser>(QStringLiteral("webViewerBody"));
        QVERIFY(body);
        QVERIFY(body->toPlainText().contains(QStringLiteral("서울 날씨")));
        QVERIFY(!body->toPlainText().contains(QStringLiteral("# "))); // rendered, not the marks
        child<QPushButton>(QStringLiteral("webViewerText"))->click();
        // The body is looked up anew and checked for null on every try, because switching the view
        // may replace the widget.
        QVERIFY(testing::waitFor([&] {
            auto* b = child<QTextBrowser>(QStringLiteral("webViewerBody"));
            return b && b->toPlainText().startsWith(QStringLiteral("서울 날씨\n오늘 서울은"));
        }));
        // The other page has the same text, so the view is expected to begin with the same lines,
        // now without pressing the text button again.
        tapRow(2);
        QVERIFY(testing::waitFor([&] { return !child<QWidget>(QStringLiteral("webResultRow_2"))->findChild<QWidget*>() ||
                                              child<QLabel>(QStringLiteral("webViewerTitle"))->text() == QStringLiteral("서울 날씨"); }));
        QVERIFY(testing::waitFor([&] {
            return child<QTextBrowser>(QStringLiteral("webViewerBody"))->toPlainText().startsWith(QStringLiteral("서울 날씨\n"));
        }));
        // The choice belongs to the viewer and not to one page: it is still checked after another
        // result was opened.
        QVERIFY(child<QPushButton>(QStringLiteral("webViewerText"))->isChecked());
        QVERIFY(child<QTextBrowser>(QStringLiteral("webViewerBody"))->toPlainText().startsWith(QStringLiteral("서울 날씨\n")));
    }

    void failedSearchShowsTheNotice()
    {
        // Both sources have to fail for the notice, since the hosted search can answer when the
        // engine does not.
        engine->setMode(FakeSearchEngine::Mode::Forbidden);
        hosted->setRawAnswer("{\"detail\":\"down\"}", 500);
        search(QStringLiteral("서울 날씨"));
        QVERIFY(testing::waitFor([&] { return !host->messages.isEmpty(); }));
        hosted->setRawAnswer("{\"results\":[]}", 200);
        // Comparing whole lists also proves that exactly one notice appeared, and that it came
        // with its colour.
        QCOMPARE(host->messages, QStringList{QStringLiteral("RateLimit 초과, 잠시 기다렸다가 다시 시도하세요")});
        QCOMPARE(host->colors, QList<common::SnackBarColor>{common::SnackBarColor::red});
        QVERIFY(child<QWidget>(QStringLiteral("webResultsEmpty")));
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("opened");
        QTest::newRow("https") << "https://a.example/x" << "" << 1;
        QTest::newRow("file") << "file:///etc/passwd" << "URL을 열 수 없습니다: file:///etc/passwd" << 0;
        QTest::newRow("javascript") << "javascript:alert(1)" << "URL을 열 수 없습니다: javascript:alert(1)" << 0;
    }

    void onlyWebAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(QString, notice);
        // Never handed to the dialog, so it must exist before the open button is clicked.
        RecordingUrlOpener opener;
        // With no hits from the engine, the single row comes from the hosted search, which passes
        // the row's address on as it is.
        engine->setMode(FakeSearchEngine::Mode::NoResults);
        hosted->setAnswer(QJsonObject{{"results", QJsonArray{QJsonObject{{"title", "링크"}, {"url", url}}}}});
        search(QStringLiteral("링크"));
        QVERIFY(testing::waitFor([&] { return child<QToolButton>(QStringLiteral("webResultOpen_0")) != nullptr; }));
        // The engine drops non-web targets; the hosted search may still hand one over.
        child<QToolButton>(QStringLiteral("webResultOpen_0"))->click();
        // Together with the notice this shows that one of the two happens: the address is opened
        // silently, or it is refused and named in the message.
        QTEST(int(opener.opened.size()), "opened");
        QCOMPARE(host->messages.isEmpty() ? QString() : host->messages.last(), notice);
    }

    void keyboard()
    {
        search(QStringLiteral("서울 날씨"));
        QVERIFY(rowsShown(3));
        // Down in the search field moves to row 0 and the next Down to row 1, which Space ticks.
        // Up returns to row 0 for the second tick, so the selection begins with 깨진 페이지.
        QTest::keyClick(child<QLineEdit>(QStringLiteral("webSearchField")), Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_Space);
        QTest::keyClick(dialog, Qt::Key_Up);
        QTest::keyClick(dialog, Qt::Key_Space);
        QCOMPARE(child<QPushButton>(QStringLiteral("webSelectButton"))->text(), QStringLiteral("선택 (2)"));
        // Return on a row opens its preview and leaves the dialog open, unlike Return in the
        // field, which searches. Row 0 is current here, so its page is the one shown.
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(testing::waitFor([&] { return child<QLabel>(QStringLiteral("webViewerTitle"))->text() == QStringLiteral("서울 날씨"); }));
        child<QPushButton>(QStringLiteral("webSelectButton"))->click();
        QCOMPARE(dialog->selection().size(), 2);
        QCOMPARE(dialog->selection()[0].title, QStringLiteral("깨진 페이지"));
        QCOMPARE(dialog->selection()[1].title, QStringLiteral("서울 날씨 - 오늘의 예보"));
    }

    void escapeCloses()
    {
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Result and selection are read after closing, so the dialog may only hide on Escape and
        // must not delete itself at once.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(dialog->selection().isEmpty());
    }
};

QTEST_MAIN(WebSearchDialogTest)
#include "web_search_dialog_test.moc"
