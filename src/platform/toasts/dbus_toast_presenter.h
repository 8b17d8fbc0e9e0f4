#pragma once

// A Qt header first: moc (Qt 6.4) cannot parse <coroutine> reached before one.
#include <QObject>

#include "platform/toasts/toast_presenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QSet>
#include <QString>

namespace vantorel::platform {

// Toasts through the desktop notification service (org.freedesktop.Notifications).
// The title is the summary, the further text lines the body, the logo the icon,
// and the actions become the notification's buttons. A toast that the document
// keeps on screen (a call, alarm or reminder scenario) never expires and comes
// with critical urgency. The service numbers notifications; the tag of each
// shown one is kept here so that showing the tag again replaces it.
class DbusToastPresenter : public QObject, public ToastPresenter {
    Q_OBJECT
public:
    explicit DbusToastPresenter(QDBusConnection connection, QString applicationName, QObject* parent = nullptr);
    ~DbusToastPresenter() override;

    // Asks the service for its capabilities: fails when the bus or the service is missing.
    QCoro::Task<> initialize() override;
    QCoro::Task<> show(QString xml, QString tag) override;
    QCoro::Task<> remove(QString tag) override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    QDBusMessage notifyMessage(const QString& xml, const QString& tag) const;
    QCoro::Task<> close(uint id);
    QString tagOf(uint id) const;

    QDBusConnection connection_;
    QString applicationName_;
    bool bodyMarkup_ = false;   // the service reads the body as markup: escape it
    QHash<QString, uint> ids_;  // tag → id of the notification on screen
    QSet<QString> showing_;     // tags whose Notify call has not been answered yet
    QSet<QString> closeOnShow_; // tags removed while their Notify call was under way
};

} // namespace vantorel::platform
