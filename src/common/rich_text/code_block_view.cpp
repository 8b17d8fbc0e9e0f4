/*
 * Draws the frame of a code block and lays a header with a copy button over its top. paintBox
 * works on a painter it is given and needs no widget, while the widget itself covers only the
 * header band. The owner calls placeOver whenever the box moves, and that call also shows the
 * header.
 */
#include "common/rich_text/code_block_view.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::rich_text {

using namespace std::chrono_literals;

CodeBlockView::CodeBlockView(const QString& language, const QString& code, QWidget* parent)
    : QFrame(parent), language_(language.trimmed()), code_(code)
{
    setObjectName(QStringLiteral("codeBlock"));
    if (language_.isEmpty()) {
        // A blank language leaves header_ null, which makes placeOver do nothing. The explicit
        // hide() also keeps the widget from appearing when its parent is shown.
        hide();
        return;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("codeBlockHeader"));
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 4, 0);
    header_ = header;
    auto* name = new QLabel(language_, header);
    name->setObjectName(QStringLiteral("codeLanguage"));
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, common::palette::codeBlockLabel);
    name->setPalette(namePalette);
    QFont nameFont = name->font();
    nameFont.setPixelSize(12);
    name->setFont(nameFont);
    auto* copyButton = new QToolButton(header);
    copyButton->setObjectName(QStringLiteral("copyCodeButton"));
    copyButton->setToolTip(QStringLiteral("복사하기"));
    // Made once, with the first header, and shared by all later ones.
    static const QIcon copyIcon = common::icons::icon(common::icons::material::contentCopy, common::palette::codeBlockLabel);
    copyButton->setIcon(copyIcon);
    copyButton->setIconSize({16, 16});
    copyButton->setAutoRaise(true);
    copyButton->setCursor(Qt::PointingHandCursor);
    connect(copyButton, &QToolButton::clicked, this, &CodeBlockView::copy);
    row->addWidget(name);
    row->addStretch();
    row->addWidget(copyButton);
    layout->addWidget(header);
}

void CodeBlockView::placeOver(const QRectF& box)
{
    if (!header_)
        return;
    // The box must be in the parent's coordinates. toAlignedRect rounds outward, so a top of 10.4
    // gives rows 10 to 40, a height of 31 instead of 30.
    setGeometry(QRectF(box.left(), box.top(), box.width(), headerHeight).toAlignedRect());
    show();
}

void CodeBlockView::paintBox(QPainter& p, const QRectF& box)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(common::palette::codeBlockBorder);
    p.setBrush(common::palette::codeBlockFill);
    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps its straight
    // sides sharp.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.restore();
}

void CodeBlockView::paintEvent(QPaintEvent*)
{
    // The header band: the top of the box, its corners rounded, a line below.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame reaches 6 pixels below the widget, as far as the corner radius, so the lower
    // corners curve out of sight and only the upper ones look round.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 6);
    QPainterPath band;
    band.addRoundedRect(frame, 6, 6);
    QPainterPath top;
    top.addRect(QRectF(frame.left(), frame.top(), frame.width(), headerHeight));
    p.setPen(common::palette::codeBlockBorder);
    p.fillPath(band.intersected(top), common::palette::codeBlockHeader);
    p.drawPath(band.intersected(top)); // the box's border, under the band
    // At a height of 30 this is y = 29.5, the centre of the band's last pixel row.
    p.drawLine(QPointF(frame.left(), headerHeight - 0.5), QPointF(frame.right(), headerHeight - 0.5));
}

void CodeBlockView::copy()
{
    // Takes the code given to the constructor, not the text of the document.
    QGuiApplication::clipboard()->setText(code_);
    common::showSnackBar(this, QStringLiteral("코드가 클립보드에 복사되었습니다."), 1000ms);
}

} // namespace vantorel::rich_text
