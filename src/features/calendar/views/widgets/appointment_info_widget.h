#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class QLabel;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// The status pill under a todo linked to an appointment: how long until it
// starts ("3일 뒤", "45분 뒤", "즉시"), "진행중" or "종료됨". It reads the
// row whenever it is refreshed (also when the appointments change) and shows
// nothing while that runs or when the row cannot be read.
class AppointmentInfoWidget : public QWidget {
    Q_OBJECT
public:
    AppointmentInfoWidget(state::ProviderContainer& container, QString appointmentId, QWidget* parent = nullptr);

    void refresh();
    // The text shown; empty while nothing is.
    QString statusText() const;

    static QString appointmentStatus(const QDateTime& start, const QDateTime& end,
                                     const QDateTime& now = QDateTime::currentDateTime());

private:
    state::ProviderContainer& container_;
    QString appointmentId_;
    QLabel* icon_;
    QLabel* text_;
};

} // namespace vantorel::calendar
