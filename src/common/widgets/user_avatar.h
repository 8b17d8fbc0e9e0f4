#pragma once

#include "common/theme/app_theme.h"

#include <QColor>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace vantorel::common {

// How a round avatar looks without its picture: the circle's fill and the
// letter (or glyph) on it.
struct AvatarLook {
    QColor fill = themecolors::blue;
    QColor foreground = Qt::white;
    int textPixelSize = 0; // 0 keeps the label's font size
    bool bold = true;
};

// The picture of a profile: its avatar_url when the profile has one and the
// address is set and not "undefined" (the stored marker of no picture).
std::optional<QString> avatarPicture(const std::optional<QString>& avatarUrl, bool hasAvatar = true);
// The letter of a name: its first character in upper case, `fallback` for an empty name.
QString avatarInitial(const QString& name, const QString& fallback = QStringLiteral("U"));

// A round label of `diameter` pixels, named "userAvatar": `text` on the look's
// fill, covered by the picture at `picture` once it is loaded (without blocking).
QLabel* roundAvatar(int diameter, const QString& text, const std::optional<QString>& picture,
                    const AvatarLook& look = {}, QWidget* parent = nullptr);
// The same with the person glyph (grey 600 on white) in place of a letter.
QLabel* personAvatar(int diameter, const std::optional<QString>& picture, QWidget* parent = nullptr);

// Makes `label` a circle of `diameter` in the look (its text and picture are left as they are).
void styleAvatar(QLabel* label, int diameter, const AvatarLook& look);

} // namespace vantorel::common
