// The canvas editor screen in the offscreen web view, with a test host in the
// notes screen's place: the built page end to end against the devserver
// (create, open, draw, store, open again), the change debounce, pages that
// refuse the scene, empty canvases old and new, leaving and teardown, view
// creation retries, a missing page, and files exported or downloaded into a
// picked folder. No request of the page leaves this machine.
// With VANTOREL_SCREENSHOT_DIR set it saves the editor and its loading view.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/canvas/view_models/canvas_view_model.h"
#include "features/canvas/views/create_canvas_dialog.h"
#include "features/canvas/views/excalidraw_screen.h"
#include "platform/http/loopback_http_server.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vantorel;
using namespace std::chrono_literals;
using canvas::CanvasModel;
using canvas::ExcalidrawScreen;
using testing::await;
using testing::waitFor;

namespace {

const QString password = QStringLiteral("password-123");
// The source folder is a string literal from the build, joined with "/excalidraw" at compile time,
// so the built page is used where it lies in the sources.
const QString kPageFolder = QStringLiteral(VANTOREL_SOURCE_ASSETS "/excalidraw");

// A stand-in page: loadDiagramData refuses the first `refusals` scenes, there
// is no editor library to render with, and it reports an empty scene as soon
// as the bridge is there, as the editor does when it mounts.
QByteArray standInPage(int refusals)
{
    // The count goes up before it is compared: with 1 the first load is refused and the second
    // accepted, with 0 the first is accepted. lastScene is kept even for a refused load, but
    // localStorage is written on acceptance alone. getDiagramData yields null, so a scene saved
    // from this page has to come from storage or from a reported change.
    return QStringLiteral(R"(<!DOCTYPE html><html><body><div id="app"><div class="excalidraw-wrapper"></div></div>
<script>
window.loads = 0;
window.ExcalidrawComponent = {};
window.getDiagramData = function () { return null; };
window.loadDiagramData = function (elements, appState, files) {
  window.loads++;
  window.lastScene = { elements: elements, appState: appState, files: files };
  if (window.loads <= %1) return { success: false, message: 'not yet' };
  localStorage.setItem('excalidraw', JSON.stringify({ type: 'excalidraw', version: 2, source: 's',
                                                      elements: elements, appState: appState, files: files }));
  return { success: true, message: 'shown' };
};
window.addEventListener('hostBridgeReady', function () {
  window.hostBridge.callHandler('onExcalidrawChange', { elements: [], appState: {}, files: {} });
});
</script></body></html>)")
        .arg(refusals)
        .toUtf8();
}

// Stored canvas content as compact JSON; the state and the files default to empty objects.
QString sceneText(const QJsonArray& elements, const QJsonObject& appState = {}, const QJsonObject& files = {})
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("excalidraw")},
                                                       {QStringLiteral("elements"), elements},
                                                       {QStringLiteral("appState"), appState},
                                                       {QStringLiteral("files"), files}})
                                 .toJson(QJsonDocument::Compact));
}

// Text that is empty or no JSON gives an empty array, so a size check fails plainly instead of
// crashing.
QJsonArray elementsOf(const QString& content)
{
    return QJsonDocument::fromJson(content.toUtf8()).object().value(QStringLiteral("elements")).toArray();
}

// A rectangle with the geometry and version fields filled in. Tests tell elements apart by the id
// alone.
QJsonObject element(const QString& id)
{
    return QJsonObject{{QStringLiteral("id"), id},          {QStringLiteral("type"), QStringLiteral("rectangle")},
                       {QStringLiteral("x"), 10},           {QStringLiteral("y"), 10},
                       {QStringLiteral("width"), 100},      {QStringLiteral("height"), 60},
                       {QStringLiteral("version"), 1},      {QStringLiteral("versionNonce"), 1},
                       {QStringLiteral("isDeleted"), false}};
}

// A canvas with a fixed id, so saving it is an update. It is a day old unless told otherwise,
// which keeps it out of the special treatment of canvases just made.
CanvasModel storedCanvas(const QString& content, QDateTime createdAt = QDateTime::currentDateTime().addDays(-1))
{
    CanvasModel c{QStringLiteral("c-stored"), QStringLiteral("저장된 캔버스"), createdAt};
    c.creatorId = QStringLiteral("u1");
    c.content = content;
    return c;
}

canvas::ExcalidrawTimings quick()
{
    canvas::ExcalidrawTimings t;
    t.viewDelay = 50ms;
    t.recreateStep = 20ms;
    t.loadDelay = 50ms;
    t.loadRetries = {20ms, 20ms, 20ms, 20ms, 20ms};
    t.changeDebounce = 300ms;
    t.shortStatus = 300ms;
    t.longStatus = 500ms;
    return t;
}

// The built page needs its editor up before the scene goes in.
canvas::ExcalidrawTimings forThePage()
{
    // The first load waits 1 s and the retries add 7.1 s, so even a page that refuses to the last
    // is decided after about 8 s, well within the 30 s of loaded().
    canvas::ExcalidrawTimings t;
    t.loadDelay = 1000ms;
    t.loadRetries = {300ms, 600ms, 1200ms, 2000ms, 3000ms};
    t.shortStatus = 1000ms;
    return t;
}

