/*
 * Shows the board page and keeps it in step with three providers: the posts, the posts by likes,
 * and the anonymous state. A change in one of them runs rebuild(), which mirrors the state in the
 * widgets, sorts the posts into lists_ and calls showTab(). Tab changes and finished searches also
 * go to showTab(), which asks postsOf() for the list and refills the grid if it differs from the
 * one on show. Taps and the add button open dialogs with the anonymous choice of that moment.
 */
#include "features/board/views/boarding_screen.h"

#include "common/anonymous/anonymous_dialog.h"
#include "common/anonymous/anonymous_state.h"
#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/toggle_switch.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_detail_screen.h"
#include "features/board/views/board_grid.h"
#include "features/board/views/board_post_dialog.h"
#include "features/board/views/board_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::board {

namespace icons = common::icons;

BoardingScreen::BoardingScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("BoardingScreen"));
    // The order of the pages matters: rebuild() selects 0 for loading and 1 for the board.
    stack_ = new QStackedLayout(this);
    auto* loadingPage = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loading_ = new common::CustomLoadingIndicator(24, std::nullopt, loadingPage);
    loadingLayout->addWidget(loading_, 0, Qt::AlignCenter);
    stack_->addWidget(loadingPage);

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 8, 12, 0);
    auto* bar = new QHBoxLayout;
    search_ = new QLineEdit(page);
    search_->setObjectName(QStringLiteral("boardSearch"));
    search_->setPlaceholderText(QStringLiteral("검색"));
    search_->addAction(icons::icon(icons::material::search, style::colors::grey600), QLineEdit::LeadingPosition);
    bar->addWidget(search_, 1);
    anonymousName_ = new QLabel(page);
    anonymousName_->setObjectName(QStringLiteral("anonymousNameLabel"));
    anonymousName_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bar->addWidget(anonymousName_);
    bar->addWidget(new QLabel(QStringLiteral("익명"), page));
    anonymousSwitch_ = new common::ToggleSwitch(page);
    anonymousSwitch_->setObjectName(QStringLiteral("anonymousSwitch"));
    bar->addWidget(anonymousSwitch_);
    column->addLayout(bar);
    tabs_ = new QTabBar(page);
    tabs_->setObjectName(QStringLiteral("boardTabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    for (const QString& label : tabs())
        tabs_->addTab(label);
    auto* tabRow = new QHBoxLayout;
    tabRow->addStretch(1);
    tabRow->addWidget(tabs_);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    grid_ = new BoardGrid(container_, page);
    column->addWidget(grid_, 1);
    popularLoading_ = new common::CustomLoadingIndicator(24, std::nullopt, page);
    popularLoading_->hide();
    column->addWidget(popularLoading_, 0, Qt::AlignCenter);
    stack_->addWidget(page);

    // A direct child of the screen and in no layout, so that it floats over the grid;
    // resizeEvent() places it.
    add_ = new QToolButton(this);
    add_->setObjectName(QStringLiteral("boardAddButton"));
    add_->setIcon(icons::icon(icons::material::add, Qt::white));
    add_->setIconSize({28, 28});
    add_->setFixedSize(56, 56);
    add_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 28px; }").arg(style::colors::lightBlue.name()));
    connect(add_, &QToolButton::clicked, this, &BoardingScreen::openComposer);

    debounce_.setSingleShot(true);
    debounce_.setInterval(300);
    connect(&debounce_, &QTimer::timeout, this, &BoardingScreen::runSearch);
    // Each change takes a new snapshot and restarts the 300 ms timer. Changes at 0, 200 and 350 ms
    // lead to one search at 650 ms, over the posts as they were at 350 ms.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        const auto value = container_.read(boardStreamProvider);
        snapshot_ = value.hasValue() ? value.value() : QList<BoardModel>();
        debounce_.start();
    });
    // Connected after the tabs were added, because a QTabBar already emits currentChanged for its
    // first tab, when there is no grid yet.
    connect(tabs_, &QTabBar::currentChanged, this, [this] {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        showTab();
    });
    connect(grid_, &BoardGrid::tapped, this, &BoardingScreen::openPost);
    connect(anonymousSwitch_, &common::ToggleSwitch::clicked, this, [this](bool on) {
        async::runDetached([this, on] { return setAnonymousSwitch(on); }, "anonymous switch");
    });

    auto again = [this](const auto&) { rebuild(); };
    container_.watch(boardStreamProvider, this, again);
    container_.watch(boardOrderLikeCountStreamProvider, this, again);
    container_.watch(common::anonymousProvider, this, again);
    // Shows the present state without waiting for a provider to change.
    rebuild();
}

