/*
 * Turns a glyph, a font and code point pair, into a font, a string, a pixmap or an icon. Pixmaps
 * and icons share paintGlyph, which gets its font from iconFont, and that registers the bundled
 * faces when needed. An icon keeps the glyph and its colours and paints anew for each request,
 * while a pixmap is fixed at the size and ratio it was made for.
 */
#include "common/theme/app_icons.h"

#include "common/theme/app_fonts.h"

#include <QFontMetricsF>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>

namespace vantorel::common::icons {

namespace {

struct FontFace {
    QString path;
    QString styleName;
    QFont::Weight weight;
};

// Style name and weight tell apart faces that share a family name. Material leaves the switch for
// the final return, so there is a result for every path.
FontFace face(IconFont font)
{
    switch (font) {
    case IconFont::faSolid:
        return {QStringLiteral(":/fonts/fa-solid-900.ttf"), QStringLiteral("Solid"), QFont::Black};
    case IconFont::faRegular:
        return {QStringLiteral(":/fonts/fa-regular-400.ttf"), QStringLiteral("Regular"), QFont::Normal};
    case IconFont::material:
        break;
    }
    return {QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"), QStringLiteral("Regular"), QFont::Normal};
}

constexpr qreal disabledOpacity = 0.38;

// Paints the glyph centred in `rect`, shrunk when a wide glyph (Font Awesome's
// are up to 1.25 em) would not fit its width.
void paintGlyph(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color)
{
    const int side = int(qMin(rect.width(), rect.height()));
    if (side <= 0)
        return;
    QFont font = iconFont(glyph.font, side);
    const QString text = glyphText(glyph);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    // With a side of 20 in a rect 20 wide, an advance of 25 gives 20 * 20 / 25 = 16 pixels.
    if (advance > rect.width())
        font.setPixelSize(qMax(1, int(side * rect.width() / advance)));
    // The painter may belong to the caller, so its font, pen and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

// Only the disabled mode changes the colour; the other modes and the on/off state look alike.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(Glyph glyph, QColor color, QColor disabled) : glyph_(glyph), color_(color), disabled_(disabled) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        paintGlyph(*painter, rect, glyph_, mode == QIcon::Disabled ? disabled_ : color_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels here: QIcon::pixmap(size, ratio) asks for size * ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const qreal ratio = scale > 0 ? scale : 1.0;
        QPixmap out(size);
        out.fill(Qt::transparent);
        out.setDevicePixelRatio(ratio);
        QPainter painter(&out);
        // The pixmap's ratio is already set, so painting uses logical units: a size of 40 at ratio
        // 2 is a rect of 20.
        paintGlyph(painter, QRectF(QPointF(), QSizeF(size) / ratio), glyph_, mode == QIcon::Disabled ? disabled_ : color_);
        return out;
    }

    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }
    QString key() const override { return QStringLiteral("vantorel-glyph"); }

private:
    Glyph glyph_;
    QColor color_;
    QColor disabled_;
};

} // namespace

QFont iconFont(IconFont font, int pixelSize)
{
    loadAppFonts();
    const FontFace f = face(font);
    // Normally just a lookup, as loadAppFonts has registered the path. If the face could not be
    // loaded, the list is empty and value(0) gives an empty name instead of failing.
    const QStringList families = addFontFace(f.path);
    QFont out(families.value(0));
    out.setStyleName(f.styleName);
    out.setWeight(f.weight);
    out.setPixelSize(qMax(1, pixelSize));
    out.setStyleStrategy(QFont::NoFontMerging); // a missing glyph stays missing, never another font's
    out.setHintingPreference(QFont::PreferNoHinting);
    return out;
}

bool hasGlyph(Glyph glyph)
{
    return QFontMetrics(iconFont(glyph.font, 24)).inFontUcs4(glyph.codePoint);
}

QString glyphText(Glyph glyph)
{
    // The length of 1 is needed because a single code point has no terminator.
    return QString::fromUcs4(&glyph.codePoint, 1);
}

QPixmap pixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap out(QSize(size, size) * ratio);
    out.fill(Qt::transparent);
    // Must come before the painter is opened, so that the glyph is drawn in `size` units and fills
    // the larger pixel area.
    out.setDevicePixelRatio(ratio);
    QPainter painter(&out);
    paintGlyph(painter, QRectF(0, 0, size, size), glyph, color);
    return out;
}

QIcon icon(Glyph glyph, const QColor& color, const QColor& disabledColor)
{
    QColor disabled = disabledColor;
    // An invalid colour means none was given. The fade multiplies the existing alpha: 0.5 becomes
    // 0.5 * 0.38 = 0.19.
    if (!disabled.isValid()) {
        disabled = color;
        disabled.setAlphaF(color.alphaF() * disabledOpacity);
    }
    // QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, color, disabled));
}

void setLabelIcon(QLabel* label, Glyph glyph, int size, const QColor& color)
{
    // Drawn for the label's ratio at this moment; call again if the label moves to a screen with
    // another ratio.
    label->setPixmap(pixmap(glyph, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
}

} // namespace vantorel::common::icons