// The notes screen's part: keeps every record it is handed and, when it has
// a view model, stores it (creating a canvas without id, writing the id back).
struct TestHost {
    // The parent of each screen opened here. Screens are held by unique_ptr in the slots and
    // declared after the host, so they go before this window does.
    QWidget window;
    // Filled before any storing begins, so its size can be ahead of the count of saves.
    QList<CanvasModel> handed;
    // Null means that records are collected and not stored.
    canvas::CanvasViewModel* store = nullptr;
    // The id the backend gave; it is put into later records that come without one.
    std::optional<QString> storedId;
    // Counts finished attempts, the failed ones included.
    int saves = 0;
    int failedSaves = 0;
    // A teardown save may end after the host is gone: the callback checks.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Runs before the members are destroyed, so a late callback finds the flag already false.
    ~TestHost() { *alive = false; }

    // The callback may outlive the host, because a screen torn down goes on saving for a while. It
    // holds the flag weakly: either the lock fails or the flag reads false, and in both cases it
    // returns before touching the host.
    ExcalidrawScreen::OnCanvasUpdated callback()
    {
        return [this, alive = std::weak_ptr<bool>(alive)](const CanvasModel& record) {
            const auto living = alive.lock();
            if (!living || !*living)
                return;
            handed.append(record);
            if (!store)
                return;
            // The host and the record are passed as parameters and not captured: a coroutine
            // copies its parameters into its frame, while captures live in the lambda object,
            // which is gone once this statement ends and the coroutine is still waiting.
            [](TestHost* host, CanvasModel record) -> QCoro::Task<> {
                std::optional<QString> id;
                // Without this a second change of a canvas that was opened without an id would
                // create a second row.
                if (!record.id && host->storedId)
                    record.id = host->storedId;
                if (!record.id)
                    id = co_await host->store->createCanvas(record);
                else
                    id = co_await host->store->updateCanvas(record);
                // Raised after the backend has answered, so a test that sees the new count can
                // read the row straight away.
                ++host->saves;
                if (id)
                    host->storedId = id;
                else
                    ++host->failedSaves; // the notes screen shows "캔버스 저장 중 오류가 발생했습니다"
            }(this, record);
        };
    }
    // Opens a screen as a child of the host window. No layout sizes it, so it takes the window's
    // size at this moment: resize the window first. The caller owns the screen and must drop it
    // before the host.
    std::unique_ptr<ExcalidrawScreen> open(const CanvasModel& canvas, canvas::ExcalidrawScreenOptions options = {})
    {
        auto screen = std::make_unique<ExcalidrawScreen>(canvas, callback(), &window, std::move(options));
        screen->resize(window.size());
        screen->show();
        return screen;
    }
};

// Runs a script in the page and waits for its value; the page view must exist. Scripts run for
// their effect end in "true", so a plain value comes back instead of an object of the page.
QJsonValue js(ExcalidrawScreen& screen, const QString& script) { return await(screen.pageView()->runJavaScript(script)); }

// Waits until loading is over, which is not the same as success: a page that has refused each
// attempt counts as loaded too, so tests check the status message as well.
bool loaded(ExcalidrawScreen& screen, int timeoutMs = 30000)
{
    return waitFor([&] { return screen.isContentLoaded(); }, timeoutMs);
}

} // namespace

class CanvasEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    // Signed in for the whole run; her id becomes the creator of the canvas made in the dialog.
    testing::TestUser ann;
    QTemporaryDir standIns;

    // Writes a page with this refusal count into its own folder and returns the folder, ready to
    // be used as pageFolder. The file must be named index.html.
    QString standInFolder(const QString& name, int refusals)
    {
        const QString folder = standIns.filePath(name);
        QDir().mkpath(folder);
        QFile page(QDir(folder).filePath(QStringLiteral("index.html")));
        if (page.open(QIODevice::WriteOnly))
            page.write(standInPage(refusals));
        return folder;
    }

