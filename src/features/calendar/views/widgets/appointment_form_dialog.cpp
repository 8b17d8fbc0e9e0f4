/*
 * Implements the form in which an appointment's times, texts, co-worker, reminder and colour are
 * chosen. The widgets write their changes into fields of the dialog, and the save button hands the
 * resulting entry and the reminder time to the callback. Times and reminder also go the other way:
 * after a change refreshTimes() and refreshNotificationMenu() redraw their widgets from the
 * fields, so the fields are what counts. Pickers and the permission question run as detached
 * coroutines, which check after the wait that the dialog still exists.
 */
#include "features/calendar/views/widgets/appointment_form_dialog.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/widgets/appointment_dialog_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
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

int AppointmentFormDialog::widthFor(int w)
{
    return appointmentDialogWidth(w);
}

AppointmentFormDialog::AppointmentFormDialog(QWidget* parent, Setup setup, const QList<QColor>& palette,
                                             const QList<users::UserProfileModel>& coworkers, SaveCallback onSave)
    : common::AppDialog(parent, setup.heading), title_(setup.title), location_(setup.location), details_(setup.notes),
      selectedCoworkerId_(setup.coworkerId), palette_(palette), onSave_(std::move(onSave)),
      notifications_(NotificationService::instance()), labelSeparator_(setup.labelSeparator),
      logPermissionChecks_(setup.logPermissionChecks), startTime_(setup.start), endTime_(setup.end),
      selectedColor_(setup.color), selectedNotificationTime_(setup.notificationTime),
      isCustomNotificationTime_(setup.customNotificationTime)
{
    setObjectName(setup.objectName);
    setCornerRadius(20);
    QFont heading = titleLabel()->font();
    heading.setPointSize(18 * 3 / 4);
    heading.setBold(true);
    titleLabel()->setFont(heading);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* times = new QHBoxLayout;
    times->setSpacing(20);
    times->addStretch();
    // timeSelector() stores the label it makes in startText_ or endText_ through its reference
    // parameter; refreshTimes() relies on both.
    times->addWidget(timeSelector(setup.startLabel, startText_, QStringLiteral("pickStart"), [this] { pickTime(true); }));
    times->addWidget(new QLabel(QStringLiteral("~"), body));
    times->addWidget(timeSelector(setup.endLabel, endText_, QStringLiteral("pickEnd"), [this] { pickTime(false); }));
    times->addStretch();
    column->addLayout(times);

    auto* form = new QFormLayout;
    form->setContentsMargins(16, 0, 16, 0);
    form->setVerticalSpacing(12);
    auto* title = new QLineEdit(title_.value_or(QString()), body);
    title->setObjectName(QStringLiteral("appointmentTitle"));
    // Without a title from the setup the optional stays unset until the first edit, so formEntry()
    // can tell an untouched field from one that was emptied.
    connect(title, &QLineEdit::textChanged, this, [this](const QString& text) { title_ = text; });
    form->addRow(QStringLiteral("일정"), title);
    auto* location = new QLineEdit(location_.value_or(QString()), body);
    location->setObjectName(QStringLiteral("appointmentLocation"));
    connect(location, &QLineEdit::textChanged, this, [this](const QString& text) { location_ = text; });
    form->addRow(QStringLiteral("장소"), location);
    auto* details = new QPlainTextEdit(details_.value_or(QString()), body);
    details->setObjectName(QStringLiteral("appointmentDetails"));
    details->setFixedHeight(details->fontMetrics().lineSpacing() * 2 + 16);
    connect(details, &QPlainTextEdit::textChanged, this, [this, details] { details_ = details->toPlainText(); });
    form->addRow(QStringLiteral("세부사항"), details);

    coworkerMenu_ = new QComboBox(body);
    coworkerMenu_->setObjectName(QStringLiteral("coworkerMenu"));
    fillCoworkerMenu(coworkerMenu_, coworkers);
    // findData() gives -1 for an id that isn't in the list, and max() turns that into row 0, the
    // "no co-worker" row.
    if (selectedCoworkerId_)
        coworkerMenu_->setCurrentIndex(std::max(0, coworkerMenu_->findData(*selectedCoworkerId_)));
    // The activated signal comes only from the user's choice and not from setCurrentIndex(), so
    // code that sets the menu doesn't run this handler again. The first row has no data, which
    // becomes an empty optional.
    connect(coworkerMenu_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = coworkerMenu_->itemData(index);
        chooseCoworker(id.isValid() ? std::optional(id.toString()) : std::nullopt);
    });
    form->addRow(QStringLiteral("Co-worker"), coworkerMenu_);

    notificationMenu_ = new QComboBox(body);
    notificationMenu_->setObjectName(QStringLiteral("notificationMenu"));
    connect(notificationMenu_, &QComboBox::activated, this, [this](int index) {
        // The presets and a custom time carry their seconds as data; the last row carries none and
        // leads to the custom picker.
        const QVariant value = notificationMenu_->itemData(index);
        if (value.isValid())
            chooseNotificationTime(std::chrono::seconds(value.toLongLong()));
        else
            chooseCustomNotificationTime();
    });
    form->addRow(QStringLiteral("알림 시간"), notificationMenu_);

    auto* colors = new QComboBox(body);
    colors->setObjectName(QStringLiteral("colorMenu"));
    // A list below the box, ten swatches high and scrolling, not all 25 over the box down to the screen's edge.
    colors->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    for (const QColor& color : palette_)
        colors->addItem(swatch(color), QString(), color);
    colors->setCurrentIndex(std::max(0, int(palette_.indexOf(selectedColor_))));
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
    // The callback runs before accept(), while the dialog is still open. The button can't be
    // clicked with invalid times, as refreshTimes() disables it.
    connect(save_, &QPushButton::clicked, this, [this] {
        if (onSave_)
            onSave_(result(), notificationTime());
        accept();
    });

    if (QWidget* window = parent ? parent->window() : nullptr) {
        // In a window of 900 by 700 the card is 765 wide and at most 560 high; without a parent
        // neither limit is set here.
        card()->setFixedWidth(widthFor(window->width()));
        card()->setMaximumHeight(int(window->height() * 0.8));
    }
    // These come last because they need both time labels, save_ and the notification menu to
    // exist.
    refreshTimes();
    refreshNotificationMenu();
}

