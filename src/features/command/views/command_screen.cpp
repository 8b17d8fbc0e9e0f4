#include "features/command/views/command_screen.h"

#include "common/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace vantorel::command {

CommandScreen::CommandScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CommandScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new common::PlaceholderPage(QStringLiteral("Chat"), this));
}

} // namespace vantorel::command
