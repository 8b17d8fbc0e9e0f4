// The command screen's frame in a window on the devserver (model fakes on
// loopback, widgets offscreen): the greeting, the layout on either side of
// 1000 pixels, the title bar's compact form, the sidebar divider's limits, the
// side slots' widths with the input box following them, and the mode icons.

#include "chat_road_fixture.h"

#include "common/widgets/app_dialog.h"
#include "features/command/views/chat/public_private_toggle.h"
#include "features/command/views/command_screen.h"
#include "features/command/views/command_screen/command_input_box.h"
#include "features/command/views/command_screen/command_title_bar.h"
#include "features/command/views/command_screen/frame_parts.h"
#include "features/command/views/command_screen/mind_map_panel.h"
#include "features/command/views/command_screen/mode_controls_row.h"
#include "features/command/views/command_screen/welcome_view.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vantorel;
using command::CommandScreen;
using testing::waitFor;

// Each test opens its own window through open(), and cleanup() destroys it, so widgets of one row
// do not reach the next. What initTestCase makes, the world and one space row, is shared by all
// tests. Most checks drive the screen through its state or through clicks and then poll with
// waitFor, because layout, slot widths and server answers arrive later through the event loop.
class CommandScreenTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    // Owns the layout and the screen through Qt's parent links. The screen is built on the world's
    // container, so this member stands after `world` and is destroyed before it.
    std::unique_ptr<testing::SnackBarRecorder> window;
    // Borrowed from the window: it dangles once the window is reset and is valid again only after
    // the next open().
    CommandScreen* screen = nullptr;
    QString space;

    // The screen in a window of `size`, once it shows its page.
    bool open(QSize size)
    {
        // SnackBarRecorder takes the place of a plain window here; cleanup() has already destroyed
        // the one before it.
        window = std::make_unique<testing::SnackBarRecorder>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the screen is exactly as wide as the window, so a row's 999 or 1000 is
        // the width the screen itself lays out by.
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new CommandScreen(*world.container, window.get());
        layout->addWidget(screen);
        window->resize(size);
        window->show();
        // The result is returned rather than checked here, because a failing QVERIFY only leaves
        // the function it stands in. Callers wrap open() in QVERIFY, so a page that is not visible
        // within 10 seconds ends the test itself.
        return waitFor([&] { return screen->welcomeView()->isVisible(); }, 10000);
    }

    // Goes through `screen`, so it may be called only after open().
    command::CommandScreenState& state() { return screen->state(); }

    // Space mode on with the test's space, as the space chooser leaves it.
    void chooseSpace()
    {
        // Starting from a copy of the current fields keeps the model and the other modes as they
        // are; applying a fresh struct would put them back to its defaults.
        command::ChatControlsFields fields = state().controlsFields();
        fields.selectedSpaceIds = {space};
        fields.isSpaceSearchMode = true;
        fields.showSpaceFilesPanel = true;
        state().applyControlsFields(fields);
    }

    // The input box's right edge, from the chat area's right edge.
    int inputBoxRightInset() const
    {
        const QWidget* box = screen->inputBox();
        // QRect::right() is the last pixel inside the rectangle, one less than x plus width, hence
        // the extra 1. A box at x 100 and 800 wide in a parent of 1000 has right() 899, and 1000 -
        // 899 - 1 gives 100 free pixels.
        return box->parentWidget()->width() - box->geometry().right() - 1;
    }

