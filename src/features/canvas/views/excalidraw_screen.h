#pragma once

#include "features/canvas/models/canvas_model.h"
#include "features/canvas/services/canvas_scene.h"
#include "platform/web_view/web_page_view.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vantorel::async {
class Debouncer;
}

namespace vantorel::common {
class ExcalidrawLoadingWidget;
}

namespace vantorel::canvas {

class CanvasDownloads;
class CanvasPageServer;

// The waits of the canvas editor (tests run them short).
struct ExcalidrawTimings {
    std::chrono::milliseconds viewDelay{300};       // from opening to the page view's environment
    std::chrono::milliseconds recreateStep{500};    // a creation retry waits its number times this
    std::chrono::milliseconds loadDelay{1000};      // from page load to scene load
    QList<std::chrono::milliseconds> loadRetries{std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
                                                 std::chrono::milliseconds(2000), std::chrono::milliseconds(3000),
                                                 std::chrono::milliseconds(5000)};
    std::chrono::milliseconds changeDebounce{1000};
    std::chrono::milliseconds autosave{30000};
    std::chrono::milliseconds shortStatus{3000};
    std::chrono::milliseconds longStatus{5000};
};

struct ExcalidrawScreenOptions {
    ExcalidrawTimings timings;
    QString pageFolder; // empty: the application's canvas page
    // Makes the page view's profile; a failure whose text holds
    // "recreating_view" is retried. Empty: the shared canvas profile.
    std::function<platform::WebProfileChoice()> environment;
};

// The canvas profile: persistent, in the per-user application data
// location + "/WebView", shared by every canvas editor.
platform::WebProfileChoice canvasWebEnvironment();

// The canvas editor: one canvas in the drawing page, served by a page server
// of its own on a free loopback port. It stores nothing: every scene it
// captures (after changes, every 30 s, when the page asks, before the host
// leaves and at teardown) goes to `onCanvasUpdated` as a new record. Until
// the stored scene was shown, changes are ignored and nothing is saved;
// after a failed load nothing is saved until the user changes the drawing.
class ExcalidrawScreen : public QWidget {
    Q_OBJECT
public:
    using OnCanvasUpdated = std::function<void(const CanvasModel&)>;

    ExcalidrawScreen(CanvasModel canvas, OnCanvasUpdated onCanvasUpdated, QWidget* parent = nullptr,
                     ExcalidrawScreenOptions options = {});
    ~ExcalidrawScreen() override;

    // The host's newer record of this canvas: the title follows, the page is not reloaded.
    void setCanvas(CanvasModel canvas);
    // True when a record was handed over.
    QCoro::Task<bool> saveCurrentDiagram();
    // Stops the page's timers and clears its storage; the page stays shown
    // and the periodic save does nothing afterwards.
    QCoro::Task<> fullCleanup();

    // What the screen shows and holds.
    const CanvasModel& shownCanvas() const;
    QString statusMessage() const { return statusMessage_; }
    bool isContentLoaded() const { return isContentLoaded_; }
    bool isLoadingShown() const;
    std::optional<quint16> serverPort() const { return serverPort_; }
    platform::WebPageView* pageView() const { return pageView_; }

signals:
    void statusChanged(const QString& text);
    void contentLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class SceneLoad { Pending, Succeeded, Failed, ChangedAfterFailure };
    struct HandOver; // the records and the callback, shared with work that outlives the screen

    void startLocalServer();
    QCoro::Task<> initWebView();
    QCoro::Task<> tryInitWebView();
    void refresh();
    void layoutLayers();
    void showStatus(const QString& text, std::optional<std::chrono::milliseconds> clearAfter = std::nullopt);
    void createPageView();
    void addJavaScriptHandlers(platform::WebPageView* view);
    QCoro::Task<> onPageLoaded(QPointer<platform::WebPageView> view);
    QCoro::Task<> handleDownload(QUrl url, QString suggestedName);
    QCoro::Task<> processBlobUrl(QString url, QString fileName);
    bool maySave() const;

    // Scene load and save (excalidraw_screen_scene.cpp).
    QCoro::Task<> loadDiagramContent();
    QCoro::Task<bool> retryDataLoading(scene::PreparedScene prepared, int attempt);
    void captureChange(const QJsonArray& args);
    void handPendingChangeOver();
    enum class PageSource { StoredScene, Editor };
    // Hands over the scene text a page answered; false for none or one that does not decode (logged).
    static bool giveAnswered(HandOver& handOver, const QJsonValue& answer, PageSource source);
    static QCoro::Task<> saveAtTeardown(std::unique_ptr<platform::WebPageView> view, std::shared_ptr<HandOver> handOver);

    ExcalidrawScreenOptions options_;
    std::shared_ptr<HandOver> handOver_;
    platform::WebProfileChoice environment_;
    QPointer<platform::WebPageView> webViewController_;
    bool isWebViewReady_ = false;
    bool isContentLoaded_ = false;
    QString statusMessage_;
    quint64 statusGeneration_ = 0;
    std::optional<quint16> serverPort_;
    bool isRecreating_ = false;
    int retryCount_ = 0;
    static constexpr int maxRetries_ = 3;
    int webViewKey_ = 0;
    int pageViewKey_ = -1; // the key the shown page view was made for
    SceneLoad sceneLoad_ = SceneLoad::Pending;
    bool tornDown_ = false;

    std::unique_ptr<CanvasPageServer> localServer_;
    QTimer* autoSaveTimer_;
    std::unique_ptr<async::Debouncer> pendingChange_;
    std::optional<QJsonArray> pendingChangeArgs_;
    CanvasDownloads* downloads_;

    QLabel* title_;
    QWidget* body_;
    platform::WebPageView* pageView_ = nullptr;
    QWidget* loadingLayer_;
    common::ExcalidrawLoadingWidget* loadingView_;
    QLabel* statusLine_;
};

} // namespace vantorel::canvas
