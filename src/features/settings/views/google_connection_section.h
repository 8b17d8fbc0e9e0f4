#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class ToggleSwitch;
}

namespace vantorel::settings {

class GoogleCalendarService;

// The Google Calendar switch of "내 연결": it shows the profile's flag and
// moves only when the profile changes. Turning it on signs in with Google
// and stores the flag and the refresh token in the profile; turning it off
// clears both in the profile first and then drops the local Google tokens.
// While one of these runs the switch is inactive; while a sign-in waits for
// the browser, "취소" beside it ends the wait.
class GoogleConnectionSection : public QWidget {
    Q_OBJECT
public:
    explicit GoogleConnectionSection(state::ProviderContainer& container, QWidget* parent = nullptr);

    common::ToggleSwitch* googleSwitch() const { return switch_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* subtitle() const { return subtitle_; }
    bool isConnectingGoogle() const { return connecting_; }

    QCoro::Task<> handleGoogleConnection();
    QCoro::Task<> handleGoogleDisconnection();

private:
    void followUser();
    void showState();
    void setConnecting(bool connecting);

    state::ProviderContainer& container_;
    QString userId_;
    QObject* profileWatch_ = nullptr;
    bool connecting_ = false;
    std::shared_ptr<GoogleCalendarService> service_;
    QStackedLayout* stack_;
    QWidget* blank_;
    QWidget* loading_;
    QLabel* error_;
    QWidget* row_;
    QLabel* subtitle_;
    common::ToggleSwitch* switch_;
    QPushButton* cancel_;
};

} // namespace vantorel::settings