void BoardingScreen::rebuild()
{
    const auto value = container_.read(boardStreamProvider);
    if (value.hasError())
        vlog::warn("Error in boardStreamProvider : ", value.error()->message());
    // An error counts as not ready even if an older value is still there, so the loading page
    // comes back and the add button hides.
    const bool ready = value.hasValue() && !value.hasError();
    stack_->setCurrentIndex(ready ? 1 : 0);
    add_->setVisible(ready);
    add_->raise();
    const common::AnonymousState anonymous = container_.read(common::anonymousProvider);
    anonymousSwitch_->setChecked(anonymous.isAnonymous);
    anonymousName_->setText(anonymous.isAnonymous && anonymous.name ? *anonymous.name : QString());
    anonymousName_->setVisible(anonymous.isAnonymous && anonymous.name);
    if (!ready)
        return;
    lists_ = BoardLists::sort(value.value());
    showTab();
}

// The popular tab takes its stream as it is and ignores the search. The other tabs sort the search
// results when there are some, else they use lists_; an empty result looks the same as no search.
QList<BoardModel> BoardingScreen::postsOf(int tab) const
{
    if (tab == 1) {
        const auto popular = const_cast<state::ProviderContainer&>(container_).read(boardOrderLikeCountStreamProvider);
        return popular.hasValue() ? popular.value() : QList<BoardModel>();
    }
    const BoardLists lists = results_.isEmpty() ? lists_ : BoardLists::sort(results_);
    if (tab == 0)
        return lists.home();
    // value() gives an empty string for an index out of range, where at() or [] would be an error.
    return lists.of(tabs().value(tab));
}

void BoardingScreen::showTab()
{
    const int tab = tabs_->currentIndex();
    if (tab == 1) {
        const auto popular = container_.read(boardOrderLikeCountStreamProvider);
        // The popular posts have a stream of their own and may still be loading when the rest of
        // the page is ready.
        const bool waiting = !popular.hasValue() || popular.hasError();
        popularLoading_->setVisible(waiting);
        grid_->setVisible(!waiting);
    } else {
        popularLoading_->hide();
        grid_->show();
    }
    const QList<BoardModel> posts = postsOf(tab);
    // Refilling the grid makes every card anew, so an unchanged list is skipped. shownValid_ is
    // needed for the first call, when an empty list would equal the initial shown_.
    if (shownValid_ && posts == shown_)
        return;
    shown_ = posts;
    shownValid_ = true;
    grid_->setPosts(posts);
}

void BoardingScreen::runSearch()
{
    ++searchRuns_;
    const QString query = search_->text();
    results_ = query.isEmpty() ? QList<BoardModel>() : searchPosts(snapshot_, query);
    showTab();
}

// Turning the switch off takes effect at once, while turning it on first asks for a name. The
// provider holds the real state, and the switch follows it through rebuild().
QCoro::Task<> BoardingScreen::setAnonymousSwitch(bool on)
{
    QPointer<BoardingScreen> self(this);
    common::AnonymousNotifier& anonymous = container_.notifier(common::anonymousProvider);
    if (!on) {
        anonymous.setAnonymous(false);
        co_return;
    }
    // The switch shows off while the question is open, since nothing has been set yet.
    anonymousSwitch_->setChecked(false);
    const std::optional<QString> name = co_await common::AnonymousNameDialog::ask(this);
    if (!self)
        co_return;
    if (name)
        anonymous.setAnonymous(true, name);
    else
        rebuild();
}

void BoardingScreen::openComposer()
{
    const common::AnonymousState anonymous = container_.read(common::anonymousProvider);
    auto* dialog = new BoardAddDialog(container_, anonymous.isAnonymous, anonymous.name, this);
    dialog->open();
}

void BoardingScreen::openPost(const BoardModel& post)
{
    const common::AnonymousState anonymous = container_.read(common::anonymousProvider);
    auto* dialog = new BoardDetailScreen(container_, post, anonymous.isAnonymous, anonymous.name, this);
    dialog->open();
}

void BoardingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 24 px from the right and bottom edges: at 800 x 600 the 56 px button sits
    // at 720, 520.
    add_->move(width() - add_->width() - 24, height() - add_->height() - 24);
    add_->raise();
}

} // namespace vantorel::board
