/*
 * Shows one PDF from cloud storage: downloads its object into a temporary folder, loads that copy
 * and displays it with zoom and text search. reload() starts the download coroutine, which records
 * its outcome in loading_, error_ and localPath_; refresh() turns those three into the visible
 * page of the stack. Each run takes a number from downloadRun_, so a newer run makes older ones
 * drop their results. A search goes from the text field to the search model, whose signals lead
 * back to updateSearchResults() for the count and the current match.
 */
#include "features/pdfviewer/views/pdf_viewer_widget.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/storage/storage_client.h"
#include "common/services/backend_providers.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "core/error_text.h"
#include "common/widgets/excalidraw_loading_widget.h"
#include "features/pdfviewer/repositories/pdf_storage_names.h"
#include "features/pdfviewer/views/pdf_page_view.h"

#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSearchModel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::pdfviewer {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {
constexpr int kHeaderHeight = 48;
constexpr int kTitlePixels = 18;
constexpr int kHeaderIcon = 24;
constexpr int kToolIcon = 20;
constexpr int kErrorIcon = 48;
constexpr int kPanelWidth = 300;
constexpr int kPanelMargin = 12;
const QColor kHeaderBack = colors::grey200;
const QColor kLoadingLayer = common::palette::loadingLayer;

QToolButton* toolButton(const QString& name, icons::Glyph glyph, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icons::icon(glyph, colors::grey800));
    button->setIconSize(QSize(kToolIcon, kToolIcon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

PdfViewerWidget::PdfViewerWidget(state::ProviderContainer& container, PdfDocumentRow pdf, QWidget* parent,
                                 PdfViewerOptions options)
    : QWidget(parent), container_(container), pdf_(std::move(pdf)), options_(options), folder_(std::make_unique<QTemporaryDir>()),
      document_(new QPdfDocument(this)), search_(new QPdfSearchModel(this)), pages_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("pdfViewerWidget"));
    search_->setDocument(document_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pages_);

    loadingPage_ = new QWidget(pages_);
    loadingPage_->setObjectName(QStringLiteral("pdfViewerLoading"));
    loadingPage_->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the colour's alpha; plain name() would drop it and make the layer opaque.
    loadingPage_->setStyleSheet(QStringLiteral("#pdfViewerLoading { background: %1; }").arg(kLoadingLayer.name(QColor::HexArgb)));
    auto* centre = new QVBoxLayout(loadingPage_);
    centre->addWidget(new common::ExcalidrawLoadingWidget(loadingPage_), 0, Qt::AlignCenter);
    pages_->addWidget(loadingPage_);

    errorPage_ = new QWidget(pages_);
    auto* errorColumn = new QVBoxLayout(errorPage_);
    errorColumn->addStretch();
    auto* errorIcon = new QLabel(errorPage_);
    icons::setLabelIcon(errorIcon, icons::material::error, kErrorIcon, colors::red);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorLabel_ = new QLabel(errorPage_);
    errorLabel_->setObjectName(QStringLiteral("pdfViewerError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(errorLabel_);
    auto* retry = new QPushButton(QStringLiteral("다시 시도"), errorPage_);
    retry->setObjectName(QStringLiteral("pdfViewerRetry"));
    connect(retry, &QPushButton::clicked, this, &PdfViewerWidget::reload);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    pages_->addWidget(errorPage_);

    notFound_ = new QLabel(QStringLiteral("PDF 파일을 찾을 수 없습니다."), pages_);
    notFound_->setObjectName(QStringLiteral("pdfViewerNotFound"));
    notFound_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(notFound_);

    viewerPage_ = new QWidget(pages_);
    auto* viewerColumn = new QVBoxLayout(viewerPage_);
    viewerColumn->setContentsMargins(0, 0, 0, 0);
    viewerColumn->setSpacing(0);
    viewerColumn->addWidget(buildHeader());
    body_ = new QWidget(viewerPage_);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    pageView_ = new PdfPageView(document_, search_, body_);
    bodyLayout->addWidget(pageView_);
    viewerColumn->addWidget(body_, 1);
    // The panel is a child of body_ but not in its layout, so it floats over the page view and
    // placeSearchPanel() has to position it. The event filter reports the resizes of body_ for
    // that purpose.
    searchPanel_ = buildSearchPanel(body_);
    body_->installEventFilter(this);
    pages_->addWidget(viewerPage_);

    // The first time the view becomes ready it is zoomed in one step. reload() does not clear the
    // flag, so a document loaded by a retry gets no second step.
    connect(pageView_, &PdfPageView::readyChanged, this, [this](bool ready) {
        if (ready && !zoomedOnReady_) {
            zoomedOnReady_ = true;
            pageView_->zoomIn();
        }
    });
    // Matches can arrive in batches while the pages are searched, so the count is refreshed on
    // each insertion as well as on a reset.
    connect(search_, &QAbstractItemModel::rowsInserted, this, &PdfViewerWidget::updateSearchResults);
    connect(search_, &QAbstractItemModel::modelReset, this, &PdfViewerWidget::updateSearchResults);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // Limits the shortcut to focus within this widget, so two viewers in one window do not compete
    // for the same keys.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        if (localPath_)
            setSearchPanel(true);
    });
    // The shortcuts below capture this lambda by value, because the local ends with the
    // constructor while they live on.
    const auto zoomBy = [this](bool in) {
        if (pageView_->isReady())
            in ? pageView_->zoomIn() : pageView_->zoomOut();
    };
    // Ctrl+= is added because on many keyboards plus is the shifted = key, and zooming in should
    // not need Shift.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)}) {
        auto* in = new QShortcut(keys, this);
        in->setContext(Qt::WidgetWithChildrenShortcut);
        connect(in, &QShortcut::activated, this, [zoomBy] { zoomBy(true); });
    }
    auto* out = new QShortcut(QKeySequence::ZoomOut, this);
    out->setContext(Qt::WidgetWithChildrenShortcut);
    connect(out, &QShortcut::activated, this, [zoomBy] { zoomBy(false); });

    // Stays last: the download calls refresh(), which needs the pages built above.
    reload();
}

