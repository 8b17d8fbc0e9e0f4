#include "core/time.h"

#include <QRegularExpression>

namespace vantorel::timeutil {

QString toIso(const QDateTime& moment)
{
    const QDateTime fixed = moment.toOffsetFromUtc(moment.offsetFromUtc());
    QString text = fixed.toString(Qt::ISODateWithMs);
    // Qt writes "Z" for a zero offset; the system writes the offset itself.
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1), text += QStringLiteral("+00:00");
    return text;
}

namespace {

QRegularExpressionMatch matchIso(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    return pattern.match(text.trimmed());
}

} // namespace

TimeTextDetail detailOf(const QString& text)
{
    const auto m = matchIso(text);
    TimeTextDetail detail;
    if (!m.hasMatch())
        return detail;
    detail.hasZone = m.hasCaptured(8);
    if (m.hasCaptured(7))
        detail.microseconds = (m.captured(7) + QStringLiteral("000000")).mid(3, 3).toInt();
    return detail;
}

QString spacedTimeText(const QDateTime& moment, const TimeTextDetail& detail)
{
    const QDateTime shown = detail.hasZone ? moment.toUTC() : moment.toLocalTime();
    QString text = shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (detail.microseconds != 0)
        text += QStringLiteral("%1").arg(detail.microseconds, 3, 10, QLatin1Char('0'));
    if (detail.hasZone)
        text += QLatin1Char('Z');
    return text;
}

std::optional<QDateTime> parseIso(const QString& text)
{
    const auto m = matchIso(text);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.hasCaptured(7)) {
        const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
        msec = fraction.toInt();
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);

    int offset = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (digits.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
}

QString epochMsId() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

QString epochMsId(const QDateTime& moment) { return QString::number(moment.toMSecsSinceEpoch()); }

} // namespace vantorel::timeutil