// The untitled text stands in only for a title that was never set; one typed and then cleared
// gives an empty subject. The co-worker and the reminder aren't filled in here.
CalendarEntry AppointmentFormDialog::formEntry(const QString& untitled) const
{
    CalendarEntry entry;
    entry.start = startTime_;
    entry.end = endTime_;
    entry.subject = title_.value_or(untitled);
    entry.location = location_;
    entry.notes = details_;
    entry.color = selectedColor_;
    return entry;
}

QWidget* AppointmentFormDialog::timeSelector(const QString& label, QLabel*& text, const QString& name,
                                             std::function<void()> pick)
{
    auto* selector = new QWidget;
    auto* row = new QHBoxLayout(selector);
    row->setContentsMargins(0, 0, 0, 0);
    text = new QLabel(selector);
    text->setObjectName(name + QStringLiteral("Text"));
    // The caption is kept as a property so that refreshTimes() can put it in front of each new
    // time.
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

void AppointmentFormDialog::refreshTimes()
{
    startText_->setText(startText_->property("label").toString() + labelSeparator_ + timeText(startTime_));
    endText_->setText(endText_->property("label").toString() + labelSeparator_ + timeText(endTime_));
    // The end must be later than the start; equal times don't count as valid. Otherwise the end is
    // drawn in red and saving is off.
    const bool valid = endTime_ > startTime_;
    endText_->setStyleSheet(valid ? QString() : QStringLiteral("color: %1;").arg(common::themecolors::red.name()));
    save_->setEnabled(valid);
}

void AppointmentFormDialog::pickTime(bool start)
{
    async::runDetached(
        [self = QPointer<AppointmentFormDialog>(this), start]() -> QCoro::Task<> {
            // The picker is open while this waits, and the dialog may be destroyed in the
            // meantime, so self is tested before its next use. An empty result leaves the times as
            // they were.
            const std::optional<QDateTime> picked = co_await pickDateTime(self, start ? self->startTime_ : self->endTime_);
            if (!self || !picked)
                co_return;
            if (start)
                self->setStartTime(*picked);
            else
                self->setEndTime(*picked);
        },
        "date picker");
}

void AppointmentFormDialog::setStartTime(const QDateTime& start)
{
    startTime_ = start;
    // A new start moves the end to one hour later whatever it was before: 23:30 gives 00:30 on the
    // next day. A different length has to be set afterwards through the end.
    endTime_ = start.addSecs(3600);
    refreshTimes();
}

// Takes any end, even one before the start; refreshTimes() then blocks saving rather than
// correcting it.
void AppointmentFormDialog::setEndTime(const QDateTime& end)
{
    endTime_ = end;
    refreshTimes();
}

void AppointmentFormDialog::chooseCoworker(const std::optional<QString>& userId)
{
    selectedCoworkerId_ = userId;
    coworkerMenu_->setCurrentIndex(userId ? std::max(0, coworkerMenu_->findData(*userId)) : 0);
    // Called last, when the field and the menu have both taken the new choice.
    coworkerChanged();
}

void AppointmentFormDialog::refreshNotificationMenu()
{
    notificationMenu_->clear();
    // A custom time gets its own row only if no preset has the same value: 5400 seconds add "1시간
    // 30분 전", while a custom 1800 falls on the 30-minute preset.
    bool custom = isCustomNotificationTime_ && selectedNotificationTime_;
    for (const NotificationPreset& preset : notificationPresets()) {
        notificationMenu_->addItem(preset.label, qint64(preset.value.count()));
        if (selectedNotificationTime_ == preset.value)
            custom = false;
    }
    if (custom)
        notificationMenu_->addItem(formatDuration(*selectedNotificationTime_), qint64(selectedNotificationTime_->count()));
    notificationMenu_->addItem(QStringLiteral("사용자 정의..."));
    // Looked up by seconds as qint64, the type stored with the rows. No match falls back to row 0,
    // "None".
    const int shown = notificationMenu_->findData(qint64(notificationTime().count()));
    notificationMenu_->setCurrentIndex(std::max(0, shown));
}

void AppointmentFormDialog::note(const QString& line) const
{
    if (logPermissionChecks_)
        vlog::info(line);
}

void AppointmentFormDialog::askPermission()
{
    // "취소" drops the choice to "None"; opening the settings keeps the choice as it was.
    async::runDetached(
        [self = QPointer<AppointmentFormDialog>(this)]() -> QCoro::Task<> {
            const bool openSettings = co_await askForNotificationPermission(self);
            if (!self)
                co_return;
            if (openSettings) {
                openSystemSettings(self);
            } else {
                self->selectedNotificationTime_ = std::chrono::seconds(0);
                self->isCustomNotificationTime_ = false;
            }
            self->refreshNotificationMenu();
        },
        "notification permission");
}

void AppointmentFormDialog::pickCustomTime()
{
    async::runDetached(
        [self = QPointer<AppointmentFormDialog>(this)]() -> QCoro::Task<> {
            const std::optional<std::chrono::seconds> picked =
                co_await pickCustomNotificationTime(self, self->selectedNotificationTime_);
            if (!self)
                co_return;
            // Cancelling, or a total under a minute, leaves the former choice, and the refresh
            // then moves the box back to it.
            if (picked) {
                self->selectedNotificationTime_ = *picked;
                self->isCustomNotificationTime_ = true;
            }
            self->refreshNotificationMenu();
        },
        "custom notification time");
}

void AppointmentFormDialog::chooseNotificationTime(std::chrono::seconds value)
{
    // "None" needs no permission, so it is accepted at once. A real reminder is taken only with
    // the permission granted; if it isn't, the new value is dropped and not kept for after the
    // question.
    if (value.count() >= 1) {
        const bool granted = notifications_.isPermissionGranted();
        note(vlog::detail::join("Checking notification permission: ", granted));
        if (!granted) {
            note(QStringLiteral("Permission not granted, showing dialog"));
            askPermission();
            // The box already shows the row the user picked, so it has to be set back to the
            // stored value.
            refreshNotificationMenu();
            return;
        }
        note(QStringLiteral("Permission already granted, proceeding"));
    }
    selectedNotificationTime_ = value;
    isCustomNotificationTime_ = false;
    refreshNotificationMenu();
}

void AppointmentFormDialog::chooseCustomNotificationTime()
{
    const bool granted = notifications_.isPermissionGranted();
    note(vlog::detail::join("Custom notification selected, checking permission: ", granted));
    if (!granted) {
        note(QStringLiteral("Permission not granted for custom notification, showing dialog"));
        askPermission();
    } else {
        note(QStringLiteral("Permission already granted for custom notification, proceeding"));
        pickCustomTime();
    }
    // The custom row is a command and not a value, so in both cases the box returns to the stored
    // choice.
    refreshNotificationMenu();
}

} // namespace vantorel::calendar
