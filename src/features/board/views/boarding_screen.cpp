#include "features/board/views/boarding_screen.h"

#include "common/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace vantorel::board {

BoardingScreen::BoardingScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BoardingScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new common::PlaceholderPage(QStringLiteral("Board"), this));
}

} // namespace vantorel::board
