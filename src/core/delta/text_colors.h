#pragma once

#include "core/ordered_json.h"

#include <QString>
#include <optional>

// The "color" and "background" attributes of note text. Stored values come
// in several forms (hex with or without alpha, CSS rgb()/rgba(), 0x
// integers); the editor always writes "#rrggbb" in lower case.
namespace vantorel::text_colors {

// A colour as 0xAARRGGBB.
using Argb = quint32;

constexpr int alphaOf(Argb c) { return int(c >> 24); }
constexpr int redOf(Argb c) { return int((c >> 16) & 0xFF); }
constexpr int greenOf(Argb c) { return int((c >> 8) & 0xFF); }
constexpr int blueOf(Argb c) { return int(c & 0xFF); }

// "#" and the red, green, blue channels as two lower-case hex digits each; no alpha.
QString colorToHex(Argb color);
// "#RRGGBB" (opaque) or "#AARRGGBB", surrounding white space allowed.
std::optional<Argb> parseHexColor(const QString& text);
// The first rgb(...) or rgba(...) in the text: channels are integers taken
// modulo 256, an optional opacity is kept between 0 and 1 (1 when it is not a number).
std::optional<Argb> parseCssColor(const QString& text);
// Any stored form: "transparent" (any case) is none, then hex, CSS, "0x" integers.
std::optional<Argb> colorFromAttributeValue(const OrderedJson& value);
// The stored value in the written form, or none when absent, unreadable or fully transparent.
std::optional<QString> attributeHexValue(const OrderedJson& value);

} // namespace vantorel::text_colors
