/*
 * Builds the template browser and runs what its cards can do. State flows one way: three providers
 * in the container hold the lists, a watch on each calls the matching rebuild method, and that
 * reads the provider and switches a tab view to its loading, error, empty or card page. Actions
 * flow the other way, from a card callback through async::runDetached into a coroutine that asks a
 * notifier or the repository for the change. The dialog can go away during a co_await, so the
 * three action coroutines keep a QPointer to it and test it before touching members again.
 */
#include "features/automation/views/templates/template_browser_dialog.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/automation/repositories/automation_template_repo.h"
#include "features/automation/view_models/template_notifiers.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/widgets/dialog_result.h"
#include "features/automation/views/templates/template_card.h"
#include "features/automation/views/templates/template_preview_dialog.h"
#include "features/automation/views/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::automation {

namespace icons = common::icons;
using namespace std::chrono_literals;

namespace {

// Wraps the text because the error label gets messages of unknown length, which on a single line
// could force the page wider. Callers that leave out the name get a label without an object name.
QLabel* centred(const QString& text, QWidget* parent, const QString& css, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(css);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QString grey() { return QStringLiteral("color: %1;").arg(style::css(style::grey600)); }

// Turns a field holding nothing but spaces into nullopt, so a notifier is told there is no search
// text instead of being handed an empty string. For example "  lamp " gives "lamp", while "   "
// gives nullopt.
std::optional<QString> searchText(const QLineEdit* field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// One tab's body: a progress indicator, the error view with "Retry", the
// empty view, or the grid.
class TemplateTabView : public QStackedWidget {
public:
    // The numbers are stack indexes, so the constructor has to add its pages in exactly this
    // order.
    enum Page { Loading = 0, Failed = 1, Empty = 2, Cards = 3 };

    // The first page added becomes the current one, so a new view shows the progress indicator
    // until a rebuild picks another page.
    TemplateTabView(const QString& name, QWidget* parent) : QStackedWidget(parent)
    {
        setObjectName(name);
        auto* loading = new QWidget(this);
        loading->setObjectName(QStringLiteral("templatesLoading"));
        auto* loadingColumn = new QVBoxLayout(loading);
        loadingColumn->addWidget(new common::CustomLoadingIndicator(32, style::blue, loading), 0, Qt::AlignCenter);
        addWidget(loading);

        auto* failed = new QWidget(this);
        auto* failedColumn = new QVBoxLayout(failed);
        failedColumn->addStretch();
        auto* icon = new QLabel(failed);
        icons::setLabelIcon(icon, icons::material::errorOutline, 48, style::red);
        failedColumn->addWidget(icon, 0, Qt::AlignCenter);
        error_ = centred(QString(), failed, grey(), QStringLiteral("templatesErrorText"));
        failedColumn->addWidget(error_);
        retry_ = new QPushButton(QStringLiteral("Retry"), failed);
        retry_->setObjectName(QStringLiteral("retryTemplates"));
        failedColumn->addWidget(retry_, 0, Qt::AlignCenter);
        failedColumn->addStretch();
        addWidget(failed);

        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("noTemplates"));
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch();
        auto* folder = new QLabel(empty);
        icons::setLabelIcon(folder, icons::material::folderOpen, 56, style::grey400);
        emptyColumn->addWidget(folder, 0, Qt::AlignCenter);
        emptyColumn->addWidget(centred(QStringLiteral("No saved templates"), empty, QStringLiteral("font-size: 16px;"),
                                       QStringLiteral("noTemplatesTitle")));
        emptyColumn->addWidget(centred(QStringLiteral("Create an automation scenario and save it as a template"), empty,
                                       grey(), QStringLiteral("noTemplatesHint")));
        emptyColumn->addStretch();
        addWidget(empty);

        // Added last to take index 3. The grid is created once and kept as long as the view, so a
        // signal connected to it survives changes of page and cards.
        grid_ = new TemplateGrid(this);
        addWidget(grid_);
    }

    void showLoading() { setCurrentIndex(Loading); }
    void showEmpty() { setCurrentIndex(Empty); }
    // Fills the message and points Retry at the given action. The view is the connection's
    // context, so the callback is dropped together with the view.
    void showError(const QString& text, std::function<void()> retry)
    {
        error_->setText(QStringLiteral("Error: ") + text);
        // The button is reused for each failure. Without dropping the earlier connection, a third
        // error would leave three callbacks behind and one click would start three loads.
        retry_->disconnect();
        connect(retry_, &QPushButton::clicked, this, std::move(retry));
        setCurrentIndex(Failed);
    }
    // Hands the cards to the grid, which takes them over and schedules the previous ones for
    // deletion. The other show methods leave the grid alone, so cards of the last list can still
    // exist behind a loading or error page.
    void showCards(const QList<QWidget*>& cards, bool loadMore)
    {
        grid_->setCards(cards, loadMore);
        setCurrentIndex(Cards);
    }
    TemplateGrid* grid() const { return currentIndex() == Cards ? grid_ : nullptr; }
    // Reaches the grid whichever page is up. The dialog needs this in its constructor, where
    // grid() would give null because the loading page is still showing.
    TemplateGrid* anyGrid() const { return grid_; }

private:
    QLabel* error_;
    QPushButton* retry_;
    TemplateGrid* grid_;
};

// Lays out the header, search row, tab bar and pages, subscribes to the providers and draws each
// tab once. The container is held by reference, so it has to outlive the dialog.
TemplateBrowserDialog::TemplateBrowserDialog(state::ProviderContainer& container, QWidget* parent)
    : common::AppDialog(parent), container_(container)
{
    setObjectName(QStringLiteral("templateBrowserDialog"));
    setPadding(0);
    setCornerRadius(20);
    setCardColor(style::grey50);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    search_ = new QLineEdit(body);
    search_->setObjectName(QStringLiteral("templateSearch"));
    search_->setPlaceholderText(QStringLiteral("Search templates..."));
    search_->addAction(icons::icon(icons::material::search, style::grey600), QLineEdit::LeadingPosition);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 8px; padding: 8px; }")
                               .arg(style::css(style::grey300)));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 0, 20, 8);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);
    connect(search_, &QLineEdit::returnPressed, this, &TemplateBrowserDialog::performSearch);

    tabBar_ = new QTabBar(body);
    tabBar_->setObjectName(QStringLiteral("templateTabs"));
    // Tabs are added in the order of the Tab enum, and so are the pages below, because one index
    // serves the tab bar, the stack and views_ alike. Swapping two calls here would put one list
    // under another's title.
    tabBar_->addTab(QStringLiteral("Public Templates"));
    tabBar_->addTab(QStringLiteral("My Templates"));
    tabBar_->addTab(QStringLiteral("Popular Templates"));
    tabBar_->setExpanding(true);
    tabBar_->setDrawBase(false);
    tabBar_->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; border: none; border-bottom: 1px solid %1; "
                                          "padding: 10px; color: %2; } "
                                          "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; font-weight: 600; }")
                               .arg(style::css(style::grey300), style::css(style::grey700), style::css(style::blue)));
    column->addWidget(tabBar_);
    pages_ = new QStackedWidget(body);
    views_[PublicTab] = new TemplateTabView(QStringLiteral("publicTemplatesTab"), pages_);
    views_[MyTab] = new TemplateTabView(QStringLiteral("myTemplatesTab"), pages_);
    views_[PopularTab] = new TemplateTabView(QStringLiteral("popularTemplatesTab"), pages_);
    for (TemplateTabView* view : views_)
        pages_->addWidget(view);
    column->addWidget(pages_, 1);
    // Both sides already stand at index 0, since the first tab and the first page each become
    // current when added, so no initial switch is needed.
    connect(tabBar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // The public tab is the one that can show Load More; the other two pass false to showCards,
    // which keeps their button hidden. This call gives loadTemplates false, where the dialog's
    // other calls give it true.
    connect(views_[PublicTab]->anyGrid(), &TemplateGrid::loadMoreRequested, this, [this] {
        async::runDetached([this] { return container_.notifier(publicTemplatesProvider).loadTemplates(false); },
                           "more templates");
    });
    setBody(body);

    const QSize window = windowSize();
    // Takes 85% of the window in each direction, within fixed limits: a 1600 by 600 window gives
    // about 1360 by 510, which the clamps turn into 1200 by 600.
    resizeCard(QSize(std::clamp(int(window.width() * 0.85), 800, 1200), std::clamp(int(window.height() * 0.85), 600, 1000)));

    // The callbacks ignore the value passed in and let the rebuild method read the provider, so
    // the same code serves later changes and the first drawing below.
    container_.watch(publicTemplatesProvider, this, [this](const auto&) { rebuildPublicTab(); });
    container_.watch(myTemplatesProvider, this, [this](const auto&) { rebuildMyTab(); });
    container_.watch(popularTemplatesProvider, this, [this](const auto&) { rebuildPopularTab(); });
    rebuildPublicTab();
    rebuildMyTab();
    rebuildPopularTab();
    // The lists outlive the dialog: every opening starts from fresh ones.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, after the constructor has returned, and not at all if the
        // dialog is destroyed first, since it is the timer's context. The popular list is not
        // requested here; its tab just follows popularTemplatesProvider.
        async::runDetached([this] { return container_.notifier(publicTemplatesProvider).loadTemplates(true); },
                           "public templates");
        async::runDetached([this] { return container_.notifier(myTemplatesProvider).loadMyTemplates(); }, "my templates");
    });
}

