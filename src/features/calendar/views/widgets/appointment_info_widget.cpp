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
    : QWidget(parent), appointmentId_(std::move(appointmentId))
{
    setObjectName(QStringLiteral("appointmentInfo"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(4);
    auto* clock = new QLabel(this);
    common::icons::setLabelIcon(clock, common::icons::material::schedule, 14, common::themecolors::blue);
    row->addWidget(clock);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("appointmentStatus"));
    text_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 500;")
                             .arg(common::themecolors::blue.name()));
    row->addWidget(text_);
    hide();

    vlog::info("[AppointmentInfo] Reading appointment: ", appointmentId_);
    auto repository = container.read(appointmentRepo);
    async::runDetached(
        [self = QPointer<AppointmentInfoWidget>(this), repository, id = appointmentId_]() -> QCoro::Task<> {
            const std::optional<AppointmentModel> appointment = co_await repository->getAppointment(id);
            vlog::info("[AppointmentInfo] ", id, ": done, row ", appointment ? "arrived" : "missing");
            if (!self || !appointment)
                co_return;
            self->text_->setText(appointmentStatus(appointment->startTime.toLocalTime(),
                                                   appointment->endTime.toLocalTime()));
            self->show();
        },
        "appointment status");
}

QString AppointmentInfoWidget::statusText() const
{
    return isHidden() ? QString() : text_->text();
}

QString AppointmentInfoWidget::appointmentStatus(const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    if (end < now)
        return QStringLiteral("종료됨");
    if (start < now)
        return QStringLiteral("진행중");
    const qint64 minutes = now.secsTo(start) / 60;
    if (minutes == 0)
        return QStringLiteral("즉시");
    if (minutes >= 43200)
        return QStringLiteral("%1달 뒤").arg(minutes / 43200);
    if (minutes >= 10080)
        return QStringLiteral("%1주 뒤").arg(minutes / 10080);
    if (minutes >= 1440)
        return QStringLiteral("%1일 뒤").arg(minutes / 1440);
    if (minutes < 60)
        return QStringLiteral("%1분 뒤").arg(minutes);
    return QStringLiteral("%1시간 뒤").arg(minutes / 60);
}

} // namespace vantorel::calendar
