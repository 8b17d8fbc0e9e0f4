/*
 * Runs the canvas editor as a web page inside a widget, with a title bar above it and two overlays
 * on top. The page server and the web profile become ready independently; both report through
 * refresh(), which creates the page view once both exist, deletes it when it is no longer wanted
 * and updates the overlays. A finished page load leads to the setup script, then the scene load,
 * then the download script. The records sit in a shared HandOver, so a save begun at teardown can
 * finish after the widget is destroyed.
 */
#include "features/canvas/views/excalidraw_screen.h"

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "core/async/debouncer.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "features/canvas/services/canvas_page_scripts.h"
#include "features/canvas/services/canvas_page_server.h"
#include "features/canvas/views/canvas_downloads.h"
#include "features/canvas/views/excalidraw_handover.h"
#include "common/widgets/excalidraw_loading_widget.h"

#include <QCoroTimer>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorel::canvas {

namespace {

namespace colors = common::themecolors;

// The look of the editor screen.
constexpr int kBarHeight = 56;
constexpr int kBarPadding = 16;
constexpr int kTitlePixels = 20;
constexpr int kStatusMargin = 20;
constexpr int kStatusPadding = 16;
constexpr int kStatusRadius = 8;
const QColor kLoadingLayer = common::palette::loadingLayer;
const QColor kStatusBox = common::palette::statusBox;

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

platform::WebProfileChoice canvasWebEnvironment()
{
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("WebView"));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("WebView 데이터 폴더를 만들 수 없습니다: %1").arg(folder), QStringLiteral("io"));
    return platform::WebProfileChoice::sharedProfile(QStringLiteral("canvas"), folder);
}

