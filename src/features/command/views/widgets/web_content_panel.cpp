/*
 * Shows the web results added to a space as a list that can be ticked, deleted and opened, under a
 * header that can collapse, close or start a search. The panel's state object holds the inputs and
 * signals changes; on such a signal the panel throws away header and body and builds both anew
 * from the state and two providers. Controls therefore write to the state, a provider or a
 * callback, and the redraw follows from there. Width is handled twice: the whole panel rebuilds
 * when its header crosses a limit, while the list section and its rows adapt in place through
 * WidthSwitch.
 */
#include "features/command/views/widgets/web_content_panel.h"

#include "common/widgets/elided_label.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/views/chat/chat_link.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/web_extraction_failure_dialog.h"
#include "features/command/views/widgets/web_source_search.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace vantorel::command {

namespace icons = common::icons;
namespace style = space_style;

namespace web = common::web;

namespace {

// Used on both sides of the panel, so headerWidth() takes it off twice: a panel 300 wide has a
// header of 284.
constexpr int kMargin = 8;
const QColor kList = common::palette::darkSurface;       // the list and its rows
const QColor kCheckedRow = common::palette::darkField;   // a ticked row, blue-bordered
const QColor kDimText = style::whiteAt(0.54);

// A widget that re-forms its content whenever its width crosses `threshold`.
class WidthSwitch : public QWidget {
public:
    explicit WidthSwitch(int threshold) : threshold_(threshold) {}
    // What changes at the threshold; applied at the first layout and at every crossing.
    void onCrossing(std::function<void(bool narrow)> apply) { apply_ = std::move(apply); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const bool narrow = width() < threshold_;
        // An empty optional equals neither true nor false, so the first resize applies whichever
        // form fits. The threshold itself counts as wide: with 150, a width of 149 is narrow and
        // 150 is not. While no handler is set nothing is recorded, so one set later is still
        // applied at the next resize.
        if (narrow_ != narrow && apply_) {
            // Stored before the call, since the handler shows and hides children and a resize
            // arising from that must not apply the same form again.
            narrow_ = narrow;
            apply_(narrow);
        }
    }

private:
    int threshold_;
    std::function<void(bool)> apply_;
    std::optional<bool> narrow_;
};

QString deleteLabel(qsizetype count) { return QStringLiteral("삭제 (%1)").arg(count); }

} // namespace

