// The command screen's mind-map panel over its state, with the real mind-map
// page in the web view (devserver and model fakes on loopback): Markdown
// arrives in the page exactly, zoom stops at its limits, the editor's rules,
// and "HTML로 저장" with the proposed name and its notices.

#include "chat_road_fixture.h"

#include "features/command/views/command_screen/mind_map_panel.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace vantorel;
using command::MindMapPanel;
using testing::await;
using testing::waitFor;

// Each test builds a fresh panel and page through openPanel(), while the loopback servers in world
// serve the whole run. Tests act through the state, the panel's buttons or scripts, then read the
// outcome from the page, the state or the recorded notices.
class MindMapPanelTest : public QObject {
    Q_OBJECT

    testing::ChatRoadWorld world;
    // Declared before window, so the window and the panel inside it are destroyed first; the panel
    // is built on a reference to *state.
    std::unique_ptr<command::CommandScreenState> state;
    std::unique_ptr<testing::SnackBarRecorder> window;
    // Owned by window through Qt parenting, so it is valid from openPanel() until cleanup() resets
    // the window.
    MindMapPanel* panel = nullptr;

    // Blocks until the page has answered, so a script run here has taken effect before the test's
    // next line.
    QJsonValue js(const QString& script) { return await(panel->webView()->runJavaScript(script)); }

    // The panel open in a window, its page loaded, what the page receives recorded in window.received.
    bool openPanel()
    {
        state = world.commandScreen(QStringLiteral("instant"));
        if (!state)
            return false;
        window = std::make_unique<testing::SnackBarRecorder>();
        auto* layout = new QVBoxLayout(window.get());
        // Short delays keep the waits brief, and the fixed clock makes the proposed file name
        // predictable.
        panel = new MindMapPanel(*state, window.get(), {.firstPush = 10ms, .editorIdle = 50ms, .redraw = 10ms},
                                 [] { return QDateTime(QDate(2025, 3, 3), QTime(9, 5, 41)); });
        layout->addWidget(panel);
        window->resize(700, 600);
        window->show();
        (void)await(state->showMindMap(QStringLiteral("# 처음")));
        if (!waitFor([&] { return state->hasMarkmapPage(); }, 20000))
            return false;
        // The waiting Markdown is drawn once the page has loaded.
        if (!waitFor([&] { return js(QStringLiteral("!!document.querySelector('svg') && document.querySelector('svg').textContent.includes('처음')")).toBool(); }, 10000))
            return false;
        // Wraps the page's draw function after the first drawing, so window.received stays
        // undefined until a later push. The original is still called, and the map goes on being
        // redrawn.
        js(QStringLiteral("(function () { var draw = window.setMarkmapContent;"
                          " window.setMarkmapContent = function (m) { window.received = m; return draw(m); }; })()"));
        return true;
    }

    template <typename T = QToolButton>
    T* part(const char* name) { return testing::findChild<T>(panel, QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        qputenv("VANTOREL_ASSETS_DIR", VANTOREL_SOURCE_ASSETS);
        world.start();
    }
    void cleanupTestCase() { world.stop(); }
    void cleanup()
    {
        // The window goes before the state, since the panel it owns refers to that state.
        window.reset();
        state.reset();
    }

    void markdownArrivesExactly_data()
    {
        QTest::addColumn<QString>("markdown");
        // The rows hold characters with a meaning inside JavaScript literals. Unescaped, a
        // backtick would end a template literal, backslash-n would become a line break, and a bare
        // carriage return would be read as a line feed.
        QTest::newRow("backticks") << "# `code` and ``` fence\n- `a`";
        QTest::newRow("dollars") << "# ${window.pwned = 1} $1 $$";
        QTest::newRow("backslashes") << "# a\\nb \\\\ \\` \\$";
        QTest::newRow("line breaks") << "# a\n\n- b\r\n- c\rd";
    }
    void markdownArrivesExactly()
    {
        QFETCH(QString, markdown);
        QVERIFY(openPanel());
        (void)await(state->showMindMap(markdown));
        // Read without polling: awaiting showMindMap() must be enough for the page to have the
        // text.
        QCOMPARE(js(QStringLiteral("window.received")).toString(), markdown);
        // The dollars row carries an assignment in a template placeholder; had the page evaluated
        // it, this would be 1.
        QVERIFY(js(QStringLiteral("window.pwned")).isNull());
        QCOMPARE(state->currentMarkdown(), std::optional<QString>(markdown));
    }

    void zoomStopsAtItsLimits_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<double>("expected");
        // At a limit the step has no effect: 4 stays 4 and 0.1 stays 0.1. Between them one step in
        // from 1 gives 1.15.
        QTest::newRow("in at 4") << 4.0 << true << 4.0;
        QTest::newRow("out at 0.1") << 0.1 << false << 0.1;
        QTest::newRow("in at 1") << 1.0 << true << 1.15;
    }
    void zoomStopsAtItsLimits()
    {
        QFETCH(double, from);
        QFETCH(bool, zoomIn);
        QFETCH(double, expected);
        QVERIFY(openPanel());
        const QString scale = QStringLiteral("window.markmap.autoLoader.instances[0].zoom.scale");
        // A number here means that the map instance and its zoom exist, which the scaleTo call
        // below relies on.
        QVERIFY(waitFor([&] { return js(scale).isDouble(); }, 10000));
        js(QStringLiteral("window.markmap.autoLoader.instances[0].zoom.scaleTo(%1)").arg(from));
        await(zoomIn ? panel->zoomIn() : panel->zoomOut());
        // QCOMPARE compares doubles fuzzily, so a tiny rounding difference from the page does not
        // fail the row.
        QCOMPARE(js(scale).toDouble(), expected);
    }

