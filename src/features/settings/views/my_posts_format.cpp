/*
 * Turns a post's time, its Delta content and the page's width into what the card grids show; each
 * function works from its arguments alone and keeps no state.
 */
#include "features/settings/views/my_posts_format.h"

#include <QJsonObject>
#include <algorithm>

namespace vantorel::settings {

namespace {
constexpr int gap = 10;
}

QString formatDateTime(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("방금 전");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("분 전");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("시간 전");
    if (seconds < 7 * 86400)
        return QString::number(seconds / 86400) + QStringLiteral("일 전");
    return time.toString(QStringLiteral("yyyy.MM.dd"));
}

QString getTextContent(const QJsonArray& content)
{
    for (const QJsonValue& op : content) {
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (insert.isString() && !insert.toString().trimmed().isEmpty())
            return insert.toString();
    }
    return {};
}

GridShape gridShape(int width, int maxCell)
{
    const int inner = std::max(1, width - 2 * gap);
    const int step = maxCell + gap;
    // Rounds (inner + gap) / step up, as n cells of full width take n * step - gap. Width 830
    // leaves 810 inside: 820 / 410 gives 2 columns of 400. At 840 a third column starts and the
    // cells drop to 266.
    const int columns = std::max(1, (inner + gap + step - 1) / step);
    return {columns, std::max(1, (inner - gap * (columns - 1)) / columns)};
}

} // namespace vantorel::settings
