/*
 * Puts a search field on a screen and, while a search runs, a dark layer with a grid of users whom
 * the signed-in user can follow or unfollow. A press in the field or on the layer goes to
 * toggleSearch, which blurs the given widgets, starts watching the user list and shows the layer,
 * or undoes the blur and hides it. New list values and typed text both end in showUsers, which
 * picks the page to show and rebuilds the grid from the matching users. Each cell watches its own
 * follow state, and a tap on its button runs onFollowTap, which invalidates that state so that the
 * button catches up.
 */
#include "features/calendar/views/user_search/calendar_user_search.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/views/projects/profile_avatar.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_list_view_model.h"
#include "features/users/view_models/user_providers.h"
#include "features/users/view_models/user_view_model.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace vantorel::calendar {

namespace style = projectsstyle;

namespace {

constexpr int fieldHeight = 40;
constexpr int gridSide = 100; // the grid's distance from the left and right edges
constexpr int gridTop = 10;
constexpr int maxCell = 190;
constexpr int cellGap = 10;
constexpr int avatarDiameter = 80;

// The dark layer: it closes the search on a press that nothing on it took.
class SearchLayer : public QWidget {
public:
    SearchLayer(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("userSearchOverlay"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), common::palette::searchVeil); }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Widgets that ignore a press pass it up to their parent, so presses on such parts of the
        // grid arrive here as well. Accepting it stops it from going on to the screen underneath.
        event->accept();
        onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The round avatar of a cell, with the green dot of an online user at its
// lower right. It takes the presses on it, so they do not close the search.
class AvatarSpot : public QWidget {
public:
    AvatarSpot(QLabel* circle, bool online) : circle_(circle)
    {
        setObjectName(QStringLiteral("userAvatar"));
        circle_->setParent(this);
        // Lifts any size limits the label came with, so that resizeEvent can shrink it along with
        // a small cell.
        circle_->setMinimumSize(0, 0);
        circle_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (online) {
            dot_ = new QLabel(this);
            dot_->setObjectName(QStringLiteral("onlineDot"));
            dot_->setFixedSize(15, 15);
            dot_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid white; border-radius: 7px;")
                                    .arg(projectsstyle::green.name()));
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void resizeEvent(QResizeEvent*) override
    {
        circle_->setGeometry(rect());
        // A circle needs a radius of half the current width, so the number in the label's style is
        // rewritten at each resize: 80 wide gives 40px, 59 wide gives 29px.
        circle_->setStyleSheet(circle_->styleSheet().replace(QRegularExpression(QStringLiteral("border-radius: \\d+px")),
                                                             QStringLiteral("border-radius: %1px").arg(width() / 2)));
        if (dot_) {
            // The dot sits 5 px in from the right edge and on the bottom edge; in an 80 px avatar
            // its corner is at (60, 65).
            dot_->move(width() - 5 - dot_->width(), height() - dot_->height());
            dot_->raise();
        }
    }

private:
    QLabel* circle_;
    QLabel* dot_ = nullptr;
};

} // namespace

// The cells side by side, as many as fit at most 190 wide, square, 10 apart
// across and touching down.
class UserGrid : public QWidget {
public:
    using QWidget::QWidget;

