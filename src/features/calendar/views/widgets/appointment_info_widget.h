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
// starts, or whether it runs or is over. It reads the appointment once, when
// it is made; while reading, or when the row cannot be read, it shows nothing.
class AppointmentInfoWidget : public QWidget {
    Q_OBJECT
public:
    AppointmentInfoWidget(state::ProviderContainer& container, QString appointmentId, QWidget* parent = nullptr);

    const QString& appointmentId() const { return appointmentId_; }
    // The text shown; empty while nothing is.
    QString statusText() const;

    // "종료됨", "진행중", "즉시", "45분 뒤", "3시간 뒤", "2일 뒤", "1주 뒤", "1달 뒤".
    static QString appointmentStatus(const QDateTime& start, const QDateTime& end,
                                     const QDateTime& now = QDateTime::currentDateTime());

private:
    QString appointmentId_;
    QLabel* text_;
};

} // namespace vantorel::calendar
