#pragma once

#include "platform/toasts/toast_presenter.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace vantorel::platform {
class Preferences;
}

namespace vantorel::calendar {

// The one path by which the application raises toasts: appointment reminders,
// new mentions and the unread-notification alert. A toast is known by its tag;
// a pending one is a one-shot timer per tag, kept in memory only (reminders are
// armed again from their rows at sign-in). No operation throws: failures are
// logged and, where it matters to the user, passed to the error handler.
// Without a desktop notification facility the toasts are shown inside the
// application instead, and the user is told so once.
class NotificationService {
public:
    using ErrorHandler = std::function<void(const QString& message)>;
    // Shows a message inside the application; false when no window could show
    // it (or, asked to wait its turn, another message was being shown).
    using InAppNotice = std::function<bool(const QString& message, bool waitsItsTurn)>;
    // What the user is told, once, when the desktop has no notification facility.
    static inline const QString desktopUnavailableNotice =
        QStringLiteral("데스크톱 알림을 사용할 수 없습니다. 일정 알림은 앱 안에서 표시됩니다.");

    struct PendingNotification {
        QString title;
        QString body;
        QDateTime fireTime;
    };

    // The window's instance, made on first use and never disposed.
    static NotificationService& instance();

    // logoAsset: the logo file of the application's assets ("<assets>/icon/Vantorel_logo.png").
    // inApp: where toasts go while the desktop has no facility (nothing: they are dropped).
    NotificationService(platform::ToastPresenterFactory createPresenter, std::shared_ptr<platform::Preferences> preferences,
                        QString logoAsset, InAppNotice inApp = {});
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Loads the settings, creates the notifier and readies the logo and the
    // permission. Replaces the stored error handler (also by none). Pending
    // timers survive a repeated call.
    QCoro::Task<> initialize(ErrorHandler errorHandler = {});

    // Raises a toast at startTime - leadTime; a later call with the same tag
    // replaces the pending one. A time already past is dropped.
    void scheduleAppointmentNotification(const QString& body, const QString& tag, std::chrono::milliseconds leadTime,
                                         const QDateTime& startTime, const QString& title);
    // Raises a toast titled "읽지 않은 알림" at once.
    void showImmediateNotification(const QString& body, const QString& tag);
    // Drops the pending toast of that tag and takes a shown one off the screen.
    void cancelNotification(const QString& tag);

    bool isEnabled() const { return enabled_; }
    bool isPermissionGranted() const { return permissionGranted_; }
    const std::optional<QString>& logoPath() const { return logoPath_; }
    std::optional<PendingNotification> pendingNotification(const QString& tag) const;

    // The toast document: a persistent toast with the logo, the title, the body and a "확인" button.
    static QString buildPersistentNotificationXml(const QString& title, const QString& body,
                                                  const std::optional<QString>& logoPath);
    // Text for the document: markup characters escaped, line breaks as spaces, trimmed.
    static QString escapeXml(const QString& text);

private:
    struct Pending {
        PendingNotification notification;
        std::unique_ptr<QTimer> timer;
    };

    void loadSettings();
    void printSettings() const;
    std::shared_ptr<platform::ToastPresenter> createNotifier();
    void initializationFailed(const std::exception& e);
    static std::optional<QString> applicationId();
    void prepareLogoImage();
    void savePermissionStatus(bool granted);
    void handleError(const QString& message);
    void arm(const QString& tag);
    void fire(const QString& tag);
    // True when the toast went to the application's window instead of the desktop.
    bool showInApp(const QString& title, const QString& body);
    void showDetached(const QString& xml, const QString& tag, const QString& failurePrefix);
    QCoro::Task<> showToast(QString xml, QString tag, QString failurePrefix);
    QCoro::Task<> removeToast(QString tag);

    platform::ToastPresenterFactory createPresenter_;
    std::shared_ptr<platform::Preferences> preferences_;
    QString logoAsset_;
    std::shared_ptr<platform::ToastPresenter> presenter_;
    bool enabled_ = true;
    bool permissionGranted_ = false;
    std::optional<QString> logoPath_;
    std::map<QString, Pending> pending_;
    ErrorHandler errorHandler_;
    InAppNotice inApp_;
    bool desktopUnavailable_ = false;
    bool unavailableTold_ = false;
};

} // namespace vantorel::calendar
