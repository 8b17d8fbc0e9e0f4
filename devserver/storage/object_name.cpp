#include "devserver/storage/object_name.h"

#include <QStringList>

namespace vantorel::devserver {

namespace {

bool isSafeSegment(QStringView segment)
{
    return !segment.isEmpty() && segment != u"." && segment != u".." && !segment.contains(QLatin1Char('\\')) &&
           !segment.contains(QChar(0));
}

} // namespace

bool isSafeObjectName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QStringView segment : QStringView(name).split(QLatin1Char('/')))
        if (!isSafeSegment(segment))
            return false;
    return true;
}

bool isSafeBucketId(const QString& bucket) { return !bucket.contains(QLatin1Char('/')) && isSafeSegment(bucket); }

} // namespace vantorel::devserver
