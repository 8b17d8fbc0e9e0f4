/*
 * Converts between timestamp texts and QDateTime. readIso splits a text into parts without
 * checking the calendar; parseIso then validates them and builds the moment, while detailOf takes
 * from the same parts what a QDateTime cannot hold. spacedTimeText takes a moment and such a
 * detail and writes both out again.
 */
#include "core/time.h"


namespace vantorel::timeutil {

QString toIso(const QDateTime& moment)
{
    // A local QDateTime would be written without its offset; the fixed-offset copy keeps the
    // instant and makes Qt write one.
    const QDateTime fixed = moment.toOffsetFromUtc(moment.offsetFromUtc());
    QString text = fixed.toString(Qt::ISODateWithMs);
    // Qt writes "Z" for a zero offset; the system writes the offset itself.
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1), text += QStringLiteral("+00:00");
    return text;
}

namespace {

// The parts of a timestamp text: a date, an optional time with optional seconds
// and fraction, blank space, an optional zone, nothing else once trimmed.
struct IsoParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A view into the text given to readIso, so the parts must not outlive that text.
    QStringView fraction; // the fraction's digits, empty when none
    bool hasZone = false;
    int offset = 0; // seconds east of UTC; 0 for "Z"
    bool zoneInRange = true;
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads `count` ASCII digits at `at` into `value`.
bool digits(QStringView text, qsizetype& at, int count, int& value)
{
    // A short or non-digit run fails with `at` and `value` untouched, which lets readIso try an
    // optional part and go on from where it was.
    if (at + count > text.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (!isDigit(c))
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    value = v;
    at += count;
    return true;
}

bool isAsciiBlank(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::optional<IsoParts> readIso(QStringView whole)
{
    const QStringView text = whole.trimmed();
    const qsizetype n = text.size();
    IsoParts p;
    qsizetype at = 0;
    const auto is = [&](qsizetype i, char16_t c) { return i < n && text[i] == c; };
    if (!digits(text, at, 4, p.year) || !is(at, u'-') || !digits(text, ++at, 2, p.month) || !is(at, u'-') ||
        !digits(text, ++at, 2, p.day))
        return std::nullopt;
    // The time, when "T" or a space is followed by hours and minutes.
    qsizetype t = at + 1;
    // The time is tried on the copy t, so for "2025-03-04 +09" the cursor stays on the space after
    // the date and the zone is still read; the hour stays 0.
    if ((is(at, u'T') || is(at, u' ')) && digits(text, t, 2, p.hour) && is(t, u':') && digits(text, ++t, 2, p.minute)) {
        at = t;
        if (is(at, u':')) {
            if (!digits(text, ++at, 2, p.second))
                return std::nullopt;
            if (is(at, u'.') || is(at, u',')) {
                const qsizetype start = ++at;
                while (at < n && isDigit(text[at]))
                    ++at;
                if (at == start)
                    return std::nullopt;
                p.fraction = text.sliced(start, at - start);
            }
        }
    } else {
        p.hour = p.minute = 0;
    }
    while (at < n && isAsciiBlank(text[at]))
        ++at;
    if (is(at, u'Z') || is(at, u'z')) {
        p.hasZone = true;
        ++at;
    } else if (is(at, u'+') || is(at, u'-')) {
        const int sign = text[at] == u'-' ? -1 : 1;
        int hours = 0;
        int minutes = 0;
        if (!digits(text, ++at, 2, hours))
            return std::nullopt;
        // "+09", "+0900" and "+09:00" part ways here: m looks past a colon, and `at` follows only
        // if two minute digits are there. The colon of "+09:" is left over and fails the text
        // below.
        qsizetype m = at + (is(at, u':') ? 1 : 0);
        if (digits(text, m, 2, minutes))
            at = m;
        p.hasZone = true;
        p.zoneInRange = hours <= 23 && minutes <= 59;
        // "-03:30" gives -(3 * 3600 + 30 * 60) = -12600.
        p.offset = sign * (hours * 3600 + minutes * 60);
    }
    if (at != n)
        return std::nullopt;
    return p;
}

// The fraction's digits from `first` (0-based) on, `count` of them, padded with zeros.
int fractionDigits(QStringView fraction, qsizetype first, int count)
{
    // For "1234", the milliseconds (from 0) are 123 and the microseconds (from 3) are 400; digits
    // past the sixth are dropped, not rounded.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype k = first + i;
        value = value * 10 + (k < fraction.size() ? fraction[k].unicode() - u'0' : 0);
    }
    return value;
}

} // namespace

TimeTextDetail detailOf(const QString& text)
{
    const std::optional<IsoParts> parts = readIso(text);
    TimeTextDetail detail;
    if (!parts)
        return detail;
    detail.hasZone = parts->hasZone;
    detail.microseconds = fractionDigits(parts->fraction, 3, 3);
    return detail;
}

QString spacedTimeText(const QDateTime& moment, const TimeTextDetail& detail)
{
    const QDateTime shown = detail.hasZone ? moment.toUTC() : moment.toLocalTime();
    QString text = shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The milliseconds are already written, so 7 microseconds after .123 append "007" and give
    // .123007.
    if (detail.microseconds != 0)
        text += QStringLiteral("%1").arg(detail.microseconds, 3, 10, QLatin1Char('0'));
    if (detail.hasZone)
        text += QLatin1Char('Z');
    return text;
}

std::optional<QDateTime> parseIso(const QString& text)
{
    const std::optional<IsoParts> p = readIso(text);
    if (!p)
        return std::nullopt;
    // readIso checks only digit counts, so month 13, 30 February or hour 24 are refused here.
    const QDate date(p->year, p->month, p->day);
    const QTime time(p->hour, p->minute, p->second, fractionDigits(p->fraction, 0, 3));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (!p->hasZone)
        return QDateTime(date, time, Qt::LocalTime);
    if (!p->zoneInRange)
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, p->offset).toLocalTime();
}

QString epochMsId() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

QString epochMsId(const QDateTime& moment) { return QString::number(moment.toMSecsSinceEpoch()); }

} // namespace vantorel::timeutil