// Both records start as the same canvas. options_ is declared before the debouncer in the class
// and so is initialized first; the debouncer's wait is read from the stored options, since the
// parameter has already been moved from.
ExcalidrawScreen::ExcalidrawScreen(CanvasModel canvas, OnCanvasUpdated onCanvasUpdated, QWidget* parent,
                                   ExcalidrawScreenOptions options)
    : QWidget(parent), options_(std::move(options)),
      handOver_(std::make_shared<HandOver>(HandOver{canvas, canvas, std::move(onCanvasUpdated)})),
      autoSaveTimer_(new QTimer(this)), pendingChange_(std::make_unique<async::Debouncer>(options_.timings.changeDebounce)),
      title_(new QLabel(this)), body_(new QWidget(this)), loadingLayer_(new QWidget(body_)),
      loadingView_(new common::ExcalidrawLoadingWidget(loadingLayer_)), statusLine_(new QLabel(body_))
{
    setObjectName(QStringLiteral("excalidrawScreen"));
    downloads_ = new CanvasDownloads(
        this,
        [this](const QString& text, bool timed) {
            showStatus(text, timed ? std::optional(options_.timings.shortStatus) : std::nullopt);
        },
        this);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("excalidrawTopBar"));
    bar->setFixedHeight(kBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#excalidrawTopBar { background: %1; }").arg(colors::bar.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kBarPadding, 0, kBarPadding, 0);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(kTitlePixels);
    title_->setFont(titleFont);
    title_->setObjectName(QStringLiteral("excalidrawTitle"));
    barRow->addWidget(title_, 1, Qt::AlignLeft | Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(body_, 1);
    // The layers in body_ are placed by hand, not by a layout, so its resizes have to be watched;
    // see eventFilter().
    body_->installEventFilter(this);

    loadingLayer_->setObjectName(QStringLiteral("excalidrawLoadingLayer"));
    loadingLayer_->setAttribute(Qt::WA_StyledBackground);
    loadingLayer_->setStyleSheet(QStringLiteral("#excalidrawLoadingLayer { background: %1; }").arg(rgba(kLoadingLayer)));
    auto* centre = new QVBoxLayout(loadingLayer_);
    centre->addWidget(loadingView_, 0, Qt::AlignCenter);

    statusLine_->setObjectName(QStringLiteral("excalidrawStatus"));
    statusLine_->setWordWrap(true);
    statusLine_->setStyleSheet(QStringLiteral("#excalidrawStatus { background: %1; color: white; border-radius: %2px; padding: %3px; }")
                                   .arg(rgba(kStatusBox))
                                   .arg(kStatusRadius)
                                   .arg(kStatusPadding));
    statusLine_->hide();

    // Comes after the widgets are built: it ends in refresh(), which writes to the title, the
    // loading layer and the status line.
    startLocalServer();
    QTimer::singleShot(options_.timings.viewDelay, this, [this] { initWebView(); });
    autoSaveTimer_->setInterval(options_.timings.autosave);
    connect(autoSaveTimer_, &QTimer::timeout, this, [this] {
        if (isContentLoaded_ && webViewController_)
            saveCurrentDiagram();
    });
    autoSaveTimer_->start();
    refresh();
}

ExcalidrawScreen::~ExcalidrawScreen()
{
    // Set first: the host's callback may run below and call back into the screen, and refresh()
    // and showStatus() must then leave the widgets alone.
    tornDown_ = true;
    // A change still waiting for its quiet second goes to the host now.
    if (pendingChange_->isPending()) {
        // Cancelled before the direct call, so the timer cannot hand the same change over a second
        // time.
        pendingChange_->cancel();
        handPendingChangeOver();
    }
    try {
        // Needs a loaded scene that may be saved and a page still in use as controller; after
        // fullCleanup() the controller is null, so the cleared storage is not read.
        if (isContentLoaded_ && webViewController_ && maySave() && pageView_ == webViewController_) {
            // The page lives on, hidden, until its stored scene is read.
            std::unique_ptr<platform::WebPageView> page(pageView_);
            pageView_ = nullptr;
            page->hide();
            // Without this the page would still be a child of body_ and be deleted with it,
            // although the unique_ptr owns it now.
            page->setParent(nullptr);
            // The task is not awaited: a QCoro task starts at once and goes on after its handle is
            // dropped, holding the page and a share of the records itself.
            saveAtTeardown(std::move(page), handOver_);
        }
    } catch (const std::exception& e) {
        vlog::error("dispose()에서 다이어그램 저장 중 오류: ", e.what());
    }
    webViewController_ = nullptr;
    isWebViewReady_ = false;
    isContentLoaded_ = false;
    ++webViewKey_;
    autoSaveTimer_->stop();
    localServer_.reset();
}

const CanvasModel& ExcalidrawScreen::shownCanvas() const { return handOver_->shown; }

bool ExcalidrawScreen::isLoadingShown() const { return !loadingLayer_->isHidden(); }

// Content is left out of the comparison: a record that differs only there updates viewCanvas, the
// base of the next handover, and leaves the shown record as it is. With a changed title, the whole
// record becomes the shown one, content included.
void ExcalidrawScreen::setCanvas(CanvasModel canvas)
{
    const CanvasModel& shown = handOver_->shown;
    const bool differs = canvas.id != shown.id || canvas.title != shown.title || canvas.folderId != shown.folderId
                         || canvas.isShared != shown.isShared;
    // Copied before the move below empties canvas.
    handOver_->viewCanvas = canvas;
    if (differs) {
        handOver_->shown = std::move(canvas);
        refresh();
    }
}

void ExcalidrawScreen::startLocalServer()
{
    const QString folder = options_.pageFolder.isEmpty() ? CanvasPageServer::defaultFolder() : options_.pageFolder;
    try {
        localServer_ = std::make_unique<CanvasPageServer>(folder);
        // Set only after the server exists, so a port implies a server; createPageView() relies on
        // this for the page address. After a failure it stays empty and refresh() makes no view.
        serverPort_ = localServer_->port();
    } catch (const std::exception& e) {
        // The loading view stays; there is nothing the user could do here.
        vlog::error("로컬 HTTP 서버 시작 실패: ", e.what());
    }
    refresh();
}

QCoro::Task<> ExcalidrawScreen::initWebView()
{
    isRecreating_ = false;
    retryCount_ = 0;
    co_await tryInitWebView();
}

// One attempt plus up to three retries for failures marked as recreating. With the default step
// the waits are 500, 1000 and 1500 ms; a fourth failure, or an unmarked one, ends in the error
// line.
QCoro::Task<> ExcalidrawScreen::tryInitWebView()
{
    QPointer<ExcalidrawScreen> self(this);
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        environment_ = options_.environment ? options_.environment() : canvasWebEnvironment();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        isWebViewReady_ = true;
        isRecreating_ = false;
        refresh();
        co_return;
    }
    const QString error = messageOf(failure);
    if (error.contains(QLatin1String("recreating_view")) && retryCount_ < maxRetries_) {
        ++retryCount_;
        isRecreating_ = true;
        vlog::warn("WebView 생성 실패, 재시도 중... (", retryCount_, "/", maxRetries_, ")");
        refresh();
        co_await QCoro::sleepFor(options_.timings.recreateStep * retryCount_);
        if (!self)
            co_return;
        webViewController_ = nullptr;
        co_await tryInitWebView();
        co_return;
    }
    vlog::error("WebView 생성 실패: ", error);
    isRecreating_ = false;
    showStatus(QStringLiteral("WebView 초기화 중 오류가 발생했습니다. 다시 시도해주세요."), options_.timings.shortStatus);
}