private slots:
    void initTestCase()
    {
        // Set before the world starts and before any screen is built, so that whatever reads the
        // variable finds it.
        qputenv("VANTOREL_ASSETS_DIR", VANTOREL_SOURCE_ASSETS);
        world.start();
        // Needs the started world for both the harness and ann's id. The statement returns the new
        // id as its one cell, which chooseSpace() later selects.
        space = world.harness
                    ->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id) values ('연구', $1, $2::uuid) returning id"),
                          {QStringLiteral("user_%1_1").arg(world.ann.id), world.ann.id})
                    .text(0, 0);
    }
    void cleanupTestCase()
    {
        // The window goes before the world, since its screen still refers to the world's
        // container.
        window.reset();
        world.stop();
    }
    // Qt Test runs this after each test function and each data row, also when a check has returned
    // early, so tests need no teardown of the window themselves.
    void cleanup() { window.reset(); }

    void greetsTheUserAndFadesIn()
    {
        QVERIFY(open({1280, 800}));
        command::WelcomeView* welcome = screen->welcomeView();
        QCOMPARE(welcome->greeting(), QStringLiteral("ann님 안녕하세요!"));
        QCOMPARE(screen->titleBar()->title(), QStringLiteral("New Chat"));
        // open() returns as soon as the view is visible, while the fade still runs. This check has
        // to come before any further wait, which would let the opacity reach 1.
        QVERIFY(welcome->opacity() < 1.0);
        QVERIFY(waitFor([&] { return !welcome->isFading(); }));
        QCOMPARE(welcome->opacity(), 1.0);
        testing::saveScreenshot(window.get(), QStringLiteral("command_screen_welcome"));
    }

    void layoutFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two widths sit on either side of the limit: 1000 is the first wide one and 999 the
        // last narrow one.
        QTest::newRow("1000 is wide") << 1000 << true;
        QTest::newRow("999 is narrow") << 999 << false;
    }
    void layoutFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QVERIFY(open({width, 700}));
        QCOMPARE(screen->isWide(), wide);
        // The docked sidebar and the menu button exclude each other, so there is one way to the
        // sidebar in either layout.
        QCOMPARE(screen->dockedSidebar()->isVisible(), wide);
        auto* menu = testing::findChild<QToolButton>(screen, "titleMenuButton");
        QVERIFY(menu);
        QCOMPARE(menu->isVisible(), !wide);

        // The web content panel: a side slot when wide, a chip opening an overlay when narrow.
        state().setShowWebContentPanel(true);
        // Both panels are now on in the state, whatever the width. The layout alone decides
        // whether that shows as side slots or as chips in the input box.
        chooseSpace();
        command::CommandInputBox* box = screen->inputBox();
        QCOMPARE(box->webChip()->isVisible(), !wide);
        QCOMPARE(box->spaceChip()->isVisible(), !wide);
        // In the wide row each slot takes a fifth of the window, 0.2 x 1000 = 200. In the narrow
        // row the panel is on in the state and yet its slot stays at 0.
        QVERIFY(waitFor([&] { return screen->webContentSlot()->slotWidth() == (wide ? 200 : 0); }));
        QVERIFY(waitFor([&] { return screen->spaceFilesSlot()->slotWidth() == (wide ? 200 : 0); }));
        // What follows concerns chips, overlays and the drawer, which belong to the narrow layout
        // only.
        if (wide)
            return;
        QCOMPARE(box->webChip()->text(), QStringLiteral("참조할 웹 콘텐츠를 직접 추가할 수 있습니다."));
        // The 1 in the text is the number of selected spaces; chooseSpace() selects one.
        QCOMPARE(box->spaceChip()->text(), QStringLiteral("Space 1개가 선택되었습니다."));
        testing::click(box->webChip());
        QVERIFY(screen->webContentOverlay()->isVisible());
        QVERIFY(screen->webContentOverlay()->content());
        // A tap on the veil closes the overlay; the panel stays open for the chip.
        QTest::mouseClick(screen->webContentOverlay(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!screen->webContentOverlay()->isVisible());
        QVERIFY(state().showWebContentPanel());
        testing::click(box->spaceChip());
        QVERIFY(screen->spaceFilesOverlay()->isVisible());
        // A point 2 pixels in from the corner lies on the veil and not on the panel's content, so
        // the click counts as one outside. For this overlay the flag in the state is checked, not
        // the widget.
        QTest::mouseClick(screen->spaceFilesOverlay(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!state().showSpaceFilesOverlay());

        // The menu button opens the 300-pixel drawer over a dim layer; a tap on the layer closes it.
        testing::click(menu);
        QVERIFY(screen->isDrawerOpen());
        QCOMPARE(screen->drawerSidebar()->width(), 300);
        QVERIFY(screen->drawerSidebar()->isVisible());
        testing::saveScreenshot(window.get(), QStringLiteral("command_screen_narrow_drawer"));
        auto* scrim = testing::findChild<QWidget>(screen, "drawerScrim");
        QVERIFY(scrim);
        // With a width of 999 the click lands at x 994, well to the right of the 300 pixels the
        // drawer covers.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(width - 5, 300));
        QVERIFY(!screen->isDrawerOpen());
    }

    void titleBarIsCompactBelow300_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // 300 is the first width with the full bar and 299 the last compact one.
        QTest::newRow("300") << 300 << false;
        QTest::newRow("299") << 299 << true;
    }
    void titleBarIsCompactBelow300()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QVERIFY(open({width, 600}));
        command::CommandTitleBar* bar = screen->titleBar();
        // The narrow layout has no docked sidebar, so the bar gets the window's full width.
        // Waiting for the exact number also catches a minimum size that would keep the window from
        // shrinking to 299, which would make the compact check meaningless.
        QVERIFY(waitFor([&] { return bar->width() == width; }));
        QCOMPARE(bar->isCompact(), compact);
        // isVisibleTo() asks whether the dropdown would show if the bar does, so the answer
        // depends on the bar's own choice and not on the widgets above it.
        QCOMPARE(bar->modelDropdown()->isVisibleTo(bar), !compact);
        auto* title = testing::findChild<QLabel>(bar, "commandTitle");
        QVERIFY(title);
        QCOMPARE(title->font().pixelSize(), compact ? 14 : 16);
    }

    void dividerStopsAtItsEnds_data()
    {
        QTest::addColumn<int>("drag");
        QTest::addColumn<double>("width");
        // The sidebar starts at 200, so a drag of 50 gives 250. A drag of 500 would give 700 and
        // is held at 400; one of -100 would give 100 and is held at 200.
        QTest::newRow("inside") << 50 << 250.0;
        QTest::newRow("past 400") << 500 << 400.0;
        QTest::newRow("past 200") << -100 << 200.0;
    }
    void dividerStopsAtItsEnds()
    {
        QFETCH(int, drag);
        QFETCH(double, width);
        QVERIFY(open({1200, 700}));
        auto* divider = testing::findChild<command::SidebarDivider>(screen, "sidebarDivider");
        QVERIFY(divider);
        // The divider moves under the pointer: the pointer's places are the screen's.
        const QPoint start = divider->mapTo(screen, QPoint(1, 100));
        QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(1, 100));
        // Mouse events take positions in the divider's own coordinates, which shift as it moves,
        // so each point is mapped anew from the screen. In the first row the press is at screen x
        // 201; after a move of 25 the divider stands at 225, and the end point 251 is its local x
        // 26, not 51.
        const auto at = [&](int dx) { return divider->mapFrom(screen, start + QPoint(dx, 0)); };
        // The stop halfway makes the last move reach a divider that has already moved. A width
        // that added up local offsets wrongly would show here and not with a single jump.
        QTest::mouseMove(divider, at(drag / 2));
        QTest::mouseMove(divider, at(drag));
        QTest::mouseRelease(divider, Qt::LeftButton, {}, at(drag));
        // The state, the sidebar and the divider must agree: the divider's x equals the width, so
        // it begins where the sidebar ends.
        QCOMPARE(state().sidebarWidth(), width);
        QCOMPARE(screen->dockedSidebar()->width(), int(width));
        QCOMPARE(divider->x(), int(width));
    }

    void collapsedSlotsMoveTheInputBox()
    {
        QVERIFY(open({1000, 700}));
        const int inset = inputBoxRightInset();
        // With no side panel open the box keeps 100 pixels to the right edge at this width. The
        // later checks add the slots' widths to this base.
        QCOMPARE(inset, 100);
        chooseSpace();
        state().setShowWebContentPanel(true);
        state().setSpaceFilesPanelCollapsed(true);
        state().setWebContentPanelCollapsed(true);
        // Collapsed, the slots are strips of fixed and different widths, 50 for the files and 60
        // for the web content. Both are awaited together, because the box's place depends on their
        // sum.
        QVERIFY(waitFor([&] { return screen->spaceFilesSlot()->slotWidth() == 50 && screen->webContentSlot()->slotWidth() == 60; }));
        // 100 + 50 + 60 = 210: the box moves left by exactly what the two strips take.
        QCOMPARE(inputBoxRightInset(), inset + 50 + 60);
        // Opened out again, both slots are 0.2 W.
        state().setSpaceFilesPanelCollapsed(false);
        state().setWebContentPanelCollapsed(false);
        QVERIFY(waitFor([&] { return screen->spaceFilesSlot()->slotWidth() == 200 && screen->webContentSlot()->slotWidth() == 200; }));
        // At a window width of 1000 each slot is 200, so the inset is 100 + 400 = 500.
        QCOMPARE(inputBoxRightInset(), inset + 400);
    }

    void modeRowFollowsTheFlagsAndItsWidth_data()
    {
        QTest::addColumn<int>("rowWidth");
        QTest::addColumn<bool>("noteMode");
        QTest::addColumn<bool>("scopeShown");
        QTest::addColumn<int>("gap");
        // The scope switch needs both note mode and a row of at least 200 pixels. The second row
        // loses it through width alone, the third through the mode alone. The gap depends on the
        // width only: 8 below 200, otherwise 16.
        QTest::newRow("note mode, 200") << 200 << true << true << 16;
        QTest::newRow("note mode, 199") << 199 << true << false << 8;
        QTest::newRow("note mode off, 400") << 400 << false << false << 16;
    }
    void modeRowFollowsTheFlagsAndItsWidth()
    {
        QFETCH(int, rowWidth);
        QFETCH(bool, noteMode);
        QFETCH(bool, scopeShown);
        QFETCH(int, gap);
        QVERIFY(open({1280, 800}));
        command::ChatControlsFields fields = state().controlsFields();
        // A screen opens on "instant", under which a click on the note icon is refused, so the
        // fields name another model together with the mode.
        fields.selectedModel = testing::kOpenAiLabel;
        fields.isNoteSearchMode = noteMode;
        state().applyControlsFields(fields);
        command::ModeControlsRow* row = screen->inputBox()->modeControls();
        // Taken out of the input box, the row becomes a window of its own and can have a width the
        // box's layout would not give it. Changing the parent hides a widget, so show() must
        // follow.
        row->setParent(nullptr);
        row->resize(rowWidth, 30);
        row->show();
        // The row is now a top-level window, whose new size may be settled only by later events.
        QVERIFY(waitFor([&] { return row->width() == rowWidth; }));
        QCOMPARE(row->isCompact(), rowWidth < 200);
        QCOMPARE(row->scopeSwitch()->isVisible(), scopeShown);
        QCOMPARE(row->gap(), gap);
        // The gap is measured between the buttons as they are laid out, not only read from gap().
        // With the web button's last pixel at 29 and the note button at 46, 46 - 29 - 1 gives 16.
        QVERIFY(waitFor([&] { return row->noteButton()->x() - row->webButton()->geometry().right() - 1 == gap; }));
        // The tooltip names what a click would do, so it offers to switch off while the mode is
        // on.
        QCOMPARE(row->noteButton()->toolTip(), noteMode ? QStringLiteral("노트 검색 비활성화") : QStringLiteral("노트 검색 활성화"));
        QCOMPARE(row->noteButton()->property("active").toBool(), noteMode);
        // Without a parent the row is no longer freed with the window, so the test deletes it,
        // while the screen it came from still exists.
        delete row;
    }

    void webIconUnderInstantFlipsOnlyItsTooltip()
    {
        QVERIFY(open({1280, 800}));
        command::ModeControlsRow* row = screen->inputBox()->modeControls();
        QCOMPARE(state().selectedModel(), QStringLiteral("instant"));
        // Under "instant" the icon is lit although web mode has not been switched on. It is lit
        // after the click too, so only the tooltip tells the two states apart.
        QVERIFY(row->webButton()->property("active").toBool());
        QCOMPARE(row->webButton()->toolTip(), QStringLiteral("웹 검색 활성화"));
        row->webButton()->click();
        QVERIFY(waitFor([&] { return state().isWebSearchMode(); }));
        QVERIFY(row->webButton()->property("active").toBool());
        QCOMPARE(row->webButton()->toolTip(), QStringLiteral("웹 검색 비활성화"));
    }

    void noteIconUnderInstantIsRefused()
    {
        QVERIFY(open({1280, 800}));
        command::ModeControlsRow* row = screen->inputBox()->modeControls();
        row->noteButton()->click();
        QVERIFY(waitFor([&] { return window->findChild<common::AppDialog*>("chatModeRefusal") != nullptr; }));
        // The dialog may delete itself on closing. QPointer then turns null, and the wait below
        // accepts either a deleted or a hidden dialog as closed.
        QPointer<common::AppDialog> dialog = window->findChild<common::AppDialog*>("chatModeRefusal");
        auto* ok = testing::findChild<QPushButton>(dialog, "chatModeRefusalOk");
        QVERIFY(ok);
        ok->click();
        QVERIFY(waitFor([&] { return !dialog || !dialog->isVisible(); }));
        // Closing the dialog must not let the mode through afterwards: the flag stays off and the
        // scope switch stays hidden.
        QVERIFY(!state().isNoteSearchMode());
        QVERIFY(!row->scopeSwitch()->isVisible());
    }

    // For looking at by hand under xvfb: grabbed from the display, web page included.
    void screenshotsFromTheDisplay()
    {
        // Grabbing needs a real X display. On the offscreen platform, or without a folder to write
        // to, the test is skipped and not failed.
        const QString out = testing::screenshotFolder();
        if (out.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("VANTOREL_SCREENSHOT_DIR not set, or no display");
        // Reads the frame at each call, so the second shot follows the resize. The result is that
        // of save(), so a picture that cannot be written fails the test.
        const auto shoot = [&](const QString& name) {
            QTest::qWait(1600); // the fades and the map's transition end
            const QRect area = window->frameGeometry();
            // Window id 0 grabs the display itself, which holds the web page as drawn there. The
            // area is in display coordinates and includes the window's frame.
            return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
        };
        const QString answer = QStringLiteral(
            "## 회의 요약\n\n예산 회의의 결론은 다음과 같습니다.\n\n- **예산 승인**: 다음 분기 예산이 승인되었습니다.\n"
            "- **일정**: 3월 말까지 세부 계획을 제출합니다.\n\n| 항목 | 금액 |\n|---|---|\n| 인건비 | 1,200 |\n| 장비 | 300 |\n");
        QVERIFY(open({1280, 800}));
        window->move(0, 0);
        // The question and the answer are handed in as finished entries, so the picture does not
        // depend on a model's reply.
        state().showRoom(std::nullopt, {command::ChatEntry::question(QStringLiteral("지난 회의 내용을 정리해줘")),
                                        command::ChatEntry::answer(answer)});
        (void)testing::await(state().showMindMap(QStringLiteral("# 회의 요약\n## 예산 승인\n- 다음 분기\n## 일정\n- 3월 말 세부 계획")));
        QVERIFY(waitFor([&] { return state().hasMarkmapPage(); }, 20000));
        platform::WebPageView* page = screen->mindMapPanel()->webView();
        // A loaded page is not yet a drawn map, because its script adds the nodes. The document is
        // asked again and again until one node exists.
        QVERIFY(waitFor([&] {
            return testing::await(page->runJavaScript(QStringLiteral("!!document.querySelector('svg g.markmap-node')"))).toBool();
        }, 10000));
        QVERIFY(shoot(QStringLiteral("command_screen_wide_mind_map")));
        window->resize(900, 700);
        QVERIFY(waitFor([&] { return !screen->isWide(); }));
        // The map's panel is closed first, so that the second picture shows the drawer over the
        // narrow chat.
        state().closeMindMapPanel();
        screen->openDrawer();
        QVERIFY(shoot(QStringLiteral("command_screen_narrow_drawer_open")));
    }

    // A short first answer keeps its action row right under its text, though the list is taller than its entries.
    void aShortAnswerKeepsItsActionsUnderItsText_data()
    {
        QTest::addColumn<QString>("model");
        // Both rows must end in a complete response with its action row, whichever way the chosen
        // model's answer comes about.
        QTest::newRow("answered") << testing::kOpenAiLabel;
        QTest::newRow("no key") << QStringLiteral("Claude-4-sonnet");
    }
    void aShortAnswerKeepsItsActionsUnderItsText()
    {
        QFETCH(QString, model);
        QVERIFY(open({1280, 800}));
        state().setSelectedModel(model);
        (void)testing::await(state().onSubmitted(QStringLiteral("hello")));
        QWidget* actions = nullptr;
        QVERIFY(waitFor([&] {
            // Looked up anew on each poll, since the widget need not exist at first. The last one
            // found stays in `actions` for the measurement below.
            actions = screen->findChild<QWidget*>(QStringLiteral("answerActions"));
            return state().isResponseComplete() && actions && actions->isVisible();
        }));
        QWidget* text = screen->findChild<QWidget*>(QStringLiteral("answerMarkdown"))->findChild<QWidget*>(QStringLiteral("markdownText"));
        // The two widgets may have different parents, so both points are mapped to the screen. The
        // difference runs from the text's bottom to the row's top; a row pushed down to the end of
        // the tall list would exceed 20 pixels.
        QVERIFY(waitFor([&] { return actions->mapTo(screen, QPoint()).y() - text->mapTo(screen, QPoint(0, text->height())).y() < 20; }));
    }

    void theModelDropdownSwitchesWebModeOn()
    {
        QVERIFY(open({1280, 800}));
        QComboBox* dropdown = screen->titleBar()->modelDropdown();
        const int index = dropdown->findText(testing::kOpenAiLabel);
        QVERIFY(index >= 0);
        dropdown->setCurrentIndex(index);
        // QComboBox sends activated() only for a choice by the user, not for setCurrentIndex(), so
        // the test sends it itself. The index is set first so that the box and the signal agree.
        emit dropdown->activated(index);
        QVERIFY(waitFor([&] { return state().selectedModel() == testing::kOpenAiLabel && state().isWebSearchMode(); }));
        // The chat can still be null while the change is being worked through, so it is tested
        // before its options are read.
        QVERIFY(waitFor([&] { return state().chat() && state().chat()->options().model != QString(); }));
    }
};

int main(int argc, char** argv)
{
    // Qt requires this attribute to be set before the application object is created; later it has
    // no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the mind-map page's web view
    QApplication app(argc, argv);
    // Created after the application, and so destroyed before it, as its widgets need a living
    // QApplication.
    CommandScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "command_screen_test.moc"
