/*
 * Splits object paths at "/" and joins them again, to clean them up, to percent-encode them or to
 * look for dot segments. Each function stands alone; encodedPath does not normalize, so "a//b"
 * keeps its empty segment.
 */
#include "backend/storage/storage_path.h"

#include <QStringList>
#include <QUrl>

namespace vantorel::backend::storage {

QString normalizedPath(const QString& path)
{
    QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.join(QLatin1Char('/'));
}

QString encodedPath(const QString& path)
{
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments) {
        // Percent-encoding leaves "." as it is, so a segment made of dots alone needs its own
        // case; "a.b" keeps its dot.
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            segment.replace(QLatin1Char('.'), QLatin1String("%2E"));
        else
            segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    return segments.join(QLatin1Char('/'));
}

bool hasDotSegment(const QString& path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    return segments.contains(QLatin1String(".")) || segments.contains(QLatin1String(".."));
}

} // namespace vantorel::backend::storage