    // Takes over the given cells and discards the previous ones, so the list must hold new
    // widgets: a cell passed in again would still be deleted. The old ones are hidden at once
    // because deleteLater removes them only when control is back in the event loop.
    void setCells(QList<QWidget*> cells)
    {
        for (QWidget* old : cells_) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        cells_ = std::move(cells);
        for (QWidget* cell : cells_) {
            cell->setParent(this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            cell->show();
        }
        relayout();
    }
    const QList<QWidget*>& cells() const { return cells_; }
    // Each column takes a cell plus a gap, and the one gap too many is added to the width. A width
    // of 990 gives 1000 / 200 = 5 columns of 190; at 1000 it is 5.05, rounded up to 6, since 5
    // columns would be 192 wide.
    int columns() const
    {
        return std::max(1, int(std::ceil(double(width() + cellGap) / (maxCell + cellGap))));
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    // Width 400 gives 3 columns with a side of (400 - 20) / 3 = 126, so cell 4 lands in column 1
    // of row 1, at (136, 126). Seven cells need (7 + 2) / 3 = 3 rows.
    void relayout()
    {
        const int n = columns();
        const int side = std::max(1, (width() - (n - 1) * cellGap) / n);
        for (int i = 0; i < cells_.size(); ++i)
            cells_[i]->setGeometry((i % n) * (side + cellGap), (i / n) * side, side, side);
        const int rows = int((cells_.size() + n - 1) / n);
        // The scroll area sizes the grid to its viewport, so this minimum height is what makes it
        // scroll when the rows don't fit.
        setMinimumHeight(rows * side);
    }

    QList<QWidget*> cells_;
};

namespace {

// One user of the grid: avatar, name, e-mail and the follow button, in the
// shares 4 : 1 : 1 : 2 of the height.
class UserCell : public QWidget {
public:
    // Becomes the parent of the four parts, so they are deleted with the cell. They are placed by
    // hand in resizeEvent, without a layout.
    UserCell(QWidget* avatar, QWidget* name, QWidget* email, QWidget* button, QString id)
        : avatar_(avatar), name_(name), email_(email), button_(button)
    {
        setObjectName(QStringLiteral("userCell:") + id);
        for (QWidget* part : {avatar, name, email, button})
            part->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        constexpr int gap = 4;
        // The two gaps come off first and the rest is split into eighths. A side of 190 gives a
        // unit of 22.75: the avatar area is 91 high, the name starts at 95, the e-mail at 117 and
        // the button area at 143.
        const double unit = (height() - 2 * gap) / 8.0;
        const int avatarHeight = int(unit * 4);
        // The avatar stays round by taking the smallest limit: 80 in a cell of 190, but 59 in one
        // of 126, where half the height is the tighter bound.
        const int d = std::min({avatarDiameter, avatarHeight, width()});
        avatar_->setGeometry((width() - d) / 2, (avatarHeight - d) / 2, d, d);
        int y = avatarHeight + gap;
        name_->setGeometry(0, y, width(), int(unit));
        y += int(unit);
        email_->setGeometry(0, y, width(), int(unit));
        y += int(unit) + gap;
        const QSize hint = button_->sizeHint();
        // The button takes its preferred height, at least 10, unless its two units are less, and
        // is centred in them. Its width is left as cell() fixed it.
        const int h = std::min(int(unit * 2), std::max(hint.height(), 10));
        button_->setGeometry((width() - button_->width()) / 2, y + (int(unit * 2) - h) / 2, button_->width(), h);
    }

private:
    QWidget* avatar_;
    QWidget* name_;
    QWidget* email_;
    QWidget* button_;
};

} // namespace

// Both the field's box and the layer become children of the screen, but neither is put in a layout
// here; the layer gets its place through placeOverlay.
CalendarUserSearch::CalendarUserSearch(state::ProviderContainer& container, QWidget* screen, QList<QWidget*> blurred)
    : QObject(screen), container_(container), screen_(screen)
{
    for (QWidget* widget : blurred)
        blurred_.append(widget);

    box_ = new QWidget(screen);
    box_->setObjectName(QStringLiteral("userSearchBox"));
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setFixedHeight(fieldHeight);
    box_->setMaximumWidth(520);
    box_->setStyleSheet(QStringLiteral("#userSearchBox { background: white; border-radius: 16px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(box_);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(common::palette::softShadow);
    box_->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(14, 0, 14, 0);
    auto* magnifier = new QLabel(box_);
    common::icons::setLabelIcon(magnifier, common::icons::material::search, 20, common::themecolors::grey600);
    row->addWidget(magnifier);
    edit_ = new QLineEdit(box_);
    edit_->setObjectName(QStringLiteral("userSearchField"));
    edit_->setPlaceholderText(QStringLiteral("Search User"));
    edit_->setFrame(false);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    row->addWidget(edit_, 1);
    // The filter sees presses before the field does, which is how a click into the field opens the
    // search.
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &CalendarUserSearch::onSearchUser);

    overlay_ = new SearchLayer([this] { toggleSearch(); }, screen);
    auto* column = new QVBoxLayout(overlay_);
    column->setContentsMargins(gridSide, gridTop, gridSide, 0);
    states_ = new QStackedWidget(overlay_);
    // Having no selector, this style reaches the widgets inside the stack too, so the dark layer
    // shows through. Parts that need a colour, such as the online dot and the follow button, set
    // it in their own style.
    states_->setStyleSheet(QStringLiteral("background: transparent;"));
    // The order of the addWidget calls matters, as showUsers picks pages by index: 0 is the
    // loading indicator, 1 the message, 2 the scrolling grid.
    states_->addWidget(new common::CustomLoadingIndicator(24, QColor(Qt::white), states_));
    message_ = new QLabel(states_);
    message_->setObjectName(QStringLiteral("userSearchError"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: white;"));
    states_->addWidget(message_);
    scroll_ = new QScrollArea(states_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    grid_ = new UserGrid(scroll_);
    grid_->setObjectName(QStringLiteral("userGrid"));
    grid_->setAutoFillBackground(false);
    scroll_->setWidget(grid_);
    states_->addWidget(scroll_);
    column->addWidget(states_);
    overlay_->hide();
}

// Each left press in the field toggles, so a press while the search is open closes it. The second
// press of a double click comes as another event type and doesn't toggle again. The event is
// passed on, so the field still takes focus and places its cursor.
bool CalendarUserSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        toggleSearch();
    return QObject::eventFilter(watched, event);
}

void CalendarUserSearch::placeOverlay(const QRect& area)
{
    overlay_->setGeometry(area);
    if (searching_)
        overlay_->raise();
}

void CalendarUserSearch::toggleSearch()
{
    searching_ = !searching_;
    for (const QPointer<QWidget>& widget : blurred_) {
        // A widget may have been destroyed since it was handed over; its QPointer is then null.
        if (!widget)
            continue;
        if (searching_) {
            // A widget has room for one graphics effect, and setting another deletes the first.
            // The blurred widgets must therefore have none of their own, which rules out box_ with
            // its shadow.
            auto* blur = new QGraphicsBlurEffect(widget);
            blur->setBlurRadius(5);
            widget->setGraphicsEffect(blur);
        } else {
            widget->setGraphicsEffect(nullptr);
        }
    }
    if (searching_) {
        // Comes before show(), so the layer appears with the right page already chosen.
        watchUsers();
        overlay_->show();
        overlay_->raise();
    } else {
        overlay_->hide();
    }
}

void CalendarUserSearch::onSearchUser(const QString& text)
{
    // Kept even while the search is closed; the next opening goes through showUsers and applies
    // it.
    query_ = text;
    if (searching_)
        showUsers();
}

// Starts a watch when the signed-in user differs from the one last watched. Otherwise, or with
// nobody signed in, it redraws from the value already held. Each path ends in showUsers, which
// toggleSearch relies on.
void CalendarUserSearch::watchUsers()
{
    const QString me = container_.read(common::signedInUserIdProvider);
    if (me.isEmpty() || me == watchedUser_) {
        showUsers();
        return;
    }
    watchedUser_ = me;
    users_ = container_.watch(users::userListProvider(me), overlay_,
                              [this, me](const state::AsyncValue<QList<users::UserProfileModel>>& value) {
                                  // The watch for an earlier user is tied to the layer and not
                                  // ended here, so a late value of that user must not replace the
                                  // current list.
                                  if (me != watchedUser_)
                                      return;
                                  users_ = value;
                                  if (searching_)
                                      showUsers();
                              });
    showUsers();
}

// A list wins over an error: the message page appears when there is an error and no list to show,
// and the loading page when there is neither.
void CalendarUserSearch::showUsers()
{
    const QList<users::UserProfileModel>* list = users_.valueOrNull();
    if (!list) {
        if (const Error* error = users_.error()) {
            message_->setText(error->message());
            states_->setCurrentIndex(1);
        } else {
            states_->setCurrentIndex(0);
        }
        return;
    }
    QList<QWidget*> cells;
    for (const users::UserProfileModel& user : *list)
        if (matches(user, query_))
            cells.append(cell(user));
    // The cells are made anew at each change of text or list, so nothing may be kept in them; the
    // follow state comes back from its provider.
    grid_->setCells(cells);
    states_->setCurrentIndex(2);
}

QWidget* CalendarUserSearch::cell(const users::UserProfileModel& user)
{
    const std::optional<QString> picture = common::avatarPicture(user.avatarUrl, user.hasAvatar);
    // The name goes to the avatar only when there is no picture to show.
    auto* avatar = new AvatarSpot(common::roundAvatar(avatarDiameter, picture ? QString() : user.userName, picture,
                                                      {.fill = style::avatarLightBlue, .foreground = Qt::black, .textPixelSize = 14, .bold = false}),
                                  user.isOnline);

    auto* name = new common::ElidedLabel(user.userName);
    name->setObjectName(QStringLiteral("userName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
    auto* email = new common::ElidedLabel(user.email);
    email->setObjectName(QStringLiteral("userEmail"));
    email->setAlignment(Qt::AlignCenter);
    email->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));

    // The follow button follows the follow list; a small spinner until it is known.
    auto* button = new QStackedWidget;
    button->setObjectName(QStringLiteral("followState"));
    // UserCell centres the button by its current width and never sets another, so it has to be
    // fixed here.
    button->setFixedWidth(80);
    auto* waiting = new QWidget(button);
    auto* waitingLayout = new QHBoxLayout(waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->addWidget(new common::CustomLoadingIndicator(10, QColor(Qt::white), waiting), 0, Qt::AlignCenter);
    button->addWidget(waiting);
    auto* follow = new QPushButton(button);
    follow->setObjectName(QStringLiteral("followButton"));
    follow->setCursor(Qt::PointingHandCursor);
    follow->setMaximumHeight(30);
    button->addWidget(follow);
    connect(follow, &QPushButton::clicked, this, [this, id = user.id] {
        // The detached task holds a QPointer and its own copy of the id, so it depends neither on
        // the search nor on the cell that was clicked still being there.
        async::runDetached([self = QPointer<CalendarUserSearch>(this), id]() -> QCoro::Task<> {
            if (self)
                co_await self->onFollowTap(id);
        }, "follow");
    });
    const auto showState = [button, follow](const state::AsyncValue<bool>& following) {
        // An error counts as not known, even beside an earlier value, and brings the spinner back.
        const bool* value = following.hasError() ? nullptr : following.valueOrNull();
        if (!value) {
            button->setCurrentIndex(0);
            return;
        }
        follow->setText(*value ? QStringLiteral("UnFollow") : QStringLiteral("Follow"));
        follow->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 12px; border: none;"
                                             " border-radius: 4px; padding: 4px; }")
                                  .arg(*value ? style::grey.name() : style::followBlue.name()));
        button->setCurrentIndex(1);
    };
    // The value returned by watch sets the first state, and the same function handles later ones.
    // The watch is tied to button because showState touches button and follow, which are deleted
    // with their cell.
    showState(container_.watch(users::isFollowingProvider(user.id), button, showState));
    return new UserCell(avatar, name, email, button, user.id);
}

QCoro::Task<> CalendarUserSearch::onFollowTap(QString otherId)
{
    QPointer<CalendarUserSearch> self(this);
    const QString me = container_.read(common::signedInUserIdProvider);
    if (me.isEmpty())
        co_return;
    // Taken before the first co_await: this object may be gone when the coroutine resumes, and
    // members must not be touched then.
    state::ProviderContainer& container = container_;
    users::UserViewModel& model = container.notifier(users::usersProvider(me));
    co_await model.toggleFollowUser(otherId);
    // Has to follow the finished toggle, or the providers could load the old state again. It runs
    // even if the search has closed for good meanwhile, since other views may watch the same
    // providers.
    container.invalidate(users::isFollowingProvider(otherId));
    container.invalidate(users::followUserStreamProvider(me));
    if (!self || !self->screen_)
        co_return;
    const auto repository = container.read(users::userRepo);
    // The message goes by what the repository reports after the toggle, not by what the button
    // said when it was tapped.
    const bool following = co_await repository->isFollowing(otherId);
    // Checked again, because the search or the screen may have gone during the second wait.
    if (self && self->screen_)
        common::showSnackBar(self->screen_, following ? QStringLiteral("유저를 팔로우 했습니다.")
                                                      : QStringLiteral("유저 팔로우를 취소했습니다."));
}

} // namespace vantorel::calendar
