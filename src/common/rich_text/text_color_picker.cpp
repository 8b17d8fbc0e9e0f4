/*
 * Offers text and background colours for the selection in a dialog of two tile grids, and shows
 * the current pair on a small toolbar icon. A clicked tile hands its option to a callback that
 * formats the selection through the controller and then accepts the dialog. The dialog reads the
 * selection's style once, while it is being built, so its marked tiles do not follow later
 * changes; the icon reads it again at each paint and repaints on selectionChanged. Both keep a
 * plain reference to the controller, which therefore has to outlive them.
 */
#include "common/rich_text/text_color_picker.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/app_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace vantorel::rich_text {

namespace {

QColor toQColor(text_colors::Argb argb)
{
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would drop it and
    // make the colour opaque.
    return QColor::fromRgba(argb);
}

std::optional<QString> currentHex(const RichTextController& c, const char16_t* key)
{
    // An empty result is what makes paletteWrap mark the default tile.
    return text_colors::attributeHexValue(c.selectionStyle().value(key));
}

// Tiles in rows of up to eight, 8 px apart.
QWidget* paletteWrap(const std::array<ColorOption, 10>& palette, const std::optional<QString>& current,
                     bool isBackground, const std::function<void(const ColorOption&)>& choose, QWidget* parent)
{
    auto* wrap = new QWidget(parent);
    auto* grid = new QGridLayout(wrap);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const ColorOption& option = palette[i];
        // Colours are compared as text, so both sides must be in the form colorToHex writes. An
        // empty current matches just the entry without a colour, and a colour that is not in the
        // palette leaves the whole grid unmarked.
        const bool selected = option.color ? current == text_colors::colorToHex(*option.color) : !current;
        auto* tile = new ColorTile(option, isBackground, selected, wrap);
        tile->setObjectName(QStringLiteral("%1ColorTile%2").arg(isBackground ? "background" : "text").arg(i));
        // The option and the callback are captured by value, so the connection does not depend on
        // the arguments of this call. With wrap as context, it ends when the grid is destroyed.
        QObject::connect(tile, &QAbstractButton::clicked, wrap, [choose, option] { choose(option); });
        // With ten entries, indexes 0 to 7 fill the first row; 8 and 9 land in row 1, columns 0
        // and 1.
        grid->addWidget(tile, int(i / 8), int(i % 8));
    }
    // Column 8 holds no tile. It takes up the spare width, so the tiles stay together at the left
    // instead of spreading out.
    grid->setColumnStretch(8, 1);
    return wrap;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 600; background: transparent;"));
    return label;
}

} // namespace

const std::array<ColorOption, 10>& textColorPalette()
{
    // Built once, on the first call. An entry's index fixes both its place in the grid and its
    // object name (index 3 is textColorTile3), so reordering entries changes both.
    static const std::array<ColorOption, 10> palette{{
        {QStringLiteral("기본"), std::nullopt},
        {QStringLiteral("회색"), 0xFF828282},
        {QStringLiteral("갈색"), 0xFFAD6E3B},
        {QStringLiteral("주황색"), 0xFFD9712B},
        {QStringLiteral("노란색"), 0xFFC99A1A},
        {QStringLiteral("녹색"), 0xFF588B3E},
        {QStringLiteral("파란색"), 0xFF2B83A4},
        {QStringLiteral("보라색"), 0xFF6C5B9C},
        {QStringLiteral("분홍색"), 0xFFA44E88},
        {QStringLiteral("빨간색"), 0xFFB54646},
    }};
    return palette;
}

const std::array<ColorOption, 10>& backgroundColorPalette()
{
    static const std::array<ColorOption, 10> palette{{
        {QStringLiteral("기본 배경"), std::nullopt},
        {QStringLiteral("회색 배경"), 0xFFEBECED},
        {QStringLiteral("갈색 배경"), 0xFFF3E4DA},
        {QStringLiteral("주황색 배경"), 0xFFFBE5D0},
        {QStringLiteral("노란색 배경"), 0xFFFDF3C9},
        {QStringLiteral("녹색 배경"), 0xFFE3F4E1},
        {QStringLiteral("파란색 배경"), 0xFFE1F0F9},
        {QStringLiteral("보라색 배경"), 0xFFEDE9F7},
        {QStringLiteral("분홍색 배경"), 0xFFF9E6F1},
        {QStringLiteral("빨간색 배경"), 0xFFFDE1E5},
    }};
    return palette;
}

void applyColorOption(RichTextController& controller, const ColorOption& option, bool isBackground)
{
    const QString key = isBackground ? QStringLiteral("background") : QStringLiteral("color");
    // An option without a colour passes a default-constructed OrderedJson, which asks the
    // controller to remove the attribute; the others pass their hex text.
    controller.formatSelection(key, option.color ? OrderedJson(text_colors::colorToHex(*option.color)) : OrderedJson());
}