// Child objects would otherwise go in the base destructor, after folder_ is already destroyed, so
// the view and the document release the file by hand here. Some platforms, such as Windows, refuse
// to delete a file that is still open. A failed removal is only logged.
PdfViewerWidget::~PdfViewerWidget()
{
    ++downloadRun_; // a download still running drops its result
    // The renderer and the document let go of the copy before its folder goes.
    delete pageView_;
    pageView_ = nullptr;
    document_->close();
    if (folder_->isValid() && !folder_->remove())
        vlog::error("임시 파일 삭제 실패: ", folder_->path());
}

QWidget* PdfViewerWidget::buildHeader()
{
    auto* header = new QWidget(viewerPage_);
    header->setObjectName(QStringLiteral("pdfViewerHeader"));
    header->setFixedHeight(kHeaderHeight);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#pdfViewerHeader { background: %1; }").arg(kHeaderBack.name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    auto* icon = new QLabel(header);
    icons::setLabelIcon(icon, icons::material::pictureAsPdf, kHeaderIcon, colors::red);
    row->addWidget(icon);
    const QString name = pdfDocumentFileName(pdf_);
    auto* title = new QLabel(name.isEmpty() ? QStringLiteral("Unknown PDF") : name, header);
    title->setObjectName(QStringLiteral("pdfViewerTitle"));
    QFont font = title->font();
    font.setPixelSize(kTitlePixels);
    font.setBold(true);
    title->setFont(font);
    // With the Ignored policy the label's text does not count towards the width, so a long file
    // name is cut off instead of widening the viewer.
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    QToolButton* searchButton = toolButton(QStringLiteral("pdfSearchButton"), icons::material::search, QStringLiteral("검색"), header);
    QToolButton* zoomIn = toolButton(QStringLiteral("pdfZoomInButton"), icons::material::zoomIn, QStringLiteral("확대"), header);
    QToolButton* zoomOut = toolButton(QStringLiteral("pdfZoomOutButton"), icons::material::zoomOut, QStringLiteral("축소"), header);
    row->addWidget(searchButton);
    row->addWidget(zoomIn);
    row->addWidget(zoomOut);
    // Toggles the panel, while the Find shortcut only opens it or returns the focus to its field.
    connect(searchButton, &QToolButton::clicked, this, [this] { setSearchPanel(!searchOpen_); });
    connect(zoomIn, &QToolButton::clicked, this, [this] {
        if (pageView_->isReady())
            pageView_->zoomIn();
    });
    connect(zoomOut, &QToolButton::clicked, this, [this] {
        if (pageView_->isReady())
            pageView_->zoomOut();
    });
    return header;
}

