/*
 * Builds a page holding a single centred title, enlarged and half-bold, in the palette's
 * placeholder colour.
 */
#include "common/widgets/placeholder_page.h"

#include "common/theme/palette.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::common {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    // Scales the label's own size rather than setting a fixed one, so 10 points become 16.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(palette::placeholderText.name()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace vantorel::common
