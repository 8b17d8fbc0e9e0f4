#include "features/settings/views/setting_screen.h"

#include "common/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace vantorel::settings {

SettingScreen::SettingScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new common::PlaceholderPage(QStringLiteral("Settings"), this));
}

} // namespace vantorel::settings
