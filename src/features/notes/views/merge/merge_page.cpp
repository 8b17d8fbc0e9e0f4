/*
 * Lays out the common frame of a merge page, an app bar over an empty body, and handles its
 * closing. Derived pages fill the layouts that titleRow(), actions() and body() return. The back
 * arrow and the page's own code both leave through close(), which takes effect once.
 */
#include "features/notes/views/merge/merge_page.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/services/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes::merge {

namespace colors = common::themecolors;
namespace icons = common::icons;

MergePage::MergePage(const QString& title, const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::page);
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("mergeAppBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral("#mergeAppBar { background: %1; }").arg(colors::bar.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("mergeBack"));
    back->setIcon(icons::icon(icons::material::arrowBack, Qt::black));
    back->setIconSize({22, 22});
    back->setAutoRaise(true);
    // The lambda swallows the button's checked flag, so that close() receives an empty result and
    // not a bool.
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    row->addWidget(back);
    titleRow_ = new QHBoxLayout;
    titleRow_->setSpacing(8);
    auto* heading = new QLabel(title, bar);
    heading->setObjectName(QStringLiteral("mergePageTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 500;"));
    titleRow_->addWidget(heading);
    row->addLayout(titleRow_);
    // Pushes the actions to the right edge, however wide the title row grows.
    row->addStretch(1);
    actions_ = new QHBoxLayout;
    row->addLayout(actions_);
    column->addWidget(bar);

    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    column->addLayout(body_, 1);
}

void MergePage::close(const QVariant& result)
{
    if (closed_)
        return;
    // Set before the signal, so a slot that calls close() again returns at once and the page is
    // not popped twice. The page is still used after the signal, so a slot must not delete it
    // directly.
    closed_ = true;
    emit closed(result);
    if (common::Navigator* router = common::Navigator::of(this))
        router->pop(result);
}

} // namespace vantorel::notes::merge
