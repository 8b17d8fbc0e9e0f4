#include "features/calendar/views/widgets/new_appointment_dialog.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/log.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/widgets/appointment_dialog_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QString timeText(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

} // namespace

int NewAppointmentDialog::widthFor(int w)
{
    const int width = w <= 800 ? int(w * 0.9) : w <= 1200 ? int(w * 0.85) : std::clamp(int(w * 0.45), 400, 600);
    return std::max(300, width);
}

NewAppointmentDialog::NewAppointmentDialog(QWidget* parent, const QDateTime& start, const QList<QColor>& palette,
                                           CalendarRow row, SaveCallback onSave,
                                           QList<users::UserProfileModel> coworkers, std::optional<QString> initialTitle)
    : common::AppDialog(parent, QStringLiteral("새로운 일정잡기")), palette_(palette), row_(std::move(row)),
      onSave_(std::move(onSave)), notifications_(NotificationService::instance()), title_(std::move(initialTitle)),
      startTime_(start), endTime_(start.addSecs(3600)), selectedColor_(palette.value(0, common::themecolors::blue))
{
    setObjectName(QStringLiteral("newAppointmentDialog"));
    setCornerRadius(20);
    QFont heading = titleLabel()->font();
    heading.setPointSize(18 * 3 / 4);
    heading.setBold(true);
    titleLabel()->setFont(heading);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* times = new QHBoxLayout;
    times->setSpacing(20);
    times->addStretch();
    times->addWidget(timeSelector(QStringLiteral("시작"), startText_, QStringLiteral("pickStart"), [this] {
        if (const auto picked = pickDateTime(this, startTime_))
            setStartTime(*picked);
    }));
    times->addWidget(new QLabel(QStringLiteral("~"), body));
    times->addWidget(timeSelector(QStringLiteral("종료"), endText_, QStringLiteral("pickEnd"), [this] {
        if (const auto picked = pickDateTime(this, endTime_))
            setEndTime(*picked);
    }));
    times->addStretch();
    column->addLayout(times);

    auto* form = new QFormLayout;
    auto* title = new QLineEdit(title_.value_or(QString()), body);
    title->setObjectName(QStringLiteral("appointmentTitle"));
    connect(title, &QLineEdit::textChanged, this, [this](const QString& text) { title_ = text; });
    form->addRow(QStringLiteral("일정"), title);
    auto* location = new QLineEdit(body);
    location->setObjectName(QStringLiteral("appointmentLocation"));
    connect(location, &QLineEdit::textChanged, this, [this](const QString& text) { location_ = text; });
    form->addRow(QStringLiteral("장소"), location);
    auto* details = new QPlainTextEdit(body);
    details->setObjectName(QStringLiteral("appointmentDetails"));
    details->setFixedHeight(details->fontMetrics().lineSpacing() * 2 + 16);
    connect(details, &QPlainTextEdit::textChanged, this, [this, details] { details_ = details->toPlainText(); });
    form->addRow(QStringLiteral("세부사항"), details);

    auto* coworker = new QComboBox(body);
    coworker->setObjectName(QStringLiteral("coworkerMenu"));
    fillCoworkerMenu(coworker, coworkers);
    connect(coworker, &QComboBox::activated, this, [this, coworker](int index) {
        const QVariant id = coworker->itemData(index);
        selectedCoworkerId_ = id.isValid() ? std::optional(id.toString()) : std::nullopt;
    });
    form->addRow(QStringLiteral("Co-worker"), coworker);

    notificationMenu_ = new QComboBox(body);
    notificationMenu_->setObjectName(QStringLiteral("notificationMenu"));
    connect(notificationMenu_, &QComboBox::activated, this, [this](int index) {
        const QVariant value = notificationMenu_->itemData(index);
        if (value.isValid())
            chooseNotificationTime(std::chrono::seconds(value.toLongLong()));
        else
            chooseCustomNotificationTime();
        refreshNotificationMenu();
    });
    form->addRow(QStringLiteral("알림 시간"), notificationMenu_);

    auto* colors = new QComboBox(body);
    colors->setObjectName(QStringLiteral("colorMenu"));
    for (const QColor& color : palette_)
        colors->addItem(swatch(color), QString(), color);
    connect(colors, &QComboBox::activated, this,
            [this, colors](int index) { selectedColor_ = colors->itemData(index).value<QColor>(); });
    form->addRow(QStringLiteral("Color"), colors);
    column->addLayout(form);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    setBody(scroll);

    addButton(QStringLiteral("취소"), QStringLiteral("appointmentCancel"), Reject);
    save_ = addButton(QStringLiteral("저장"), QStringLiteral("appointmentSave"), Default);
    connect(save_, &QPushButton::clicked, this, [this] {
        if (onSave_)
            onSave_(result(), notificationTime());
        accept();
    });

    if (QWidget* window = parent ? parent->window() : nullptr) {
        card()->setFixedWidth(widthFor(window->width()));
        card()->setMaximumHeight(int(window->height() * 0.8));
    }
    refreshTimes();
    refreshNotificationMenu();
}

