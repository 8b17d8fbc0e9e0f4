#pragma once

#include <QColor>
#include <QString>

// The automation workspace's own colours and sizes, in one place.
namespace vantorel::automation::style {

inline const QColor grey400{0xBD, 0xBD, 0xBD};
inline const QColor grey600{0x75, 0x75, 0x75};
inline const QColor grey700{0x61, 0x61, 0x61};
inline const QColor grey800{0x42, 0x42, 0x42};
inline const QColor grey900{0x21, 0x21, 0x21};
inline const QColor blue{0x21, 0x96, 0xF3};
inline const QColor lightBlue{0x03, 0xA9, 0xF4};
inline const QColor green{0x4C, 0xAF, 0x50};
inline const QColor red{0xF4, 0x43, 0x36};

// "rgba(r,g,b,a)" for style sheets.
inline QString css(const QColor& c, double opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

// The variables overlay.
inline constexpr int overlayMaxWidth = 300;
inline constexpr int overlayMaxHeight = 400;
inline constexpr int overlayBodyMaxHeight = 320;
inline constexpr int overlayValueLines = 3;
inline constexpr int overlayValueLimit = 100;

} // namespace vantorel::automation::style
