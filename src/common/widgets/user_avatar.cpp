#include "common/widgets/user_avatar.h"

#include "common/theme/app_icons.h"
#include "common/widgets/network_image.h"

#include <QLabel>

namespace vantorel::common {

namespace {
const QString noPicture = QStringLiteral("undefined");

QLabel* circle(int diameter, const AvatarLook& look, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("userAvatar"));
    // The size is fixed because the corner radius is half of it; at another size the label would
    // not be a circle.
    label->setFixedSize(diameter, diameter);
    label->setAlignment(Qt::AlignCenter);
    styleAvatar(label, diameter, look);
    return label;
}
} // namespace

std::optional<QString> avatarPicture(const std::optional<QString>& avatarUrl, bool hasAvatar)
{
    // The marker is compared exactly, so any other non-empty text counts as an address.
    if (!hasAvatar || !avatarUrl || avatarUrl->isEmpty() || *avatarUrl == noPicture)
        return std::nullopt;
    return avatarUrl;
}

QString avatarInitial(const QString& name, const QString& fallback)
{
    return name.isEmpty() ? fallback : name.left(1).toUpper();
}

void styleAvatar(QLabel* label, int diameter, const AvatarLook& look)
{
    // Replaces the label's whole style sheet. Colours are written as #rrggbb, without their alpha,
    // and a diameter of 40 gives a radius of 20.
    QString sheet = QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                        .arg(look.fill.name(), look.foreground.name())
                        .arg(diameter / 2);
    if (look.bold)
        sheet += QStringLiteral(" font-weight: bold;");
    if (look.textPixelSize > 0)
        sheet += QStringLiteral(" font-size: %1px;").arg(look.textPixelSize);
    label->setStyleSheet(sheet);
}

QLabel* roundAvatar(int diameter, const QString& text, const std::optional<QString>& picture, const AvatarLook& look,
                    QWidget* parent)
{
    QLabel* label = circle(diameter, look, parent);
    label->setText(text);
    if (picture)
        loadNetworkImage(label, *picture, diameter);
    return label;
}

QLabel* personAvatar(int diameter, const std::optional<QString>& picture, QWidget* parent)
{
    QLabel* label = circle(diameter, {.fill = Qt::white, .foreground = themecolors::grey600}, parent);
    // The glyph takes two thirds of the circle, 32 of 48 pixels; multiplying first keeps the
    // integer division from giving 0.
    label->setPixmap(icons::pixmap(icons::material::person, diameter * 2 / 3, themecolors::grey600,
                                   label->devicePixelRatioF()));
    if (picture)
        loadNetworkImage(label, *picture, diameter);
    return label;
}

} // namespace vantorel::common
