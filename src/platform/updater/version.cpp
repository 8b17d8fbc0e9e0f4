/*
 * Splits dotted version text into numbers and orders such lists part by part. Text with anything
 * else in it is rejected whole, not read up to the first bad part.
 */
#include "platform/updater/version.h"

#include <QStringList>
#include <algorithm>

namespace vantorel::platform {

std::optional<QList<qint64>> parseVersion(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QList<qint64> parts;
    for (const QString& part : trimmed.split(QLatin1Char('.'))) {
        // Any 18 digits fit in a qint64, so the conversion below cannot overflow. Empty parts rule
        // out "1..2" and "1.".
        const bool digitsOnly = !part.isEmpty() && part.size() <= 18
            && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
        if (!digitsOnly)
            return std::nullopt;
        parts.append(part.toLongLong());
    }
    return parts;
}

int compareVersions(const QList<qint64>& a, const QList<qint64>& b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // For 1.2 against 1.2.1 the third step compares 0 with 1 and gives -1.
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace vantorel::platform
