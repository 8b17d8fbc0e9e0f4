#pragma once

#include "common/widgets/app_dialog.h"
#include "features/calendar/views/calendar_view/calendar_types.h"
#include "features/users/models/user_profile_model.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <chrono>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantorel::calendar {

class NotificationService;

// "새로운 일정잡기": one new appointment's times, title, location, details,
// co-worker, reminder and colour. It stores nothing: "저장" hands the entry
// (without id) and the lead time to the save callback and closes. "저장" is
// inactive while the end is not after the start.
class NewAppointmentDialog : public common::AppDialog {
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const CalendarEntry&, std::chrono::seconds)>;

    NewAppointmentDialog(QWidget* parent, const QDateTime& start, const QList<QColor>& palette, CalendarRow row,
                         SaveCallback onSave, QList<users::UserProfileModel> coworkers,
                         std::optional<QString> initialTitle = std::nullopt);

    // The entry "저장" would hand on.
    CalendarEntry result() const;
    std::chrono::seconds notificationTime() const { return selectedNotificationTime_.value_or(std::chrono::seconds(0)); }
    const QDateTime& startTime() const { return startTime_; }
    const QDateTime& endTime() const { return endTime_; }
    void setStartTime(const QDateTime& start); // the end follows an hour later
    void setEndTime(const QDateTime& end);
    // A reminder choice as the menu takes it (the permission is asked when missing).
    void chooseNotificationTime(std::chrono::seconds value);
    void chooseCustomNotificationTime();

    // The dialog's width for a window width.
    static int widthFor(int windowWidth);

private:
    QWidget* timeSelector(const QString& label, QLabel*& text, const QString& name, std::function<void()> pick);
    void refreshTimes();
    void refreshNotificationMenu();
    void askPermission();

    QList<QColor> palette_;
    CalendarRow row_;
    SaveCallback onSave_;
    NotificationService& notifications_;
    std::optional<QString> title_;
    std::optional<QString> location_;
    std::optional<QString> details_;
    QDateTime startTime_;
    QDateTime endTime_;
    QColor selectedColor_;
    std::optional<QString> selectedCoworkerId_;
    std::optional<std::chrono::seconds> selectedNotificationTime_;
    bool isCustomNotificationTime_ = false;

    QLabel* startText_;
    QLabel* endText_;
    QComboBox* notificationMenu_;
    QPushButton* save_;
};

} // namespace vantorel::calendar
