#pragma once

#include <QDateTime>
#include <QString>

namespace vantorel::board {

// The relative times of posts: an edit more than a minute after the writing
// is described by its time ("…수정됨"), anything else by the writing ("…작성됨").
// A time in the future reads as "방금".
class TimeUtils {
public:
    // The card's text: weeks up to 27 days, then the date ("24년 3월 5일").
    static QString getDetailedTime(const QDateTime& created, const QDateTime& updated);
    // The detail screen's text: up to years.
    static QString getDisplayTime(const QDateTime& created, const QDateTime& updated);

    static QString detailedTimeText(const QDateTime& time, const QDateTime& now, bool isUpdated = false);
    static QString timeAgoText(const QDateTime& time, const QDateTime& now, bool isUpdated = false);
    static bool isEdit(const QDateTime& created, const QDateTime& updated);
};

} // namespace vantorel::board
