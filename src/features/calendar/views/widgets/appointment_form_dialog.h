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
class QPushButton;

namespace vantorel::calendar {

class NotificationService;

// The form of the new and edit appointment dialogs: times with their pickers,
// title, location, details, co-worker, reminder and colour. It stores nothing:
// "저장" hands the entry (without id) and the lead time to the save callback
// and closes; "저장" is inactive while the end is not after the start. The
// toast service's permission is read as it stands: the dialog does not
// initialise the service, so the calendar's error handler stays its own.
class AppointmentFormDialog : public common::AppDialog {
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const CalendarEntry&, std::chrono::seconds)>;

    // The entry "저장" would hand on.
    virtual CalendarEntry result() const = 0;
    std::chrono::seconds notificationTime() const { return selectedNotificationTime_.value_or(std::chrono::seconds(0)); }
    bool isCustomNotificationTime() const { return isCustomNotificationTime_; }
    const QDateTime& startTime() const { return startTime_; }
    const QDateTime& endTime() const { return endTime_; }
    const QColor& selectedColor() const { return selectedColor_; }
    void setStartTime(const QDateTime& start); // the end follows an hour later
    void setEndTime(const QDateTime& end);
    // A reminder choice as the menu takes it (the permission is asked when missing).
    void chooseNotificationTime(std::chrono::seconds value);
    void chooseCustomNotificationTime();
    // A co-worker choice as the menu takes it; nothing: "선택하지 않음".
    void chooseCoworker(const std::optional<QString>& userId);

    // The dialog's width for a window width.
    static int widthFor(int windowWidth);

protected:
    struct Setup {
        QString heading;
        QString objectName;
        QString startLabel;
        QString endLabel;
        QString labelSeparator; // between a time's label and its value
        QDateTime start;
        QDateTime end;
        std::optional<QString> title;
        std::optional<QString> location;
        std::optional<QString> notes;
        QColor color;
        std::optional<QString> coworkerId;
        std::optional<std::chrono::seconds> notificationTime;
        bool customNotificationTime = false;
        bool logPermissionChecks = true;
    };

    AppointmentFormDialog(QWidget* parent, Setup setup, const QList<QColor>& palette,
                          const QList<users::UserProfileModel>& coworkers, SaveCallback onSave);

    virtual void coworkerChanged() {}
    // The entry as the form stands, without id and rows; an empty title gives `untitled`.
    CalendarEntry formEntry(const QString& untitled) const;

    std::optional<QString> title_;
    std::optional<QString> location_;
    std::optional<QString> details_;
    std::optional<QString> selectedCoworkerId_;

private:
    QWidget* timeSelector(const QString& label, QLabel*& text, const QString& name, std::function<void()> pick);
    void refreshTimes();
    void refreshNotificationMenu();
    // The pickers and the permission question open over the form and are
    // awaited; their answers land when the user gives them.
    void pickTime(bool start);
    void askPermission();
    void pickCustomTime();
    void note(const QString& line) const;

    QList<QColor> palette_;
    SaveCallback onSave_;
    NotificationService& notifications_;
    QString labelSeparator_;
    bool logPermissionChecks_;
    QDateTime startTime_;
    QDateTime endTime_;
    QColor selectedColor_;
    std::optional<std::chrono::seconds> selectedNotificationTime_;
    bool isCustomNotificationTime_ = false;

    QLabel* startText_;
    QLabel* endText_;
    QComboBox* coworkerMenu_;
    QComboBox* notificationMenu_;
    QPushButton* save_;
};

} // namespace vantorel::calendar
