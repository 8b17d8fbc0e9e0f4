#pragma once

#include "core/async/single_flight.h"
#include "core/async/throttle.h"
#include "features/calendar/views/appointment_flows.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace vantorel::calendar {

// The calendar screen's two-way link with Google Calendar, pulling side. At
// start it renews the connection from the profile's flag and refresh token
// and imports the events the user does not hold yet; then every return of
// the application to the foreground (or of the window after a hide) asks for
// a pass, throttled to two passes per burst of 2 seconds. Passes never
// overlap: a request during one makes one more pass after it.
class GoogleCalendarSync : public QObject {
    Q_OBJECT
public:
    using ContextSource = std::function<FlowContext()>;

    GoogleCalendarSync(QWidget* screen, ContextSource context);

    void start();
    // Asks for a pass through the throttle.
    void trigger();
    // Whether the start, a pass or one the throttle holds back is still to end.
    bool isBusy() const { return starting_ || throttle_.isWaiting() || passes_.isRunning(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installTriggers();
    void watchWindow();
    void runPass();

    QWidget* screen_;
    ContextSource context_;
    async::Throttle throttle_;
    async::SingleFlight<> passes_{async::SingleFlight<>::Mode::rerun};
    QPointer<QWidget> window_;
    bool triggersInstalled_ = false;
    bool windowHidden_ = false;
    bool starting_ = false;
};

} // namespace vantorel::calendar
