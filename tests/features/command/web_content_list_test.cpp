// The web content panel's list over the window's shared lists: ticking and
// deleting chosen results with their pages, the lists emptied a turn after
// the pages were cleared elsewhere (not while a run still fetches), the
// delete control and the rows at narrow widths, and addresses opened only
// when they are web or mail addresses.

#include "common/recording_url_opener.h"
#include "common/web_search/web_content_providers.h"
#include "common/widgets/elided_label.h"
#include "core/state/provider_container.h"
#include "features/command/views/widgets/web_content_panel.h"
#include "support/fakes/fake_page_server.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using command::WebContentPanel;
namespace web = common::web;

class WebContentListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<testing::SnackBarRecorder> window;

    // A panel of `width` with its content shown.
    WebContentPanel* panel(int width = 360)
    {
        WebContentPanel::Inputs inputs;
        inputs.isOverlay = true;
        auto* made = new WebContentPanel(*container, std::move(inputs), window.get());
        made->setGeometry(0, 0, width, 600);
        made->show();
        if (!testing::waitFor([&] { return made->state().isContentVisible(); }))
            return nullptr;
        return made;
    }
    // Chosen results r0..r(n-1), each with its page.
    QList<web::WebResultEntry> choose(int n)
    {
        QList<web::WebResultEntry> entries;
        for (int i = 0; i < n; ++i) {
            const QString url = QStringLiteral("https://example.com/r%1").arg(i);
            entries << std::make_shared<const web::WebSearchResult>(web::WebSearchResult{QStringLiteral("결과 %1").arg(i), url, {}});
            container->notifier(web::webContentProvider).addWebContent({url, QStringLiteral("쪽 %1").arg(i), QStringLiteral("본문"), {}});
        }
        container->notifier(web::selectedWebResultsProvider).addResults(entries);
        return entries;
    }
    // The titles of the rows shown, in order.
    static QStringList titles(const QWidget* root)
    {
        QStringList shown;
        for (const auto* label : root->findChildren<common::ElidedLabel*>(QStringLiteral("webContentTitle")))
            if (label->isVisibleTo(root))
                shown << label->fullText();
        return shown;
    }
    static QList<QWidget*> shownRows(const QWidget* root)
    {
        QList<QWidget*> rows;
        for (QWidget* row : root->findChildren<QWidget*>(QStringLiteral("webContentRow")))
            if (row->isVisibleTo(root))
                rows << row;
        return rows;
    }

