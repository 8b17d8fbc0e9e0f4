/*
 * Lays out a page with a search bar at the top and a round button floating over the lower right
 * corner. The bar belongs to the layout, while the button is left out of it and placed by hand in
 * resizeEvent, which also derives the bar's height from the window.
 */
#include "features/extension/views/extension_screen.h"

#include "common/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::extension {

ExtensionScreen::ExtensionScreen(QWidget* parent)
    : QWidget(parent), bar_(new QWidget(this)), search_(new QLineEdit(bar_)), addButton_(new QPushButton(QStringLiteral("+"), this))
{
    setObjectName(QStringLiteral("ExtensionScreen"));
    bar_->setObjectName(QStringLiteral("extensionBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(QStringLiteral("#extensionBar { background: %1; }").arg(common::themecolors::bar.name()));
    search_->setObjectName(QStringLiteral("extensionSearch"));
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(100, 20, 100, 20);
    barLayout->addWidget(search_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar_);
    layout->addStretch();

    addButton_->setObjectName(QStringLiteral("extensionAddButton"));
    addButton_->setFixedSize(56, 56);
    // The radius is half of the 56-pixel side, which makes the square a circle.
    addButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 28px; "
                                             "font-size: 24px; padding: 0; }")
                                  .arg(common::themecolors::lightBlue.name()));
}

void ExtensionScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QWidget* top = window();
    // A tenth of the window's height, but at least 40: 900 gives 90, 300 gives 40.
    bar_->setFixedHeight(qMax(40, top->height() / 10));
    // Keeps 16 pixels to both edges: at a width of 800 the button starts at 800 - 56 - 16 = 728.
    addButton_->move(width() - addButton_->width() - 16, height() - addButton_->height() - 16);
    addButton_->raise();
}

} // namespace vantorel::extension
