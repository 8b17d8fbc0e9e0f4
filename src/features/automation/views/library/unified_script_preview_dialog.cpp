/*
 * Shows one script in a dialog with a description tab, a code tab and a bar of actions. A saved
 * script and a scenario's script node are both copied into UnifiedScriptData first, so the widgets
 * are built the same way for either source. Questions of access go back to the rules of
 * CustomScriptModel by way of a temporary model. The constructor builds every part once from data_
 * and userId_, so these must be set before the build methods run. Which callback a factory passes
 * decides whether the bar offers adding or editing.
 */
#include "features/automation/views/library/unified_script_preview_dialog.h"

#include "common/theme/app_icons.h"
#include "core/state/provider_container.h"
#include "features/automation/models/custom_script_model.h"
#include "features/automation/models/script_node.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/cell_editor/python_highlighter.h"
#include "features/automation/views/widgets/author_donation_area.h"
#include "features/automation/views/widgets/view_parts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;

// Keeps only the source text of each cell, in stored order; the code tab numbers the cells by that
// order.
UnifiedScriptData UnifiedScriptData::fromCustomScriptModel(const CustomScriptModel& script)
{
    // The values are matched by position, so they must follow the field order of
    // UnifiedScriptData; two swapped fields of the same type would still compile. The cell list
    // starts empty and is filled by the loop.
    UnifiedScriptData data{script.id, script.name, script.description, script.userId, script.isPublic, script.shareLevel,
                           {}};
    for (const CustomScriptCellModel& cell : script.customScriptCells)
        data.codeCells.append(cell.codeContent);
    return data;
}

// A node's cells go straight into codeCells, so no loop is needed here as it is for a saved
// script.
UnifiedScriptData UnifiedScriptData::fromScriptNode(const ScriptNode& node)
{
    return {node.id, node.name, node.description, node.userId, node.isPublic, node.shareLevel, node.customScriptCells};
}

namespace {
// The saved scripts' rules, applied to these fields.
CustomScriptModel rulesOf(const UnifiedScriptData& data)
{
    // Only the three fields below are filled in; the others keep their defaults. If a rule comes
    // to depend on another field, it has to be copied here too, or the rule would judge the
    // default value instead of the script's.
    CustomScriptModel model;
    // A missing owner becomes a null QString, which Qt treats as equal to an empty one, so a
    // comparison in the rules can't tell "no owner" from an empty id.
    model.userId = data.userId.value_or(QString());
    model.isPublic = data.isPublic;
    model.shareLevel = data.shareLevel;
    return model;
}
} // namespace

bool UnifiedScriptData::canViewCode(const std::optional<QString>& user) const
{
    // The model is built afresh on each call, so the answer follows the current field values.
    return rulesOf(*this).canViewCode(user);
}

bool UnifiedScriptData::canAddToScenario(const std::optional<QString>& user) const
{
    return rulesOf(*this).canAddToScenario(user);
}

namespace {

// Builds a placeholder page; the stretches above and below keep its content centred vertically.
// The heading's object name is derived from the page's: "noCode" gives "noCodeTitle".
QWidget* notice(QWidget* parent, common::icons::Glyph glyph, const QColor& color, const QString& title,
                const QString& text, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->addStretch();
    auto* icon = new QLabel(box);
    icons::setLabelIcon(icon, glyph, 56, color);
    column->addWidget(icon, 0, Qt::AlignCenter);
    QLabel* head = wrappedLabel(title, box, QStringLiteral("font-size: 17px; font-weight: 600;"), name + QStringLiteral("Title"));
    head->setAlignment(Qt::AlignCenter);
    column->addWidget(head);
    QLabel* line = wrappedLabel(text, box, QStringLiteral("color: %1;").arg(style::css(style::grey600)));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch();
    return box;
}

QPushButton* actionButton(QWidget* parent, const QString& name, const QString& text, common::icons::Glyph glyph,
                          bool enabled)
{
    auto* button = new QPushButton(icons::icon(glyph, Qt::white), text, parent);
    button->setObjectName(name);
    button->setEnabled(enabled);
    // The colour is picked once from the enabled flag. Calling setEnabled() on the button later
    // would not recolour it.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px 14px; }")
                              .arg(style::css(enabled ? style::blue : style::grey)));
    return button;
}

} // namespace

