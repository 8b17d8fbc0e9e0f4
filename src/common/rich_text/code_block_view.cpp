#include "common/rich_text/code_block_view.h"

#include "common/rich_text/code_highlighter.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/snack_bar.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::rich_text {

using namespace std::chrono_literals;

CodeBlockView::CodeBlockView(const QString& language, const QString& code, QWidget* parent)
    : QFrame(parent), language_(language.trimmed()), code_(code)
{
    setObjectName(QStringLiteral("codeBlock"));
    // Painted here rather than by style sheets: an answer can hold dozens
    // of blocks and is rebuilt for every streamed chunk.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (!language_.isEmpty()) {
        auto* header = new QWidget(this);
        header->setObjectName(QStringLiteral("codeBlockHeader"));
        header->setFixedHeight(30);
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
        copyButton->setIcon(common::icons::icon(common::icons::material::contentCopy, common::palette::codeBlockLabel));
        copyButton->setIconSize({16, 16});
        copyButton->setAutoRaise(true);
        copyButton->setCursor(Qt::PointingHandCursor);
        connect(copyButton, &QToolButton::clicked, this, &CodeBlockView::copy);
        row->addWidget(name);
        row->addStretch();
        row->addWidget(copyButton);
        layout->addWidget(header);
    }

    body_ = new QPlainTextEdit(this);
    body_->setObjectName(QStringLiteral("codeBody"));
    body_->setReadOnly(true);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body_->setLineWrapMode(QPlainTextEdit::NoWrap);
    body_->setFrameShape(QFrame::NoFrame);
    QPalette bodyPalette = body_->palette();
    bodyPalette.setColor(QPalette::Base, Qt::transparent);
    body_->setPalette(bodyPalette);
    body_->viewport()->setAutoFillBackground(false);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    body_->setFont(mono);
    body_->setPlainText(code_);
    new CodeHighlighter(language_, body_->document());
    // As tall as its lines, plus a horizontal scroll bar's room for long ones.
    const QFontMetrics metrics(mono);
    const int lines = std::max(1, int(body_->document()->blockCount()));
    const int scrollRoom = body_->horizontalScrollBar() ? 14 : 0;
    body_->setFixedHeight(lines * metrics.lineSpacing() + 2 * int(body_->document()->documentMargin()) + 8 + scrollRoom);
    layout->addWidget(body_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeBlockView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(common::palette::codeBlockBorder);
    p.setBrush(common::palette::codeBlockFill);
    p.drawRoundedRect(frame, 6, 6);
    if (header_) {
        QPainterPath band;
        band.addRoundedRect(frame, 6, 6);
        QPainterPath top;
        top.addRect(QRectF(frame.left(), frame.top(), frame.width(), header_->height()));
        p.fillPath(band.intersected(top), common::palette::codeBlockHeader);
        p.drawLine(QPointF(frame.left(), header_->height() + 0.5), QPointF(frame.right(), header_->height() + 0.5));
    }
}

void CodeBlockView::copy()
{
    QGuiApplication::clipboard()->setText(code_);
    common::showSnackBar(this, QStringLiteral("코드가 클립보드에 복사되었습니다."), 1000ms);
}

} // namespace vantorel::rich_text
