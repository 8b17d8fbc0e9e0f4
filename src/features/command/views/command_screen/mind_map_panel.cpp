/*
 * Shows the screen's mind map in a web page and lets its Markdown be edited as plain text, with a
 * header that switches between the two. The screen's state holds the Markdown and the mode, and
 * refresh redraws the panel from it on its change signal. The page is made only when the panel is
 * to be shown and its HTML is available; once loaded, it gives the state a function for pushing
 * Markdown into it. Edits return to the state after an idle pause, and leaving the editor pushes
 * the text to the page.
 */
#include "features/command/views/command_screen/mind_map_panel.h"

#include "common/mind_map/markmap_export.h"
#include "common/mind_map/markmap_page.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/command/view_models/command_screen_state.h"
#include "platform/web_view/web_page_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace {

constexpr int headerHeight = 40;
constexpr int headerPadding = 16;
constexpr int headerIconSize = 18;
constexpr int switchIconSize = 14;
constexpr int editorFontSize = 13;
const QColor headerBackground = common::themecolors::bar;
const QColor panelLine = common::themecolors::grey300;
const QColor switchActiveText = common::themecolors::blue;
const QColor switchText = common::themecolors::grey600;
const QColor iconColor = common::themecolors::grey700;

const QString editorHint = QStringLiteral(
    "마크다운 형식으로 마인드맵 내용을 편집하세요...\n\n예시:\n# 메인 토픽\n## 서브 토픽 1\n### 세부 사항\n## 서브 토픽 2");

QToolButton* headerButton(QWidget* parent, const QString& name, const QString& tip, common::icons::Glyph glyph)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(common::icons::icon(glyph, iconColor));
    button->setIconSize({headerIconSize, headerIconSize});
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// An empty `clock` falls back to the system time. `timing` supplies the three delays used here:
// the editor's idle pause, the first push after a load and the redraw after leaving the editor.
MindMapPanel::MindMapPanel(CommandScreenState& state, QWidget* parent, Timing timing, Clock clock)
    : QWidget(parent), state_(state), timing_(timing),
      clock_(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }), updateTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("mindMapPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mindMapPanel { background: %2; border-top: 1px solid %1; border-left: 1px solid %1; }")
                      .arg(panelLine.name(), common::themecolors::page.name()));
    updateTimer_->setSingleShot(true);
    updateTimer_->setInterval(timing_.editorIdle);
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        // The mode may have changed or the panel may have been hidden while the timer ran; the
        // editor's text is then left alone.
        if (!state_.isMarkdownEditorMode() || !isVisible())
            return;
        vlog::info("🔄 타이머에서 자동 업데이트 시도 (편집기 모드)");
        state_.setCurrentMarkdown(editor_->toPlainText().trimmed());
    });

    auto* column = new QVBoxLayout(this);
    // One pixel at the left and top keeps the children off the border drawn by the style sheet.
    column->setContentsMargins(1, 1, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // The stack starts with the loading label and the editor; ensurePage adds the web view later.
    body_ = new QStackedWidget(this);
    loading_ = new QLabel(QStringLiteral("마인드맵을 로딩하는 중..."), body_);
    loading_->setObjectName(QStringLiteral("mindMapLoading"));
    loading_->setAlignment(Qt::AlignCenter);
    body_->addWidget(loading_);
    editorPanel_ = buildEditor();
    body_->addWidget(editorPanel_);
    column->addWidget(body_, 1);

    connect(&state_, &CommandScreenState::changed, this, &MindMapPanel::refresh);
    // Comes last because refresh uses the header's widgets, the stack and the editor panel, which
    // must all exist by then.
    refresh();
}

MindMapPanel::~MindMapPanel()
{
    updateTimer_->stop();
    // The page goes with the panel: the state pushes into nothing more.
    if (view_)
        state_.clearMarkmapPage();
}

