#pragma once

#include <QLabel>
#include <QPointer>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::app {

// The red unread-notification count at an entry's upper right corner. It
// watches the count of its user by itself, so only the badge redraws when the
// count changes; hidden while the count is 0, loading or unreadable.
class UnreadBadge : public QLabel {
    Q_OBJECT
public:
    UnreadBadge(state::ProviderContainer& container, QWidget* parent);

    void setUserId(const QString& userId);
    void setCount(int count);
    // Keeps the badge at the parent's upper right corner.
    void place();

private:
    state::ProviderContainer& container_;
    QString userId_;
    QPointer<QObject> watch_;
};

} // namespace vantorel::app
