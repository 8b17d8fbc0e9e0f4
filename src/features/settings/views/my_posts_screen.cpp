/*
 * Builds the page once the signed-in user's profile has arrived, then keeps its counts and three
 * card grids in step with the providers it watches. A change re-reads its provider and replaces
 * that grid's cards as a whole; the grid places them from its own width and sets its own height,
 * which makes the scrolled page grow. The tab bar lies outside the scrolled content and is moved
 * by hand over an empty slot inside it. Buttons on the cards start detached coroutines that open a
 * post or a merge request. The methods that fill counts and grids need build() to have created
 * them first.
 */
#include "features/settings/views/my_posts_screen.h"

#include "common/services/navigator.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/clamped_label.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_detail_screen.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/views/merge/simple_merge_screen.h"
#include "features/notification/view_models/notification_providers.h"
#include "features/settings/views/my_posts_format.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantorel::settings {

namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

// Must stay equal to `gap` in my_posts_format.cpp: gridShape() works out the cell width with that
// one, place() sets positions with this one. If they differed, a full row would miss the right
// margin.
constexpr int gridGap = 10;

// A card of the grids: its texts take their sizes from the cell's width.
class GridCard : public QFrame {
public:
    explicit GridCard(QWidget* parent) : QFrame(parent)
    {
        setAttribute(Qt::WA_StyledBackground);
        // By property: the card's object name is its item's.
        setProperty("gridCard", true);
        // QLabel is a QFrame too, so a bare QFrame selector would also draw the border and
        // background on the labels inside the card. The property is set before the sheet, so the
        // selector already matches when it is applied.
        setStyleSheet(QStringLiteral("QFrame[gridCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
                          .arg(colors::page.name(), colors::grey300.name()));
    }
    // One text of the card: `scale` multiplies the base size of 4% of the cell's width.
    struct Sized {
        QWidget* widget;
        double scale;
        bool bold;
    };
    // Plain pointers to widgets inside this card, which die with it. The list has to be complete
    // before CardGrid::setCards(), as that is where fit() first runs.
    QList<Sized> sized;
    QString name;

    // Needs a layout on the card, which MyPostsScreen::card() installs. For a 320 wide cell the
    // base is 12.8 and the margin 10: a title at 1.2 gets 15 px, the time at 0.75 gets 10 px. In a
    // 200 wide cell the time would get 6 px and is held at 8.
    void fit(int width)
    {
        const double base = width * 0.04;
        const int margin = int(std::lround(width * 0.03));
        layout()->setContentsMargins(margin, margin, margin, margin);
        for (const Sized& s : sized) {
            QFont font = s.widget->font();
            font.setPixelSize(std::max(8, int(std::lround(base * s.scale))));
            font.setBold(s.bold);
            s.widget->setFont(font);
        }
    }
};

// A status other than these two, an empty one included, falls through to the third colour. The
// comparison is case-sensitive.
QColor badgeColor(const QString& status)
{
    if (status == QStringLiteral("open"))
        return common::palette::settingsBadgeOpen;
    if (status == QStringLiteral("merged"))
        return common::palette::settingsBadgeMerged;
    return common::palette::settingsBadgeOther;
}

// Stands in for the cards while a grid has nothing to show. With `boxed` the widget stays 100 by
// 100 whatever geometry the grid asks for; otherwise it takes the grid's full width.
QWidget* centredIndicator(QWidget* parent, bool boxed = false)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* indicator = new common::CustomLoadingIndicator(24, std::nullopt, box);
    indicator->setObjectName(QStringLiteral("listLoading"));
    if (boxed)
        box->setFixedSize(100, 100);
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    return box;
}

// CardGrid::place() stretches this label over the full width of the grid, so the alignment centres
// the text in the page.
QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("listEmpty"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

CardGrid::CardGrid(double aspect, QWidget* parent) : QWidget(parent), aspect_(aspect) {}

// The old cards are deleted at once, before the new list is stored. A card that is already in the
// grid must therefore not be passed again: its pointer would stay in cards_ after the widget is
// gone. The same holds for `empty`.
void CardGrid::setCards(const QList<QWidget*>& cards, QWidget* empty)
{
    qDeleteAll(cards_);
    delete empty_;
    cards_ = cards;
    empty_ = empty;
    for (QWidget* card : cards_) {
        card->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown, and
        // setParent() hides a widget that changes parents.
        card->show();
    }
    if (empty_) {
        empty_->setParent(this);
        empty_->show();
    }
    // New cards do not change the grid's width, so resizeEvent() would not place them.
    place();
}

void CardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // place() sets the grid's height, which brings another resize event. Reacting to the width
    // alone keeps that from laying out the cards a second time.
    if (event->size().width() != event->oldSize().width())
        place();
}

