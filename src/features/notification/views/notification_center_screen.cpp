#include "features/notification/views/notification_center_screen.h"

#include "common/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace vantorel::notification {

NotificationCenterScreen::NotificationCenterScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NotificationCenterScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new common::PlaceholderPage(QStringLiteral("Notifications"), this));
}

} // namespace vantorel::notification
