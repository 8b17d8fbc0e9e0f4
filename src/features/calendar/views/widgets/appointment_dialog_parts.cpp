/*
 * Supplies the appointment dialogs with width and duration arithmetic, the modal questions they
 * ask and the co-worker menu. The question functions are coroutines that build a dialog, suspend
 * until it is answered and hand the answer back, with an empty optional or false when the user
 * backs out. The custom reminder picker goes through splitDuration() to fill its fields and
 * through customTotal() to read them back. Durations are shown and entered in whole minutes but
 * passed around as seconds.
 */
#include "features/calendar/views/widgets/appointment_dialog_parts.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/snack_bar.h"
#include "features/calendar/views/widgets/avatar_pixmaps.h"
#include "platform/system_settings/system_settings.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::calendar {

using namespace std::chrono_literals;

namespace {
constexpr int coworkerAvatarSize = 24;
}

const QList<NotificationPreset>& notificationPresets()
{
    static const QList<NotificationPreset> presets{{QStringLiteral("None"), 0s},
                                                   {QStringLiteral("5분 전"), 300s},
                                                   {QStringLiteral("30분 전"), 1800s},
                                                   {QStringLiteral("1시간 전"), 3600s},
                                                   {QStringLiteral("1일 전"), 86400s}};
    return presets;
}

int appointmentDialogWidth(int w)
{
    // A window of 800 gives 720, one of 1000 gives 850 and one of 1300 gives 585; from 1334 on the
    // cap of 600 holds. The width doesn't grow steadily: 1200 gives 1020 and 1201 only 540.
    const int width = w <= 800 ? int(w * 0.9) : w <= 1200 ? int(w * 0.85) : std::min(int(w * 0.45), 600);
    return std::max(300, width);
}

QString formatDuration(std::chrono::seconds duration)
{
    // Seconds that don't fill a minute are dropped. 95400 seconds are 1590 minutes: 1590 / 1440
    // gives 1 day, 26 % 24 gives 2 hours and 1590 % 60 gives 30 minutes.
    const qint64 totalMinutes = duration.count() / 60;
    const qint64 days = totalMinutes / 1440;
    const qint64 hours = (totalMinutes / 60) % 24;
    const qint64 minutes = totalMinutes % 60;
    QStringList parts;
    if (days)
        parts << QStringLiteral("%1일").arg(days);
    if (hours)
        parts << QStringLiteral("%1시간").arg(hours);
    if (minutes)
        parts << QStringLiteral("%1분").arg(minutes);
    // Parts of zero are left out, so 3600 seconds read "1시간 전". With no part left the text is
    // "0분", without the ending.
    return parts.isEmpty() ? QStringLiteral("0분") : parts.join(u' ') + QStringLiteral(" 전");
}

// Takes out days, then hours, and leaves the rest as minutes: 5400 seconds are 90 minutes, so 0
// days, 1 hour and 30 minutes.
DurationParts splitDuration(std::chrono::seconds duration)
{
    qint64 m = duration.count() / 60;
    DurationParts parts;
    if (m >= 1440) {
        parts.days = m / 1440;
        m %= 1440;
    }
    if (m >= 60) {
        parts.hours = m / 60;
        m %= 60;
    }
    parts.minutes = m;
    return parts;
}

std::optional<std::chrono::seconds> customTotal(qint64 days, qint64 hours, qint64 minutes)
{
    // Only the sum is tested, and a field may exceed its usual range: 90 in the minutes counts as
    // 1 hour 30 and gives 5400 seconds.
    const qint64 total = days * 1440 + hours * 60 + minutes;
    if (total < 1)
        return std::nullopt;
    return std::chrono::seconds(total * 60);
}

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* parent, QDateTime initial)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* calendar = new QCalendarWidget(body);
    calendar->setObjectName(QStringLiteral("pickerCalendar"));
    calendar->setDateRange(QDate(2000, 1, 1), QDate(2101, 1, 1));
    calendar->setSelectedDate(initial.date());
    layout->addWidget(calendar);
    auto* time = new QHBoxLayout;
    auto* hour = new QSpinBox(body);
    hour->setObjectName(QStringLiteral("pickerHour"));
    hour->setRange(0, 23);
    hour->setValue(initial.time().hour());
    auto* minute = new QSpinBox(body);
    minute->setObjectName(QStringLiteral("pickerMinute"));
    minute->setRange(0, 55);
    minute->setSingleStep(5);
    // Integer division rounds down to a multiple of 5, so 09:47 opens as 09:45 and the value stays
    // within the box's limit of 55.
    minute->setValue(initial.time().minute() / 5 * 5);
    time->addStretch();
    time->addWidget(hour);
    time->addWidget(new QLabel(QStringLiteral(":"), body));
    time->addWidget(minute);
    time->addStretch();
    layout->addLayout(time);

    auto* dialog = new common::AppDialog(parent, QString(), body);
    dialog->setObjectName(QStringLiteral("dateTimePicker"));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("pickerCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("확인"), QStringLiteral("pickerOk"), common::AppDialog::Accept);
    // The wait below can outlast the widgets, so they are held by guarded pointers that turn null
    // when a widget is destroyed; they may be read only after the check.
    const QPointer<QCalendarWidget> day(calendar);
    const QPointer<QSpinBox> hours(hour);
    const QPointer<QSpinBox> minutes(minute);
    if (co_await common::dialogAnswer(dialog) != QDialog::Accepted || !day || !hours || !minutes)
        co_return std::nullopt;
    co_return QDateTime(day->selectedDate(), QTime(hours->value(), minutes->value()));
}