// Fills the rows from left to right. With width 830 and aspect 3 there are 2 columns of 400 by
// 133; card 3 lands in row 1, column 1, at x 420 and y 153. Three cards make 2 rows and a height
// of 20 + 266 + 10 = 296.
void CardGrid::place()
{
    const GridShape shape = gridShape(width());
    cellWidth_ = shape.cellWidth;
    const int cellHeight = std::max(1, int(shape.cellWidth / aspect_));
    for (int i = 0; i < cards_.size(); ++i) {
        const int row = i / shape.columns;
        const int column = i % shape.columns;
        // Only a GridCard scales its texts; another kind of widget is just placed.
        if (auto* card = dynamic_cast<GridCard*>(cards_[i]))
            card->fit(shape.cellWidth);
        cards_[i]->setGeometry(gridGap + column * (shape.cellWidth + gridGap), gridGap + row * (cellHeight + gridGap),
                               shape.cellWidth, cellHeight);
    }
    // Rounded up, so a last row that is only partly filled still counts.
    const int rows = (int(cards_.size()) + shape.columns - 1) / shape.columns;
    int height = rows ? 2 * gridGap + rows * cellHeight + (rows - 1) * gridGap : 0;
    if (empty_) {
        // The placeholder gets at least 100 of height, with one gap above and one below. If cards
        // are present as well, the larger of the two heights wins.
        const int emptyHeight = std::max(100, empty_->sizeHint().height());
        empty_->setGeometry(0, gridGap, width(), emptyHeight);
        height = std::max(height, emptyHeight + 2 * gridGap);
    }
    // The fixed height is what the page's column reads to make room for the grid. With neither
    // cards nor placeholder it is 1.
    setFixedHeight(std::max(height, 1));
}

PersistentTabBar::PersistentTabBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("persistentTabBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#persistentTabBar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(colors::page.name(), colors::grey300.name()));
    setFixedHeight(barHeight);
    auto* line = new QHBoxLayout(this);
    // The one pixel at the bottom leaves the frame's border visible below the tabs.
    line->setContentsMargins(0, 0, 0, 1);
    tabs_ = new QTabBar(this);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    // The order of the tabs is the order of the grids in build(): the index of the current tab
    // picks the grid to show.
    tabs_->addTab(QStringLiteral("Board"));
    tabs_->addTab(QStringLiteral("Comment"));
    tabs_->addTab(QStringLiteral("Merge Request"));
    line->addWidget(tabs_);
}

MyPostsScreen::MyPostsScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("MyPostsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#MyPostsScreen { background: %1; }").arg(colors::page.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    loading_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
    loading_->setObjectName(QStringLiteral("myPostsLoading"));
    column->addWidget(loading_, 0, Qt::AlignCenter);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("myPostsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->hide();
    column->addWidget(scroll_, 1);
    // A child of the page that is in no layout, so placeTabBar() alone decides where it sits.
    tabBar_ = new PersistentTabBar(this);
    tabBar_->hide();

    // Takes the first id that is not empty and keeps it: once userId_ is set, later changes of the
    // signed-in user are ignored here. The argument goes unused because the id is read from the
    // container.
    const auto signedIn = [this](const QString&) {
        const QString id = container_.read(common::signedInUserIdProvider);
        if (id.isEmpty() || !userId_.isEmpty())
            return;
        userId_ = id;
        container_.watch(users::usersProvider(userId_), this, [this](const auto&) { showProfile(); });
        // The profile may already be there, so it is looked at now as well as on later changes. A
        // second call finds the content in place and returns.
        showProfile();
    };
    container_.watch(common::signedInUserIdProvider, this, signedIn);
    // Covers a user who had signed in before this page was made.
    signedIn(QString());
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTabBar(); });
}

// Runs on each change of the profile but builds only once, as build() gives scroll_ its widget.
// Later profile changes leave the header as it was built. Until a value arrives, or after an error
// without one, the loading indicator stays.
void MyPostsScreen::showProfile()
{
    const state::AsyncValue<users::UserProfileModel> value = container_.read(users::usersProvider(userId_));
    if (value.hasError() && !value.hasValue())
        vlog::error("Error in Profile : ", value.error()->message());
    if (!value.valueOrNull() || scroll_->widget())
        return;
    build();
}