QWidget* MindMapPanel::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("mindMapHeader"));
    header->setFixedHeight(headerHeight);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#mindMapHeader { background: %1; border-bottom: 1px solid %2; }")
                              .arg(headerBackground.name(), panelLine.name()));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(headerPadding, 0, headerPadding, 0);
    row->setSpacing(6);
    titleIcon_ = new QLabel(header);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("mindMapTitle"));
    title_->setStyleSheet(QStringLiteral("font-weight: 500; font-size: 14px; color: %1;").arg(common::themecolors::grey900.name()));
    row->addWidget(titleIcon_);
    row->addWidget(title_);
    row->addSpacing(8);

    auto* modeSwitch = new QWidget(header);
    modeSwitch->setObjectName(QStringLiteral("mindMapModeSwitch"));
    auto* parts = new QHBoxLayout(modeSwitch);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(0);
    const auto part = [modeSwitch](const QString& name, const QString& text) {
        auto* button = new QPushButton(text, modeSwitch);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        return button;
    };
    viewPart_ = part(QStringLiteral("mindMapViewPart"), QStringLiteral("뷰"));
    editPart_ = part(QStringLiteral("mindMapEditPart"), QStringLiteral("편집"));
    parts->addWidget(viewPart_);
    parts->addWidget(editPart_);
    // toggleMarkdownEditorMode only flips the mode, so each part first checks that the other mode
    // is on; a click on the active part does nothing.
    connect(viewPart_, &QPushButton::clicked, this, [this] {
        if (state_.isMarkdownEditorMode())
            toggleMarkdownEditorMode();
    });
    connect(editPart_, &QPushButton::clicked, this, [this] {
        if (!state_.isMarkdownEditorMode())
            toggleMarkdownEditorMode();
    });
    row->addWidget(modeSwitch);
    row->addStretch(1);

    zoomIn_ = headerButton(header, QStringLiteral("mindMapZoomIn"), QStringLiteral("확대"), common::icons::material::zoomIn);
    zoomOut_ = headerButton(header, QStringLiteral("mindMapZoomOut"), QStringLiteral("축소"), common::icons::material::zoomOut);
    save_ = headerButton(header, QStringLiteral("mindMapSave"), QStringLiteral("HTML로 저장"), common::icons::material::save);
    auto* close = headerButton(header, QStringLiteral("mindMapClose"), QStringLiteral("닫기"), common::icons::material::close);
    connect(zoomIn_, &QToolButton::clicked, this, [this] { async::runDetached([this] { return zoomIn(); }, "mind map zoom"); });
    connect(zoomOut_, &QToolButton::clicked, this, [this] { async::runDetached([this] { return zoomOut(); }, "mind map zoom"); });
    connect(save_, &QToolButton::clicked, this, [this] {
        async::runDetached([this] { return saveMarkmapAsHtml(); }, "mind map save");
    });
    connect(close, &QToolButton::clicked, this, [this] { state_.closeMindMapPanel(); });
    for (QToolButton* button : {zoomIn_, zoomOut_, save_, close})
        row->addWidget(button);
    return header;
}

QWidget* MindMapPanel::buildEditor()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("mindMapEditor"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* labels = new QHBoxLayout();
    const QString small = QStringLiteral("font-size: 12px; color: %1;").arg(common::themecolors::grey600.name());
    auto* label = new QLabel(QStringLiteral("마크다운 편집"), panel);
    label->setStyleSheet(small);
    charCount_ = new QLabel(panel);
    charCount_->setObjectName(QStringLiteral("mindMapCharCount"));
    charCount_->setStyleSheet(small);
    labels->addWidget(label);
    labels->addStretch(1);
    labels->addWidget(charCount_);
    column->addLayout(labels);

    editor_ = new QPlainTextEdit(panel);
    editor_->setObjectName(QStringLiteral("mindMapMarkdownEdit"));
    editor_->setPlaceholderText(editorHint);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(editorFontSize);
    editor_->setFont(mono);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 4px; padding: 12px;"
                                          " background: %2; }")
                               .arg(panelLine.name(), common::themecolors::page.name()));
    // The size is in UTF-16 units, so an emoji outside the basic plane counts as 2.
    const auto count = [this] { charCount_->setText(QString::number(editor_->toPlainText().size()) + QStringLiteral(" 글자")); };
    count();
    // textChanged also fires when the panel itself fills the editor, so that updates the count and
    // arms the timer as typing does. `count` is copied into the handler because the local one ends
    // with this function.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this, count] {
        count();
        startMarkdownUpdateTimer();
    });
    column->addWidget(editor_, 1);
    return panel;
}

