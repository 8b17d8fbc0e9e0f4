/*
 * Shows saved scripts as a searchable grid of cards with actions to preview, add, like and delete.
 * The provider's state flows into onModelChanged, which picks a page of body_ and copies a loaded
 * list to all_; filtered_ is the part that rebuildGrid turns into cards. Search and resize lead to
 * rebuildGrid as well, and so do likes and deletions, which edit both lists first. Adding, liking
 * and deleting are coroutines that hold the script by value and, after a wait, test a QPointer
 * before they touch the panel, as it may be gone.
 */
#include "features/automation/views/library/server_script_browser_panel.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/network_image.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/automation/view_models/custom_script_view_model.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/library/unified_script_preview_dialog.h"
#include "features/users/view_models/user_view_model.h"
#include "features/automation/views/widgets/view_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;

namespace {

// The values are indexes into body_, so they must follow the order in which the constructor adds
// the pages.
enum Page { Loading = 0, Failed = 1, Empty = 2, Grid = 3 };

// Converts to the local time zone before formatting. Month, day and time appear, the year does
// not.
QString shortTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")); }

// A card that opens the preview when pressed outside its buttons.
class ScriptCard : public QFrame {
public:
    ScriptCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {}

protected:
    // The buttons on a card take their own clicks, so this sees those on the card and its labels.
    // The position test drops a press that is dragged off the card before the release.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

// onAddScript is called later without a test for an empty function, so it must hold a callable.
ServerScriptBrowserPanel::ServerScriptBrowserPanel(state::ProviderContainer& container,
                                                   std::function<void(ScriptNodePtr)> onAddScript, QWidget* parent)
    : QFrame(parent), container_(container), onAddScript_(std::move(onAddScript)), search_(new QLineEdit(this)),
      body_(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("serverScriptBrowser"));
    setStyleSheet(QStringLiteral("QFrame#serverScriptBrowser { background: white; border-radius: 12px; border: 1px solid %1; }")
                      .arg(style::css(style::grey300)));
    auto* column = new QVBoxLayout(this);
    // Inside the border, and clear of the rounded bottom corners.
    column->setContentsMargins(1, 12, 1, 10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    auto* icon = new QLabel(this);
    icons::setLabelIcon(icon, style::glyphs::cloudDownload, 22, style::blue);
    header->addWidget(icon);
    header->addWidget(styledLabel(QStringLiteral("Saved Scripts"), this, QStringLiteral("font-size: 17px; font-weight: 600;")), 1);
    column->addLayout(header);
    search_->setObjectName(QStringLiteral("scriptSearch"));
    search_->setPlaceholderText(QStringLiteral("Search scripts..."));
    search_->addAction(icons::icon(icons::material::search, style::grey600), QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    auto* loading = new QWidget(body_);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, loading), 0, Qt::AlignCenter);
    body_->addWidget(loading);
    errorView_ = new QWidget(body_);
    errorView_->setObjectName(QStringLiteral("scriptsError"));
    // Left empty here; onModelChanged fills this layout when an error comes in.
    new QVBoxLayout(errorView_);
    body_->addWidget(errorView_);
    auto* empty = new QWidget(body_);
    empty->setObjectName(QStringLiteral("scriptsEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto* inbox = new QLabel(empty);
    icons::setLabelIcon(inbox, style::glyphs::inbox, 56, style::grey400);
    emptyColumn->addWidget(inbox, 0, Qt::AlignCenter);
    emptyColumn->addWidget(styledLabel(QStringLiteral("No scripts found"), empty, QStringLiteral("font-size: 16px;"),
                                QStringLiteral("noScriptsFound")),
                           0, Qt::AlignCenter);
    QLabel* hint = styledLabel(QStringLiteral("Create your first script using\n\"Add Custom Script\""), empty,
                        QStringLiteral("color: %1;").arg(style::css(style::grey600)));
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint, 0, Qt::AlignCenter);
    emptyColumn->addStretch();
    body_->addWidget(empty);
    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // rebuildGrid fits the cards to the panel's width, which leaves the vertical bar as the one to
    // scroll with.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_ = new QWidget(scroll);
    grid_->setObjectName(QStringLiteral("scriptGrid"));
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(12, 12, 12, 12);
    gridLayout_->setSpacing(12);
    scroll->setWidget(grid_);
    body_->addWidget(scroll);
    column->addWidget(body_, 1);

    connect(search_, &QLineEdit::textChanged, this, &ServerScriptBrowserPanel::filterScripts);
    container_.watch(customScriptViewModelProvider, this, [this](const auto&) { onModelChanged(); });
    // Shows the state the provider already holds; the watch above covers later changes.
    onModelChanged();
    // Starts the load from the event loop, once the constructor has returned. With the panel as
    // context, the timer does nothing if the panel is deleted first.
    QTimer::singleShot(0, this, [this] { async::runDetached([this] { return loadUserScripts(); }, "load scripts"); });
}

// A limit belongs to the wider layout: 499 gives 1 column, 500 and 699 give 2, and 700 gives 3.
int ServerScriptBrowserPanel::columnsForWidth(int width) { return width < 500 ? 1 : width < 700 ? 2 : 3; }

// Turns the provider's empty id into nullopt, so callers have a single test for nobody being
// signed in.
std::optional<QString> ServerScriptBrowserPanel::signedInUser() const
{
    const QString id = container_.read(common::signedInUserIdProvider);
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Hands nothing back to its caller: onModelChanged reads the outcome from the provider's state.
// Without a signed-in user no request is made.
QCoro::Task<> ServerScriptBrowserPanel::loadUserScripts()
{
    const std::optional<QString> user = signedInUser();
    if (!user)
        co_return;
    // A named local lives in the coroutine frame, so the id stays valid through the wait.
    const QString id = *user;
    co_await container_.notifier(customScriptViewModelProvider).loadAllAccessibleScripts(id);
}

// Picks the page in a fixed order: first an error that is not being reloaded, then loading or no
// value yet, then the list. During a retry the old error therefore gives way to the loading page.
void ServerScriptBrowserPanel::onModelChanged()
{
    const ScriptList state = container_.read(customScriptViewModelProvider);
    if (state.hasError() && !state.isLoading()) {
        QLayout* layout = errorView_->layout();
        // The page is built anew for each error. takeAt gives up the layout item only, so the
        // widget must be deleted as well, or the previous labels would stay in errorView_.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto* icon = new QLabel(errorView_);
        icons::setLabelIcon(icon, icons::material::errorOutline, 48, style::red);
        layout->addWidget(icon);
        layout->addWidget(styledLabel(QStringLiteral("Error loading scripts"), errorView_, QStringLiteral("font-weight: 600;")));
        QLabel* message = styledLabel(state.error()->message(), errorView_, QStringLiteral("color: %1;").arg(style::css(style::grey600)),
                               QStringLiteral("scriptsErrorText"));
        message->setWordWrap(true);
        // Leaves room for two lines of text and 4 pixels more, so a line spacing of 16 gives 36. A
        // longer message is cut off there.
        message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 4);
        message->setAlignment(Qt::AlignCenter);
        layout->addWidget(message);
        auto* retry = new QPushButton(QStringLiteral("Retry"), errorView_);
        retry->setObjectName(QStringLiteral("retryScripts"));
        connect(retry, &QPushButton::clicked, this,
                [this] { async::runDetached([this] { return loadUserScripts(); }, "load scripts"); });
        layout->addWidget(retry);
        // The items added above are all widgets, so widget() is not null here.
        for (int i = 0; i < layout->count(); ++i)
            layout->setAlignment(layout->itemAt(i)->widget(), Qt::AlignCenter);
        body_->setCurrentIndex(Failed);
        return;
    }
    const QList<CustomScriptModel>* list = state.valueOrNull();
    // A value may still be present from an earlier load while a new one runs; loading takes
    // precedence over it.
    if (!list || state.isLoading()) {
        body_->setCurrentIndex(Loading);
        return;
    }
    // all_ takes the new list in either case below, so the next search runs over the fresh data
    // even if the cards on show are left as they are.
    all_ = *list;
    // A reload fills the grid only while it shows nothing and nothing is searched.
    if (filtered_.isEmpty() && search_->text().isEmpty())
        filtered_ = all_;
    rebuildGrid();
}

// Compares lower-case forms, and searches the name alone. A string contains the empty string, so
// an empty box matches each script, which is how clearing the search brings the full list back.
void ServerScriptBrowserPanel::filterScripts()
{
    const QString needle = search_->text().toLower();
    filtered_.clear();
    for (const CustomScriptModel& script : std::as_const(all_)) {
        if (script.name.toLower().contains(needle))
            filtered_.append(script);
    }
    rebuildGrid();
}

void ServerScriptBrowserPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The cards are rebuilt only when the width crosses a column limit, as from 699 to 700.
    // Between the limits they keep the size from the last rebuild.
    if (columnsForWidth(width()) != columns_)
        rebuildGrid();
}

// Deletes the cards on show and builds new ones from filtered_, so a pointer to a card or one of
// its buttons must not be kept across this call. It also switches the page, to Empty or to Grid.
void ServerScriptBrowserPanel::rebuildGrid()
{
    // Keeps the error page up while there are no scripts at all; a resize or a typed search would
    // otherwise replace it with the Empty page.
    if (body_->currentIndex() == Failed && filtered_.isEmpty() && all_.isEmpty())
        return;
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (filtered_.isEmpty()) {
        body_->setCurrentIndex(Empty);
        return;
    }
    columns_ = columnsForWidth(width());
    // The room inside the border beside the vertical scroll bar, which shows once the cards overflow.
    const int room = width() - 2 - this->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Takes off the two 12 pixel margins and the 12 pixel gaps, shares out the rest and leaves 4
    // pixels spare per card. At width 600 with a 16 pixel scroll bar there are 2 columns, room is
    // 582 and a card gets (582 - 24 - 12) / 2 - 4 = 269. For very narrow panels 120 is the floor.
    const int cardWidth = std::max(120, (room - 24 - 12 * (columns_ - 1)) / columns_ - 4);
    for (int i = 0; i < filtered_.size(); ++i) {
        QWidget* card = buildScriptCard(filtered_[i]);
        // Cards are a little taller than wide: a width of 269 gives a height of 298.
        card->setFixedSize(cardWidth, int(cardWidth / 0.9));
        // Fills the grid row by row: with 2 columns, index 3 lands in row 1, column 1.
        gridLayout_->addWidget(card, i / columns_, i % columns_, Qt::AlignTop | Qt::AlignLeft);
    }
    // The division rounds up to the first row after the cards: 5 cards in 2 columns fill rows 0 to
    // 2, so row 3 gets the stretch.
    gridLayout_->setRowStretch(int((filtered_.size() + columns_ - 1) / columns_), 1);
    body_->setCurrentIndex(Grid);
}

// Builds one card from a snapshot of the script. The lambdas copy it, because the list entry
// behind the reference can be changed or removed while the card lives. The rights are worked out
// for the user signed in at this moment and stay as they are until the next rebuild.
QWidget* ServerScriptBrowserPanel::buildScriptCard(const CustomScriptModel& script)
{
    const std::optional<QString> user = signedInUser();
    const bool own = script.isOwner(user);
    auto* card = new ScriptCard([this, script] { showScriptPreviewDialog(script); }, grid_);
    card->setObjectName(QStringLiteral("scriptCard"));
    card->setStyleSheet(QStringLiteral("QFrame#scriptCard { background: %1; border-radius: 10px; border: 1px solid %2; }")
                            .arg(style::css(style::grey200), style::css(style::grey300)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    auto* badge = new QLabel(card);
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                             .arg(style::css(own ? style::deepPurple : style::green)));
    // Drawn at the device's pixel ratio, so that the icon stays sharp on high-density screens.
    badge->setPixmap(icons::pixmap(own ? icons::material::code : icons::material::publicIcon, 26, Qt::white,
                                   badge->devicePixelRatioF()));
    top->addWidget(badge);
    // Marks public scripts of other users. The mark is a child of the badge and in no layout, so
    // it is placed by hand: 48 - 16 = 32 puts it in the lower right corner.
    if (!own && script.isPublic) {
        auto* mark = new QLabel(badge);
        const bool hidden = script.shareLevel == QStringLiteral("view_only");
        mark->setObjectName(hidden ? QStringLiteral("hiddenMark") : QStringLiteral("forkMark"));
        mark->setFixedSize(16, 16);
        mark->move(32, 32);
        mark->setAlignment(Qt::AlignCenter);
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(style::css(hidden ? style::orange : style::green)));
        mark->setPixmap(icons::pixmap(hidden ? icons::material::visibilityOff : icons::material::contentCopy, 10, Qt::white,
                                      mark->devicePixelRatioF()));
    }
    top->addStretch();
    // Changes only the icon, its colour and the tooltip here; a click opens the preview dialog in
    // both cases.
    const bool canView = script.canViewCode(user);
    QToolButton* preview = cardIconButton(card, QStringLiteral("previewScript"), canView ? QStringLiteral("View Code")
                                                                                      : QStringLiteral("Code Hidden"),
                                      canView ? icons::material::visibility : icons::material::visibilityOff,
                                      canView ? style::grey700 : style::orange, 18);
    connect(preview, &QToolButton::clicked, this, [this, script] { showScriptPreviewDialog(script); });
    top->addWidget(preview, 0, Qt::AlignTop);
    const bool canAdd = script.canAddToScenario(user);
    QToolButton* add = cardIconButton(card, canAdd ? QStringLiteral("addScript") : QStringLiteral("cannotAddScript"),
                                  canAdd ? QStringLiteral("Add to Scenario") : QStringLiteral("Cannot Add"),
                                  canAdd ? icons::material::add : style::glyphs::block, canAdd ? style::blue : style::grey, 18);
    // Without the right to add, the button stays as a sign under another object name and gets no
    // handler.
    if (canAdd)
        connect(add, &QToolButton::clicked, this, [this, script] {
            async::runDetached([this, script] { return addScriptToScenario(script); }, "add script");
        });
    top->addWidget(add, 0, Qt::AlignTop);
    if (own) {
        QToolButton* remove = cardIconButton(card, QStringLiteral("deleteScript"), QStringLiteral("Delete Script"),
                                         icons::material::close, style::grey700, 18);
        connect(remove, &QToolButton::clicked, this, [this, script] {
            async::runDetached([this, script] { return deleteScript(script); }, "delete script");
        });
        top->addWidget(remove, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    QLabel* name = styledLabel(script.name, card, QStringLiteral("font-weight: 700; font-size: 14px;"), QStringLiteral("scriptName"));
    name->setWordWrap(true);
    // Caps the wrapped name at about two lines, so that a long one cannot crowd out the rest of
    // the fixed-size card.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(name);
    auto* labels = new QHBoxLayout;
    labels->addWidget(styledLabel(QStringLiteral("%1 cells").arg(script.customScriptCells.size()), card,
                           QStringLiteral("color: %1; font-size: 11px;").arg(style::css(style::grey700)),
                           QStringLiteral("cellCount")));
    // Unlike the mark on the badge, this label does not depend on isPublic. A level other than
    // view_only is shown as FORK & EDIT.
    if (!own) {
        const bool hidden = script.shareLevel == QStringLiteral("view_only");
        labels->addWidget(styledLabel(hidden ? QStringLiteral("HIDDEN") : QStringLiteral("FORK & EDIT"), card,
                               QStringLiteral("background: %1; color: white; border-radius: 4px; padding: 1px 6px; font-size: 10px;")
                                   .arg(style::css(hidden ? style::orange : style::green)),
                               QStringLiteral("shareLabel")));
    }
    labels->addStretch();
    column->addLayout(labels);
    // The description and the stretch that replaces it both have factor 1, so the footer sits at
    // the bottom with or without a text.
    if (script.description && !script.description->isEmpty()) {
        QLabel* description = styledLabel(*script.description, card, QStringLiteral("color: %1; font-size: 12px;").arg(style::css(style::grey600)),
                                   QStringLiteral("scriptDescription"));
        description->setWordWrap(true);
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 4);
        description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        column->addWidget(description, 1);
    } else {
        column->addStretch(1);
    }
    auto* footer = new QHBoxLayout;
    if (own)
        footer->addWidget(styledLabel(QStringLiteral("Created: ") + shortTime(script.createdAt), card,
                               QStringLiteral("color: %1; font-size: 11px;").arg(style::css(style::grey600))));
    else
        footer->addWidget(buildOwnerInfo(script, card), 1);
    footer->addStretch();
    auto* like = new QToolButton(card);
    like->setObjectName(QStringLiteral("likeScript"));
    like->setText(QString::number(script.likesCount));
    like->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    like->setIcon(icons::icon(script.isLikedByCurrentUser ? style::glyphs::favorite : style::glyphs::favoriteBorder,
                              script.isLikedByCurrentUser ? style::red : style::grey600));
    like->setAutoRaise(true);
    // The copied script carries the like state shown on this card, and toggleLike flips from that
    // state. The rebuild that follows creates a new button with the new state.
    connect(like, &QToolButton::clicked, this, [this, script] {
        async::runDetached([this, script] { return toggleLike(script); }, "like");
    });
    footer->addWidget(like);
    auto* uses = new QLabel(card);
    uses->setObjectName(QStringLiteral("usageCount"));
    uses->setText(QString::number(script.usageCount));
    auto* play = new QLabel(card);
    icons::setLabelIcon(play, style::glyphs::playArrow, 14, style::grey600);
    footer->addWidget(play);
    footer->addWidget(uses);
    column->addLayout(footer);
    return card;
}

// The row depends on the owner's profile, which may arrive later than the card. fill draws it for
// the provider's current state; it runs once at the end of this method and again when the provider
// reports a change.
QWidget* ServerScriptBrowserPanel::buildOwnerInfo(const CustomScriptModel& script, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ownerInfo"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // Copied out of the script, because fill keeps running after this call has returned and the
    // reference may be gone by then.
    const QString ownerId = script.userId;
    const QString created = shortTime(script.createdAt);
    const auto fill = [this, box, row, ownerId, created] {
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto value = container_.read(users::usersProvider(ownerId));
        const QString small = QStringLiteral("font-size: 11px; color: %1;").arg(style::css(style::grey600));
        // Without a profile there is no name to take an initial from, so the avatar falls back to
        // the first letter of the owner's id.
        if (value.hasError()) {
            auto* avatar = styledLabel(ownerId.left(1).toUpper(), box, QStringLiteral("background: %1; color: white; border-radius: 8px;")
                                                                   .arg(style::css(style::grey)));
            avatar->setFixedSize(16, 16);
            avatar->setAlignment(Qt::AlignCenter);
            row->addWidget(avatar);
            row->addWidget(styledLabel(QStringLiteral("Unknown user\n") + created, box, small, QStringLiteral("ownerName")));
            return;
        }
        const users::UserProfileModel* profile = value.valueOrNull();
        // The creation time can be shown already, since it comes from the script and not from the
        // profile.
        if (!profile || value.isLoading()) {
            row->addWidget(new common::CustomLoadingIndicator(12, std::nullopt, box));
            row->addWidget(styledLabel(QStringLiteral("Loading... • ") + created, box, small, QStringLiteral("ownerName")));
            return;
        }
        auto* avatar = new QLabel(box);
        avatar->setFixedSize(32, 32);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 16px;").arg(style::css(style::blue)));
        const QString url = profile->avatarUrl.value_or(QString());
        // A picture is loaded only if the address is neither empty nor the literal text undefined.
        // Otherwise the avatar shows the first letter of the name in upper case, or U when the
        // name is empty.
        if (profile->hasAvatar && !url.isEmpty() && url != QStringLiteral("undefined"))
            common::loadNetworkImage(avatar, url, 32);
        else
            avatar->setText(profile->userName.isEmpty() ? QStringLiteral("U") : profile->userName.left(1).toUpper());
        row->addWidget(avatar);
        auto* names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(styledLabel(profile->userName, box, QStringLiteral("font-size: 12px; font-weight: 600;"), QStringLiteral("ownerName")));
        names->addWidget(styledLabel(profile->email, box, small, QStringLiteral("ownerEmail")));
        row->addLayout(names);
    };
    container_.watch(users::usersProvider(ownerId), box, [fill](const auto&) { fill(); });
    fill();
    return box;
}

void ServerScriptBrowserPanel::showScriptPreviewDialog(const CustomScriptModel& script)
{
    // The add callback is run by the dialog at some later time, so it holds a QPointer and does
    // nothing once the panel is gone.
    QPointer<ServerScriptBrowserPanel> self(this);
    auto* dialog = UnifiedScriptPreviewDialog::fromCustomScriptModel(
        container_, this, signedInUser(),
        [self, script] {
            if (self)
                async::runDetached([self, script] { return self->addScriptToScenario(script); }, "add script");
        },
        script);
    dialog->open();
}

// Records the use first and passes the script on after that wait. Without a signed-in user nothing
// is recorded, yet the script is still added.
QCoro::Task<> ServerScriptBrowserPanel::addScriptToScenario(CustomScriptModel script)
{
    QPointer<ServerScriptBrowserPanel> self(this);
    const std::optional<QString> user = signedInUser();
    if (user) {
        const QString id = script.id;
        const QString userId = *user;
        co_await container_.notifier(customScriptViewModelProvider).recordScriptUsage(id, userId);
    }
    // onAddScript_ is a member, so it may be called only while the panel still exists after the
    // wait above.
    if (self)
        onAddScript_(ScriptNode::fromCustomScriptModel(script));
}

// Shows the new state at once and sends the request afterwards. Taking script by value matters:
// rebuildGrid deletes the card whose lambda held the original, while this copy is still needed for
// the request and as the record of the state before the flip.
QCoro::Task<> ServerScriptBrowserPanel::toggleLike(CustomScriptModel script)
{
    const std::optional<QString> user = signedInUser();
    if (!user)
        co_return;
    QPointer<ServerScriptBrowserPanel> self(this);
    const auto find = [](const QList<CustomScriptModel>& list, const QString& id) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return i;
        return -1;
    };
    // An index of -1 means that the list does not hold the script, as when a search has filtered
    // it out in the meantime.
    const int a = find(filtered_, script.id);
    const int b = find(all_, script.id);
    if (a >= 0) {
        CustomScriptModel flipped = script;
        flipped.isLikedByCurrentUser = !script.isLikedByCurrentUser;
        // A liked script with 5 likes goes to 4, one not yet liked goes to 6.
        flipped.likesCount += script.isLikedByCurrentUser ? -1 : 1;
        // Both lists get the flipped copy. If only filtered_ had it, the next search would bring
        // the old state back from all_.
        filtered_[a] = flipped;
        if (b >= 0)
            all_[b] = flipped;
        rebuildGrid();
    }
    bool failed = false;
    try {
        const QString id = script.id;
        const QString userId = *user;
        co_await container_.notifier(customScriptViewModelProvider).toggleScriptLike(id, userId);
    } catch (const std::exception& e) {
        vlog::warn("[ServerScriptBrowser] like failed: ", e.what());
        // Only noted here; the handling follows after the try block, behind the test of self.
        failed = true;
    }
    // Success needs nothing more, as the flipped card is already on show. The test of self must
    // come before any member is used, since the panel may have been deleted during the request.
    if (!failed || !self)
        co_return;
    if (a >= 0 && a < filtered_.size())
        filtered_[a] = script;
    if (b >= 0 && b < all_.size())
        all_[b] = script;
    rebuildGrid();
    common::showSnackBar(this, QStringLiteral("Failed to update like status"), common::SnackBarColor::red);
}

// Asks for confirmation, waits for the deletion and only then removes the card, whereas a like is
// shown before the answer comes. Without a signed-in user not even the question appears.
QCoro::Task<> ServerScriptBrowserPanel::deleteScript(CustomScriptModel script)
{
    const std::optional<QString> user = signedInUser();
    if (!user)
        co_return;
    QPointer<ServerScriptBrowserPanel> self(this);
    auto* dialog = new common::AppDialog(this, QStringLiteral("Delete Script"));
    dialog->setObjectName(QStringLiteral("deleteScriptDialog"));
    dialog->setText(QStringLiteral("Are you sure you want to delete \"") + script.name +
                    QStringLiteral("\"?\nThis action cannot be undone."));
    dialog->addButton(QStringLiteral("Cancel"), QStringLiteral("deleteCancel"), common::AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("Delete"), QStringLiteral("deleteConfirm"), common::AppDialog::Accept);
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::red)));
    const int answer = co_await common::dialogAnswer(dialog);
    // The panel can go away while the question is open. An answer other than Accepted ends here
    // with nothing changed.
    if (!self || answer != QDialog::Accepted)
        co_return;
    const QString id = script.id;
    const QString userId = *user;
    // The script stays in both lists until this answers; false leaves the grid as it is and only
    // shows a message.
    const bool deleted = co_await container_.notifier(customScriptViewModelProvider).deleteCustomScript(id, userId);
    if (!self)
        co_return;
    if (deleted) {
        const auto gone = [&id](const CustomScriptModel& s) { return s.id == id; };
        // Removed from both lists, or the next search would bring the script back from all_. When
        // the last card goes, rebuildGrid switches to the Empty page.
        all_.removeIf(gone);
        filtered_.removeIf(gone);
        rebuildGrid();
        common::showSnackBar(this, QStringLiteral("Script \"") + script.name + QStringLiteral("\" deleted successfully"),
                             common::SnackBarColor::green);
    } else {
        common::showSnackBar(this, QStringLiteral("Failed to delete script"), common::SnackBarColor::red);
    }
}

} // namespace vantorel::automation