// Callers change the state first and then call this to bring the widgets in line. A view whose key
// still matches is kept, so a mere status or title change does not reload the page.
void ExcalidrawScreen::refresh()
{
    if (tornDown_)
        return;
    title_->setText(handOver_->shown.title);
    const bool wantView = isWebViewReady_ && !isRecreating_ && serverPort_.has_value();
    if (wantView && (!pageView_ || pageViewKey_ != webViewKey_))
        createPageView();
    else if (!wantView && pageView_) {
        delete pageView_;
        pageView_ = nullptr;
    }
    loadingLayer_->setVisible(!isContentLoaded_ || isRecreating_);
    statusLine_->setText(statusMessage_);
    statusLine_->setVisible(!statusMessage_.isEmpty());
    layoutLayers();
}

void ExcalidrawScreen::layoutLayers()
{
    const QRect area = body_->rect();
    if (pageView_)
        pageView_->setGeometry(area);
    loadingLayer_->setGeometry(area);
    loadingLayer_->raise();
    if (!statusMessage_.isEmpty()) {
        // A body 800 wide leaves 760 for the line; one 30 wide would give -10 and is held at 0.
        // The height follows from wrapping the text at that width, and the line is then placed
        // upward from the bottom margin.
        const int width = std::max(0, area.width() - 2 * kStatusMargin);
        const int height = statusLine_->heightForWidth(width);
        statusLine_->setGeometry(kStatusMargin, area.height() - kStatusMargin - height, width, height);
        statusLine_->raise();
    }
}

bool ExcalidrawScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::Resize)
        layoutLayers();
    return QWidget::eventFilter(watched, event);
}

void ExcalidrawScreen::showStatus(const QString& text, std::optional<std::chrono::milliseconds> clearAfter)
{
    if (tornDown_)
        return;
    statusMessage_ = text;
    // A timed line numbered 4 followed by a lasting one numbered 5 makes the first timer find 5
    // and do nothing. An empty text hides the line and takes a number too.
    const quint64 shown = ++statusGeneration_;
    refresh();
    emit statusChanged(text);
    // A timed line clears itself only: a lasting line shown after it stays.
    if (clearAfter)
        QTimer::singleShot(*clearAfter, this, [this, shown] {
            if (statusGeneration_ == shown)
                showStatus(QString());
        });
}

void ExcalidrawScreen::createPageView()
{
    delete pageView_;
    pageView_ = new platform::WebPageView(environment_, body_);
    pageViewKey_ = webViewKey_;
    pageView_->setObjectName(QStringLiteral("excalidrawPage"));
    pageView_->setPlaybackRequiresUserGesture(false);
    const QPointer<platform::WebPageView> view(pageView_);
    connect(pageView_, &platform::WebPageView::loadFinished, this, [this, view](bool) { onPageLoaded(view); });
    connect(pageView_, &platform::WebPageView::downloadRequested, this, [this](const QUrl& url, const QString& name) {
        // The screen writes the file itself, into a folder the user picks.
        handleDownload(url, name);
    });
    connect(pageView_, &platform::WebPageView::consoleMessage, this,
            [](int, const QString& message) { vlog::info("Console: ", message); });

    // The view is created: it becomes the controller and gets its handlers.
    webViewController_ = pageView_;
    // A change still waiting was captured from the previous page and is dropped, so that it cannot
    // be delivered as a change of the new one.
    pendingChange_->cancel();
    pendingChangeArgs_.reset();
    // Registered before the load, so that calls the page makes early on find their handlers.
    addJavaScriptHandlers(pageView_);
    pageView_->load(QUrl(localServer_->pageUrl()));
    pageView_->show();
    pageView_->lower();
}

