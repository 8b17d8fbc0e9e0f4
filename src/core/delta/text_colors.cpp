/*
 * Turns stored colour text into a 0xAARRGGBB value and back into "#rrggbb". attributeHexValue
 * reads through colorFromAttributeValue, which tries one notation after another and stops at the
 * first that parses. Text that fits none gives nullopt rather than an exception.
 */
#include "core/delta/text_colors.h"

#include <QRegularExpression>
#include <algorithm>

namespace vantorel::text_colors {

namespace {

std::optional<quint64> hexNumber(QStringView digits)
{
    // Sixteen digits of four bits fill a quint64 exactly, so the loop below cannot overflow.
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        // isDigit() also accepts digits of other scripts; without the ASCII bound, subtracting '0'
        // from one would give a wrong value.
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                    : (c >= u'a' && c <= u'f')         ? c.unicode() - 'a' + 10
                    : (c >= u'A' && c <= u'F')         ? c.unicode() - 'A' + 10
                                                       : -1;
        if (d < 0)
            return std::nullopt;
        // "1f" gives 1, then 1 * 16 + 15 = 31.
        value = value * 16 + quint64(d);
    }
    return value;
}

} // namespace

QString colorToHex(Argb color)
{
    // The mask drops alpha and the zero fill keeps six digits: 0xFF00000A becomes "#00000a".
    return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toLower();
}

std::optional<Argb> parseHexColor(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QStringView digits = QStringView(t).mid(1);
    const std::optional<quint64> value = hexNumber(digits);
    if (!value)
        return std::nullopt;
    // Six digits carry no alpha, so it is set to FF: "#102030" gives 0xFF102030. Other lengths,
    // such as "#fff", end in nullopt.
    if (digits.size() == 6)
        return Argb(0xFF000000u | quint32(*value));
    if (digits.size() == 8)
        return Argb(*value);
    return std::nullopt;
}

std::optional<Argb> parseCssColor(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("rgba?\\(([^)]+)\\)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QStringList parts = m.captured(1).split(QLatin1Char(','));
    if (parts.size() < 3)
        return std::nullopt;
    quint32 channels[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qlonglong v = parts[i].trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // The mask keeps a channel from spilling into its neighbours when they are packed: 300
        // becomes 44, -1 becomes 255.
        channels[i] = quint32(v) & 0xFF;
    }
    double opacity = 1;
    if (parts.size() > 3) {
        bool ok = false;
        const double o = parts[3].trimmed().toDouble(&ok);
        if (ok)
            opacity = std::clamp(o, 0.0, 1.0);
    }
    // An opacity of 0.5 gives 127.5, rounded to 128, so rgba(255,0,0,0.5) packs to 0x80FF0000.
    const quint32 alpha = quint32(std::lround(opacity * 255));
    return Argb(alpha << 24 | channels[0] << 16 | channels[1] << 8 | channels[2]);
}

std::optional<Argb> colorFromAttributeValue(const OrderedJson& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString& text = value.stringRef();
    if (text.toLower() == QLatin1String("transparent"))
        return std::nullopt;
    if (const auto c = parseHexColor(text))
        return c;
    if (const auto c = parseCssColor(text))
        return c;
    if (text.startsWith(QLatin1String("0x"))) {
        // No alpha is filled in here, unlike six-digit hex: "0x112233" has alpha 0, and
        // attributeHexValue then gives none.
        if (const auto v = hexNumber(QStringView(text).mid(2)))
            return Argb(*v & 0xFFFFFFFFu);
    }
    return std::nullopt;
}

std::optional<QString> attributeHexValue(const OrderedJson& value)
{
    const std::optional<Argb> c = colorFromAttributeValue(value);
    // Alpha must be tested before colorToHex drops it, or "#00ff0000" would come out as solid
    // "#ff0000".
    if (!c || alphaOf(*c) == 0)
        return std::nullopt;
    return colorToHex(*c);
}

} // namespace vantorel::text_colors