TemplateBrowserDialog::~TemplateBrowserDialog() = default;

QWidget* TemplateBrowserDialog::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 18, 12, 12);
    auto* icon = new QLabel(header);
    icons::setLabelIcon(icon, style::glyphs::fileDownload, 26, style::blue);
    row->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Load Template"), header);
    title->setObjectName(QStringLiteral("templateBrowserTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    // The stretch gives the title the spare width, which pushes the close button to the right
    // edge.
    row->addWidget(title, 1);
    row->addWidget(dialogCloseButton(this, QStringLiteral("templateBrowserClose"), header));
    return header;
}

int TemplateBrowserDialog::currentTab() const { return tabBar_->currentIndex(); }

// Goes through the tab bar so that its currentChanged signal switches the page too; setting pages_
// directly would leave the wrong tab highlighted.
void TemplateBrowserDialog::selectTab(int tab) { tabBar_->setCurrentIndex(tab); }

// The number must be one of the Tab values, as it indexes views_ directly.
TemplateGrid* TemplateBrowserDialog::grid(int tab) const { return views_[tab]->grid(); }

// Reads the provider on each call instead of keeping the id, so an action sees whoever is signed
// in at that moment. An empty id counts as signed out.
std::optional<QString> TemplateBrowserDialog::signedInUser() const
{
    const QString id = container_.read(common::signedInUserIdProvider);
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void TemplateBrowserDialog::message(const QString& text, bool ok, std::chrono::milliseconds duration)
{
    common::showSnackBar(this, text, ok ? common::SnackBarColor::green : common::SnackBarColor::red, duration);
}

// Binds the card's callbacks to this dialog. Each captures its own copy of the template, because
// the list the card was built from may be replaced before the click.
QWidget* TemplateBrowserDialog::buildTemplateCard(const AutomationTemplateModel& t)
{
    const std::optional<QString> user = signedInUser();
    // Ownership needs a signed-in user, so without one no card gets a delete button, not even for
    // a template whose createdBy is empty.
    const bool own = user && t.createdBy == *user;
    TemplateCardActions actions{
        .onLoad = [this, t] { async::runDetached([this, t] { return loadTemplate(t); }, "load template"); },
        .onDelete = [this, t] { async::runDetached([this, t] { return deleteTemplate(t); }, "delete template"); },
        .onLike = [this, t] { async::runDetached([this, t] { return toggleTemplateLike(t); }, "like template"); },
        .onPreview = [this, t] { showTemplatePreview(t); },
    };
    return new TemplateCard(container_, t, own, std::move(actions));
}

// A grid's setCards puts the cards into the widget tree and later deletes them, so the returned
// list has to go on to showCards and must not be dropped.
QList<QWidget*> TemplateBrowserDialog::buildCards(const QList<AutomationTemplateModel>& templates)
{
    QList<QWidget*> cards;
    for (const AutomationTemplateModel& t : templates)
        cards.append(buildTemplateCard(t));
    return cards;
}

// The indicator appears only while there is nothing to show: with 20 cards listed and more on the
// way, the cards stay. An error is tested before the cards, so it replaces them even when the list
// is not empty. A finished load without results ends on the card page with no cards, not on the
// empty view.
void TemplateBrowserDialog::rebuildPublicTab()
{
    const TemplateListState state = container_.read(publicTemplatesProvider);
    TemplateTabView* view = views_[PublicTab];
    if (state.isLoading && state.templates.isEmpty())
        view->showLoading();
    else if (state.error)
        view->showError(*state.error, [this] {
            async::runDetached([this] { return container_.notifier(publicTemplatesProvider).loadTemplates(true); },
                               "public templates");
        });
    else
        view->showCards(buildCards(state.templates), state.hasMore);
}

// Unlike the public tab, a load in progress hides cards that are already listed. The error is
// tested before the empty list; the other way round, a failed load that left no templates would
// read "No saved templates".
void TemplateBrowserDialog::rebuildMyTab()
{
    const TemplateListState state = container_.read(myTemplatesProvider);
    TemplateTabView* view = views_[MyTab];
    if (state.isLoading)
        view->showLoading();
    else if (state.error)
        view->showError(*state.error, [this] {
            async::runDetached([this] { return container_.notifier(myTemplatesProvider).loadMyTemplates(); },
                               "my templates");
        });
    else if (state.templates.isEmpty())
        view->showEmpty();
    else
        view->showCards(buildCards(state.templates), false);
}

// This provider holds an async value, not a TemplateListState. While a failed fetch is repeated
// and there is no older list, none of the branches applies and the page stays as it is.
void TemplateBrowserDialog::rebuildPopularTab()
{
    const auto value = container_.read(popularTemplatesProvider);
    TemplateTabView* view = views_[PopularTab];
    // A refresh keeps showing the previous outcome until the new one is there.
    if (value.hasError() && !value.isLoading())
        view->showError(errorText(*value.error()), [this] { container_.refresh(popularTemplatesProvider); });
    else if (const QList<AutomationTemplateModel>* list = value.valueOrNull())
        view->showCards(buildCards(*list), false);
    else if (!value.hasError())
        view->showLoading();
}

// Sends the text to the list of the open tab; on the popular tab Enter does nothing. The text is
// read once and captured by value, so typing on does not alter a search that has begun.
void TemplateBrowserDialog::performSearch()
{
    const std::optional<QString> text = searchText(search_);
    switch (currentTab()) {
    case PublicTab:
        async::runDetached([this, text] { return container_.notifier(publicTemplatesProvider).loadTemplates(true, text); },
                           "search templates");
        break;
    case MyTab:
        async::runDetached([this, text] { return container_.notifier(myTemplatesProvider).loadMyTemplates(text); },
                           "search templates");
        break;
    default:
        break;
    }
}

// open() returns at once, so this method does not wait for the preview. Loading from there ends in
// the same loadTemplate as the card's button, which leaves storing the result and closing to this
// dialog.
void TemplateBrowserDialog::showTemplatePreview(const AutomationTemplateModel& t)
{
    auto* preview = new TemplatePreviewDialog(container_, this, t, signedInUser(), [this, t] {
        async::runDetached([this, t] { return loadTemplate(t); }, "load template");
    });
    preview->open();
}

// Takes the template by value so that the coroutine owns it; a reference could dangle when cards
// or lists are replaced during the wait.
QCoro::Task<> TemplateBrowserDialog::loadTemplate(AutomationTemplateModel t)
{
    QPointer<TemplateBrowserDialog> self(this);
    auto& operations = container_.notifier(templateOperationsProvider);
    const std::optional<QList<ScriptNodePtr>> nodes = co_await operations.loadTemplate(t.id);
    // If the browser was closed during the wait, there is neither a message nor a result. The
    // pointer is tested first because isVisible() may not be called on a destroyed dialog.
    if (!self || !isVisible())
        co_return;
    // Only a missing value means failure; a template with an empty node list still counts as
    // loaded. The reason is not part of the return value, so it is read from the operations
    // provider.
    if (!nodes) {
        const OperationState state = container_.read(templateOperationsProvider);
        message(QStringLiteral("Failed to load template: ") +
                    (state.error() ? errorText(*state.error()) : QStringLiteral("Unknown error")),
                false, 4s);
        co_return;
    }
    // Said before closing: the screen's own message on the loaded nodes follows it.
    message(QStringLiteral("Template \"%1\" loaded successfully").arg(t.name), true, 4s);
    // Set before accept(), so that the result is in place by the time the dialog closes and its
    // caller asks for it.
    result_ = TemplateLoadResult{t, *nodes};
    accept();
}

// Returns without a message when nobody is signed in, although the card shows its like button to
// everyone.
QCoro::Task<> TemplateBrowserDialog::toggleTemplateLike(AutomationTemplateModel t)
{
    if (!signedInUser())
        co_return;
    QPointer<TemplateBrowserDialog> self(this);
    // The final message describes the change, so it is chosen from the state before it: a template
    // that was liked gives "Removed from favorites".
    const bool wasLiked = t.isLikedByCurrentUser;
    // Remembered before the request, because the user may switch tabs while it runs and the steps
    // after it must still fit the tab that was clicked.
    const int tab = currentTab();
    try {
        if (tab == MyTab) {
            co_await container_.notifier(myTemplatesProvider).toggleLike(t.id);
        } else {
            // The popular list is a public one that is fetched again afterwards.
            co_await container_.notifier(publicTemplatesProvider).toggleLike(t.id);
            // container_ is a member, so the dialog must still exist here; whether it is visible
            // does not matter for a refresh.
            if (tab == PopularTab && self)
                container_.refresh(popularTemplatesProvider);
        }
    } catch (const std::exception& e) {
        // Logging does not need the dialog and happens even when it is gone; the message does need
        // it.
        vlog::debug("Template like toggle failed: ", errorText(e));
        if (self && isVisible())
            message(QStringLiteral("Failed to update like status"), false, 4s);
        co_return;
    }
    if (self && isVisible())
        message(wasLiked ? QStringLiteral("Removed from favorites") : QStringLiteral("Added to favorites"), true, 2s);
}

// Checks ownership itself, though cards of other users have no delete button, because the
// signed-in user may have changed since the cards were built.
QCoro::Task<> TemplateBrowserDialog::deleteTemplate(AutomationTemplateModel t)
{
    const std::optional<QString> user = signedInUser();
    if (!user)
        co_return;
    if (t.createdBy != *user) {
        message(QStringLiteral("You can only delete your own templates"), false, 4s);
        co_return;
    }
    QPointer<TemplateBrowserDialog> self(this);
    auto* confirm = new common::AppDialog(this, QStringLiteral("Delete Template"));
    confirm->setObjectName(QStringLiteral("deleteTemplateDialog"));
    confirm->setText(QStringLiteral("Are you sure you want to delete \"%1\"?\nThis action cannot be undone.").arg(t.name));
    confirm->addButton(QStringLiteral("Cancel"), QStringLiteral("deleteTemplateCancel"), common::AppDialog::Reject);
    QPushButton* yes =
        confirm->addButton(QStringLiteral("Delete"), QStringLiteral("deleteTemplateConfirm"), common::AppDialog::Accept);
    yes->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(style::css(style::red)));
    // Suspends without blocking the event loop, so the browser itself can go away while the
    // question is open.
    const int answer = co_await common::dialogAnswer(confirm);
    if (!self || answer != QDialog::Accepted)
        co_return;
    // Read after the answer, so the branch fits the tab that is open once the deletion is
    // confirmed.
    const int tab = currentTab();
    bool deleted = false;
    if (tab == MyTab) {
        deleted = co_await container_.notifier(myTemplatesProvider).deleteTemplate(t.id);
    } else {
        // The local shared_ptr keeps the repository alive through the wait, whatever happens to
        // the dialog meanwhile.
        const std::shared_ptr<AutomationTemplateRepo> repository = container_.read(automationTemplateRepoProvider);
        try {
            // An exception skips the assignment, so deleted stays false and the failure message
            // follows.
            co_await repository->deleteTemplate(t.id);
            deleted = true;
        } catch (const std::exception& e) {
            vlog::debug("Template delete failed: ", errorText(e));
        }
        // The repository call goes past the notifiers, so the open list is fetched again here.
        // After a failure nothing is reloaded.
        if (deleted && self && tab == PublicTab)
            co_await container_.notifier(publicTemplatesProvider).loadTemplates(true);
        else if (deleted && self)
            container_.refresh(popularTemplatesProvider);
    }
    // Tested once more because the deletion and the reload above are further waits during which
    // the dialog may have closed.
    if (!self || !isVisible())
        co_return;
    if (deleted)
        message(QStringLiteral("Template \"%1\" deleted successfully").arg(t.name), true, 4s);
    else
        message(QStringLiteral("Failed to delete template"), false, 4s);
}

// The dialog stores the container as a reference, so the container must live until the dialog is
// gone, not just until this coroutine first suspends.
QCoro::Task<std::optional<TemplateLoadResult>> showTemplateBrowserDialog(state::ProviderContainer& container,
                                                                         QWidget* parent)
{
    auto* dialog = new TemplateBrowserDialog(container, parent);
    co_return co_await awaitDialogResult(dialog);
}

} // namespace vantorel::automation