// The handlers belong to the view, which can outlive the screen during a teardown save, so those
// that need the screen reach it through a guarded pointer and still answer once it is gone.
void ExcalidrawScreen::addJavaScriptHandlers(platform::WebPageView* view)
{
    const QPointer<ExcalidrawScreen> self(this);
    view->addHandler(QStringLiteral("onExcalidrawChange"), [self](QJsonArray args) -> QCoro::Task<QJsonValue> {
        if (self)
            self->captureChange(args);
        co_return true;
    });
    // Expects the Base64 text and, optionally, a name; a name that is not text becomes empty. True
    // tells the page the request was handled, not that a file was written, since the user may
    // cancel.
    view->addHandler(QStringLiteral("saveFile"), [self](QJsonArray args) -> QCoro::Task<QJsonValue> {
        if (args.isEmpty())
            co_return false;
        if (!args.at(0).isString())
            throw Error(QStringLiteral("saveFile: the data is not text"));
        const QString name = args.size() > 1 ? args.at(1).toString() : QStringLiteral("excalidraw.png");
        if (!self)
            co_return false;
        const QPointer<CanvasDownloads> downloads(self->downloads_);
        co_await downloads->saveBase64File(args.at(0).toString(), name);
        co_return true;
    });
    view->addHandler(QStringLiteral("handleBlobUrl"), [self](QJsonArray args) -> QCoro::Task<QJsonValue> {
        if (args.isEmpty())
            co_return false;
        if (!args.at(0).isString())
            throw Error(QStringLiteral("handleBlobUrl: the address is not text"));
        const QString name = args.size() > 1 ? args.at(1).toString() : QStringLiteral("excalidraw-download");
        if (!self)
            co_return false;
        co_await self->processBlobUrl(args.at(0).toString(), name);
        co_return true;
    });
    view->addHandler(QStringLiteral("saveDiagram"), [self](QJsonArray) -> QCoro::Task<QJsonValue> {
        if (self)
            co_await self->saveCurrentDiagram();
        co_return true;
    });
    view->addHandler(QStringLiteral("onExcalidrawReady"), [](QJsonArray) -> QCoro::Task<QJsonValue> {
        vlog::info("Excalidraw 초기화 완료 신호 받음");
        co_return true;
    });
    view->addHandler(QStringLiteral("onExcalidrawError"), [](QJsonArray args) -> QCoro::Task<QJsonValue> {
        if (!args.isEmpty())
            vlog::warn("Excalidraw 오류: ", args.at(0).toString());
        co_return true;
    });
}

// A signal from a view that is no longer the controller is ignored. The setup script is awaited
// before the scene goes in, and the screen may be destroyed or the controller cleared during a
// wait, hence the checks afterwards.
QCoro::Task<> ExcalidrawScreen::onPageLoaded(QPointer<platform::WebPageView> view)
{
    QPointer<ExcalidrawScreen> self(this);
    if (!view || view != webViewController_)
        co_return;
    co_await view->runJavaScript(scripts::setup());
    if (!self)
        co_return;
    co_await loadDiagramContent();
    if (!self || !webViewController_)
        co_return;
    webViewController_->runJavaScript(scripts::downloads());
}

// A blob: address is valid only inside the page that made it, so a script in the page has to read
// it; other addresses are fetched from outside by CanvasDownloads.
QCoro::Task<> ExcalidrawScreen::handleDownload(QUrl url, QString suggestedName)
{
    const QString address = url.toString();
    vlog::info("다운로드 요청 URL: ", address);
    if (address.startsWith(QLatin1String("blob:"))) {
        vlog::info("Blob URL 감지: ", address);
        const QString name = suggestedName.isEmpty() ? QStringLiteral("excalidraw-file") : suggestedName;
        co_await processBlobUrl(address, name);
        co_return;
    }
    const QPointer<CanvasDownloads> downloads(downloads_);
    co_await downloads->download(url, suggestedName);
}

QCoro::Task<> ExcalidrawScreen::processBlobUrl(QString url, QString fileName)
{
    const QPointer<platform::WebPageView> view(webViewController_);
    if (!view)
        co_return;
    QPointer<ExcalidrawScreen> self(this);
    showStatus(QStringLiteral("다운로드 처리 중..."));
    const QJsonValue ran = co_await view->runJavaScript(scripts::processBlob(url, fileName));
    // Only a plain true counts as having run: null, a number or an object shows the error line. On
    // success the line set above stays until a later message replaces it.
    if (self && ran != QJsonValue(true))
        showStatus(QStringLiteral("Blob URL 처리 오류: 페이지가 스크립트를 실행하지 못했습니다"), options_.timings.shortStatus);
}

QCoro::Task<> ExcalidrawScreen::fullCleanup()
{
    const QPointer<platform::WebPageView> view(webViewController_);
    if (!view)
        co_return;
    co_await view->runJavaScript(scripts::cancelTimers());
    // The page's storage goes; cookies stay. The HTTP cache is left alone: the
    // page server's answers carry no validators, so it holds nothing reusable,
    // and clearing it (Qt 6.4) stalls the next page load of the shared profile.
    if (view)
        co_await view->runJavaScript(scripts::clearStorage());
    webViewController_ = nullptr;
}

} // namespace vantorel::canvas
