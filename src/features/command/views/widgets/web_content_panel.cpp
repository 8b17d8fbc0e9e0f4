#include "features/command/views/widgets/web_content_panel.h"

#include "common/widgets/elided_label.h"
#include "core/log.h"
#include "features/command/views/widgets/space_style.h"
#include "features/command/views/widgets/web_extraction_failure_dialog.h"
#include "features/command/views/widgets/web_source_search.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace style = space_style;

namespace {
constexpr int kMargin = 8;
}

WebContentPanel::WebContentPanel(state::ProviderContainer& container, Inputs inputs, QWidget* parent)
    : QWidget(parent), container_(container), state_(new WebContentPanelState(container, std::move(inputs), this))
{
    setObjectName(QStringLiteral("webContentPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#webContentPanel { background: %1; }").arg(style::css(style::background)) + style::darkSheet());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    header_ = new QHBoxLayout;
    column->addLayout(header_);
    column->addStretch();
    connect(state_, &WebContentPanelState::changed, this, [this] { rebuild(); });
    connect(state_, &WebContentPanelState::extractionFailed, this,
            [this](const ExtractionFailures& failures) { showExtractionFailureDialog(failures); });
    rebuild();
}

int WebContentPanel::headerWidth() const { return width() - 2 * kMargin; }

void WebContentPanel::setInputs(Inputs inputs) { state_->setInputs(std::move(inputs)); }

void WebContentPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The header changes form only where it turns narrow or wide.
    if ((headerWidth() < WebContentPanelState::narrowWidth) != (builtWidth_ < WebContentPanelState::narrowWidth))
        rebuild();
}

void WebContentPanel::rebuild()
{
    if (headerContent_)
        headerContent_->deleteLater();
    headerContent_ = new QWidget;
    auto* line = new QHBoxLayout(headerContent_);
    line->setContentsMargins(0, 0, 0, 0);
    header_->addWidget(headerContent_);
    const Inputs& inputs = state_->inputs();
    builtWidth_ = headerWidth();
    if (inputs.isCollapsed) {
        QToolButton* expand = style::iconButton(icons::material::chevronLeft, style::accent, QStringLiteral("웹 콘텐츠 패널 펼치기"),
                                                QStringLiteral("webPanelExpand"), 22);
        connect(expand, &QToolButton::clicked, this, [this] {
            if (state_->inputs().onToggleCollapse)
                state_->inputs().onToggleCollapse();
        });
        line->addWidget(expand, 0, Qt::AlignTop);
        return;
    }
    const WebContentPanelState::HeaderRow row = state_->headerRow(builtWidth_);
    if (!row.shown)
        return;
    QToolButton* first = row.closeButton
                             ? style::iconButton(icons::material::close, Qt::white, QStringLiteral("닫기"), QStringLiteral("webPanelClose"), 20)
                             : style::iconButton(icons::material::chevronRight, Qt::white, QStringLiteral("패널 접기"),
                                                 QStringLiteral("webPanelCollapse"), 20);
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
        line->addWidget(title, 1);
    } else {
        line->addStretch();
    }
    if (row.iconSearch) {
        QToolButton* search = style::iconButton(icons::material::search, style::accent, QStringLiteral("웹 소스검색"),
                                                QStringLiteral("webPanelSearch"), 20);
        connect(search, &QToolButton::clicked, this, [this] { this->search(); });
        line->addWidget(search);
    } else {
        QPushButton* search = style::filledButton(QStringLiteral("🔍 웹 소스검색"), style::accent, QStringLiteral("webPanelSearch"));
        connect(search, &QPushButton::clicked, this, [this] { this->search(); });
        line->addWidget(search);
    }
}

QCoro::Task<> WebContentPanel::search()
{
    const QPointer<WebContentPanel> self(this);
    const QList<common::web::WebSearchResult> chosen = co_await chooseWebSources(container_, window());
    if (!self)
        co_return;
    co_await state_->takeSearchResults(chosen);
}

void WebContentPanel::showExtractionFailureDialog(const ExtractionFailures& failures)
{
    vlog::info("📢 _showExtractionFailureDialog 호출됨 - ", failures.size(), "개 URL");
    auto* dialog = new WebExtractionFailureDialog(failures, window());
    dialog->open();
}

} // namespace vantorel::command