QWidget* NewAppointmentDialog::timeSelector(const QString& label, QLabel*& text, const QString& name,
                                            std::function<void()> pick)
{
    auto* selector = new QWidget;
    auto* row = new QHBoxLayout(selector);
    row->setContentsMargins(0, 0, 0, 0);
    text = new QLabel(selector);
    text->setObjectName(name + QStringLiteral("Text"));
    text->setProperty("label", label);
    row->addWidget(text);
    auto* icon = new QToolButton(selector);
    icon->setObjectName(name);
    icon->setAutoRaise(true);
    icon->setIcon(common::icons::icon(common::icons::material::calendarMonth, common::themecolors::grey700));
    icon->setIconSize({18, 18});
    connect(icon, &QToolButton::clicked, this, std::move(pick));
    row->addWidget(icon);
    return selector;
}

void NewAppointmentDialog::refreshTimes()
{
    startText_->setText(startText_->property("label").toString() + QStringLiteral(": ") + timeText(startTime_));
    endText_->setText(endText_->property("label").toString() + QStringLiteral(": ") + timeText(endTime_));
    const bool valid = endTime_ > startTime_;
    endText_->setStyleSheet(valid ? QString() : QStringLiteral("color: %1;").arg(common::themecolors::red.name()));
    save_->setEnabled(valid);
}

void NewAppointmentDialog::setStartTime(const QDateTime& start)
{
    startTime_ = start;
    endTime_ = start.addSecs(3600);
    refreshTimes();
}

void NewAppointmentDialog::setEndTime(const QDateTime& end)
{
    endTime_ = end;
    refreshTimes();
}

void NewAppointmentDialog::refreshNotificationMenu()
{
    notificationMenu_->clear();
    bool custom = isCustomNotificationTime_ && selectedNotificationTime_;
    for (const NotificationPreset& preset : notificationPresets()) {
        notificationMenu_->addItem(preset.label, qint64(preset.value.count()));
        if (selectedNotificationTime_ == preset.value)
            custom = false;
    }
    if (custom)
        notificationMenu_->addItem(formatDuration(*selectedNotificationTime_), qint64(selectedNotificationTime_->count()));
    notificationMenu_->addItem(QStringLiteral("사용자 정의..."));
    const int shown = notificationMenu_->findData(qint64(selectedNotificationTime_.value_or(std::chrono::seconds(0)).count()));
    notificationMenu_->setCurrentIndex(std::max(0, shown));
}

void NewAppointmentDialog::askPermission()
{
    // "취소" drops the choice to "None"; opening the settings keeps the choice as it was.
    if (askForNotificationPermission(this)) {
        openSystemSettings(this);
        return;
    }
    selectedNotificationTime_ = std::chrono::seconds(0);
    isCustomNotificationTime_ = false;
}

void NewAppointmentDialog::chooseNotificationTime(std::chrono::seconds value)
{
    if (value.count() >= 1) {
        const bool granted = notifications_.isPermissionGranted();
        vlog::info("Checking notification permission: ", granted);
        if (!granted) {
            vlog::info("Permission not granted, showing dialog");
            askPermission();
            return;
        }
        vlog::info("Permission already granted, proceeding");
    }
    selectedNotificationTime_ = value;
    isCustomNotificationTime_ = false;
}

void NewAppointmentDialog::chooseCustomNotificationTime()
{
    const bool granted = notifications_.isPermissionGranted();
    vlog::info("Custom notification selected, checking permission: ", granted);
    if (!granted) {
        vlog::info("Permission not granted for custom notification, showing dialog");
        askPermission();
        return;
    }
    vlog::info("Permission already granted for custom notification, proceeding");
    if (const auto picked = pickCustomNotificationTime(this, selectedNotificationTime_)) {
        selectedNotificationTime_ = *picked;
        isCustomNotificationTime_ = true;
    }
}

CalendarEntry NewAppointmentDialog::result() const
{
    CalendarEntry entry;
    entry.start = startTime_;
    entry.end = endTime_;
    entry.subject = title_.value_or(QStringLiteral("New Appointment"));
    entry.location = location_;
    entry.notes = details_;
    entry.color = selectedColor_;
    entry.resourceIds = {row_.id};
    if (selectedCoworkerId_)
        entry.resourceIds.append(*selectedCoworkerId_);
    return entry;
}

} // namespace vantorel::calendar
