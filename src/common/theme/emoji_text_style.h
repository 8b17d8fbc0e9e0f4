#pragma once

#include <QProxyStyle>

namespace vantorel::common {

// The application's widget style: the platform's, except that the texts of
// labels, buttons, tabs and check boxes set their emoji runs (emojiRuns) in
// the emoji face, so "‼️" is drawn as the emoji and not as "!!".
class EmojiTextStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

} // namespace vantorel::common
