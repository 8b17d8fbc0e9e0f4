/*
 * Shows one appointment's state as a small icon and text pair. The constructor builds the hidden
 * row and starts a first read; the watch on the appointment stream then starts another at each
 * change. A read runs as a detached coroutine, so the result arrives later, when the widget may
 * already be gone. The wording comes from a static function that depends only on the times passed
 * to it.
 */
#include "features/calendar/views/widgets/appointment_info_widget.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/repositories/appointment_repository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace vantorel::calendar {

AppointmentInfoWidget::AppointmentInfoWidget(state::ProviderContainer& container, QString appointmentId,
                                             QWidget* parent)
    : QWidget(parent), container_(container), appointmentId_(std::move(appointmentId))
{
    setObjectName(QStringLiteral("appointmentInfo"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(4);
    icon_ = new QLabel(this);
    common::icons::setLabelIcon(icon_, common::icons::material::schedule, 14, common::themecolors::blue);
    row->addWidget(icon_);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("appointmentStatus"));
    text_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 500;").arg(common::themecolors::blue.name()));
    row->addWidget(text_);
    hide();
    refresh();
    // Read again when appointments change: a deleted one takes its pill along.
    container_.watch(appointmentStreamProvider, this, [this](const auto&) { refresh(); });
}

QString AppointmentInfoWidget::statusText() const { return isHidden() ? QString() : text_->text(); }

void AppointmentInfoWidget::refresh()
{
    vlog::info("[AppointmentInfo] Reading appointment ", appointmentId_);
    hide();
    // The read can outlast the widget. The QPointer turns null when the widget is destroyed, and
    // the coroutine works on its own copy of the id and its own share of the repository.
    QPointer<AppointmentInfoWidget> self(this);
    const std::shared_ptr<AppointmentRepository> repository = container_.read(appointmentRepo);
    async::runDetached(
        [self, repository, id = appointmentId_]() -> QCoro::Task<> {
            const std::optional<AppointmentModel> row = co_await repository->getAppointment(id);
            vlog::info("[AppointmentInfo] Read done for ", id, ", row: ", row.has_value());
            // Without a row the widget simply stays as hidden as refresh() left it.
            if (!self || !row)
                co_return;
            self->text_->setText(appointmentStatus(row->startTime.toLocalTime(), row->endTime.toLocalTime()));
            self->show();
        },
        "appointment status");
}

QString AppointmentInfoWidget::appointmentStatus(const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    // The end is tested first, because an ended appointment has normally started before now too
    // and would otherwise count as running.
    if (end < now)
        return QStringLiteral("종료됨");
    if (start < now)
        return QStringLiteral("진행중");
    // Whole minutes, rounded down: a start 59 seconds away gives 0, and so does one exactly now.
    const qint64 minutes = now.secsTo(start) / 60;
    if (minutes == 0)
        return QStringLiteral("즉시");
    // The units go from large to small, with a month taken as 30 days (43200 minutes). The
    // division drops the remainder, so 20000 minutes skip this test and become 20000 / 10080 = 1
    // week.
    if (minutes >= 43200)
        return QString::number(minutes / 43200) + QStringLiteral("달 뒤");
    if (minutes >= 10080)
        return QString::number(minutes / 10080) + QStringLiteral("주 뒤");
    if (minutes >= 1440)
        return QString::number(minutes / 1440) + QStringLiteral("일 뒤");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("분 뒤");
    // Only 60 to 1439 minutes get here, so 150 minutes read as 2 hours.
    return QString::number(minutes / 60) + QStringLiteral("시간 뒤");
}

} // namespace vantorel::calendar