void MindMapPanel::ensurePage()
{
    // An existing view is kept. Without HTML nothing is made, and a later refresh tries again.
    if (view_ || !state_.markmapHtmlContent())
        return;
    view_ = new platform::WebPageView(platform::WebProfileChoice::offTheRecord(), body_);
    view_->setObjectName(QStringLiteral("mindMapWebView"));
    body_->addWidget(view_);
    common::mindmap::addMarkmapHandlers(
        view_, [] { vlog::info("마인드맵 렌더링 완료 알림 받음"); }, [] { vlog::info("마인드맵 페이지 준비 완료"); });
    connect(view_, &platform::WebPageView::consoleMessage, this,
            [](int, const QString& message) { vlog::info("Markmap Console: ", message); });
    // Connected before the load starts, so its end cannot be missed.
    connect(view_, &platform::WebPageView::loadFinished, this, &MindMapPanel::onPageLoaded);
    if (!common::mindmap::loadMarkmapPage(view_))
        vlog::warn("마인드맵 HTML 로드 실패: ", common::mindmap::markmapPagePath());
}

// Connects the loaded page to the state. After a failed load the state gets no push function from
// here.
void MindMapPanel::onPageLoaded(bool ok)
{
    if (!ok)
        return;
    // Pushes reach the page once it has loaded; until then the Markdown waits in the state.
    QPointer<platform::WebPageView> page = view_;
    // The state may keep this function longer than the view lives; the guarded pointer then makes
    // it answer false instead of using a deleted page.
    state_.setMarkmapPage([page](QString markdown) -> QCoro::Task<bool> {
        if (!page)
            co_return false;
        co_return co_await common::mindmap::pushMarkmapContent(page, std::move(markdown), true);
    });
    if (!state_.currentMarkdown())
        return;
    // The Markdown is read again when the timer fires, so a change made during the delay is what
    // gets pushed. A hidden panel skips the push, and a destroyed one takes the timer's callback
    // with it.
    QTimer::singleShot(timing_.firstPush, this, [this] {
        if (const std::optional<QString> markdown = state_.currentMarkdown(); markdown && isVisible())
            async::runDetached([this, markdown = *markdown] { return state_.setMarkmapContent(markdown); }, "mind map push");
    });
}

// Flips between map and editor. The old mode is kept in `wasEditing` because the steps after the
// switch depend on the direction, not on the new state.
void MindMapPanel::toggleMarkdownEditorMode()
{
    const bool wasEditing = state_.isMarkdownEditorMode();
    if (wasEditing && view_ && !state_.hasMarkmapPage()) {
        // The page lost its script bridge (a push failed): a new page takes the Markdown once loaded.
        view_->deleteLater();
        // deleteLater leaves the view alive until the event loop runs; clearing the pointer now
        // lets ensurePage build a new one instead of returning early.
        view_ = nullptr;
    }
    // The mode is set before the editor is filled, since startMarkdownUpdateTimer starts the timer
    // only in editor mode.
    state_.setMarkdownEditorMode(!wasEditing);
    if (!wasEditing && state_.currentMarkdown()) {
        editor_->setPlainText(*state_.currentMarkdown());
        startMarkdownUpdateTimer();
    } else {
        // Switching to the editor without a mind map keeps its previous text.
        stopMarkdownUpdateTimer();
    }
    if (wasEditing) {
        // The idle timer has just been stopped, so an edit it had not yet delivered is picked up
        // here: updateMarkmapFromMarkdown reads the editor directly. The delay leaves time for the
        // switch to the map.
        QTimer::singleShot(timing_.redraw, this, [this] {
            if (isVisible())
                updateMarkmapFromMarkdown();
        });
    } else {
        editor_->setFocus();
    }
}

// Restarts the pause at each edit, so a burst of typing gives one update. Were the pause 1000 ms,
// edits at 0 and 600 ms would lead to a single update at 1600 ms.
void MindMapPanel::startMarkdownUpdateTimer()
{
    updateTimer_->stop();
    if (state_.isMarkdownEditorMode())
        updateTimer_->start();
}

void MindMapPanel::stopMarkdownUpdateTimer() { updateTimer_->stop(); }