QWidget* PdfViewerWidget::buildSearchPanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pdfSearchPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#pdfSearchPanel { background: white; border-radius: 8px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(common::palette::pdfHeaderShadow);
    panel->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 8, 8, 8);
    auto* fieldRow = new QHBoxLayout;
    searchField_ = new QLineEdit(panel);
    searchField_->setObjectName(QStringLiteral("pdfSearchField"));
    searchField_->setPlaceholderText(QStringLiteral("텍스트 검색..."));
    // Lets eventFilter() see Escape and Return before the line edit does.
    searchField_->installEventFilter(this);
    fieldRow->addWidget(searchField_, 1);
    QToolButton* close = toolButton(QStringLiteral("pdfSearchClose"), icons::material::close, QStringLiteral("닫기"), panel);
    fieldRow->addWidget(close);
    column->addLayout(fieldRow);
    auto* matchRow = new QHBoxLayout;
    matchLabel_ = new QLabel(panel);
    matchLabel_->setObjectName(QStringLiteral("pdfMatchCount"));
    matchRow->addWidget(matchLabel_, 1);
    previous_ = toolButton(QStringLiteral("pdfPreviousMatch"), icons::material::arrowUpward, QStringLiteral("이전"), panel);
    next_ = toolButton(QStringLiteral("pdfNextMatch"), icons::material::arrowDownward, QStringLiteral("다음"), panel);
    matchRow->addWidget(previous_);
    matchRow->addWidget(next_);
    column->addLayout(matchRow);
    // textChanged also fires when clear() empties the field, which is how closing the panel ends
    // the search.
    connect(searchField_, &QLineEdit::textChanged, this, &PdfViewerWidget::onSearchText);
    connect(close, &QToolButton::clicked, this, [this] { setSearchPanel(false); });
    connect(previous_, &QToolButton::clicked, this, [this] { stepMatch(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { stepMatch(1); });
    panel->hide();
    return panel;
}

void PdfViewerWidget::reload()
{
    // The task is detached and may outlive the widget, hence the QPointer instead of a bare
    // `this`.
    async::runDetached([self = QPointer<PdfViewerWidget>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->downloadAndCachePdf();
    }, "PDF download");
}

// Downloads the object, writes it to the temporary folder and opens it. Exceptions from the
// download and the file work end up in error_ and are not passed to the caller. After the co_await
// the widget may be gone, so no member may be touched before `self` is checked.
QCoro::Task<> PdfViewerWidget::downloadAndCachePdf()
{
    // Marks this run as the current one. If a reload starts run 2 while run 1 waits, run 1 wakes
    // up, finds 1 != 2 and leaves the state to run 2.
    const quint64 run = ++downloadRun_;
    QPointer<PdfViewerWidget> self(this);
    loading_ = true;
    error_.reset();
    refresh();
    // Kept until after the check below, so that a stale run's failure is not shown either.
    std::exception_ptr failure;
    QString path;
    try {
        const QString url = pdf_.value(QStringLiteral("storage_url")).toString();
        if (url.isEmpty())
            throw Error(QStringLiteral("PDF Storage URL not found"));
        if (!folder_->isValid())
            throw Error(QStringLiteral("임시 폴더를 만들 수 없습니다: ") + folder_->errorString());
        path = folder_->filePath(localPdfCopyName(pdfDocumentFileName(pdf_)));
        const std::optional<QString> object = pdfObjectNameOf(pdf_);
        const backend::BucketApi bucket = common::backendClient(container_).storage().from(QString::fromLatin1(kPdfBucket));
        const std::chrono::milliseconds idle = options_.idleTimeout;
        QByteArray bytes;
        try {
            bytes = co_await bucket.download(*object, idle);
        } catch (const backend::BackendError& e) {
            // An answer names its status; no answer (a time-out) keeps its own text.
            if (e.status() > 0)
                throw Error(QStringLiteral("Failed to download PDF: ") + QString::number(e.status()));
            throw;
        }
        // `self` must be tested first: with the widget gone, reading downloadRun_ would touch
        // freed memory. The check stands before the write, so a superseded run does not overwrite
        // the newer run's file.
        if (!self || run != downloadRun_)
            co_return;
        QFile file(path);
        // Truncate replaces the copy left by an earlier run. A short write, as on a full disk,
        // counts as a failure, so that a partial file is not opened.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw Error(QStringLiteral("임시 파일을 쓸 수 없습니다: ") + file.errorString());
        // Flushes the buffered bytes, since the document opens the file by its path and would
        // otherwise miss them.
        file.close();
    } catch (...) {
        failure = std::current_exception();
    }
    // Repeated here for the exceptions, which skip the check inside the try block.
    if (!self || run != downloadRun_)
        co_return;
    loading_ = false;
    if (failure) {
        error_ = vantorel::errorText(failure);
        vlog::error("❌ PDF 다운로드 실패: ", *error_);
    } else {
        document_->close();
        const QPdfDocument::Error opened = document_->load(path);
        // Set even if the document could not be opened; refresh() looks at error_ first, so the
        // error page still wins.
        localPath_ = path;
        if (opened != QPdfDocument::Error::None)
            error_ = QStringLiteral("Exception: PDF 파일을 열 수 없습니다 (%1)").arg(int(opened));
    }
    refresh();
    // Sent after success and failure alike, but not by a superseded run.
    emit loadFinished();
}

void PdfViewerWidget::refresh()
{
    // The order is the priority: loading hides an old error, and an error hides a copy left by an
    // earlier run. localPath_ can therefore stay set during a retry without the viewer showing
    // through.
    if (loading_)
        pages_->setCurrentWidget(loadingPage_);
    else if (error_) {
        errorLabel_->setText(QStringLiteral("PDF 로드 오류: ") + *error_);
        pages_->setCurrentWidget(errorPage_);
    } else if (!localPath_)
        pages_->setCurrentWidget(notFound_);
    else
        pages_->setCurrentWidget(viewerPage_);
    placeSearchPanel();
}

void PdfViewerWidget::setSearchPanel(bool open)
{
    // Set before anything else, because clear() below leads to placeSearchPanel(), which reads it
    // and returns early when closing.
    searchOpen_ = open;
    if (!open) {
        searchField_->clear(); // resets the search
        pageView_->setFocus();
    }
    // Shown before the field gets the focus, as a hidden widget cannot take it. On closing, the
    // focus has already moved to the page view, so keys do not go to a hidden field.
    searchPanel_->setVisible(open);
    placeSearchPanel();
    if (open)
        searchField_->setFocus();
}

void PdfViewerWidget::onSearchText(const QString& text)
{
    search_->setSearchString(text);
    if (!text.isEmpty())
        search_->rowCount({}); // starts the search over the pages
    // Called directly as well, so that the label and buttons follow the text without waiting for a
    // signal from the model.
    updateSearchResults();
}

void PdfViewerWidget::updateSearchResults()
{
    matchCount_ = search_->searchString().isEmpty() ? 0 : search_->rowCount({});
    matchLabel_->setText(QStringLiteral("총 %1개 발견").arg(matchCount_));
    const bool any = matchCount_ > 0;
    matchLabel_->setVisible(any);
    previous_->setVisible(any);
    next_->setVisible(any);
    // The first batch selects match 0, and later batches leave the user's position alone: with
    // match 2 current, growth from 3 to 8 results keeps match 2. Without results the selection is
    // cleared to -1.
    if (any && pageView_->currentMatch() < 0)
        pageView_->setCurrentMatch(0);
    else if (!any)
        pageView_->setCurrentMatch(-1);
    // The match row has just appeared or vanished, which changes the panel's height.
    placeSearchPanel();
}

void PdfViewerWidget::stepMatch(int delta)
{
    if (matchCount_ <= 0)
        return;
    const int current = pageView_->currentMatch();
    // Wraps around at both ends. C++ keeps the sign in %, so the count is added before the second
    // %: with 5 matches, 0 - 1 gives -1, then 4, and 4 + 1 gives 0. With no current match, either
    // direction starts at 0.
    pageView_->setCurrentMatch(((current < 0 ? 0 : current + delta) % matchCount_ + matchCount_) % matchCount_);
}

void PdfViewerWidget::placeSearchPanel()
{
    if (!searchOpen_)
        return;
    searchPanel_->adjustSize();
    // Leaves a margin on both sides and shrinks in a narrow body: 800 wide gives a 300 panel at x
    // = 488, 200 wide gives 176 at x = 12. The max keeps the width from going negative in a tiny
    // body.
    const int width = std::min(kPanelWidth, std::max(0, body_->width() - 2 * kPanelMargin));
    searchPanel_->setGeometry(body_->width() - width - kPanelMargin, kPanelMargin, width, searchPanel_->sizeHint().height());
    searchPanel_->raise();
}

void PdfViewerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSearchPanel();
}

bool PdfViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed here and goes on to body_, which still has to handle its own
    // resize.
    if (watched == body_ && event->type() == QEvent::Resize)
        placeSearchPanel();
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            setSearchPanel(false);
            // Returning true consumes the key, so Escape does not travel on to a parent, where it
            // might close a surrounding dialog. The same holds for Return below, which steps
            // forward, or back with Shift.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            stepMatch(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantorel::pdfviewer