QCoro::Task<std::optional<std::chrono::seconds>> pickCustomNotificationTime(QWidget* parent,
                                                                           std::optional<std::chrono::seconds> current)
{
    // With no current value the fields start from 1800 seconds, that is 0 days, 0 hours and 30
    // minutes.
    const DurationParts start = splitDuration(current.value_or(1800s));
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setSpacing(8);
    QList<QPointer<QLineEdit>> fields;
    // This order fixes fields[0], fields[1] and fields[2] as days, hours and minutes for the call
    // at the end.
    const std::pair<const char*, qint64> parts[] = {{"일", start.days}, {"시간", start.hours}, {"분", start.minutes}};
    for (const auto& [label, value] : parts) {
        auto* field = new QLineEdit(QString::number(value), body);
        field->setObjectName(QStringLiteral("custom:") + QString::fromUtf8(label));
        field->setPlaceholderText(QString::fromUtf8(label));
        row->addWidget(field);
        row->addWidget(new QLabel(QString::fromUtf8(label), body));
        fields.append(field);
    }
    auto* dialog = new common::AppDialog(parent, QStringLiteral("사용자 정의 알림 시간"), body);
    dialog->setObjectName(QStringLiteral("customNotificationDialog"));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("customCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("확인"), QStringLiteral("customOk"), common::AppDialog::Accept);
    const bool accepted = co_await common::dialogAnswer(dialog) == QDialog::Accepted;
    if (!accepted || fields.contains(nullptr))
        co_return std::nullopt;
    // Text that is not a whole number counts as 0.
    const auto number = [](const QPointer<QLineEdit>& field) { return field->text().trimmed().toLongLong(); };
    co_return customTotal(number(fields[0]), number(fields[1]), number(fields[2]));
}

QCoro::Task<bool> askForNotificationPermission(QWidget* parent)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("알림 권한 필요"));
    dialog->setObjectName(QStringLiteral("permissionDialog"));
    dialog->titleLabel()->setText(QStringLiteral("알림 권한 필요"));
    dialog->setText(QStringLiteral("캘린더 알림을 받기 위해서는 시스템 설정에서 알림 권한을 활성화해야 합니다.\n\n"
                                   "시스템 설정으로 이동하시겠습니까?"));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("permissionCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("시스템설정 열기"), QStringLiteral("permissionOpenSettings"),
                      common::AppDialog::Accept);
    co_return co_await common::dialogAnswer(dialog) == QDialog::Accepted;
}

void openSystemSettings(QWidget* context)
{
    // Standard exceptions end here, so callers need no handler of their own; without a context the
    // failure isn't shown.
    try {
        platform::openNotificationSettings();
    } catch (const std::exception& e) {
        if (context)
            common::showSnackBar(context, QStringLiteral("시스템 설정을 열 수 없습니다: ") + QString::fromUtf8(e.what()),
                                 common::SnackBarColor::red);
    }
}

void fillCoworkerMenu(QComboBox* menu, const QList<users::UserProfileModel>& candidates)
{
    menu->addItem(QStringLiteral("선택하지 않음"));
    for (const users::UserProfileModel& user : candidates) {
        QString text = user.userName;
        if (user.realName && !user.realName->isEmpty())
            text += QStringLiteral("  /") + *user.realName;
        text += QStringLiteral("  /") + user.email;
        // A user's row carries the id as its data, while the first row has none; that is how the
        // form dialog tells "no co-worker" from a user.
        menu->addItem(QIcon(initialAvatar(user.userName, coworkerAvatarSize, common::themecolors::grey)), text,
                      user.id);
        QPointer<QComboBox> target(menu);
        // The row starts with the initial and gets the picture once it is there. The callback
        // finds the row by user id rather than by a remembered index, and does nothing if the menu
        // is gone or no longer has that user.
        loadAvatar(menu, user, coworkerAvatarSize, [target, id = user.id](const QPixmap& picture) {
            if (const int index = target ? target->findData(id) : -1; index >= 0)
                target->setItemIcon(index, QIcon(picture));
        });
    }
    menu->setIconSize({coworkerAvatarSize, coworkerAvatarSize});
}

} // namespace vantorel::calendar