    void editorKeepsItsRules()
    {
        QVERIFY(openPanel());
        auto* editor = part<QPlainTextEdit>("mindMapMarkdownEdit");
        QVERIFY(editor);
        part<QPushButton>("mindMapEditPart")->click();
        QVERIFY(state->isMarkdownEditorMode());
        QCOMPARE(editor->toPlainText(), QStringLiteral("# 처음"));
        // In the editor the zoom and save buttons are gone.
        QVERIFY(!part("mindMapZoomIn")->isVisible() && !part("mindMapSave")->isVisible());
        // The outer white space is dropped on the way to the state and the inner line break kept,
        // as the next expected text shows.
        editor->setPlainText(QStringLiteral("  # 고침\n- 잎  "));
        // Polled, because the text is taken over after the editor's idle delay, 50 ms here.
        QVERIFY(waitFor([&] { return state->currentMarkdown() == QStringLiteral("# 고침\n- 잎"); }));
        part<QPushButton>("mindMapViewPart")->click();
        QVERIFY(waitFor([&] { return js(QStringLiteral("window.received")).toString() == QStringLiteral("# 고침\n- 잎"); }));

        // Leaving an editor holding only white space changes nothing.
        part<QPushButton>("mindMapEditPart")->click();
        editor->setPlainText(QStringLiteral("   \n "));
        part<QPushButton>("mindMapViewPart")->click();
        const std::optional<QString> kept(QStringLiteral("# 고침\n- 잎"));
        // Waits for a change that must not come. The 300 ms outlast the 50 ms idle delay, so a
        // late write of the blank text would be caught.
        QVERIFY(!waitFor([&] { return state->currentMarkdown() != kept; }, 300));

        // "닫기" closes the panel and leaves editor mode; the Markdown stays.
        part<QPushButton>("mindMapEditPart")->click();
        part("mindMapClose")->click();
        QVERIFY(!state->showMindMapPanel() && !state->isMarkdownEditorMode());
        QVERIFY(state->currentMarkdown());
    }

    void savesWithTheProposedName()
    {
        QVERIFY(openPanel());
        testing::FakeFileDialogs files;
        QTemporaryDir folder;
        files.saveAnswer = folder.filePath(QStringLiteral("지도.html"));
        const QString path = await(panel->saveMarkmapAsHtml());
        QCOMPARE(files.calls.size(), 1);
        QCOMPARE(files.calls[0].title, QStringLiteral("마인드맵 HTML 파일 저장"));
        // From the fixed clock, 2025-03-03 09:05:41: the date, then hour and minute, with the
        // seconds dropped.
        QCOMPARE(files.calls[0].suggestedName, QStringLiteral("mindmap_20250303_0905.html"));
        // The name chosen in the dialog wins over the proposed one, and the returned path is where
        // the file is found.
        QCOMPARE(path, *files.saveAnswer);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("처음")));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::green);
        testing::saveScreenshot(window.get(), QStringLiteral("mind_map_panel"));
    }

    void savingWithoutAMindMapOpensNoDialog()
    {
        QVERIFY(openPanel());
        testing::FakeFileDialogs files;
        // openPanel() has put a map in place, so it is taken away again. The save must then end
        // with an empty path before asking for a file.
        state->setCurrentMarkdown(std::nullopt);
        QCOMPARE(await(panel->saveMarkmapAsHtml()), QString());
        QVERIFY(files.calls.isEmpty());
        QCOMPARE(window->shown.last().message, QStringLiteral("저장할 마인드맵 내용이 없습니다."));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::orange);
    }
};

int main(int argc, char** argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists; QTEST_MAIN would leave no place for it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Built after the application, and so destroyed before it.
    MindMapPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mind_map_panel_test.moc"