// The parameters are moved into the members, so the body and the build methods have to read data_,
// userId_, onAdd_ and onEdit_; the moved-from parameters can no longer be relied on.
UnifiedScriptPreviewDialog::UnifiedScriptPreviewDialog(state::ProviderContainer& container, QWidget* parent,
                                                       UnifiedScriptData data, std::optional<QString> currentUserId,
                                                       std::function<void()> onAddToScenario,
                                                       std::function<void()> onEdit)
    : common::AppDialog(parent), container_(container), data_(std::move(data)), userId_(std::move(currentUserId)),
      onAdd_(std::move(onAddToScenario)), onEdit_(std::move(onEdit))
{
    setObjectName(QStringLiteral("scriptPreviewDialog"));
    setPadding(0);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    tabs_ = new QTabBar(body);
    tabs_->setObjectName(QStringLiteral("previewTabs"));
    tabs_->addTab(icons::icon(icons::material::description, style::grey800), QStringLiteral("Description"));
    tabs_->addTab(icons::icon(icons::material::code, style::grey800), QStringLiteral("Code"));
    tabs_->setExpanding(true);
    tabs_->setFixedHeight(48);
    tabs_->setStyleSheet(QStringLiteral("QTabBar::tab:selected { border-bottom: 2px solid %1; }").arg(style::css(style::blue)));
    column->addWidget(tabs_);
    pages_ = new QStackedWidget(body);
    // Pages go in the same order as the tabs, description at 0 and code at 1, because selectTab()
    // uses one index for both.
    pages_->addWidget(buildDescriptionTab());
    pages_->addWidget(buildCodeTab());
    column->addWidget(pages_, 1);
    column->addWidget(buildBottomButtons());
    // Connected only after the tabs and pages exist: QTabBar emits currentChanged as soon as its
    // first tab is added, and selectTab() would then use pages_ before it was set.
    connect(tabs_, &QTabBar::currentChanged, this, &UnifiedScriptPreviewDialog::selectTab);
    setBody(body);
    const QSize window = windowSize();
    // The card takes 80% of each side, with fractions cut off: 1366 x 768 gives 1092 x 614.
    resizeCard(QSize(int(window.width() * 0.8), int(window.height() * 0.8)));
}

// The empty last argument leaves onEdit_ unset, so a saved script's dialog gets no edit button.
UnifiedScriptPreviewDialog* UnifiedScriptPreviewDialog::fromCustomScriptModel(state::ProviderContainer& container,
                                                                              QWidget* parent,
                                                                              std::optional<QString> userId,
                                                                              std::function<void()> onAdd,
                                                                              const CustomScriptModel& script)
{
    return new UnifiedScriptPreviewDialog(container, parent, UnifiedScriptData::fromCustomScriptModel(script),
                                          std::move(userId), std::move(onAdd), {});
}

// The mirror case: onAdd_ stays unset, so a node's dialog can offer editing but not adding.
UnifiedScriptPreviewDialog* UnifiedScriptPreviewDialog::fromScriptNode(state::ProviderContainer& container,
                                                                       QWidget* parent, std::optional<QString> userId,
                                                                       std::function<void()> onEdit,
                                                                       const ScriptNode& node)
{
    return new UnifiedScriptPreviewDialog(container, parent, UnifiedScriptData::fromScriptNode(node), std::move(userId),
                                          {}, std::move(onEdit));
}

