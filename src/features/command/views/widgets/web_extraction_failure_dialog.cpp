/*
 * Builds the whole dialog once, in the constructor, from the list of failures: a title row, a
 * count, a scrolling list, a hint and one button. Each failure becomes a row through failureRow,
 * and the icons of the rows, the title and the hint all come from iconLabel. Widgets start without
 * a parent and get one when a layout or the scroll area takes them.
 */
#include "features/command/views/widgets/web_extraction_failure_dialog.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::command {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

// The label comes back without a parent, so the caller has to add it to a layout, whose widget
// then owns it.
QLabel* iconLabel(icons::Glyph glyph, int size, const QColor& color)
{
    auto* label = new QLabel;
    icons::setLabelIcon(label, glyph, size, color);
    return label;
}

QWidget* failureRow(const ExtractionFailure& failure)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("webFailureRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    auto* line = new QHBoxLayout;
    line->addWidget(iconLabel(icons::material::error, 16, colors::red));
    auto* url = new QLabel(failure.url);
    url->setObjectName(QStringLiteral("webFailureUrl"));
    url->setStyleSheet(QStringLiteral("text-decoration: underline;"));
    url->setWordWrap(true);
    // The underline above is only styling: this flag lets the user select and copy the address
    // with the mouse, not open it.
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(url, 1);
    column->addLayout(line);
    auto* reason = new QLabel(QStringLiteral("사유: ") + failure.reason);
    reason->setObjectName(QStringLiteral("webFailureReason"));
    // Indents the reason past the 16-pixel icon, so that it starts roughly under the address.
    reason->setContentsMargins(24, 0, 0, 0);
    reason->setWordWrap(true);
    column->addWidget(reason);
    return row;
}

} // namespace

WebExtractionFailureDialog::WebExtractionFailureDialog(const ExtractionFailures& failures, QWidget* parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("webExtractionFailureDialog"));
    auto* body = new QWidget;
    // The fixed width gives the word-wrapped labels a definite line length, so long addresses and
    // reasons grow downwards instead of widening the dialog.
    body->setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    // The title with the warning sign before it.
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(iconLabel(icons::material::warning, 22, colors::orange));
    auto* title = new QLabel(QStringLiteral("웹 콘텐츠 추출 실패"));
    title->setObjectName(QStringLiteral("webFailureTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* summary = new QLabel(QStringLiteral("%1개의 페이지에서 콘텐츠를 추출하지 못했습니다:").arg(failures.size()));
    summary->setObjectName(QStringLiteral("webFailureSummary"));
    summary->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(summary);
    auto* scroll = new QScrollArea;
    // Lets the list follow the width of the viewport; without it the rows would keep their own
    // size hint and not wrap to the space available.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A long list scrolls within 300 pixels, which keeps the hint and the button in view.
    scroll->setMaximumHeight(300);
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("webFailureList"));
    // setWidget() turns on background filling for the list, so it needs this rule to stay
    // see-through. The object name in the selector keeps the rule off the rows inside.
    list->setStyleSheet(QStringLiteral("QWidget#webFailureList { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const ExtractionFailure& failure : failures)
        rows->addWidget(failureRow(failure));
    // Takes up the spare height, so a few rows stay together at the top.
    rows->addStretch();
    // Called after the list has its layout, as QScrollArea requires: a layout added later would
    // leave the list invisible.
    scroll->setWidget(list);
    column->addWidget(scroll);
    auto* hint = new QFrame;
    hint->setObjectName(QStringLiteral("webFailureHint"));
    hint->setStyleSheet(QStringLiteral("QFrame#webFailureHint { background: %1; border-radius: 6px; }").arg(colors::grey50.name()));
    auto* hintLine = new QHBoxLayout(hint);
    hintLine->addWidget(iconLabel(icons::material::info, 16, colors::blue));
    auto* hintText = new QLabel(QStringLiteral("일부 웹사이트는 자동 콘텐츠 추출을 차단합니다. 다른 소스를 사용해주세요."));
    hintText->setWordWrap(true);
    hintLine->addWidget(hintText, 1);
    column->addWidget(hint);
    setBody(body);
    addButton(QStringLiteral("확인"), QStringLiteral("webFailureOk"), Accept);
}

} // namespace vantorel::command
