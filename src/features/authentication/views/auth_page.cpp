/*
 * Builds the grey page, the white card and the small widgets that the authentication pages are put
 * together from, and moves between pages through the navigator found from a given widget. A page
 * calls makeCard first and uses the returned column's parentWidget(), which is the card, as the
 * parent of what it adds. Widgets come back as plain pointers that belong to their Qt parent, so
 * callers do not delete them. Nothing is remembered between calls: the navigation helpers look the
 * router up anew and cope with there being none.
 */
#include "features/authentication/views/auth_page.h"

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "common/services/navigator.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication::page {

namespace {
constexpr int fieldWidth = 250;
constexpr int errorPixelSize = 12;
constexpr int linkArrowSize = 16;
constexpr int backArrowSize = 24;
constexpr int trailingIconSize = 20;
const QColor pageGrey = common::themecolors::grey200;
// QLabel is a QFrame as well, so without the object name in the selector the background and the
// radius would also reach the labels inside the card. The name has to match the one makeCard sets.
const QString cardStyle = QStringLiteral("QFrame#authCard { background: white; border-radius: 16px; }");
const QString fieldStyle = QStringLiteral(
    "QLineEdit { border: none; border-bottom: 1px solid %1; background: transparent; padding: 6px 2px; }"
    "QLineEdit:focus { border-bottom: 2px solid %2; }")
                               .arg(common::palette::authUnderline.name(), common::palette::authAccent.name());
const QString linkStyle = QStringLiteral(
    "QPushButton { border: none; background: transparent; color: %1; padding: 0; }")
                              .arg(common::palette::authAccent.name());
} // namespace

// Call it once for a page that has no layout yet: the grid made here becomes the page's layout,
// and Qt accepts one layout per widget.
QVBoxLayout* makeCard(QWidget* page, QSize minimum, QSize maximum)
{
    // A child widget does not fill itself with its Window colour by default; without this the grey
    // would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, pageGrey);
    page->setPalette(palette);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("authCard"));
    card->setStyleSheet(cardStyle);
    card->setMinimumSize(minimum);
    card->setMaximumSize(maximum);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(common::palette::softShadow);
    card->setGraphicsEffect(shadow);

    auto* outer = new QGridLayout(page);
    // With an alignment the card keeps its own size in the middle of the cell instead of being
    // stretched to fill it.
    outer->addWidget(card, 0, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    return column;
}

QLabel* title(const QString& text, QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* greyLine(const QString& text, QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    // The colour is the label's whole style sheet, so a caller that sets another one replaces it,
    // and an empty one brings the default colour back. The pixel size is kept in the font and
    // survives both.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(common::palette::authHint.name()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLineEdit* field(const QString& objectName, const QString& hint, QWidget* parent, bool hidden)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setFixedWidth(fieldWidth);
    edit->setStyleSheet(fieldStyle);
    if (hidden)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* fieldError(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFixedWidth(fieldWidth);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(errorPixelSize);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(common::themecolors::red700.name()));
    // Same height as setFieldError gives an empty text, so the first refresh of a page does not
    // move the card.
    label->setFixedHeight(label->fontMetrics().height() + 2);
    return label;
}

void setFieldError(QLabel* label, const QString& text)
{
    label->setText(text);
    // A message longer than the line takes a second one.
    const int lines = text.isEmpty() ? 1 : qMax(1, label->heightForWidth(label->width()) / label->fontMetrics().height());
    // The division rounds down and qMax keeps at least one line. With 15 pixel lines, a message
    // that needs 30 pixels gives 30 / 15 = 2 lines and a height of 32; an empty text gives 17.
    label->setFixedHeight(lines * label->fontMetrics().height() + 2);
}

// The column must already be set on a widget, as makeCard's is, because the question and the link
// take their parent from it. The stretches on both sides keep the pair centred.
QPushButton* linkRow(QVBoxLayout* column, const QString& question, const QString& linkText,
                     const QString& linkObjectName)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addStretch();
    auto* parent = column->parentWidget();
    row->addWidget(new QLabel(question, parent));
    auto* link = new QPushButton(linkText, parent);
    link->setObjectName(linkObjectName);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(linkStyle);
    link->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    link->setIcon(common::icons::icon(common::icons::material::arrowForward, common::themecolors::lightBlue));
    link->setIconSize(QSize(linkArrowSize, linkArrowSize));
    row->addWidget(link);
    row->addStretch();
    column->addLayout(row);
    return link;
}

QPushButton* backArrow(const QString& objectName, QWidget* parent)
{
    auto* back = new QPushButton(parent);
    back->setObjectName(objectName);
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(common::icons::icon(common::icons::material::arrowBack, Qt::black));
    back->setIconSize(QSize(backArrowSize, backArrowSize));
    back->setFixedSize(backArrowSize + 8, backArrowSize + 8);
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    return back;
}

// Meant to be called once per field, since the row made here becomes the field's own layout.
QPushButton* trailingButton(QLineEdit* field, const QString& objectName)
{
    auto* button = new QPushButton(field);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus in the field, so typing can go on, and Tab passes the
    // button by.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(trailingIconSize, trailingIconSize));
    button->setFixedSize(trailingIconSize + 8, trailingIconSize + 8);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(button, 0, Qt::AlignVCenter);
    // Just the right margin changes: it becomes the button's width, 20 + 8 = 28 pixels, so long
    // text ends before the icon.
    QMargins margins = field->textMargins();
    margins.setRight(button->width());
    field->setTextMargins(margins);
    return button;
}

QLabel* iconLabel(common::icons::Glyph glyph, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    common::icons::setLabelIcon(label, glyph, size, color);
    return label;
}

void go(QWidget* from, const QString& location)
{
    if (common::Navigator* router = common::Navigator::of(from))
        router->go(location);
}

// Takes `page` over from the caller. Without a router nobody would show or own it, so it is
// deleted here; callers must not use the pointer afterwards.
void push(QWidget* from, QWidget* page)
{
    common::Navigator* router = common::Navigator::of(from);
    if (!router) {
        delete page;
        return;
    }
    // The pushed page's result is not used; the router keeps the page until it is popped.
    async::runDetached([router = QPointer<common::Navigator>(router), page]() -> QCoro::Task<> {
        if (router)
            co_await router->push(page);
    }, "push page");
}

void pop(QWidget* from)
{
    if (common::Navigator* router = common::Navigator::of(from))
        router->pop();
}

// The router is looked up once, before the first pop, because `from` may sit on one of the pages
// being closed. The loop relies on pop lowering the count: with three pages pushed it runs three
// times.
void popToFirst(QWidget* from)
{
    common::Navigator* router = common::Navigator::of(from);
    while (router && router->pushedCount() > 0)
        router->pop();
}

int pushedCount(QWidget* from)
{
    const common::Navigator* router = common::Navigator::of(from);
    return router ? router->pushedCount() : 0;
}

void snack(QWidget* context, const QString& message, common::SnackBarColor color)
{
    common::showSnackBar(context, message, color);
}

} // namespace vantorel::authentication::page
