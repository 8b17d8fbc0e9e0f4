/*
 * Shows Markdown as a mind map in a web page and lets the user switch to a plain text editor, zoom
 * the map and save it. currentMarkdown_ is the shared text: the editor's idle timer and
 * setMarkmapContent write it, while the push to the page and the export read it. editorMode_
 * decides which part of the stack is in front, and hasController_ whether scripts go to the web
 * view. The first push follows the page load after a wait; a later one follows a return from the
 * editor with text in it. The close button and a press on the backdrop both end in reject(), which
 * completes show().
 */
#include "common/mind_map/markmap_dialog.h"

#include "common/mind_map/markmap_export.h"
#include "common/mind_map/markmap_page.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/log.h"
#include "platform/web_view/web_page_view.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::common {

namespace {

// The dialog's look.
constexpr int cardRadius = 12;
constexpr double cardShare = 0.9; // of the window's width and height
// Taken off on both sides, so the card is at most the window's size less 40 in each direction.
constexpr int edgeInset = 20;     // from the window's edges
constexpr int headerHeight = 50;
constexpr int headerIconSize = 20;
constexpr int editorFontSize = 13;
const QColor headerBackground = themecolors::grey200;
const QColor headerLine = themecolors::grey300;
const QColor switchActiveBackground = palette::mindMapSwitchActive;
const QColor switchActiveText = themecolors::blue;
const QColor switchText = themecolors::grey700;
const QColor iconColor = themecolors::grey700;
const QColor editorBorder = themecolors::grey300;

const QString editorHint = QStringLiteral(
    "마크다운 형식으로 마인드맵 내용을 편집하세요...\n\n예시:\n# 메인 토픽\n## 서브 토픽 1\n### 세부 사항\n## 서브 토픽 2");

QToolButton* headerButton(QWidget* parent, const QString& name, const QString& tip, icons::Glyph glyph)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(icons::icon(glyph, iconColor));
    button->setIconSize({headerIconSize, headerIconSize});
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One half of the view/edit switch. It comes without icon or colours: refreshHeader() paints both
// halves again on each mode change, so it has to run once after the header is built.
QPushButton* switchPart(QWidget* parent, const QString& name, const QString& text)
{
    auto* part = new QPushButton(text, parent);
    part->setObjectName(name);
    part->setCursor(Qt::PointingHandCursor);
    part->setFlat(true);
    return part;
}

} // namespace

// Without a clock the current local time is used. The text is stored before the widgets are built,
// because buildMarkdownEditor() fills the editor from it.
MarkmapDialog::MarkmapDialog(QWidget* parent, QString markdown, Timing timing, Clock clock)
    : AppDialog(parent), timing_(timing), clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }),
      currentMarkdown_(std::move(markdown)), updateTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("markmapDialog"));
    setCornerRadius(cardRadius);
    setPadding(0);
    updateTimer_->setSingleShot(true);
    updateTimer_->setInterval(timing_.editorIdle);
    // Takes over the typed text once the editor has been idle for the set time; the map is not
    // redrawn here. The mode check ignores a timeout outside the editor.
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        if (editorMode_)
            currentMarkdown_ = markdownEdit_->toPlainText().trimmed();
    });

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    bodyStack_ = new QStackedWidget(body);
    loading_ = new QWidget(bodyStack_);
    auto* ring = new QHBoxLayout(loading_);
    ring->addWidget(new CustomLoadingIndicator(32, themecolors::lightBlue, loading_), 0, Qt::AlignCenter);
    // The first widget added to a QStackedWidget becomes the current one, so the ring shows until
    // a web view is put in front.
    bodyStack_->addWidget(loading_);
    editorPanel_ = buildMarkdownEditor();
    bodyStack_->addWidget(editorPanel_);
    column->addWidget(bodyStack_, 1);
    setBody(body);

    // Both calls rely on what was built above: the web view is added to bodyStack_, and
    // refreshHeader() paints the labels and buttons made by buildHeader().
    loadMarkmapHtmlContent();
    refreshHeader();
    resizeToWindow();
}

// The timer is a child object, deleted only by the QObject base after this class's members are
// gone; stopping it first keeps its callback away from them.
MarkmapDialog::~MarkmapDialog() { updateTimer_->stop(); }

// open() returns at once, so the wait is on finished, which QDialog emits for a rejected dialog as
// well as an accepted one.
QCoro::Task<> MarkmapDialog::show(QWidget* context, QString markdown)
{
    auto* dialog = new MarkmapDialog(context, std::move(markdown));
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
}