// Needs a profile value, which it dereferences unchecked, and must run only once, since it appends
// to counts_ and connects the tabs. showProfile() makes sure of both.
void MyPostsScreen::build()
{
    const users::UserProfileModel profile = *container_.read(users::usersProvider(userId_)).valueOrNull();
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("myPostsContent"));
    auto* column = new QVBoxLayout(content);
    // The grids grow after the first layout: the page grows with them.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QWidget(content);
    auto* head = new QVBoxLayout(header_);
    head->setContentsMargins(16, 8, 16, 16);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(header_);
    back->setObjectName(QStringLiteral("myPostsBack"));
    back->setIcon(icons::icon(icons::material::arrowBack, colors::grey900));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        // Without a navigator around the page the press does nothing.
        if (common::Navigator* router = common::Navigator::of(this))
            router->pop();
    });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("내가 쓴 글 목록"), header_);
    title->setStyleSheet(QStringLiteral("font-size: 20px;"));
    bar->addWidget(title, 1);
    head->addLayout(bar);

    const std::optional<QString> picture = common::avatarPicture(profile.avatarUrl, profile.hasAvatar);
    QLabel* avatar = nullptr;
    if (picture) {
        avatar = common::roundAvatar(160, QString(), picture, {.fill = colors::grey}, header_);
    } else {
        // No picture: a grey circle of the same size with a person icon, under the same object
        // name, so the header keeps its layout.
        avatar = new QLabel(header_);
        avatar->setObjectName(QStringLiteral("userAvatar"));
        avatar->setFixedSize(160, 160);
        common::styleAvatar(avatar, 160, {.fill = colors::grey});
        avatar->setPixmap(icons::pixmap(icons::material::person, 32, Qt::white, devicePixelRatioF()));
        avatar->setAlignment(Qt::AlignCenter);
    }
    head->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* name = new QLabel(profile.userName, header_);
    name->setObjectName(QStringLiteral("myPostsUserName"));
    name->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    head->addWidget(name, 0, Qt::AlignHCenter);
    auto* email = new QLabel(profile.email, header_);
    email->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey600.name()));
    head->addWidget(email, 0, Qt::AlignHCenter);

    auto* stats = new QHBoxLayout;
    stats->addStretch(1);
    // The order matters: the position of a caption is the position of its label in counts_, and
    // showCounts() pairs its keys with the labels by that index.
    const QStringList captions{QStringLiteral("Posts"), QStringLiteral("Comments"), QStringLiteral("Merge\nRequests")};
    for (int i = 0; i < captions.size(); ++i) {
        // A divider goes before each cell except the first, so three cells get two.
        if (i) {
            auto* divider = new QFrame(header_);
            divider->setFrameShape(QFrame::VLine);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey300.name()));
            stats->addWidget(divider);
        }
        auto* cell = new QVBoxLayout;
        auto* count = new QLabel(QStringLiteral("-"), header_);
        count->setObjectName(QStringLiteral("count%1").arg(i));
        count->setAlignment(Qt::AlignCenter);
        count->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
        counts_.append(count);
        cell->addWidget(count);
        auto* caption = new QLabel(captions[i], header_);
        caption->setAlignment(Qt::AlignCenter);
        cell->addWidget(caption);
        stats->addSpacing(16);
        stats->addLayout(cell);
        stats->addSpacing(16);
    }
    stats->addStretch(1);
    head->addLayout(stats);
    column->addWidget(header_);

    // The tab bar floats over the page; this slot keeps its place in the column.
    tabSlot_ = new QWidget(content);
    // As high as the bar, so the bar covers nothing of the page while it rests here.
    tabSlot_->setFixedHeight(PersistentTabBar::barHeight);
    // The slot moves whenever the header above it changes height, without any scrolling;
    // eventFilter() then moves the bar along.
    tabSlot_->installEventFilter(this);
    column->addWidget(tabSlot_);

    // The aspect sets how flat the cells are: at 400 wide, posts and merge requests are 133 high,
    // comments 80.
    posts_ = new CardGrid(3, content);
    posts_->setObjectName(QStringLiteral("postsGrid"));
    comments_ = new CardGrid(5, content);
    comments_->setObjectName(QStringLiteral("commentsGrid"));
    mergeRequests_ = new CardGrid(3, content);
    mergeRequests_->setObjectName(QStringLiteral("mergeRequestGrid"));
    // One grid shows at a time; hidden ones take no room in the column.
    for (CardGrid* grid : {posts_, comments_, mergeRequests_}) {
        column->addWidget(grid);
        grid->setVisible(grid == posts_);
    }
    column->addStretch(1);
    // From here on the scroll area owns the content. Having a widget there also stops
    // showProfile() from building again and lets placeTabBar() work, so this comes before both can
    // be called below.
    scroll_->setWidget(content);
    // Hidden grids still receive their cards. When one is shown, the column gives it the current
    // width and its resizeEvent() places the cards anew.
    connect(tabBar_->tabs(), &QTabBar::currentChanged, this, [this](int index) {
        const QList<CardGrid*> grids{posts_, comments_, mergeRequests_};
        for (int i = 0; i < grids.size(); ++i)
            grids[i]->setVisible(i == index);
    });

    loading_->hide();
    scroll_->show();
    tabBar_->show();
    // The bar has to be above the scroll area, its sibling, or the content would cover it.
    tabBar_->raise();

    // The callbacks write into the counts and grids, so the watches start only after those exist.
    container_.watch(notification::userStatsProvider(userId_), this, [this](const auto&) { showCounts(); });
    container_.watch(board::boardCurrentUserDataStreamProvider, this, [this](const auto&) { showPosts(); });
    container_.watch(board::commentCurrentUserDataStreamProvider, this, [this](const auto&) { showComments(); });
    container_.watch(notes::userMergeRequestsProvider(userId_), this, [this](const auto&) { showMergeRequests(); });
    // Fills everything from what the providers hold now, with indicators where there is no value
    // yet.
    showCounts();
    showPosts();
    showComments();
    showMergeRequests();
    placeTabBar();
}

