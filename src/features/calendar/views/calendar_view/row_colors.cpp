/*
 * Turns a user id into one of a fixed list of colours: the id's UTF-16 units are hashed and the
 * remainder by the palette size is the index.
 */
#include "features/calendar/views/calendar_view/row_colors.h"

namespace vantorel::calendar {

quint32 textHash(const QString& text)
{
    quint32 h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

const QList<QColor>& colorPalette()
{
    static const QList<QColor> palette = [] {
        QList<QColor> colors;
        // The order and number of entries decide every user's colour, so inserting or removing one
        // reassigns users.
        for (const QRgb rgb : {0x0F8644, 0x8B1FA9, 0xD20100, 0x3D4FB5, 0x636363, 0xFFB5E8, 0xB5DEFF, 0xB5FFB5, 0xFFE5B5,
                               0xE5B5FF, 0x1E88E5, 0x43A047, 0xE53935, 0x8E24AA, 0xFF6F00, 0x607D8B, 0x795548, 0x546E7A,
                               0x757575, 0x78909C, 0xFF4081, 0x00BCD4, 0xFFEB3B, 0x76FF03, 0xFF9100})
            colors.append(QColor::fromRgb(0xFF000000u | rgb));
        return colors;
    }();
    return palette;
}

// A hash of 52 gives 52 % 25 = 2, the third colour.
QColor colorForUser(const QString& userId)
{
    return colorPalette().at(int(textHash(userId) % quint32(colorPalette().size())));
}

} // namespace vantorel::calendar
