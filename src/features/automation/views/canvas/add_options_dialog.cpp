/*
 * Builds a dialog of button rows, two fixed ones and those the caller supplies, and ties each
 * enabled row to its action. A row is a flat button with a layout of labels inside it: the labels
 * carry the look, the button the pressing and the hover colour. The rows are made from a list that
 * lives only while the dialog is being set up, so whatever a press needs later is copied into its
 * handler.
 */
#include "features/automation/views/canvas/add_options_dialog.h"

#include "common/widgets/app_dialog.h"
#include "features/automation/views/automation_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace {

QPushButton* entryButton(const AddOption& option, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(option.objectName);
    button->setEnabled(option.enabled);
    button->setCursor(option.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setFlat(true);
    button->setMinimumHeight(56);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 8px; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(style::css(style::grey200)));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 6, 12, 6);
    auto* lead = new QLabel(button);
    // The icon wins when both are set; the emoji is used only without one.
    if (option.icon)
        common::icons::setLabelIcon(lead, *option.icon, 22, option.enabled ? style::grey800 : style::grey);
    else
        lead->setText(option.emoji);
    // A fixed width lines up the titles whatever the width of the glyph.
    lead->setFixedWidth(28);
    row->addWidget(lead);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(option.title, button);
    title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;")
                             .arg(style::css(option.enabled ? style::grey900 : style::grey)));
    texts->addWidget(title);
    if (!option.subtitle.isEmpty()) {
        auto* subtitle = new QLabel(option.subtitle, button);
        subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(style::css(style::grey600)));
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    // Lets presses and hovers over the text reach the button. It has to follow the creation of the
    // labels, as it finds them among the button's children.
    for (QLabel* label : button->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

} // namespace

void showAddOptionsDialog(QWidget* parent, std::function<void()> makeCustomScript,
                          std::function<void()> addSavedScript, QList<AddOption> extra)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("Add to Scenario"));
    dialog->setObjectName(QStringLiteral("addOptionsDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    QList<AddOption> options{
        {QStringLiteral("makeCustomScript"), QStringLiteral("🔧"), std::nullopt, QStringLiteral("Make Custom Script"),
         QString(), true, std::move(makeCustomScript)},
        {QStringLiteral("addSavedScript"), QStringLiteral("📚"), std::nullopt, QStringLiteral("Add Saved Script"),
         QStringLiteral("From cloud storage"), true, std::move(addSavedScript)},
    };
    // The caller's entries come below the fixed two, in the order given.
    options.append(extra);
    for (const AddOption& option : options) {
        QPushButton* button = entryButton(option, body);
        column->addWidget(button);
        // A disabled row keeps its place in the column but gets no handler.
        if (!option.enabled)
            continue;
        // The list ends with this function, so the handler takes its own copy of the action.
        const std::function<void()> action = option.action;
        // The dialog is the context object, so the connection ends when it is destroyed. An empty
        // action makes the press close the dialog and do nothing more.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, action] {
            dialog->close();
            if (action)
                action();
        });
    }
    dialog->setBody(body);
    dialog->setCardMinimumSize(QSize(360, 0));
    dialog->open();
}

} // namespace vantorel::automation