// Serves both as the slot for tab clicks and as a direct call. Called with 1 while tab 0 is
// current, it moves the tab bar, whose signal re-enters this method; the guard then finds the
// index already equal, so the recursion ends there and both calls settle on page 1.
void UnifiedScriptPreviewDialog::selectTab(int index)
{
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
}

QWidget* UnifiedScriptPreviewDialog::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 12, 12);
    auto* icon = new QLabel(header);
    icons::setLabelIcon(icon, isOwnScript() ? icons::material::code : icons::material::publicIcon, 28,
                        isOwnScript() ? style::deepPurple : style::green);
    row->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->addWidget(wrappedLabel(data_.name, header, QStringLiteral("font-size: 18px; font-weight: 700;"),
                            QStringLiteral("previewName")));
    // The count comes from codeCells even when the code itself is hidden, so a viewer without
    // access to three cells still reads "Shared Script • 3 cells".
    titles->addWidget(wrappedLabel((isOwnScript() ? QStringLiteral("Your Script • ") : QStringLiteral("Shared Script • ")) +
                                QString::number(data_.codeCells.size()) + QStringLiteral(" cells"),
                            header, QStringLiteral("color: %1;").arg(style::css(style::grey600)),
                            QStringLiteral("previewOwnership")));
    row->addLayout(titles, 1);
    // A script that isn't public gets no donation area. The owner's id and the viewer's id are
    // both passed on, and either may be unset.
    if (data_.isPublic)
        row->addWidget(new AuthorDonationArea(container_, data_.userId, userId_, header));
    row->addWidget(dialogCloseButton(this, QStringLiteral("previewClose"), header), 0, Qt::AlignTop);
    return header;
}

QWidget* UnifiedScriptPreviewDialog::buildDescriptionTab()
{
    const QString text = data_.description.value_or(QString());
    // Trimming serves only this test: a description of blanks and newlines counts as missing,
    // while any other is passed on untouched, since leading spaces carry meaning in Markdown.
    if (text.trimmed().isEmpty())
        return notice(this, icons::material::description, style::grey, QStringLiteral("No Description Available"),
                      QStringLiteral("This script does not have a description."), QStringLiteral("noDescription"));
    auto* view = new QTextBrowser(this);
    view->setObjectName(QStringLiteral("previewDescription"));
    // Without this, a click on a link would make QTextBrowser try to load the target in place of
    // the description.
    view->setOpenLinks(false);
    view->setMarkdown(text);
    view->setStyleSheet(QStringLiteral("QTextBrowser { margin: 16px; border: 1px solid %1; border-radius: 8px; padding: 8px; }")
                            .arg(style::css(style::grey300)));
    return view;
}

QWidget* UnifiedScriptPreviewDialog::buildCodeTab()
{
    // Access is checked before emptiness, so a hidden script gets the "hidden" page whether or not
    // it has cells, and no label with its code is created.
    if (!canViewCode())
        return notice(this, icons::material::visibilityOff, style::orange, QStringLiteral("Code Hidden by Author"),
                      QStringLiteral("The author has chosen to keep the source code private.\n"
                                     "You can still use this script in your scenario."),
                      QStringLiteral("codeHidden"));
    if (data_.codeCells.isEmpty())
        return notice(this, style::glyphs::codeOff, style::grey, QStringLiteral("No Code Available"),
                      QStringLiteral("This script does not contain any code cells."), QStringLiteral("noCode"));
    auto* scroll = new QScrollArea(this);
    // Lets the list follow the width of the viewport instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    for (qsizetype i = 0; i < data_.codeCells.size(); ++i) {
        auto* box = new QFrame(list);
        box->setObjectName(QStringLiteral("previewCell"));
        // The object name limits the background to the box, while the QLabel rule reaches all
        // labels inside it. The code label gets its own style sheet further down, which wins over
        // this one for its colour.
        box->setStyleSheet(QStringLiteral("QFrame#previewCell { background: %1; border-radius: 8px; } QLabel { color: white; }")
                               .arg(style::css(style::grey800)));
        auto* inner = new QVBoxLayout(box);
        auto* head = new QHBoxLayout;
        auto* icon = new QLabel(box);
        icons::setLabelIcon(icon, icons::material::code, 16, style::blue200);
        head->addWidget(icon);
        head->addWidget(new QLabel(QStringLiteral("Cell %1").arg(i + 1), box), 1);
        head->addWidget(new QLabel(QStringLiteral("PYTHON"), box));
        inner->addLayout(head);
        const QString code = data_.codeCells[i];
        // Only a cell with no characters gets the placeholder; one holding just spaces or newlines
        // is shown as it is, and the minimum height below keeps it visible.
        auto* text = new QLabel(code.isEmpty() ? QStringLiteral("(Empty cell)") : code, box);
        text->setObjectName(QStringLiteral("previewCode"));
        text->setFont(mono);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setMinimumHeight(50);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        text->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(style::css(PythonHighlighter::stringColor())));
        inner->addWidget(text);
        column->addWidget(box);
    }
    // Takes up the spare height, so a few short cells stay at the top instead of spreading out.
    column->addStretch();
    scroll->setWidget(list);
    return scroll;
}

