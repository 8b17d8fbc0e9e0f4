#pragma once

#include "common/widgets/app_dialog.h"
#include "features/calendar/views/calendar_view/calendar_types.h"
#include "features/users/models/user_profile_model.h"

#include <QList>
#include <chrono>
#include <functional>
#include <optional>

namespace vantorel::calendar {

// "일정 확인하기": one appointment's time, title, place, details, co-worker
// and reminder, read-only. "삭제" and "수정" are offered to its partners only;
// each closes the dialog before its action runs.
class AppointmentDetailsDialog : public common::AppDialog {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    AppointmentDetailsDialog(QWidget* parent, CalendarEntry entry, Action onDelete, Action onEdit,
                             QList<users::UserProfileModel> followed,
                             std::optional<std::chrono::seconds> preNotificationTime, QString viewerId);

    // "09:05" and "2025년 3월 7일".
    static QString formatTimeOnly(const QDateTime& time);
    static QString formatDateOnly(const QDateTime& time);
    // The entry's second resource id as a followed user's profile, or the
    // placeholder "알 수 없는 사용자"; nothing with fewer than two ids.
    static std::optional<users::UserProfileModel> coworker(const CalendarEntry& entry,
                                                           const QList<users::UserProfileModel>& followed);
    // The greatest width for a window width.
    static int maximumWidthFor(int windowWidth);
};

} // namespace vantorel::calendar
