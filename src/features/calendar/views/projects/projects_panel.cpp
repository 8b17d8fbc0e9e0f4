/*
 * Assembles the tasks side panel: a header with two pill buttons above a stack holding the active
 * and the completed projects. Both tabs are given the same set of hidden projects, which is
 * created before them, so a project hidden through one is known to the other. A click on a pill
 * goes through showTab(), which switches the page and restyles both pills together. The compact
 * form changes style sheets and leaves the widgets and the current tab alone.
 */
#include "features/calendar/views/projects/projects_panel.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "features/calendar/views/projects/active_projects_tab.h"
#include "features/calendar/views/projects/completed_projects_tab.h"
#include "features/calendar/views/projects/hidden_projects.h"
#include "features/calendar/views/projects/projects_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace style = projectsstyle;

ProjectsPanel::ProjectsPanel(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), hidden_(new HiddenProjects(this))
{
    setObjectName(QStringLiteral("ProjectsPanel"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("tasksHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header_ = header;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    common::icons::setLabelIcon(icon, common::icons::material::task, 24, style::blue);
    row->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Tasks"), header);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    row->addWidget(title);
    row->addStretch();

    auto* switcher = new QWidget(header);
    switcher->setObjectName(QStringLiteral("tabSwitcher"));
    switcher->setAttribute(Qt::WA_StyledBackground);
    switcher->setMaximumSize(160, 32);
    switcher->setFixedHeight(32);
    switcher->setStyleSheet(QStringLiteral("#tabSwitcher { background: white; border-radius: 16px; }"));
    auto* pills = new QHBoxLayout(switcher);
    pills->setContentsMargins(2, 2, 2, 2);
    pills->setSpacing(0);
    // The position in this array is the tab index: it must match the order in which the pages are
    // added to tabs_ below, since showTab() uses one number for both.
    const std::pair<const char*, common::icons::Glyph> tabs[] = {{"진행중", common::icons::material::pendingActions},
                                                                  {"완료", common::icons::material::task}};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(switcher);
        button->setObjectName(i == 0 ? QStringLiteral("activeTabButton") : QStringLiteral("completedTabButton"));
        button->setText(QString::fromUtf8(tabs[i].first));
        // Kept on the button because the icon is drawn in a fixed colour; showTab() reads the code
        // point back to draw it again in the new ink.
        button->setProperty("glyph", QVariant::fromValue(int(tabs[i].second.codePoint)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize({14, 14});
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setFixedHeight(28);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QToolButton::clicked, this, [this, i] { showTab(i); });
        pills->addWidget(button);
        tabButtons_[i] = button;
    }
    row->addWidget(switcher);
    column->addWidget(header);

    tabs_ = new QStackedWidget(this);
    active_ = new ActiveProjectsTab(container, *hidden_, tabs_);
    completed_ = new CompletedProjectsTab(container, *hidden_, tabs_);
    tabs_->addWidget(active_);
    tabs_->addWidget(completed_);
    column->addWidget(tabs_, 1);
    connect(active_, &ActiveProjectsTab::todoDragStarted, this, &ProjectsPanel::todoDragStarted);
    // Has to follow the creation of both buttons and both pages, all of which it touches.
    showTab(0);
    // setCompact() returns early when nothing changes, so the flag is first set to the opposite
    // value; otherwise the initial style sheets would not be applied.
    compact_ = true;
    setCompact(false);
}

void ProjectsPanel::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    const QString corner = compact ? QStringLiteral("16px") : QStringLiteral("0px");
    setStyleSheet(QStringLiteral("#ProjectsPanel { background: %1; border-top-left-radius: %2;"
                                 " border-bottom-left-radius: %2; }")
                      .arg(style::panelGrey.name(), corner));
    // The header paints its own background over the panel's top left corner, so it needs the same
    // radius to keep that corner round. The border rule is complete before it is put in for %3,
    // and is empty in the wide form.
    header_->setStyleSheet(QStringLiteral("#tasksHeader { background: %1; border-top-left-radius: %2; %3 }")
                               .arg(style::headerGrey.name(), corner,
                                    compact ? QStringLiteral("border-top: 1px solid %1;").arg(style::compactBorder.name())
                                            : QString()));
}

int ProjectsPanel::currentTab() const
{
    return tabs_->currentIndex();
}

void ProjectsPanel::showTab(int index)
{
    tabs_->setCurrentIndex(index);
    for (int i = 0; i < 2; ++i) {
        QToolButton* button = tabButtons_[i];
        const bool selected = i == index;
        // Qt refuses to uncheck the checked button of an exclusive group directly. Going from tab
        // 0 to tab 1, the call for button 0 has no effect, and checking button 1 then unchecks it.
        button->setChecked(selected);
        const QColor ink = selected ? QColor(Qt::white) : common::palette::mutedInk;
        const common::icons::Glyph glyph{common::icons::IconFont::material,
                                         char32_t(button->property("glyph").toInt())};
        button->setIcon(common::icons::icon(glyph, ink));
        // HexArgb keeps the ink's alpha, which the plain colour name would drop.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 14px; font-size: 12px;"
                                             " padding: 0 8px; color: %1; background: %2; }")
                                  .arg(ink.name(QColor::HexArgb),
                                       selected ? style::blue.name() : QStringLiteral("transparent")));
    }
}

} // namespace vantorel::calendar
