/*
 * Words the age of a post in Korean, as written or as edited. The public entry points decide which
 * of the two times counts, take the current time and hand both to a text function that depends on
 * its arguments alone. The two text functions share the units below a week and differ in how they
 * word older posts.
 */
#include "features/board/services/time_utils.h"

namespace vantorel::board {

namespace {

// Each field is the whole age in that unit, not a remainder: 90000 seconds give 1 day, 25 hours
// and 1500 minutes.
struct Age {
    qint64 days, hours, minutes;
};

Age ageOf(const QDateTime& time, const QDateTime& now)
{
    // A time ahead of now, as with a fast clock, counts as zero seconds.
    const qint64 seconds = std::max<qint64>(0, time.secsTo(now));
    return {seconds / 86400, seconds / 3600, seconds / 60};
}

// Tests the largest unit first, so the first one that reaches 1 wins: 25 hours read as one day.
QString shortAge(const Age& a)
{
    if (a.days >= 1)
        return QString::number(a.days) + QStringLiteral("일");
    if (a.hours >= 1)
        return QString::number(a.hours) + QStringLiteral("시간");
    if (a.minutes >= 1)
        return QString::number(a.minutes) + QStringLiteral("분");
    return QStringLiteral("방금");
}

} // namespace

bool TimeUtils::isEdit(const QDateTime& created, const QDateTime& updated)
{
    // Whole minutes are compared: 119 seconds give 1 and do not count as an edit, 120 give 2 and
    // do.
    return created.secsTo(updated) / 60 > 1;
}

QString TimeUtils::getDetailedTime(const QDateTime& created, const QDateTime& updated)
{
    const bool edit = isEdit(created, updated);
    return detailedTimeText(edit ? updated : created, QDateTime::currentDateTime(), edit);
}

QString TimeUtils::getDisplayTime(const QDateTime& created, const QDateTime& updated)
{
    const bool edit = isEdit(created, updated);
    return timeAgoText(edit ? updated : created, QDateTime::currentDateTime(), edit);
}

QString TimeUtils::detailedTimeText(const QDateTime& time, const QDateTime& now, bool isUpdated)
{
    const Age a = ageOf(time, now);
    if (a.days >= 28) {
        const QDate d = time.toLocalTime().date();
        // The year is cut to two padded digits, so 2005 becomes "05"; month and day are not
        // padded.
        const QString date = QStringLiteral("%1년 %2월 %3일").arg(d.year() % 100, 2, 10, QLatin1Char('0')).arg(d.month()).arg(d.day());
        return date + (isUpdated ? QStringLiteral("에 수정됨") : QStringLiteral("전 작성됨"));
    }
    // Weeks round down, so 20 days read as 2. Ages of 28 days and more have already returned.
    const QString age = a.days >= 7 ? QString::number(a.days / 7) + QStringLiteral("주") : shortAge(a);
    return age + (isUpdated ? QStringLiteral("전 수정됨") : QStringLiteral("전 작성됨"));
}

QString TimeUtils::timeAgoText(const QDateTime& time, const QDateTime& now, bool isUpdated)
{
    const Age a = ageOf(time, now);
    QString age;
    // Months are 30 days and years 365, both rounded down: 364 days give 12 months, 365 give one
    // year. The tests must run from the largest unit down.
    if (a.days >= 365)
        age = QString::number(a.days / 365) + QStringLiteral("년");
    else if (a.days >= 30)
        age = QString::number(a.days / 30) + QStringLiteral("달");
    else if (a.days >= 7)
        age = QString::number(a.days / 7) + QStringLiteral("주");
    else
        age = shortAge(a);
    return age + (isUpdated ? QStringLiteral("전 수정됨") : QStringLiteral("전 작성됨"));
}

} // namespace vantorel::board