QWidget* MarkmapDialog::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("markmapHeader"));
    header->setFixedHeight(headerHeight);
    header->setAttribute(Qt::WA_StyledBackground);
    // The two-string arg() fills %1 and %2 in one pass; the next arg() then replaces both places
    // of %3 with the radius, matching the card's upper corners. The id selector keeps the border
    // off the child widgets.
    header->setStyleSheet(QStringLiteral("#markmapHeader { background: %1; border-bottom: 1px solid %2;"
                                         " border-top-left-radius: %3px; border-top-right-radius: %3px; }")
                              .arg(headerBackground.name(), headerLine.name())
                              .arg(cardRadius));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    titleIcon_ = new QLabel(header);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("markmapTitle"));
    title_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 16px; color: %1;").arg(themecolors::grey900.name()));
    row->addWidget(titleIcon_);
    row->addWidget(title_);
    row->addSpacing(12);

    auto* toggle = new QWidget(header);
    toggle->setObjectName(QStringLiteral("markmapModeSwitch"));
    auto* parts = new QHBoxLayout(toggle);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    viewPart_ = switchPart(toggle, QStringLiteral("markmapViewPart"), QStringLiteral("뷰"));
    editPart_ = switchPart(toggle, QStringLiteral("markmapEditPart"), QStringLiteral("편집"));
    parts->addWidget(viewPart_);
    parts->addWidget(editPart_);
    // Each half toggles only when the other mode is active, so pressing the half already selected
    // does nothing.
    connect(viewPart_, &QPushButton::clicked, this, [this] { if (editorMode_) toggleMarkdownEditorMode(); });
    connect(editPart_, &QPushButton::clicked, this, [this] { if (!editorMode_) toggleMarkdownEditorMode(); });
    row->addWidget(toggle);
    row->addStretch(1);

    zoomIn_ = headerButton(header, QStringLiteral("markmapZoomIn"), QStringLiteral("확대"), icons::material::zoomIn);
    zoomOut_ = headerButton(header, QStringLiteral("markmapZoomOut"), QStringLiteral("축소"), icons::material::zoomOut);
    save_ = headerButton(header, QStringLiteral("markmapSave"), QStringLiteral("HTML로 저장"), icons::material::save);
    auto* close = headerButton(header, QStringLiteral("markmapClose"), QStringLiteral("닫기"), icons::material::close);
    connect(zoomIn_, &QToolButton::clicked, this, [this] { zoom(true); });
    connect(zoomOut_, &QToolButton::clicked, this, [this] { zoom(false); });
    connect(save_, &QToolButton::clicked, this, &MarkmapDialog::saveMarkmapAsHtml);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    for (QToolButton* b : {zoomIn_, zoomOut_, save_, close})
        row->addWidget(b);
    return header;
}

// Builds the editor page: a label and character count above the text field. It needs
// currentMarkdown_ and updateTimer_ to be set already.
QWidget* MarkmapDialog::buildMarkdownEditor()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("markmapEditor"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto* labels = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("마크다운 편집"), panel);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(themecolors::grey800.name()));
    charCount_ = new QLabel(panel);
    charCount_->setObjectName(QStringLiteral("markmapCharCount"));
    charCount_->setStyleSheet(QStringLiteral("color: %1;").arg(themecolors::grey600.name()));
    labels->addWidget(label);
    labels->addStretch(1);
    labels->addWidget(charCount_);
    column->addLayout(labels);

    markdownEdit_ = new QPlainTextEdit(panel);
    markdownEdit_->setObjectName(QStringLiteral("markmapMarkdownEdit"));
    markdownEdit_->setPlaceholderText(editorHint);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(editorFontSize);
    markdownEdit_->setFont(mono);
    markdownEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    markdownEdit_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; padding: 8px;"
                                                " background: white; }")
                                     .arg(editorBorder.name()));
    // Filled before textChanged is connected, so the initial text does not start the idle timer;
    // the count is therefore set by hand once.
    markdownEdit_->setPlainText(currentMarkdown_);
    charCount_->setText(QString::number(markdownEdit_->toPlainText().size()) + QStringLiteral(" 글자"));
    // Each change restarts the single-shot timer, so the text is taken only after a pause in
    // typing. The count is of the untrimmed text in UTF-16 units, line breaks included, while the
    // stored text is trimmed.
    connect(markdownEdit_, &QPlainTextEdit::textChanged, this, [this] {
        charCount_->setText(QString::number(markdownEdit_->toPlainText().size()) + QStringLiteral(" 글자"));
        startMarkdownUpdateTimer();
    });
    column->addWidget(markdownEdit_, 1);
    return panel;
}