QColor contrastingLetterColor(const QColor& fill)
{
    // Undoes the sRGB transfer curve, because luminance has to be summed from linear light. Mid
    // grey (128, 128, 128) comes out near 0.22 and so gets a white letter, although its raw
    // channels are just above one half. The weights below add up to 1, which keeps the result
    // between 0 and 1.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance =
        0.2126 * linear(fill.redF()) + 0.7152 * linear(fill.greenF()) + 0.0722 * linear(fill.blueF());
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QDialog* showTextAndBackgroundColorPicker(QWidget* parent, RichTextController& controller)
{
    const std::optional<QString> text = currentHex(controller, u"color");
    const std::optional<QString> background = currentHex(controller, u"background");

    auto* dialog = new common::AppDialog(parent);
    dialog->setObjectName(QStringLiteral("textColorPicker"));
    dialog->setCornerRadius(12);
    dialog->setPadding(16);
    // Appended to the sheet the dialog already has, since setStyleSheet replaces the whole text
    // and would otherwise lose its other rules.
    dialog->setStyleSheet(dialog->styleSheet()
                          + QStringLiteral("QFrame#appDialogCard { background: %1; }").arg(common::palette::colorPickerCard.name()));
    dialog->setCardMinimumSize(QSize(200, 0));
    // Keeps the card smaller than the window: 1000 by 700 allows at most 968 by 652. Without a
    // valid window size no maximum is set.
    if (const QSize window = dialog->windowSize(); window.isValid())
        dialog->setCardMaximumSize(QSize(window.width() - 32, window.height() - 48));

    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Makes one handler per grid, with the attribute to write fixed by isBackground. The format is
    // applied before accept(), so whoever listens to finished() already finds the selection
    // changed.
    auto choose = [dialog, &controller](bool isBackground) {
        return [dialog, &controller, isBackground](const ColorOption& option) {
            applyColorOption(controller, option, isBackground);
            dialog->accept();
        };
    };
    column->addWidget(heading(QStringLiteral("텍스트 색상"), body));
    column->addSpacing(8);
    column->addWidget(paletteWrap(textColorPalette(), text, false, choose(false), body));
    column->addSpacing(18);
    column->addWidget(heading(QStringLiteral("배경 색상"), body));
    column->addSpacing(8);
    column->addWidget(paletteWrap(backgroundColorPalette(), background, true, choose(true), body));
    dialog->setBody(body);
    // open() returns at once and does not block as exec() would, so the caller gets a dialog that
    // is still showing and has to learn the outcome from its signals.
    dialog->open();
    return dialog;
}

ColorTile::ColorTile(const ColorOption& option, bool isBackground, bool selected, QWidget* parent)
    : QAbstractButton(parent), option_(option), background_(isBackground), selected_(selected)
{
    setToolTip(option.label);
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
}

QColor ColorTile::fillColor() const
{
    // Only a background tile with a colour is filled with it. Text tiles keep the neutral fill and
    // show their colour in the letter.
    return background_ && option_.color ? toQColor(*option_.color) : common::palette::colorPickerTile;
}

QColor ColorTile::letterColor() const
{
    if (!option_.color)
        return Qt::white;
    // On a background tile the letter is chosen for legibility against the fill; on a text tile it
    // is the sample itself.
    return background_ ? contrastingLetterColor(toQColor(*option_.color)) : toQColor(*option_.color);
}

void ColorTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = selected_ ? 2 : 1;
    p.setPen(QPen(selected_ ? common::themecolors::blue : common::palette::colorPickerTileBorder, border));
    p.setBrush(fillColor());
    // The pen is centred on the outline, so insetting by half its width keeps the whole stroke
    // inside the widget. With a border of 2 the path runs from 1 to 35 and the stroke covers 0 to
    // 36.
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(letterColor());
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
}

ColorPickerIcon::ColorPickerIcon(RichTextController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setFixedSize(20, 20);
    // update() has several overloads; qOverload<> picks the one without arguments.
    connect(&controller, &RichTextController::selectionChanged, this, qOverload<>(&QWidget::update));
}

QColor ColorPickerIcon::letterColor() const
{
    const auto c = text_colors::colorFromAttributeValue(controller_.selectionStyle().value(u"color"));
    return c ? toQColor(*c) : QColor(Qt::white);
}

std::optional<QColor> ColorPickerIcon::barColor() const
{
    const auto c = text_colors::colorFromAttributeValue(controller_.selectionStyle().value(u"background"));
    // No colour is passed on as an empty optional, not as a neutral colour, so that paintEvent can
    // draw the outlined empty bar instead.
    return c ? std::optional<QColor>(toQColor(*c)) : std::nullopt;
}

void ColorPickerIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(letterColor());
    p.drawText(QRect(0, 0, 20, 14), Qt::AlignCenter, QStringLiteral("A"));
    // At the fixed height of 20 the bar covers y from 13 to 19 and x from 1 to 19, leaving one
    // pixel free below and at each side.
    const QRectF bar(1, height() - 1 - 6, 18, 6);
    if (const auto fill = barColor()) {
        // The letter's pen is still set here and would outline the bar.
        p.setPen(Qt::NoPen);
        p.setBrush(*fill);
    } else {
        p.setPen(QPen(common::palette::colorPickerEmptyBarBorder, 1));
        p.setBrush(common::palette::colorPickerEmptyBar);
    }
    p.drawRoundedRect(bar, 3, 3);
}

} // namespace vantorel::rich_text