// Builds the parts that all three kinds of card share. The layout makes `lines` children of the
// card, so they are deleted with it. The result is in fact a GridCard, a type the header does not
// know; callers cast it back to add their own texts to `sized`.
QWidget* MyPostsScreen::card(QWidget* parent, const QString& objectName, const QList<QWidget*>& lines,
                             const QString& time, const QString& button, std::function<void()> pressed)
{
    auto* card = new GridCard(parent);
    card->name = objectName;
    auto* column = new QVBoxLayout(card);
    column->setSpacing(4);
    for (QWidget* line : lines)
        column->addWidget(line);
    // Takes up the spare height, which keeps the time and the button at the bottom of the cell.
    column->addStretch(1);
    auto* bottom = new QHBoxLayout;
    auto* age = new QLabel(time, card);
    age->setObjectName(QStringLiteral("cardTime"));
    age->setStyleSheet(QStringLiteral("color: %1;").arg(colors::grey.name()));
    bottom->addWidget(age, 1);
    auto* open = new QPushButton(button, card);
    open->setObjectName(QStringLiteral("cardButton"));
    open->setFlat(true);
    // The short cells of comments leave no room for the usual padding.
    open->setStyleSheet(QStringLiteral("QPushButton { padding: 0 4px; }"));
    open->setCursor(Qt::PointingHandCursor);
    // With the page as context, the connection ends when either the button or the page is
    // destroyed.
    connect(open, &QPushButton::clicked, this, std::move(pressed));
    bottom->addWidget(open);
    column->addLayout(bottom);
    // In a 400 wide cell the base is 16, so the time gets 12 px and the button 14.
    card->sized.append({age, 0.75, false});
    card->sized.append({open, 0.9, false});
    return card;
}

// An error comes first and shows "?", even if an older value is still held. A number appears only
// when there is a value and no load is running; otherwise it is "-". A key missing from the map
// counts as 0.
void MyPostsScreen::showCounts()
{
    const state::AsyncValue<QMap<QString, int>> value = container_.read(notification::userStatsProvider(userId_));
    const QStringList keys{QStringLiteral("postCount"), QStringLiteral("commentCount"), QStringLiteral("mergeRequestCount")};
    for (int i = 0; i < counts_.size(); ++i) {
        if (value.hasError())
            counts_[i]->setText(QStringLiteral("?"));
        else if (const QMap<QString, int>* counts = value.valueOrNull(); counts && !value.isLoading())
            counts_[i]->setText(QString::number(counts->value(keys[i])));
        else
            counts_[i]->setText(QStringLiteral("-"));
    }
}