WebContentPanel::WebContentPanel(state::ProviderContainer& container, Inputs inputs, QWidget* parent)
    : QWidget(parent), container_(container), state_(new WebContentPanelState(container, std::move(inputs), this))
{
    setObjectName(QStringLiteral("webContentPanel"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background on the panel itself; the shared dark rules that follow
    // are meant for the children.
    setStyleSheet(QStringLiteral("QWidget#webContentPanel { background: %1; }").arg(style::css(style::background)) + style::darkSheet());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    header_ = new QHBoxLayout;
    column->addLayout(header_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, kMargin, 0, 0);
    column->addLayout(body_, 1);
    // Covers later changes only, which is why the first build is called for explicitly at the end.
    connect(state_, &WebContentPanelState::changed, this, [this] { rebuild(); });
    connect(state_, &WebContentPanelState::extractionFailed, this,
            [this](const ExtractionFailures& failures) { showExtractionFailureDialog(failures); });
    rebuild();
}

int WebContentPanel::headerWidth() const { return width() - 2 * kMargin; }

// Does not redraw by itself: the panel follows when the state emits changed.
void WebContentPanel::setInputs(Inputs inputs) { state_->setInputs(std::move(inputs)); }

// Compares with the width the header was last built for, not with the previous size, so dragging
// an edge through many small steps costs one rebuild, at the crossing.
void WebContentPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The header changes form only where it turns narrow or wide.
    if ((headerWidth() < WebContentPanelState::narrowWidth) != (builtWidth_ < WebContentPanelState::narrowWidth))
        rebuild();
}

// Body and header are replaced separately, the body first, so the early returns in the header part
// still leave a complete panel.
void WebContentPanel::rebuild()
{
    // Hidden at once: what replaces it shows in the same turn.
    if (bodyContent_) {
        bodyContent_->hide();
        // Deferred, because a click on one of these controls may lead here while that control is
        // still emitting its signal.
        bodyContent_->deleteLater();
    }
    bodyContent_ = nullptr;
    // The list needs both: the panel not collapsed and the state allowing the content to show.
    if (!state_->inputs().isCollapsed && state_->isContentVisible()) {
        bodyContent_ = buildList();
        body_->addWidget(bodyContent_, 1);
    } else {
        // Only the top part: the header (or the expand button) stays at the top.
        bodyContent_ = new QWidget;
        body_->addWidget(bodyContent_, 1);
    }
    if (headerContent_) {
        headerContent_->hide();
        headerContent_->deleteLater();
    }
    headerContent_ = new QWidget;
    auto* line = new QHBoxLayout(headerContent_);
    line->setContentsMargins(0, 0, 0, 0);
    header_->addWidget(headerContent_);
    const Inputs& inputs = state_->inputs();
    // Recorded before the early returns below, so resizeEvent() compares with the right width even
    // when the panel is collapsed or shows no header row.
    builtWidth_ = headerWidth();
    if (inputs.isCollapsed) {
        QToolButton* expand = style::iconButton(icons::material::chevronLeft, style::accent, QStringLiteral("웹 콘텐츠 패널 펼치기"),
                                                QStringLiteral("webPanelExpand"), 22);
        // The callback is looked up at the time of the click, so one replaced through setInputs()
        // is used without connecting again. An empty callback makes the click do nothing.
        connect(expand, &QToolButton::clicked, this, [this] {
            if (state_->inputs().onToggleCollapse)
                state_->inputs().onToggleCollapse();
        });
        line->addWidget(expand, 0, Qt::AlignTop);
        return;
    }
    // The state decides which parts fit this width; the code below only draws that decision.
    const WebContentPanelState::HeaderRow row = state_->headerRow(builtWidth_);
    if (!row.shown)
        return;
    QToolButton* first = row.closeButton
                             ? style::iconButton(icons::material::close, Qt::white, QStringLiteral("닫기"), QStringLiteral("webPanelClose"), 20)
                             : style::iconButton(icons::material::chevronRight, Qt::white, QStringLiteral("패널 접기"),
                                                 QStringLiteral("webPanelCollapse"), 20);
    // Copied out because the row description is a local that is gone by the time of a click.
    const bool closes = row.closeButton;
    connect(first, &QToolButton::clicked, this, [this, closes] {
        const std::function<void()>& action = closes ? state_->inputs().onClose : state_->inputs().onToggleCollapse;
        if (action)
            action();
    });
    line->addWidget(first);
    if (row.title) {
        auto* title = new common::ElidedLabel(QStringLiteral("웹 콘텐츠 목록"));
        title->setObjectName(QStringLiteral("webPanelTitle"));
        title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: transparent;"));
        // The title takes the spare width and shortens when there is too little. Without a title
        // the stretch takes its place and keeps the search button at the right edge.
        line->addWidget(title, 1);
    } else {
        line->addStretch();
    }
    if (row.iconSearch) {
        QToolButton* search = style::iconButton(icons::material::search, style::accent, QStringLiteral("웹 소스검색"),
                                                QStringLiteral("webPanelSearch"), 20);
        // The local button hides the method of the same name, so the call has to go through this.
        connect(search, &QToolButton::clicked, this, [this] { this->search(); });
        line->addWidget(search);
    } else {
        QPushButton* search = style::filledButton(QStringLiteral("🔍 웹 소스검색"), style::accent, QStringLiteral("webPanelSearch"));
        connect(search, &QPushButton::clicked, this, [this] { this->search(); });
        line->addWidget(search);
    }
}

// Reads both providers once and builds from that snapshot. Nothing here watches them; a later
// change shows after the next rebuild().
QWidget* WebContentPanel::buildList()
{
    const web::WebResultList chosen = container_.read(web::selectedWebResultsProvider);
    const web::WebResultList checked = container_.read(web::checkedWebResultsProvider);
    if (chosen->isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("webContentEmpty"));
        auto* column = new QVBoxLayout(empty);
        // This stretch and the one at the end share the spare height, which centres the message.
        column->addStretch();
        column->addWidget(style::iconLabel(icons::material::web, 48, style::whiteAt(0.38)), 0, Qt::AlignHCenter);
        QLabel* title = style::label(QStringLiteral("웹 콘텐츠가 없습니다"), style::whiteAt(0.7), 14, true);
        title->setObjectName(QStringLiteral("webContentEmptyTitle"));
        column->addWidget(title, 0, Qt::AlignHCenter);
        QLabel* hint = style::label(QStringLiteral("위의 \"웹 소스검색\" 버튼을 클릭하여\n웹 콘텐츠를 추가하세요."), kDimText, 12);
        hint->setObjectName(QStringLiteral("webContentEmptyHint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        column->addWidget(hint);
        column->addStretch();
        return empty;
    }

    auto* section = new WidthSwitch(WebContentPanelState::narrowSectionWidth);
    section->setObjectName(QStringLiteral("webContentSection"));
    section->setAttribute(Qt::WA_StyledBackground);
    section->setStyleSheet(QStringLiteral("QWidget#webContentSection { background: %1; border-radius: 8px; }").arg(style::css(kList)));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* headingLine = new QHBoxLayout;
    QLabel* title = style::label(QStringLiteral("추가된 웹 콘텐츠"), Qt::white, 14, true);
    title->setObjectName(QStringLiteral("webContentHeading"));
    headingLine->addWidget(title, 1);
    // Both stay null while nothing is ticked. They are made together, so testing one of them is
    // enough in the handler below.
    QToolButton* deleteIcon = nullptr;
    QPushButton* deleteButton = nullptr;
    if (!checked->isEmpty()) {
        const QString label = deleteLabel(checked->size());
        deleteIcon = style::iconButton(icons::material::deleteIcon, common::themecolors::red, label, QStringLiteral("webContentDeleteIcon"), 18);
        deleteButton = style::filledButton(label, style::accent, QStringLiteral("webContentDelete"));
        // The casts give the list a single element type, as the icon and the filled button are
        // different classes. Both forms trigger the same deletion.
        for (QAbstractButton* control : {static_cast<QAbstractButton*>(deleteIcon), static_cast<QAbstractButton*>(deleteButton)}) {
            connect(control, &QAbstractButton::clicked, this, [this] { state_->deleteSelectedWebResults(); });
            headingLine->addWidget(control);
        }
        // Starts in the wide form, so the two delete controls do not show side by side before the
        // first resize picks one.
        deleteIcon->hide();
    }
    // Under 150 px the heading shrinks and the button becomes the icon.
    section->onCrossing([title, deleteIcon, deleteButton](bool narrow) {
        // Changes a copy of the current font, so the heading stays bold. The captured widgets are
        // children of the section and live as long as its handler can be called.
        QFont font = title->font();
        font.setPixelSize(narrow ? 12 : 14);
        title->setFont(font);
        if (deleteIcon) {
            deleteIcon->setVisible(narrow);
            deleteButton->setVisible(!narrow);
        }
    });
    column->addLayout(headingLine);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("webContentList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling the rows have to fit the width, which they do by shortening their
    // texts and dropping icons.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child selectors reach the scroll area and the holder, letting the section's colour
    // through, but stop short of the rows, which sit one level deeper and keep their own
    // backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Rows keep the order of the chosen list; ticking an entry recolours it but does not move it.
    for (const web::WebResultEntry& entry : *chosen)
        rows->addWidget(buildRow(entry, checked->contains(entry)));
    rows->addStretch();
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    return section;
}

QWidget* WebContentPanel::buildRow(const web::WebResultEntry& entry, bool checked)
{
    auto* row = new WidthSwitch(WebContentPanelState::narrowRowWidth);
    row->setObjectName(QStringLiteral("webContentRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setProperty("checked", checked);
    // Both forms have a 1 px border, transparent when unticked, so ticking a row does not shift
    // its contents by a pixel.
    row->setStyleSheet(checked ? QStringLiteral("QWidget#webContentRow { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                     .arg(style::css(kCheckedRow), style::css(style::accent))
                               : QStringLiteral("QWidget#webContentRow { background: %1; border: 1px solid transparent; border-radius: 6px; }")
                                     .arg(style::css(style::background)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(4);
    auto* tick = new QCheckBox;
    tick->setObjectName(QStringLiteral("webContentCheck"));
    tick->setChecked(checked);
    // clicked comes from the user and not from setChecked(), so building the row does not write
    // back to the provider. The entry is captured by value because the list it came from may be
    // replaced before the click.
    connect(tick, &QCheckBox::clicked, this, [this, entry] { container_.notifier(web::checkedWebResultsProvider).toggle(entry); });
    line->addWidget(tick);
    QLabel* icon = style::iconLabel(icons::material::language, 16, style::accent);
    icon->setObjectName(QStringLiteral("webContentRowIcon"));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // A null title and an empty one both become "No Title". The address below is replaced only
    // when null, so an empty one gives a blank line.
    auto* title = new common::ElidedLabel(entry->title.isEmpty() ? QStringLiteral("No Title") : entry->title);
    title->setObjectName(QStringLiteral("webContentTitle"));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none; font-size: 13px;"));
    texts->addWidget(title);
    auto* url = new common::ElidedLabel(entry->url.isNull() ? QStringLiteral("No URL") : entry->url);
    url->setObjectName(QStringLiteral("webContentUrl"));
    url->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none; font-size: 11px;").arg(style::css(kDimText)));
    texts->addWidget(url);
    line->addLayout(texts, 1);
    QToolButton* open = style::iconButton(icons::material::openInNew, style::accent, QStringLiteral("웹브라우저에서 열기"),
                                          QStringLiteral("webContentOpen"), 16);
    // Copied so that the click does not depend on the entry, which is only a reference here.
    const QString address = entry->url;
    // Only web and mail addresses go out; anything else, an empty one too, is "유효하지 않은 URL입니다".
    connect(open, &QToolButton::clicked, row, [row, address] { openChatLink(row, address, invalidUrlMessage); });
    line->addWidget(open);
    // Narrow rows keep the tick (at 80 %) and the texts.
    row->onCrossing([tick, icon, open](bool narrow) {
        // 80 % of 16 is 12.8, rounded to 13.
        const int side = narrow ? 13 : 16;
        tick->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side));
        icon->setVisible(!narrow);
        open->setVisible(!narrow);
    });
    return row;
}

// Runs as a coroutine started from a button click that does not wait for it, so the panel can be
// destroyed while the search dialog is open.
QCoro::Task<> WebContentPanel::search()
{
    // The coroutine does not keep the panel alive. This pointer turns null when the panel is
    // destroyed, and unlike the panel it lives in the coroutine's own frame.
    const QPointer<WebContentPanel> self(this);
    const QList<common::web::WebSearchResult> chosen = co_await chooseWebSources(container_, window());
    // Must come before state_ is touched, since the state is a child of the panel and goes with
    // it.
    if (!self)
        co_return;
    // Nothing of the panel is used after this wait, so no second check is needed.
    co_await state_->takeSearchResults(chosen);
}

void WebContentPanel::showExtractionFailureDialog(const ExtractionFailures& failures)
{
    vlog::info("📢 _showExtractionFailureDialog 호출됨 - ", failures.size(), "개 URL");
    // The top-level window is the parent, not the panel, so a rebuild or the end of the panel does
    // not take the dialog with it.
    auto* dialog = new WebExtractionFailureDialog(failures, window());
    // open() returns at once, so the signal handler finishes while the dialog is still showing.
    dialog->open();
}

} // namespace vantorel::command
