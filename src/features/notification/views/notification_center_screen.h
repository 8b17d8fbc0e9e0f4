#pragma once

#include "features/notification/models/notification_model.h"

#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notification {

// One notice of the centre: unread ones on a blue tint in bold with a dot.
// A drag to the left by more than a third of its width swipes it away.
class NotificationItem : public QFrame {
    Q_OBJECT
public:
    NotificationItem(const NotificationModel& notice, QWidget* parent);
    const NotificationModel& notice() const { return notice_; }

signals:
    void tapped();
    void swiped();
    void optionsRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    NotificationModel notice_;
    QWidget* face_;
    std::optional<QPointF> pressedAt_;
    qreal offset_ = 0;
};

// "/notifications": the signed-in user's notices, live and newest first,
// filtered by read state, marked read one by one or all at once, deleted by a
// swipe or from the options; a tap opens what the notice is about.
class NotificationCenterScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationCenterScreen(state::ProviderContainer& container, QWidget* parent = nullptr);

    // Goes to a location of the main window (a path with its query): set by
    // the host that shows the screen. Without it a tap only marks the notice read.
    std::function<void(const QString& location)> openLocation;

    // "all", "unread" or "read".
    void setFilter(const QString& filter);
    QString filter() const { return filter_; }
    QList<NotificationItem*> items() const;
    QMenu* optionsMenu() const { return options_; }

    QCoro::Task<> tap(NotificationModel notice);
    QCoro::Task<> markRead(QString notificationId);
    QCoro::Task<> swipeAway(QString notificationId);
    QCoro::Task<> markAllRead();
    void showOptions(const NotificationModel& notice);

    // "방금 전", "n분 전", "n시간 전", "n일 전", then "MM/dd HH:mm".
    static QString formatTimeAgo(const QDateTime& time, const QDateTime& now);
    // The route a notice opens; empty for none.
    static QString targetRoute(const NotificationModel& notice);

private:
    void rebuild();
    void refresh();
    QWidget* buildItem(const NotificationModel& notice, QWidget* parent);

    state::ProviderContainer& container_;
    QString userId_;
    QString filter_ = QStringLiteral("all");
    QWidget* bar_;
    QVBoxLayout* host_;
    QWidget* body_ = nullptr;
    QMenu* options_ = nullptr;
};

} // namespace vantorel::notification