private slots:
    // Pages kept for a teardown save go once their save is done.
    void cleanup() { QTest::qWait(200); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        QVERIFY(connectApp(*harness));
        // The sign-in is made on the app's own client, which the containers of the slots use as
        // well.
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    // A canvas made in the dialog, drawn on in the built page, stored in the
    // devserver and shown again from there.
    void endToEnd()
    {
        testing::AppContainer container;
        // The first list load is awaited, so that creating a canvas does not run into it.
        QVERIFY(waitFor([&] { return !container.read(canvas::canvasProvider).isLoading(); }));
        TestHost host;
        // From here on the host stores what it is handed.
        host.store = &container.notifier(canvas::canvasProvider);
        host.window.resize(1280, 800);
        host.window.show();

        // Filled by the dialog's callback, which runs within the key press; the check after it
        // therefore needs no wait.
        std::optional<CanvasModel> made;
        auto* dialog = new canvas::CreateCanvasDialog(&host.window, [&](QString title) {
            CanvasModel c{std::nullopt, title, QDateTime::currentDateTime()};
            c.creatorId = ann.id;
            made = c;
        });
        dialog->open();
        // Emptied first, so the typed text is the entire title whatever the field started with.
        dialog->titleField()->clear();
        testing::typeText(dialog->titleField(), QStringLiteral("회의 스케치"));
        QTest::keyClick(dialog->titleField(), Qt::Key_Return);
        QVERIFY(made);
        // The row exists before the editor opens, and the id is copied into the record, so later
        // saves update it.
        const std::optional<QString> id = await(host.store->createCanvas(*made));
        QVERIFY(id);
        CanvasModel canvas = made->copyWith({.id = *id});

        canvas::ExcalidrawScreenOptions options;
        options.timings = forThePage();
        options.pageFolder = kPageFolder;
        auto screen = host.open(canvas, options);
        // The loading view is there at once, while the page view is created after a delay and has
        // to be awaited.
        QVERIFY(screen->isLoadingShown());
        QVERIFY(waitFor([&] { return screen->pageView() != nullptr; }));
        testing::saveScreenshot(screen.get(), QStringLiteral("canvas_editor_loading"));
        QVERIFY(loaded(*screen));
        QVERIFY(!screen->isLoadingShown());
        QCOMPARE(screen->statusMessage(), QString()); // a canvas made just now starts empty, silently
        QCOMPARE(testing::findChild<QLabel>(screen.get(), QStringLiteral("excalidrawTitle"))->text(),
                 QStringLiteral("회의 스케치"));
        // Without the browser's file pickers the editor has to export by download, which the
        // screen can direct into a folder.
        QCOMPARE(js(*screen, QStringLiteral("'showSaveFilePicker' in window || 'showOpenFilePicker' in window")),
                 QJsonValue(false));

        // The library turns these two short descriptions into full elements. Setting them through
        // updateScene makes the editor report a change, as drawing would.
        js(*screen, QStringLiteral(R"(ExcalidrawApp.updateScene({ elements: ExcalidrawLib.convertToExcalidrawElements([
              { type: 'rectangle', x: 120, y: 120, width: 560, height: 180, backgroundColor: '#a5d8ff', fillStyle: 'solid' },
              { type: 'text', x: 160, y: 180, text: '안녕하세요 캔버스', fontSize: 48, fontFamily: 5 }]) }); true)"));
        // The count rises when the store is done, so the query below reads the new content.
        QVERIFY(waitFor([&] { return host.saves == 1; }, 10000)); // the debounced change
        const QString stored =
            harness->sql(QStringLiteral("select content from public.canvases where id = $1::uuid"), {*id}).text(0, 0);
        QCOMPARE(elementsOf(stored).size(), 2);
        // One row with this title: the save updated the canvas and made no copy.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from public.canvases where title = $1"), {canvas.title}).text(0, 0),
                 QStringLiteral("1"));

        // The host renames the canvas: the bar follows, the page keeps its drawing.
        screen->setCanvas(canvas.copyWith({.title = QStringLiteral("회의 스케치 2")}));
        QCOMPARE(testing::findChild<QLabel>(screen.get(), QStringLiteral("excalidrawTitle"))->text(),
                 QStringLiteral("회의 스케치 2"));
        // The renamed record still has the content from before the drawing. Had it been loaded
        // into the page, the two elements would be gone.
        QCOMPARE(js(*screen, QStringLiteral("getDiagramData().elements.length")).toInt(), 2);

        // The text would be captured in a fallback font if the screenshot came before the fonts
        // are ready.
        QVERIFY(waitFor([&] { return js(*screen, QStringLiteral("document.fonts.status")).toString() == QStringLiteral("loaded"); }));
        QTest::qWait(1000);
        testing::saveScreenshot(screen.get(), QStringLiteral("canvas_editor_scene"));

        // Leaving: the newest scene goes to the host, then the page is cleaned.
        const int before = host.handed.size();
        // True means that a record went to the host. It has to come before fullCleanup, which
        // empties the page's storage.
        QVERIFY(await(screen->saveCurrentDiagram()));
        // Exactly one more: leaving saves once, and no debounced change is added to it.
        QCOMPARE(host.handed.size(), before + 1);
        QCOMPARE(elementsOf(host.handed.last().content).size(), 2);
        await(screen->fullCleanup());
        // Read before the screen is dropped, as the view goes with it. Zero shows that the editor
        // asked for nothing beyond this machine.
        QCOMPARE(screen->pageView()->blockedRequestCount(), 0);
        // The second save, the one from leaving, must have reached the backend before the canvas
        // is read again.
        QVERIFY(waitFor([&] { return host.saves == 2; }));
        screen.reset();

        // Opened again from the backend: the elements are in the page.
        const std::optional<CanvasModel> again = await(container.read(canvas::canvasRepositoryProvider)->getCanvas(*id));
        QVERIFY(again);
        // The reopened canvas is for looking at; what its teardown hands over is not stored.
        host.store = nullptr;
        host.window.resize(600, 600);
        auto reopened = host.open(*again, options);
        QVERIFY(loaded(*reopened));
        QTest::qWait(1000);
        testing::saveScreenshot(reopened.get(), QStringLiteral("canvas_editor_scene_600"));
        QCOMPARE(reopened->statusMessage(), QString());
        // Taken from the page and not from the record, which proves that the stored content was
        // loaded into the editor.
        const QJsonArray shown = js(*reopened, QStringLiteral("getDiagramData().elements")).toArray();
        QCOMPARE(shown.size(), 2);
        QStringList texts;
        // The rectangle has no text and adds an empty string, so the list is searched instead of
        // compared.
        for (const QJsonValue& e : shown)
            texts << e.toObject().value(QStringLiteral("text")).toString();
        QVERIFY(texts.contains(QStringLiteral("안녕하세요 캔버스")));
        // An accepted scene lies in the page's storage too, under the key that saving reads.
        QVERIFY(js(*reopened, QStringLiteral("localStorage.getItem('excalidraw')")).toString().contains(QStringLiteral("안녕하세요")));
        QCOMPARE(reopened->pageView()->blockedRequestCount(), 0);
    }

    // Five changes 200 ms apart: one record, a second after the last.
    void changesAreDebounced()
    {
        TestHost host;
        host.window.resize(600, 600);
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        // Longer than the 200 ms between the changes, so each one arrives while the timer of the
        // one before is still running.
        options.timings.changeDebounce = 1000ms;
        options.pageFolder = standInFolder(QStringLiteral("accepting"), 0);
        auto screen = host.open(storedCanvas(sceneText({element(QStringLiteral("e0"))})), options);
        QVERIFY(loaded(*screen));
        QVERIFY(host.handed.isEmpty()); // the empty scene reported at mount was not taken
        for (int i = 1; i <= 5; ++i) {
            // Each report holds a single element, e1 to e5, so the id in the record tells which
            // change was kept.
            js(*screen, QStringLiteral("window.hostBridge.callHandler('onExcalidrawChange', { elements: [%1] }); true")
                            .arg(QString::fromUtf8(QJsonDocument(element(QStringLiteral("e%1").arg(i))).toJson(QJsonDocument::Compact))));
            QTest::qWait(200);
        }
        // About 200 ms have passed since the last change, less than the 1000 ms of the debounce.
        // The five steps take a second together, so a timer that was not restarted would be due by
        // now.
        QVERIFY(host.handed.isEmpty());
        QVERIFY(waitFor([&] { return host.handed.size() == 1; }));
        // One more debounce period and a bit: a second record for an earlier change would appear
        // in this time.
        QTest::qWait(1200);
        QCOMPARE(host.handed.size(), 1);
        // The newest change wins, not the first.
        QCOMPARE(elementsOf(host.handed.first().content).first().toObject().value(u"id").toString(), QStringLiteral("e5"));
        // The page reports no id; the record takes it from the canvas that was opened.
        QCOMPARE(host.handed.first().id, std::optional<QString>(QStringLiteral("c-stored")));

        // A change without any part of a scene hands nothing over.
        js(*screen, QStringLiteral("window.hostBridge.callHandler('onExcalidrawChange', { other: 1 }); true"));
        // Waits beyond the 1000 ms, or a wrongly accepted change would still be pending when the
        // count is read.
        QTest::qWait(1300);
        QCOMPARE(host.handed.size(), 1);
    }

    // The page is given the stored theme and the editor defaults, no
    // collaborators and no file that is not a data address.
    void thePageGetsACleanedScene()
    {
        TestHost host;
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        options.pageFolder = standInFolder(QStringLiteral("accepting2"), 0);
        // Two files that differ in their address alone: one carries its data, the other points to
        // another host. Neither has a creation time.
        const QJsonObject files{
            {QStringLiteral("good"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("data:image/png;base64,AAAA")},
                                                 {QStringLiteral("mimeType"), QStringLiteral("image/png")}}},
            {QStringLiteral("remote"), QJsonObject{{QStringLiteral("dataURL"), QStringLiteral("https://example.org/a.png")},
                                                   {QStringLiteral("mimeType"), QStringLiteral("image/png")}}}};
        auto screen = host.open(storedCanvas(sceneText({element(QStringLiteral("e0"))},
                                                       {{QStringLiteral("theme"), QStringLiteral("dark")},
                                                        {QStringLiteral("collaborators"), QJsonObject{}}},
                                                       files)),
                                options);
        QVERIFY(loaded(*screen));
        const QJsonObject scene = js(*screen, QStringLiteral("window.lastScene")).toObject();
        const QJsonObject appState = scene.value(u"appState").toObject();
        QCOMPARE(appState.value(u"theme").toString(), QStringLiteral("dark"));
        // The stored state holds a theme and no stroke colour, so this value has to come from the
        // defaults; the theme above shows that they do not override what was stored.
        QCOMPARE(appState.value(u"currentItemStrokeColor").toString(), QStringLiteral("#1e1e1e"));
        QVERIFY(!appState.contains(QStringLiteral("collaborators")));
        // Compared with the full list of keys, so the remote file must be gone and not just
        // emptied.
        QCOMPARE(scene.value(u"files").toObject().keys(), QStringList{QStringLiteral("good")});
        // The stored file had no such field, so a time was filled in on the way.
        QVERIFY(scene.value(u"files").toObject().value(u"good").toObject().value(u"created").toDouble() > 0);
        QCOMPARE(screen->statusMessage(), QString());
    }

    // A page that keeps refusing: the retries, the lasting message, and nothing
    // saved over the stored drawing until the user changes it.
    void aRefusingPageSavesNothingOverTheStoredScene()
    {
        TestHost host;
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        // Set low so that the 400 ms wait below spans several ticks.
        options.timings.autosave = 100ms;
        // 99 is more than the six attempts made, so this page does not give in.
        options.pageFolder = standInFolder(QStringLiteral("refusing"), 99);
        const QString stored = sceneText({element(QStringLiteral("kept"))});
        auto screen = host.open(storedCanvas(stored), options);
        // Giving up ends the loading too: the loading view goes away and the editor can be used.
        QVERIFY(loaded(*screen));
        QCOMPARE(screen->statusMessage(), QStringLiteral("데이터 로딩에 실패했습니다. 앱을 재시작해주세요."));
        QCOMPARE(js(*screen, QStringLiteral("window.loads")).toInt(), 6); // the first attempt and five retries
        QVERIFY(!screen->isLoadingShown());
        // The page never took the stored scene, so what it holds must not be saved over it. False
        // means that nothing was handed over.
        QVERIFY(!await(screen->saveCurrentDiagram()));
        QTest::qWait(400); // autosave ticks
        QCOMPARE(host.handed.size(), 0);
        // Still there after 400 ms, longer than the 300 ms of a short status, and the autosave has
        // not replaced it.
        QCOMPARE(screen->statusMessage(), QStringLiteral("데이터 로딩에 실패했습니다. 앱을 재시작해주세요."));

        // The user draws: that change is the user's and may be stored.
        js(*screen, QStringLiteral("window.hostBridge.callHandler('onExcalidrawChange', { elements: [{ id: 'new' }] }); true"));
        QVERIFY(waitFor([&] { return host.handed.size() == 1; }));
        // Saving works again once the user has changed something, even though the stored scene was
        // not shown.
        QVERIFY(await(screen->saveCurrentDiagram()));
        QCOMPARE(elementsOf(host.handed.last().content).first().toObject().value(u"id").toString(), QStringLiteral("new"));
    }

    void aPageThatRefusesOnceIsRetried()
    {
        TestHost host;
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        options.pageFolder = standInFolder(QStringLiteral("refusesOnce"), 1);
        auto screen = host.open(storedCanvas(sceneText({element(QStringLiteral("e0"))})), options);
        QStringList statuses;
        connect(screen.get(), &ExcalidrawScreen::statusChanged, [&](const QString& text) { statuses << text; });
        QVERIFY(loaded(*screen));
        // A load that needed a second try is announced, while one accepted at once leaves the
        // status empty, as in thePageGetsACleanedScene.
        QCOMPARE(screen->statusMessage(), QStringLiteral("데이터 로딩 완료!"));
        // Loading stops at the first success: one refusal and one acceptance, with four retries
        // left unused.
        QCOMPARE(js(*screen, QStringLiteral("window.loads")).toInt(), 2);
        QVERIFY(waitFor([&] { return screen->statusMessage().isEmpty(); }));
        // After a late success the page may be saved as usual; the one element of the stored scene
        // is in the record.
        QVERIFY(await(screen->saveCurrentDiagram()));
        QCOMPARE(elementsOf(host.handed.last().content).size(), 1);
    }

    // Empty content: silent for a canvas made within the last minute, a
    // passing line for an older one; nothing to save over either way.
    void emptyCanvases_data()
    {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("complains");
        // The two ages lie on either side of the one-minute limit.
        QTest::newRow("30 s old") << 30 << false;
        QTest::newRow("two minutes old") << 120 << true;
    }
    void emptyCanvases()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, complains);
        TestHost host;
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        options.pageFolder = standInFolder(QStringLiteral("accepting3"), 0);
        // The content is empty in both rows of the data; the creation time alone decides whether
        // the user is told.
        auto screen = host.open(storedCanvas(QString(), QDateTime::currentDateTime().addSecs(-ageSeconds)), options);
        QVERIFY(loaded(*screen));
        if (complains) {
            // The line about missing data is a passing one, in contrast to the lasting message of
            // a page that refuses.
            QCOMPARE(screen->statusMessage(), QStringLiteral("저장된 데이터를 찾을 수 없습니다. 새로고침을 시도해주세요."));
            QVERIFY(waitFor([&] { return screen->statusMessage().isEmpty(); }));
        } else {
            QCOMPARE(screen->statusMessage(), QString());
        }
        QVERIFY(!await(screen->saveCurrentDiagram())); // no scene anywhere, nothing before
        QVERIFY(host.handed.isEmpty());
    }

    void leavingAndTeardown()
    {
        TestHost host;
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        // Makes the periodic save come soon enough to be awaited, and makes it plain when it has
        // stopped.
        options.timings.autosave = 100ms;
        options.pageFolder = standInFolder(QStringLiteral("accepting4"), 0);
        const QString stored = sceneText({element(QStringLiteral("e0"))});

        // Torn down before the page loaded: nothing is saved.
        host.open(storedCanvas(stored), options).reset();
        // Long enough for the delayed view creation and loading, 50 ms each, to have run had the
        // teardown not stopped them.
        QTest::qWait(300);
        QVERIFY(host.handed.isEmpty());

        auto screen = host.open(storedCanvas(stored), options);
        QVERIFY(loaded(*screen));
        QVERIFY(waitFor([&] { return !host.handed.isEmpty(); })); // the periodic save
        // Written to storage without reporting a change, so no debounce is involved: the save
        // below has to read the page's storage itself to find "newest".
        js(*screen, QStringLiteral(R"(localStorage.setItem('excalidraw', JSON.stringify({ type: 'excalidraw', elements: [{ id: 'newest' }] })); true)"));
        QVERIFY(await(screen->saveCurrentDiagram()));
        QCOMPARE(elementsOf(host.handed.last().content).first().toObject().value(u"id").toString(), QStringLiteral("newest"));
        // The cleanup must also stop the autosave. The count is taken after it, and 400 ms then
        // give four ticks the chance to show.
        await(screen->fullCleanup());
        const int afterCleanup = host.handed.size();
        QTest::qWait(400);
        QCOMPARE(host.handed.size(), afterCleanup); // no controller, no periodic save
        // The view is still there after the cleanup, but its storage is empty, so the next canvas
        // does not meet the old scene.
        QCOMPARE(js(*screen, QStringLiteral("localStorage.length")).toInt(), 0);

        // Teardown of a loaded page hands the stored scene over once more.
        auto last = host.open(storedCanvas(stored), options);
        QVERIFY(loaded(*last));
        // Counted just before the screen goes, so that earlier periodic saves are not taken for
        // the one at teardown.
        const int beforeTeardown = host.handed.size();
        last.reset();
        // The record arrives after the screen object is gone, since reading the page takes time.
        // This is the case the host's weak flag is for.
        QVERIFY(waitFor([&] { return host.handed.size() == beforeTeardown + 1; }));
    }

    void viewCreationRetries_data()
    {
        // Four attempts are made in all: with 3 failures the fourth succeeds, with 4 the screen
        // gives up.
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("shown");
        QTest::newRow("three, then made") << 3 << true;
        QTest::newRow("four") << 4 << false;
    }
    void viewCreationRetries()
    {
        QFETCH(int, failures);
        QFETCH(bool, shown);
        TestHost host;
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        options.pageFolder = standInFolder(QStringLiteral("accepting5"), 0);
        int attempts = 0;
        // Called once for each attempt. With failures at 3, calls 1 to 3 throw and call 4 returns
        // a profile; with 4, none returns.
        options.environment = [&]() -> platform::WebProfileChoice {
            if (++attempts <= failures)
                throw Error(QStringLiteral("WebView2 failed: recreating_view"));
            // A profile that keeps nothing on disk, so runs do not see each other's storage.
            return platform::WebProfileChoice::offTheRecord();
        };
        auto screen = host.open(storedCanvas(QString()), options);
        if (shown) {
            QVERIFY(waitFor([&] { return screen->pageView() != nullptr; }));
            QCOMPARE(attempts, 4);
            QVERIFY(loaded(*screen));
        } else {
            QVERIFY(waitFor([&] { return !screen->statusMessage().isEmpty(); }));
            QCOMPARE(screen->statusMessage(), QStringLiteral("WebView 초기화 중 오류가 발생했습니다. 다시 시도해주세요."));
            // Read once the message is shown, so no fifth attempt was made before giving up.
            QCOMPARE(attempts, 4);
            QVERIFY(!screen->pageView());
            // The message passes, but without a view there is nothing to put in the place of the
            // loading view.
            QVERIFY(screen->isLoadingShown());
            QVERIFY(waitFor([&] { return screen->statusMessage().isEmpty(); }));
        }
    }

    void aMissingPageShowsOnlyTheLoadingView()
    {
        TestHost host;
        host.window.resize(600, 600);
        host.window.show();
        canvas::ExcalidrawScreenOptions options;
        options.timings = quick();
        // The folder is not created, so there is no page to serve.
        options.pageFolder = standIns.filePath(QStringLiteral("nothing-here"));
        auto screen = host.open(storedCanvas(QString()), options);
        // Far beyond the 50 ms view delay of quick(), so a view that was going to be made would
        // exist by now.
        QTest::qWait(400);
        // No server was started, hence no port and no view. The status stays empty as well: a
        // missing page is not reported to the user.
        QVERIFY(!screen->serverPort());
        QVERIFY(!screen->pageView());
        QVERIFY(screen->isLoadingShown());
        QCOMPARE(screen->statusMessage(), QString());
        testing::saveScreenshot(screen.get(), QStringLiteral("canvas_editor_loading_600"));
    }

    // Exports of the built page and downloads, written into the picked folder.
    void exportsAndDownloads()
    {
        QTemporaryDir picked;
        // Takes the place of the folder picker while it is in scope; folderAnswer is what the user
        // would have picked, and no value stands for cancelling.
        testing::FakeFileDialogs dialogs;
        dialogs.folderAnswer = picked.path();
        TestHost host;
        host.window.resize(1000, 700);
        host.window.show();
        canvas::ExcalidrawScreenOptions options;
        options.timings = forThePage();
        options.pageFolder = kPageFolder;
        auto screen = host.open(storedCanvas(sceneText({element(QStringLiteral("e0"))})), options);
        QVERIFY(loaded(*screen));
        // The page sets this flag once its download hook is in place. An export clicked before
        // that could miss the hook.
        QVERIFY(waitFor([&] { return js(*screen, QStringLiteral("window.__hostDownloadsInstalled === true")).toBool(); }));
        QDir folder(picked.path());
        // The editor chooses the file names, so files are found by their ending; an empty result
        // means there is none yet.
        const auto fileEndingIn = [&](const QString& suffix) -> QString {
            for (const QString& name : folder.entryList(QDir::Files))
                if (name.endsWith(suffix))
                    return name;
            return {};
        };

        // The editor's own export buttons, as a user presses them.
        const auto exportThrough = [&](const QString& dialog, const QString& button) {
            // Opens the editor's dialog through its state. The button appears when the page has
            // rendered it, so it is awaited before the click.
            js(*screen, QStringLiteral("ExcalidrawApp.updateScene({ appState: { openDialog: { name: '%1' } } }); true").arg(dialog));
            QVERIFY(waitFor([&] { return js(*screen, QStringLiteral("!!document.querySelector('%1')").arg(button)).toBool(); }));
            js(*screen, QStringLiteral("document.querySelector('%1').click(); true").arg(button));
        };
        exportThrough(QStringLiteral("imageExport"), QStringLiteral(".ImageExportModal__settings__buttons__button"));
        // Drawing the image and passing it through the download takes longer than a usual wait.
        QVERIFY(waitFor([&] { return !fileEndingIn(QStringLiteral(".png")).isEmpty(); }, 10000));
        QFile png(folder.filePath(fileEndingIn(QStringLiteral(".png"))));
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The first bytes of the PNG signature. The hex escape ends by itself at P, which is no
        // hex digit.
        QVERIFY(png.readAll().startsWith("\x89PNG"));
        QVERIFY(waitFor([&] { return screen->statusMessage().endsWith(QStringLiteral("파일이 저장되었습니다.")); }));

        // The dialog is closed between exports, so the next button is looked up in a freshly
        // opened one and not in what is left of the last.
        js(*screen, QStringLiteral("ExcalidrawApp.updateScene({ appState: { openDialog: null } }); true"));
        // The same dialog as before; the second button in the row writes SVG.
        exportThrough(QStringLiteral("imageExport"), QStringLiteral(".ImageExportModal__settings__buttons__button:nth-child(2)"));
        QVERIFY(waitFor([&] { return !fileEndingIn(QStringLiteral(".svg")).isEmpty(); }, 10000));
        QFile svg(folder.filePath(fileEndingIn(QStringLiteral(".svg"))));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));

        js(*screen, QStringLiteral("ExcalidrawApp.updateScene({ appState: { openDialog: null } }); true"));
        exportThrough(QStringLiteral("jsonExport"), QStringLiteral(".ExportDialog--json .Card-button"));
        QVERIFY(waitFor([&] { return !fileEndingIn(QStringLiteral(".excalidraw")).isEmpty(); }, 10000));
        QFile sceneFile(folder.filePath(fileEndingIn(QStringLiteral(".excalidraw"))));
        QVERIFY(sceneFile.open(QIODevice::ReadOnly));
        // Parsing the file shows that the scene was written in full: a truncated one would yield
        // no object and an empty type.
        QCOMPARE(QJsonDocument::fromJson(sceneFile.readAll()).object().value(u"type").toString(), QStringLiteral("excalidraw"));
        js(*screen, QStringLiteral("ExcalidrawApp.updateScene({ appState: { openDialog: null } }); true"));

        // A name with folder parts is written under its last part; an existing
        // file is replaced only with the user's yes.
        const auto saveFile = [&](const QString& data, const QString& name) {
            // Calls the bridge the way the page does, with Base64 data and a name. Both are put
            // between single quotes, so they must not contain one.
            js(*screen, QStringLiteral("window.hostBridge.callHandler('saveFile', '%1', '%2'); true").arg(data, name));
        };
        // Waits for the status line to clear, so that the next message cannot be confused with the
        // previous one.
        const auto quiet = [&] { return waitFor([&] { return screen->statusMessage().isEmpty(); }); };
        QVERIFY(quiet());
        saveFile(QStringLiteral("aGk="), QStringLiteral("../x.png"));
        QVERIFY(waitFor([&] { return folder.exists(QStringLiteral("x.png")); }));
        QVERIFY(quiet());
        // The leading "../" is dropped, so nothing appears beside the picked folder.
        QVERIFY(!QFileInfo::exists(QDir(picked.path()).filePath(QStringLiteral("../x.png"))));
        // "Ynll" decodes to "bye", and x.png already holds "hi" from the call before, so the two
        // outcomes can be told apart by content.
        saveFile(QStringLiteral("Ynll"), QStringLiteral("x.png"));
        const auto openReplaceDialog = [&]() -> common::AppDialog* {
            // A closed dialog can stay a child of the window for a while. The visibility check
            // keeps the second question from finding the first one.
            for (auto* d : host.window.findChildren<common::AppDialog*>(QStringLiteral("canvasReplaceFileDialog")))
                if (d->isVisible())
                    return d;
            return nullptr;
        };
        common::AppDialog* ask = nullptr;
        // The assignment inside the condition leaves the dialog in ask as soon as it is found.
        QVERIFY(waitFor([&] { return (ask = openReplaceDialog()); }));
        testing::findChild<QPushButton>(ask, QStringLiteral("canvasReplaceFileCancel"))->click();
        QVERIFY(waitFor([&] { return screen->statusMessage() == QStringLiteral("저장이 취소되었습니다."); }));
        // A file that cannot be opened reads as empty bytes, so this can be polled before the file
        // exists.
        const auto bytesOf = [&](const QString& name) {
            QFile file(folder.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // Cancelling left the old content alone.
        QCOMPARE(bytesOf(QStringLiteral("x.png")), QByteArray("hi"));
        saveFile(QStringLiteral("Ynll"), QStringLiteral("x.png"));
        QVERIFY(waitFor([&] { return (ask = openReplaceDialog()); }));
        testing::findChild<QPushButton>(ask, QStringLiteral("canvasReplaceFileConfirm"))->click();
        QVERIFY(waitFor([&] { return bytesOf(QStringLiteral("x.png")) == "bye"; }));
        QVERIFY(quiet());

        // Bad Base64 and a cancelled picker.
        saveFile(QStringLiteral("@@@"), QStringLiteral("bad.bin"));
        // The reason follows the colon, so the beginning is compared. No file may be left behind,
        // not even an empty one.
        QVERIFY(waitFor([&] { return screen->statusMessage().startsWith(QStringLiteral("파일 저장 실패: ")); }));
        QVERIFY(!folder.exists(QStringLiteral("bad.bin")));
        QVERIFY(quiet());
        // No answer means that the user closed the picker.
        dialogs.folderAnswer.reset();
        saveFile(QStringLiteral("aGk="), QStringLiteral("cancelled.png"));
        QVERIFY(waitFor([&] { return screen->statusMessage() == QStringLiteral("저장이 취소되었습니다."); }));
        // Longer than the 1000 ms that forThePage() gives a short status.
        QTest::qWait(1300);
        QCOMPARE(screen->statusMessage(), QStringLiteral("저장이 취소되었습니다.")); // it stays
        // The downloads below need a folder again.
        dialogs.folderAnswer = picked.path();

        // Downloads the page starts: one answered 404, one answered with a file.
        platform::LoopbackHttpServer files;
        files.route("GET", QStringLiteral("/missing.bin"),
                    [](const QHttpServerRequest&, QHttpServerResponder& r) { r.write(QHttpServerResponder::StatusCode::NotFound); });
        files.route("GET", QStringLiteral("/report.txt"),
                    [](const QHttpServerRequest&, QHttpServerResponder& r) { r.write(QByteArray("보고서"), "text/plain"); });
        // The port is 0 when the server could not start.
        QVERIFY(files.start() != 0);
        screen->pageView()->download(QUrl(files.baseUrl() + QStringLiteral("/missing.bin")));
        // The status code is part of the message, and the error page must not be saved as the
        // file.
        QVERIFY(waitFor([&] { return screen->statusMessage().startsWith(QStringLiteral("다운로드 실패: ")); }));
        QVERIFY(screen->statusMessage().contains(QStringLiteral("404")));
        QVERIFY(!folder.exists(QStringLiteral("missing.bin")));
        QVERIFY(waitFor([&] { return screen->statusMessage().isEmpty(); }));
        screen->pageView()->download(QUrl(files.baseUrl() + QStringLiteral("/report.txt")));
        // Compared as UTF-8 bytes, so the text must arrive without being converted on the way.
        QVERIFY(waitFor([&] { return bytesOf(QStringLiteral("report.txt")) == "보고서"; }));
        // Neither the exports nor the downloads from the loopback address count as requests that
        // had to be blocked.
        QCOMPARE(screen->pageView()->blockedRequestCount(), 0);
    }
};

int main(int argc, char** argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists. QTEST_MAIN would leave no place for it, so main is written out.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it, as its members may still need Qt.
    CanvasEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "canvas_editor_test.moc"