void MyPostsScreen::showPosts()
{
    const auto value = container_.read(board::boardCurrentUserDataStreamProvider);
    // An error also replaces cards that were showing before, even when an older value is still
    // there.
    if (!value.valueOrNull() || value.hasError()) {
        posts_->setCards({}, centredIndicator(posts_, !value.hasError()));
        return;
    }
    // A copy, because the sort below changes the order of the list.
    board::Posts posts = *value.valueOrNull();
    // Newest first; posts with the same time keep the order they came in.
    std::stable_sort(posts.begin(), posts.end(), [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    // One moment for the whole list, so that two cards of equal age read the same. The texts do
    // not advance by themselves, only when the cards are built again.
    const QDateTime now = QDateTime::currentDateTime();
    QList<QWidget*> cards;
    for (const board::BoardModel& post : posts) {
        auto* title = new common::ElidedLabel(post.title, posts_);
        title->setObjectName(QStringLiteral("cardTitle"));
        auto* text = new common::ClampedLabel(getTextContent(post.content), 2, posts_);
        text->setObjectName(QStringLiteral("cardText"));
        const QString id = post.id.value_or(QString());
        auto* shown = static_cast<GridCard*>(card(posts_, QStringLiteral("postCard:") + id, {title, text},
                                                  formatDateTime(post.createdAt, now), QStringLiteral("자세히 보기"),
                                                  [this, id] {
                                                      async::runDetached([self = QPointer(this), id]() -> QCoro::Task<> {
                                                          // The page may be gone by the time this runs. The id
                                                          // is held by value, so it does not depend on the
                                                          // card, which a new list of posts deletes.
                                                          if (self)
                                                              co_await self->openPost(id);
                                                      }, "my post open");
                                                  }));
        shown->setObjectName(QStringLiteral("postCard:") + id);
        shown->sized.append({title, 1.2, true});
        shown->sized.append({text, 1.0, false});
        cards.append(shown);
    }
    // With no posts there is no placeholder either: the grid is left blank.
    posts_->setCards(cards);
}

// Follows the same path as showPosts(), but keeps the comments in the order the provider gives.
void MyPostsScreen::showComments()
{
    const auto value = container_.read(board::commentCurrentUserDataStreamProvider);
    if (!value.valueOrNull() || value.hasError()) {
        comments_->setCards({}, centredIndicator(comments_));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QList<QWidget*> cards;
    for (const board::CommentModel& comment : *value.valueOrNull()) {
        auto* text = new common::ElidedLabel(comment.content, comments_);
        text->setObjectName(QStringLiteral("cardText"));
        // The button leads to the post the comment belongs to, not to the comment.
        const QString postId = comment.boardId;
        auto* shown = static_cast<GridCard*>(card(comments_, QString(), {text}, formatDateTime(comment.createdAt, now),
                                                  QStringLiteral("게시글 보기"), [this, postId] {
                                                      async::runDetached([self = QPointer(this), postId]() -> QCoro::Task<> {
                                                          if (self)
                                                              co_await self->openPost(postId);
                                                      }, "my comment open");
                                                  }));
        shown->setObjectName(QStringLiteral("commentCard:") + comment.id.value_or(QString()));
        shown->sized.append({text, 1.0, false});
        cards.append(shown);
    }
    comments_->setCards(cards);
}

void MyPostsScreen::showMergeRequests()
{
    if (userId_.isEmpty()) {
        mergeRequests_->setCards({}, centredText(QStringLiteral("User not found"), mergeRequests_));
        return;
    }
    const auto value = container_.read(notes::userMergeRequestsProvider(userId_));
    // An error is logged once loading has ended; while a reload is running it is passed over. The
    // grid shows the indicator in both cases.
    if (value.hasError() && !value.isLoading())
        vlog::error("Error loading merge requests: ", value.error()->message());
    if (!value.valueOrNull() || value.hasError()) {
        mergeRequests_->setCards({}, centredIndicator(mergeRequests_));
        return;
    }
    // Loaded but empty, which is told apart from still loading by a text in place of the
    // indicator.
    if (value.valueOrNull()->isEmpty()) {
        mergeRequests_->setCards({}, centredText(QStringLiteral("No merge requests found"), mergeRequests_));
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QList<QWidget*> cards;
    for (const notes::MergeRequestModel& request : *value.valueOrNull()) {
        // Title and badge share one line, so they go into a widget that counts as a single line of
        // the card. The badge is not added to `sized` below and keeps its font size at any cell
        // width.
        auto* top = new QWidget(mergeRequests_);
        auto* line = new QHBoxLayout(top);
        line->setContentsMargins(0, 0, 0, 0);
        auto* title = new common::ElidedLabel(request.title, top);
        title->setObjectName(QStringLiteral("cardTitle"));
        line->addWidget(title, 1);
        auto* badge = new QLabel(request.status, top);
        badge->setObjectName(QStringLiteral("statusBadge"));
        badge->setProperty("badgeColor", badgeColor(request.status));
        // HexArgb keeps the alpha of the colour, which the default form of name() drops.
        badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px; padding: 2px 10px;")
                                 .arg(badgeColor(request.status).name(QColor::HexArgb)));
        line->addWidget(badge);
        auto* text = new common::ClampedLabel(request.description, 2, mergeRequests_);
        text->setObjectName(QStringLiteral("cardText"));
        const QString id = request.id;
        const QString status = request.status;
        auto* shown = static_cast<GridCard*>(card(mergeRequests_, QString(), {top, text},
                                                  formatDateTime(request.createdAt, now), QStringLiteral("자세히 보기"),
                                                  [this, id, status] {
                                                      async::runDetached([self = QPointer(this), id, status]() -> QCoro::Task<> {
                                                          if (self)
                                                              co_await self->openMergeRequest(id, status);
                                                      }, "merge request open");
                                                  }));
        shown->setObjectName(QStringLiteral("mergeRequestCard:") + id);
        shown->sized.append({title, 1.2, true});
        shown->sized.append({text, 1.0, false});
        cards.append(shown);
    }
    mergeRequests_->setCards(cards);
}

QCoro::Task<> MyPostsScreen::openPost(QString postId)
{
    // The page can be destroyed while the post is being fetched. After the co_await, no member may
    // be touched before `self` has been checked. The id is a by-value parameter, so it lives in
    // the coroutine's frame.
    QPointer<MyPostsScreen> self(this);
    const std::optional<board::BoardModel> post = co_await container_.notifier(board::boardProvider).getBoardById(postId);
    if (!self || !post)
        co_return;
    // The page is the dialog's parent, so the dialog cannot outlive it.
    auto* dialog = new board::BoardDetailScreen(container_, *post, post->isAnonymous, post->anonymousName, this);
    dialog->open();
}

QCoro::Task<> MyPostsScreen::openMergeRequest(QString id, QString status)
{
    common::Navigator* router = common::Navigator::of(this);
    if (!router)
        co_return;
    // Nothing of the page is used after this co_await, so no QPointer is needed here, unlike in
    // openPost().
    co_await router->push(new notes::SimpleMergeScreen(container_, id, status));
}

// False before build(), when there is no slot, and while the bar is not visible. With the slot at
// y 400, a scroll position of 400 or more counts as pinned.
bool MyPostsScreen::isTabBarPinned() const
{
    return tabSlot_ && tabBar_->isVisible() && tabBar_->y() == scroll_->y() &&
           scroll_->verticalScrollBar()->value() >= tabSlot_->y();
}

// Empty until build() has made the labels.
QStringList MyPostsScreen::countTexts() const
{
    QStringList texts;
    for (const QLabel* count : counts_)
        texts.append(count->text());
    return texts;
}

// Works in the page's coordinates. With the slot at y 380, scrolling by 100 puts the bar 280 below
// the top of the scroll area; scrolling by 500 gives -120, which is held at 0 and pins it.
void MyPostsScreen::placeTabBar()
{
    if (!scroll_->widget())
        return;
    const int inContent = tabSlot_->y() - scroll_->verticalScrollBar()->value();
    // The viewport's width, not the page's, so the vertical scroll bar stays uncovered.
    const int width = scroll_->viewport()->width();
    tabBar_->setGeometry(scroll_->x(), scroll_->y() + std::max(0, inContent), width, PersistentTabBar::barHeight);
    tabBar_->raise();
}

bool MyPostsScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event goes on to the slot as usual.
    if (watched == tabSlot_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeTabBar();
    return QWidget::eventFilter(watched, event);
}

void MyPostsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTabBar();
}

} // namespace vantorel::settings