private slots:
    void init()
    {
        container = std::make_unique<state::ProviderContainer>();
        window = std::make_unique<testing::SnackBarRecorder>();
        window->resize(800, 700);
        window->show();
    }
    void cleanup()
    {
        window.reset();
        container.reset();
    }

    // No chosen result: the empty state with its two-line hint.
    void emptyState()
    {
        WebContentPanel* view = panel();
        QVERIFY(view);
        QVERIFY(testing::waitFor([&] { return !testing::visibleLabelTexts(view, "webContentEmptyTitle").isEmpty(); }));
        QCOMPARE(testing::visibleLabelTexts(view, "webContentEmptyTitle"), QStringList{"웹 콘텐츠가 없습니다"});
        QCOMPARE(testing::visibleLabelTexts(view, "webContentEmptyHint"),
                 QStringList{"위의 \"웹 소스검색\" 버튼을 클릭하여\n웹 콘텐츠를 추가하세요."});
    }

    // Five chosen, the second and fourth ticked: "삭제 (2)" leaves the other
    // three in their order, nothing ticked, and no page of the two addresses.
    void deletesTheTickedWithTheirPages()
    {
        const QList<web::WebResultEntry> entries = choose(5);
        WebContentPanel* view = panel();
        QVERIFY(view);
        QVERIFY(testing::waitFor([&] { return titles(view) == QStringList{"결과 0", "결과 1", "결과 2", "결과 3", "결과 4"}; }));
        QVERIFY(view->findChildren<QPushButton*>(QStringLiteral("webContentDelete")).isEmpty());
        for (int i : {1, 3}) {
            QCheckBox* tick = nullptr;
            QVERIFY(testing::waitFor([&] {
                const QList<QWidget*> rows = shownRows(view);
                tick = rows.size() == 5 ? rows[i]->findChild<QCheckBox*>(QStringLiteral("webContentCheck")) : nullptr;
                return tick && !tick->isChecked();
            }));
            testing::click(tick);
        }
        QCOMPARE(container->read(web::checkedWebResultsProvider)->size(), 2);
        QPushButton* remove = nullptr;
        QVERIFY(testing::waitFor([&] {
            remove = view->findChild<QPushButton*>(QStringLiteral("webContentDelete"));
            return remove && remove->isVisibleTo(view);
        }));
        QCOMPARE(remove->text(), QStringLiteral("삭제 (2)"));
        QVERIFY(shownRows(view)[1]->property("checked").toBool());
        testing::saveScreenshot(window.get(), QStringLiteral("web_content_two_ticked"));
        testing::click(remove);

        QVERIFY(testing::waitFor([&] { return titles(view) == QStringList{"결과 0", "결과 2", "결과 4"}; }));
        const web::WebResultList chosen = container->read(web::selectedWebResultsProvider);
        QCOMPARE(*chosen, (QList<web::WebResultEntry>{entries[0], entries[2], entries[4]}));
        QVERIFY(container->read(web::checkedWebResultsProvider)->isEmpty());
        QStringList pages;
        for (const web::WebPageContent& page : *container->read(web::webContentProvider))
            pages << page.url;
        QCOMPARE(pages, (QStringList{"https://example.com/r0", "https://example.com/r2", "https://example.com/r4"}));
    }

    // Pages cleared elsewhere: the chosen and ticked results go a turn later
    // and the panel shows its empty state; while a run has yet to fetch its
    // first page, clearing leaves them.
    void followsPagesClearedElsewhere()
    {
        const QList<web::WebResultEntry> entries = choose(2);
        WebContentPanel* view = panel();
        QVERIFY(view);
        container->notifier(web::checkedWebResultsProvider).toggle(entries[0]);
        container->notifier(web::webContentProvider).clearWebContents();
        QCOMPARE(container->read(web::selectedWebResultsProvider)->size(), 2); // not during the change
        QVERIFY(testing::waitFor([&] { return container->read(web::selectedWebResultsProvider)->isEmpty(); }));
        QVERIFY(container->read(web::checkedWebResultsProvider)->isEmpty());
        QVERIFY(testing::waitFor([&] { return testing::visibleLabelTexts(view, "webContentEmptyTitle").size() == 1; }));

        // A run in flight: its results stay when the pages are cleared meanwhile.
        testing::FakePageServer pages;
        pages.page("/later", "<html><body><p>" + QByteArray("나중에 읽히는 본문입니다. ").repeated(20) + "</p></body></html>");
        container->notifier(web::webContentProvider).addWebContent({"https://example.com/old", "old", "본문", {}});
        auto run = view->state().takeSearchResults({{"나중 쪽", pages.baseUrl() + "/later", {}}});
        QVERIFY(view->state().isExtracting());
        container->notifier(web::webContentProvider).clearWebContents();
        testing::await(std::move(run));
        QTest::qWait(0);
        QCOMPARE(container->read(web::selectedWebResultsProvider)->size(), 1);
    }

    // At 120 px: the delete icon, tooltip "삭제 (1)", in place of the button;
    // rows under 100 px keep their tick and texts only; widened, both come back.
    void narrowWidths()
    {
        const QList<web::WebResultEntry> entries = choose(2);
        container->notifier(web::checkedWebResultsProvider).toggle(entries[1]);
        WebContentPanel* view = panel(120);
        QVERIFY(view);
        QToolButton* icon = nullptr;
        QVERIFY(testing::waitFor([&] {
            icon = view->findChild<QToolButton*>(QStringLiteral("webContentDeleteIcon"));
            return icon && icon->isVisibleTo(view);
        }));
        QCOMPARE(icon->toolTip(), QStringLiteral("삭제 (1)"));
        QVERIFY(!view->findChild<QPushButton*>(QStringLiteral("webContentDelete"))->isVisibleTo(view));
        testing::saveScreenshot(view, QStringLiteral("web_content_120"));
        // Its rows (under 100 px there) keep their tick and texts only.
        QVERIFY(testing::waitFor([&] {
            QWidget* r = shownRows(view).value(0);
            return r && r->width() < command::WebContentPanelState::narrowRowWidth &&
                   !r->findChild<QToolButton*>(QStringLiteral("webContentOpen"))->isVisibleTo(view);
        }));
        QWidget* narrow = shownRows(view).value(0);
        QVERIFY(!narrow->findChild<QLabel*>(QStringLiteral("webContentRowIcon"))->isVisibleTo(view));
        QVERIFY(narrow->findChild<QCheckBox*>(QStringLiteral("webContentCheck"))->isVisibleTo(view));
        QVERIFY(narrow->findChild<common::ElidedLabel*>(QStringLiteral("webContentTitle"))->isVisibleTo(view));
        view->resize(360, 600);
        QVERIFY(testing::waitFor([&] {
            QWidget* r = shownRows(view).value(0);
            return r && r->findChild<QToolButton*>(QStringLiteral("webContentOpen"))->isVisibleTo(view) &&
                   view->findChild<QPushButton*>(QStringLiteral("webContentDelete"))->isVisibleTo(view);
        }));
    }

    // The open button hands only web and mail addresses to the system; any
    // other address, an empty one included, is refused in red.
    void opensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/a" << true;
        QTest::newRow("mailto") << "mailto:ann@example.com" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }
    void opensOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        RecordingUrlOpener opener;
        const auto entry = std::make_shared<const web::WebSearchResult>(web::WebSearchResult{QStringLiteral("쪽"), url, {}});
        container->notifier(web::selectedWebResultsProvider).setResults({entry});
        WebContentPanel* view = panel();
        QVERIFY(view);
        QToolButton* open = nullptr;
        QVERIFY(testing::waitFor([&] {
            const QList<QWidget*> rows = shownRows(view);
            open = rows.isEmpty() ? nullptr : rows[0]->findChild<QToolButton*>(QStringLiteral("webContentOpen"));
            return open && open->isVisibleTo(view);
        }));
        QCOMPARE(open->toolTip(), QStringLiteral("웹브라우저에서 열기"));
        testing::click(open);
        QCOMPARE(opener.opened.size(), opens ? 1 : 0);
        if (!opens) {
            QCOMPARE(window->shown.size(), 1);
            QCOMPARE(window->shown[0].message, QStringLiteral("유효하지 않은 URL입니다"));
            QCOMPARE(window->shown[0].color, common::SnackBarColor::red);
        }
    }
};

QTEST_MAIN(WebContentListTest)
#include "web_content_list_test.moc"
