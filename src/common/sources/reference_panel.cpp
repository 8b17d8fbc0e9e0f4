/*
 * Builds the dark side panel and the cards that go into it. ReferencePanel lays out a fixed header
 * over a scroll area, and its subclasses fill the column they get from body(). That column ends in
 * a stretch, so additions are inserted before the last item and not appended. ReferenceCard paints
 * its own background from its hover state and reports a click through onTap.
 */
#include "common/sources/reference_panel.h"

#include "common/sources/sources_style.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::common {

namespace style = sources_style;

ReferencePanel::ReferencePanel(const QString& title, std::function<void()> onClose, QWidget* parent) : QFrame(parent)
{
    setFixedWidth(style::panelWidth);
    // The application's style sheet is in force: the dark look goes through one too.
    setProperty("referencePanel", true);
    // The property selector limits the background to the panel itself; a plain QFrame rule would
    // also reach the labels and cards inside it. The scroll handle's colour is written with its
    // alpha (HexArgb), which name() alone would drop.
    setStyleSheet(QStringLiteral("QFrame[referencePanel=\"true\"] { background: %1; }"
                                 "QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                 "{ background: transparent; border: none; }"
                                 "QLabel { color: %2; }"
                                 "QScrollBar::handle { background: %3; }")
                      .arg(style::panelBackground.name(), style::panelText.name(),
                           palette::darkScrollHandle.name(QColor::HexArgb)));

    auto* column = new QVBoxLayout(this);
    // The right margin is 8 here and the body adds 8 more, so the cards end 16 from the edge, as
    // on the left, while the scroll bar can sit in the outer part.
    column->setContentsMargins(16, 12, 8, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("panelTitle"));
    QFont big = heading->font();
    big.setPixelSize(18);
    big.setBold(true);
    heading->setFont(big);
    header->addWidget(heading, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setIcon(icons::icon(icons::material::close, style::panelText));
    close->setIconSize({20, 20});
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("panelBody"));
    // The content follows the viewport's width, so the cards wrap or elide their text; with the
    // horizontal bar off, anything wider would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 8, 0);
    body_->setSpacing(8);
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    body_->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
}

void ReferencePanel::addHeading(const QString& text, int pixelSize)
{
    // Made without a parent: inserting it into the layout gives it to the body's widget.
    auto* heading = new QLabel(text);
    heading->setObjectName(QStringLiteral("sectionHeading"));
    QFont f = heading->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    heading->setFont(f);
    // Goes before the closing stretch and after what was added so far, so the calls' order is the
    // order on screen.
    body_->insertWidget(body_->count() - 1, heading);
}

ReferenceCard::ReferenceCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 10, 12, 10);
    column_->setSpacing(6);
}

void ReferenceCard::setHovered(bool hovered)
{
    hovered_ = hovered;
    // paintEvent chooses the brush from hovered_, so a change needs a repaint to show.
    update();
}

void ReferenceCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hovered_ ? style::cardHover : style::cardBackground);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ReferenceCard::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // Acts on release, not on press: dragging off the card before letting go cancels the tap, and
    // other buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

void ReferenceCard::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    setHovered(true);
}

void ReferenceCard::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    setHovered(false);
}

} // namespace vantorel::common