QWidget* UnifiedScriptPreviewDialog::buildBottomButtons()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 14);
    // Asked once, so that the colour, icon and wording of the notice always agree.
    const bool visible = canViewCode();
    auto* box = new QFrame(bar);
    box->setObjectName(QStringLiteral("accessNotice"));
    const QColor tone = visible ? style::green : style::orange;
    box->setStyleSheet(QStringLiteral("QFrame#accessNotice { background: %1; border: 1px solid %2; border-radius: 6px; }")
                           .arg(style::css(tone, 0.1), style::css(tone)));
    auto* inner = new QHBoxLayout(box);
    auto* icon = new QLabel(box);
    icons::setLabelIcon(icon, visible ? icons::material::checkCircle : icons::material::info, 16, tone);
    inner->addWidget(icon);
    inner->addWidget(wrappedLabel(visible ? QStringLiteral("You can view and edit this script")
                                   : QStringLiteral("Code is hidden, but you can still use it"),
                           box, {}, QStringLiteral("accessNoticeText")));
    row->addWidget(box);
    row->addStretch();
    // An action closes the dialog before it runs; a refused one shows disabled.
    const auto addAction = [this, bar, row](const std::function<void()>& action, bool ok, const QString& name,
                                            const QString& refusedName, const QString& text,
                                            const QString& refusedText, common::icons::Glyph glyph) {
        // No callback means no button at all, which differs from a refusal: there the button
        // appears disabled, under its refused name and text, and gets no click handler.
        if (!action)
            return;
        QPushButton* button = actionButton(bar, ok ? name : refusedName, ok ? text : refusedText,
                                           ok ? glyph : style::glyphs::block, ok);
        if (ok)
            connect(button, &QPushButton::clicked, this, [this, action] {
                const std::function<void()> run = action; // outlives the dialog's closing
                // Closing may destroy the dialog, and with it the connection that holds the
                // captured action. From here on only the local copy may be used, neither this nor
                // a capture.
                close();
                run();
            });
        row->addWidget(button);
    };
    // If adding is refused, this yields a disabled "Cannot Add" button named previewCannotAdd; if
    // allowed, an active "Add to Scenario" named previewAdd. The two names let a lookup tell the
    // states apart.
    addAction(onAdd_, canAddToScenario(), QStringLiteral("previewAdd"), QStringLiteral("previewCannotAdd"),
              QStringLiteral("Add to Scenario"), QStringLiteral("Cannot Add"), icons::material::add);
    addAction(onEdit_, canEdit(), QStringLiteral("previewEdit"), QStringLiteral("previewEditRestricted"),
              QStringLiteral("Edit Script"), QStringLiteral("Edit Restricted"), icons::material::edit);
    return bar;
}

} // namespace vantorel::automation