void MarkmapDialog::loadMarkmapHtmlContent()
{
    // Without the page the ring stays: the editor and saving still work.
    if (!QFileInfo::exists(mindmap::markmapPagePath())) {
        // Returning here leaves view_ null and hasController_ false, which turns pushes and
        // zooming into no-ops.
        vlog::warn("[MarkmapDialog] the mind-map page is missing: ", mindmap::markmapPagePath());
        return;
    }
    buildMarkmapWebView();
}

// Runs once, from the constructor. It sets view_ and hasController_ together, and view_ is not
// cleared afterwards, so code that has checked hasController_ may use view_.
void MarkmapDialog::buildMarkmapWebView()
{
    view_ = new platform::WebPageView(platform::WebProfileChoice::offTheRecord(), bodyStack_);
    view_->setObjectName(QStringLiteral("markmapWebView"));
    bodyStack_->addWidget(view_);
    hasController_ = true;
    // The handlers and the loadFinished connection are in place before loading starts, so the page
    // cannot finish ahead of them.
    mindmap::addMarkmapHandlers(view_);
    connect(view_, &platform::WebPageView::loadFinished, this, &MarkmapDialog::onPageLoaded);
    mindmap::loadMarkmapPage(view_);
    // The view comes to the front before its page has loaded; an open editor would stay in front.
    if (!editorMode_)
        bodyStack_->setCurrentWidget(view_);
}

void MarkmapDialog::onPageLoaded()
{
    // A null text means there is nothing to draw; an empty but non-null one would still be pushed.
    if (!hasController_ || currentMarkdown_.isNull())
        return;
    // The text is read when the wait ends, so an edit taken meanwhile is the one pushed. With the
    // dialog as context object, the callback is dropped if the dialog is destroyed first.
    QTimer::singleShot(timing_.firstPush, this, [this] {
        if (!currentMarkdown_.isNull())
            setMarkmapContent(currentMarkdown_);
    });
}

void MarkmapDialog::setMarkmapContent(const QString& markdown)
{
    // Stored before the check below, so the text is kept for saving and for the editor even when
    // nothing can be drawn now.
    currentMarkdown_ = markdown;
    if (!hasController_ || editorMode_) {
        vlog::info("마인드맵 콘텐츠 설정 건너뜀 - WebView 컨트롤러: ", hasController_, ", 편집기 모드: ", editorMode_);
        return;
    }
    vlog::info("마인드맵 콘텐츠 설정 중: ", markdown.size(), "자");
    // Started without being awaited, so it may outlive this call. The lambda captures nothing and
    // takes its values as parameters, because those are copied into the coroutine frame while
    // captures would die with the temporary lambda. The dialog may be gone when the push returns,
    // hence the QPointer.
    [](QPointer<MarkmapDialog> self, platform::WebPageView* view, QString markdown) -> QCoro::Task<> {
        const bool ran = co_await mindmap::pushMarkmapContent(view, markdown, true);
        if (!ran && self) {
            vlog::info("마인드맵 콘텐츠 설정 오류: the page did not run the script");
            // Nothing sets this back to true, so after a failed push later pushes and zooms are
            // skipped; editing and saving go on working.
            self->hasController_ = false;
        }
    }(this, view_, markdown);
}

void MarkmapDialog::toggleMarkdownEditorMode()
{
    // Flipped first: everything below, and the delayed redraw, reads the new mode.
    editorMode_ = !editorMode_;
    if (editorMode_ && !currentMarkdown_.isNull()) {
        // The editor starts from the stored text, which is trimmed if it was taken from the editor
        // before.
        markdownEdit_->setPlainText(currentMarkdown_);
        startMarkdownUpdateTimer();
    } else {
        stopMarkdownUpdateTimer();
    }
    if (editorMode_) {
        bodyStack_->setCurrentWidget(editorPanel_);
        markdownEdit_->setFocus();
    } else {
        // Without a web view the ring stands in for the map.
        bodyStack_->setCurrentWidget(view_ ? static_cast<QWidget*>(view_) : loading_);
        // The redraw reads the editor itself, so text typed just before leaving is included
        // although the idle timer was stopped. If the editor is opened again before the wait ends,
        // setMarkmapContent() stores the text but pushes nothing.
        QTimer::singleShot(timing_.redraw, this, &MarkmapDialog::updateMarkmapFromMarkdown);
    }
    refreshHeader();
}

