#pragma once

#include <QWidget>

namespace vantorel::notification {

// The notification centre, the page of "/notifications"; a placeholder until it arrives.
class NotificationCenterScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificationCenterScreen(QWidget* parent = nullptr);
};

} // namespace vantorel::notification
