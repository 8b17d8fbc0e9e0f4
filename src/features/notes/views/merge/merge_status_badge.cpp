/*
 * Shows a status text as a coloured pill whose colour is picked once, at construction, from that
 * same text.
 */
#include "features/notes/views/merge/merge_status_badge.h"

#include "common/theme/app_theme.h"

namespace vantorel::notes {

namespace colors = common::themecolors;

// The match is exact and case-sensitive: "merged" gives green, while "Merged" falls through to
// grey.
QColor MergeStatusBadge::colorOf(const QString& status)
{
    if (status == QLatin1String("open"))
        return colors::blue;
    if (status == QLatin1String("merged"))
        return colors::green;
    if (status == QLatin1String("rejected"))
        return colors::red;
    return colors::grey;
}

MergeStatusBadge::MergeStatusBadge(const QString& status, QWidget* parent) : QLabel(status, parent)
{
    setObjectName(QStringLiteral("mergeStatusBadge"));
    setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 8px; padding: 1px 10px; "
                                 "font-size: 12px; font-weight: 600; }")
                      .arg(colorOf(status).name()));
    // Fixed in both directions, so a layout keeps the pill at its text's size instead of
    // stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace vantorel::notes