void MarkmapDialog::startMarkdownUpdateTimer() { updateTimer_->start(); }

void MarkmapDialog::stopMarkdownUpdateTimer() { updateTimer_->stop(); }

void MarkmapDialog::updateMarkmapFromMarkdown()
{
    const QString text = markdownEdit_->toPlainText().trimmed();
    vlog::info("🔄 마크다운 업데이트 시도: ", text.size(), " 글자");
    // The comparison is only logged; equal text is pushed again too.
    vlog::info("🔍 현재 마인드맵 콘텐츠와 비교: ", text == currentMarkdown_ ? "동일" : "다름");
    // Blank text leaves the map as last drawn, and currentMarkdown_ is not touched here.
    if (text.isEmpty()) {
        vlog::info("⚠️ 빈 마크다운 텍스트, 업데이트 건너뜀");
        return;
    }
    vlog::info("✅ 마인드맵 콘텐츠 업데이트 진행...");
    setMarkmapContent(text);
    vlog::info("✅ 마인드맵 콘텐츠 업데이트 완료");
}

void MarkmapDialog::zoom(bool zoomIn)
{
    // Zooming acts on the page, so it needs a usable view that is in front.
    if (!hasController_ || editorMode_)
        return;
    mindmap::zoomMarkmap(view_, zoomIn);
}

// The qualified name selects the free function, not this method. The clock is read once, so the
// proposed file name and the dates inside the file agree. No web view is needed, only the text.
void MarkmapDialog::saveMarkmapAsHtml() { mindmap::saveMarkmapAsHtml(this, currentMarkdown_, clock_()); }

// Brings icon, title, switch and buttons in line with editorMode_; it must run after each change
// of that flag.
void MarkmapDialog::refreshHeader()
{
    icons::setLabelIcon(titleIcon_, editorMode_ ? icons::material::edit : icons::material::accountTree,
                        headerIconSize, themecolors::blue);
    title_->setText(editorMode_ ? QStringLiteral("마크다운 편집기") : QStringLiteral("마인드맵"));
    const auto paint = [](QPushButton* part, bool active, icons::Glyph glyph, const char* corners) {
        const QColor text = active ? switchActiveText : switchText;
        part->setIcon(icons::icon(glyph, text));
        part->setIconSize({16, 16});
        // The corner rules come last so that the edit half's "border-left: none" overrides the
        // full border before it, leaving a single line between the halves.
        part->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                           " padding: 4px 12px; %4 }")
                                .arg(active ? switchActiveBackground.name() : QStringLiteral("white"), text.name(),
                                     headerLine.name(), QString::fromLatin1(corners)));
    };
    paint(viewPart_, !editorMode_, icons::material::accountTree,
          "border-top-left-radius: 8px; border-bottom-left-radius: 8px;");
    paint(editPart_, editorMode_, icons::material::edit,
          "border-top-right-radius: 8px; border-bottom-right-radius: 8px; border-left: none;");
    // The close button is left out, so it stays visible in both modes.
    for (QToolButton* b : {zoomIn_, zoomOut_, save_})
        b->setVisible(!editorMode_);
}

void MarkmapDialog::resizeToWindow()
{
    const QSize window = windowSize();
    if (!window.isValid())
        return;
    // Width and height are limited separately. A 1000x800 window gives 900x720, within the 960x760
    // limit; a 300x200 one gives 270x180, which the insets cut to 260x160.
    const QSize share(int(window.width() * cardShare), int(window.height() * cardShare));
    resizeCard(share.boundedTo(window - QSize(2 * edgeInset, 2 * edgeInset)));
}

void MarkmapDialog::showEvent(QShowEvent* event)
{
    // Backdrops are looked up by object name after the base class has handled the event. Showing
    // the dialog again does not stack filters: Qt keeps one installation per filter object.
    AppDialog::showEvent(event);
    // A tap on the dimmed window outside the card closes the dialog.
    if (parentWidget())
        for (QWidget* backdrop : parentWidget()->window()->findChildren<QWidget*>(QStringLiteral("dialogBackdrop")))
            backdrop->installEventFilter(this);
}

bool MarkmapDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The press is consumed, so it does not also reach the backdrop. Other events go on to the
    // base class.
    if (event->type() == QEvent::MouseButtonPress && watched->objectName() == QLatin1String("dialogBackdrop")) {
        reject();
        return true;
    }
    return AppDialog::eventFilter(watched, event);
}

} // namespace vantorel::common
