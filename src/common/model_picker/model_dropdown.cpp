#include "common/ai_services/llm_model_service.h"
#include "common/theme/app_theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>

namespace vantorel::common::ai {

namespace {

// The picker's looks.
constexpr int kArrowSize = 24;
constexpr int kListRadius = 10;
constexpr int kPanelTextSize = 12;

QString css(const QColor& c) { return c.name(); }

// The drop-down arrow, drawn as a triangle of borders in the given colour.
QString arrow(const QColor& c, int width)
{
    return QStringLiteral("QComboBox::down-arrow { image: none; width: 0px; height: 0px; border-left: %1px solid transparent;"
                          " border-right: %1px solid transparent; border-top: %2px solid %3; }")
        .arg(width / 4)
        .arg(width / 4 + 1)
        .arg(css(c));
}

// In the command screen's open list the current label is white and the others grey.
void markCurrent(QComboBox* box)
{
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, i == box->currentIndex() ? QColor(Qt::white) : themecolors::grey, Qt::ForegroundRole);
}

} // namespace

QComboBox* LLMModelService::createModelDropdown(std::function<void(const QString&)> onChanged, const QString& currentLabel,
                                                ModelDropdownOptions options)
{
    auto* box = new QComboBox;
    box->setView(new QListView(box)); // a plain list, so the style sheet reaches its items
    box->addItems(labels());
    box->setCurrentIndex(std::max(0, int(labels().indexOf(currentLabel))));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setAccessibleName(QStringLiteral("model"));

    if (options.isCommandScreen) {
        box->setObjectName(QStringLiteral("modelDropdownCommand"));
        box->setStyleSheet(QStringLiteral(
            "QComboBox { color: white; background: transparent; border: none; padding: 2px 4px; }"
            "QComboBox::drop-down { border: none; width: %1px; }"
            "QComboBox QAbstractItemView { background: %2; border: none; border-radius: %3px; padding: 4px;"
            " selection-background-color: %4; outline: none; }")
                               .arg(kArrowSize)
                               .arg(css(themecolors::grey800))
                               .arg(kListRadius)
                               .arg(css(themecolors::grey700)) +
                           arrow(themecolors::grey, kArrowSize));
        QPalette palette = box->palette();
        palette.setColor(QPalette::ButtonText, themecolors::grey); // the arrow
        palette.setColor(QPalette::Text, Qt::white);
        box->setPalette(palette);
        box->setIconSize(QSize(kArrowSize, kArrowSize));
        markCurrent(box);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { markCurrent(box); });
    } else {
        const bool dark = options.isDarkTheme;
        box->setObjectName(QStringLiteral("modelDropdownPanel"));
        const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
        const QColor list = dark ? themecolors::grey700 : themecolors::grey300;
        box->setStyleSheet(QStringLiteral(
            "QComboBox { color: %1; font-size: %2px; background: transparent; border: none; padding: 2px 4px; }"
            "QComboBox::drop-down { border: none; width: 16px; }"
            "QComboBox QAbstractItemView { color: %1; background: %3; font-size: %2px; border: none; outline: none;"
            " selection-background-color: %4; selection-color: %1; }")
                               .arg(css(text))
                               .arg(kPanelTextSize)
                               .arg(css(list))
                               .arg(css(dark ? themecolors::grey800 : themecolors::grey)) +
                           arrow(text, kPanelTextSize + 4));
    }
    QObject::connect(box, &QComboBox::activated, box, [box, onChanged = std::move(onChanged)](int index) {
        if (onChanged)
            onChanged(box->itemText(index));
    });
    return box;
}

} // namespace vantorel::common::ai
