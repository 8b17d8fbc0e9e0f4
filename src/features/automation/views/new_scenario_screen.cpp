#include "features/automation/views/new_scenario_screen.h"

#include "common/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace vantorel::automation {

NewScenarioScreen::NewScenarioScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewScenarioScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new common::PlaceholderPage(QStringLiteral("Automation"), this));
}

} // namespace vantorel::automation