// Pushes the editor's trimmed text to the page through the state. The comparison with the current
// Markdown is only logged: equal text is pushed as well, which a newly shown page relies on.
void MindMapPanel::updateMarkmapFromMarkdown()
{
    const QString text = editor_->toPlainText().trimmed();
    vlog::info("🔄 마크다운 업데이트 시도: ", text.size(), " 글자");
    vlog::info("🔍 현재 마인드맵 콘텐츠와 비교: ", state_.currentMarkdown() == text ? "동일" : "다름");
    // Blank text is not pushed, so clearing the editor and switching back leaves the last map in
    // place.
    if (text.isEmpty()) {
        vlog::info("⚠️ 빈 마크다운 텍스트, 업데이트 건너뜀");
        return;
    }
    vlog::info("✅ 마인드맵 콘텐츠 업데이트 진행...");
    // The text is captured by value because the push may finish after this function has returned.
    async::runDetached([this, text]() -> QCoro::Task<> {
        co_await state_.setMarkmapContent(text);
        vlog::info("✅ 마인드맵 콘텐츠 업데이트 완료");
    }, "mind map update");
}

QCoro::Task<> MindMapPanel::zoomIn() { return zoom(true); }

QCoro::Task<> MindMapPanel::zoomOut() { return zoom(false); }

QCoro::Task<> MindMapPanel::zoom(bool in)
{
    // Zooming needs a view, a page registered with the state and the map in front; otherwise the
    // request is dropped without an error.
    if (!view_ || !state_.hasMarkmapPage() || state_.isMarkdownEditorMode())
        co_return;
    QPointer<platform::WebPageView> page = view_;
    co_await common::mindmap::zoomMarkmap(page, in);
}

// Saves the Markdown held by the state, not the editor's text; with no mind map an empty string is
// passed on. The time is taken from the clock before the wait, so it is that of the request.
QCoro::Task<QString> MindMapPanel::saveMarkmapAsHtml()
{
    const QString markdown = state_.currentMarkdown().value_or(QString());
    const QDateTime now = clock_();
    co_return co_await common::mindmap::saveMarkmapAsHtml(this, markdown, now);
}

// Brings title, switch, buttons and visible page in line with the state. It can run at any state
// change, so it sets everything anew and keeps no record of what was shown before.
void MindMapPanel::refresh()
{
    const bool editing = state_.isMarkdownEditorMode();
    common::icons::setLabelIcon(titleIcon_, editing ? common::icons::material::edit : common::icons::material::accountTree,
                                headerIconSize, common::themecolors::blue);
    title_->setText(editing ? QStringLiteral("마크다운 편집기") : QStringLiteral("마인드맵"));
    // `corners` rounds only the outer side of a part; the right part also drops its left border,
    // so the shared edge is drawn once.
    const auto paint = [](QPushButton* part, bool active, common::icons::Glyph glyph, const char* corners) {
        const QColor text = active ? switchActiveText : switchText;
        part->setIcon(common::icons::icon(glyph, text));
        part->setIconSize({switchIconSize, switchIconSize});
        part->setStyleSheet(QStringLiteral("QPushButton { font-size: 11px; background: %1; color: %2; border: 1px solid %3;"
                                           " padding: 3px 8px; %4 }")
                                .arg(active ? common::palette::mindMapSwitchActive.name() : common::themecolors::page.name(),
                                     text.name(), panelLine.name(), QString::fromLatin1(corners)));
    };
    paint(viewPart_, !editing, common::icons::material::accountTree,
          "border-top-left-radius: 6px; border-bottom-left-radius: 6px;");
    paint(editPart_, editing, common::icons::material::edit,
          "border-top-right-radius: 6px; border-bottom-right-radius: 6px; border-left: none;");
    // These act on the rendered map, so they are hidden while its Markdown is edited.
    for (QToolButton* button : {zoomIn_, zoomOut_, save_})
        button->setVisible(!editing);
    // Runs before the stack's page is chosen, so a view made here is shown in the same pass.
    if (state_.showMindMapPanel())
        ensurePage();
    // Outside the editor the loading label stands in until a view exists. The view is shown as
    // soon as it is made, even while its page is still loading.
    if (editing)
        body_->setCurrentWidget(editorPanel_);
    else
        body_->setCurrentWidget(view_ ? static_cast<QWidget*>(view_.data()) : loading_);
}

} // namespace vantorel::command
