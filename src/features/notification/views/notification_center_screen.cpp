/*
 * Shows the signed-in user's notices as a filterable list of rows that can be tapped, swiped away
 * or opened for options. The screen follows the sign-in state and the live notice stream, and on a
 * change it throws its body away and builds a new one for the current state: loading, error, empty
 * or list. Row gestures arrive as signals and start detached coroutines that write through the
 * view model. After a successful write the screen invalidates the stream and the unread count,
 * because it draws from the stream and not from the view model's own list.
 */
#include "features/notification/views/notification_center_screen.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notification/view_models/notification_providers.h"
#include "features/notification/view_models/notification_view_model.h"
#include "common/services/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notification {

namespace icons = common::icons;
namespace colors = common::themecolors;

namespace {

struct TypeLook {
    icons::Glyph glyph;
    QColor color;
};

// Picks icon and colour by the notice's type; a type not listed here falls through to the grey
// bell, so new types still display.
TypeLook lookOf(const QString& type)
{
    if (type == QLatin1String("board_comment"))
        return {icons::material::comment, colors::blue};
    if (type == QLatin1String("note_comment"))
        return {icons::material::note, colors::green};
    if (type == QLatin1String("merge_request"))
        return {icons::material::mergeType, colors::purple};
    if (type == QLatin1String("reply_comment"))
        return {icons::material::reply, colors::orange};
    return {icons::material::notifications, colors::grey};
}

} // namespace

// Builds a row in two layers: a red ground with a trash icon at the right, and a face with the
// content that covers it. Dragging the face to the left uncovers the icon.
NotificationItem::NotificationItem(const NotificationModel& notice, QWidget* parent) : QFrame(parent), notice_(notice)
{
    setObjectName(QStringLiteral("notification:") + notice.id);
    setStyleSheet(QStringLiteral("NotificationItem { background: %1; }").arg(colors::red.name()));
    auto* trash = new QLabel(this);
    icons::setLabelIcon(trash, icons::material::deleteIcon, 20, Qt::white);
    auto* back = new QHBoxLayout(this);
    back->setContentsMargins(0, 0, 20, 0);
    back->addStretch(1);
    back->addWidget(trash);
    // Created after the trash label and so stacked above it. The face is deliberately in no
    // layout: resizeEvent and the mouse handlers place it, and a layout would pull it back during
    // a drag.
    face_ = new QFrame(this);
    face_->setObjectName(QStringLiteral("notificationFace"));
    QColor tint = colors::blue;
    tint.setAlphaF(0.05);
    // HexArgb keeps the alpha in the colour name; the default name() drops it and would paint
    // unread rows solid blue.
    face_->setStyleSheet(QStringLiteral("#notificationFace { background: %1; border-bottom: 1px solid %2; }")
                             .arg(notice.isRead ? QStringLiteral("white") : tint.name(QColor::HexArgb), colors::grey300.name()));
    auto* row = new QHBoxLayout(face_);
    const TypeLook look = lookOf(notice.type);
    auto* circle = new QLabel(face_);
    // The 36 pixel square and the 18 pixel radius, half its side, make a circle; change them
    // together.
    circle->setFixedSize(36, 36);
    circle->setAlignment(Qt::AlignCenter);
    QColor wash = look.color;
    wash.setAlphaF(0.1);
    circle->setPixmap(icons::pixmap(look.glyph, 20, look.color, devicePixelRatioF()));
    circle->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;").arg(wash.name(QColor::HexArgb)));
    row->addWidget(circle, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    auto* title = new common::ElidedLabel(notice.title, face_);
    title->setObjectName(QStringLiteral("notificationTitle"));
    title->setStyleSheet(notice.isRead ? QStringLiteral("font-weight: normal;") : QStringLiteral("font-weight: bold;"));
    titleRow->addWidget(title, 1);
    if (!notice.isRead) {
        auto* dot = new QLabel(face_);
        dot->setObjectName(QStringLiteral("notificationDot"));
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colors::blue.name()));
        titleRow->addWidget(dot);
    }
    text->addLayout(titleRow);
    auto* body = new QLabel(notice.body, face_);
    body->setObjectName(QStringLiteral("notificationBody"));
    body->setWordWrap(true);
    // Caps the body at about two lines: with a line spacing of 17 pixels the limit is 17 * 2 + 2 =
    // 36, and further text is cut off.
    body->setMaximumHeight(body->fontMetrics().lineSpacing() * 2 + 2);
    text->addWidget(body);
    // The age is worked out once here, so it moves on only when the row is built again.
    auto* time = new QLabel(NotificationCenterScreen::formatTimeAgo(notice.createdAt, QDateTime::currentDateTime()), face_);
    time->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
    text->addWidget(time);
    row->addLayout(text, 1);
    auto* more = new QToolButton(face_);
    more->setObjectName(QStringLiteral("notificationMore"));
    more->setAutoRaise(true);
    more->setIcon(icons::icon(icons::material::moreVert, colors::grey700));
    connect(more, &QToolButton::clicked, this, &NotificationItem::optionsRequested);
    row->addWidget(more);
    // The face is outside the row's layout, so its height does not count there; without this
    // minimum the row could shrink to the height of the trash icon.
    setMinimumHeight(face_->sizeHint().height());
}

void NotificationItem::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Keeps the current offset, so a resize in the middle of a drag does not snap the face back.
    face_->setGeometry(int(offset_), 0, width(), height());
}

// Remembers where a left press began. A set pressedAt_ means a drag is in progress; with other
// buttons it stays empty, and moves and releases are then ignored.
void NotificationItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position();
    QFrame::mousePressEvent(event);
}

void NotificationItem::mouseMoveEvent(QMouseEvent* event)
{
    if (pressedAt_) {
        // A press at x = 200 moved to 150 gives -50; moved to 260 it gives 60, which is clamped to
        // 0.
        offset_ = std::min<qreal>(0, event->position().x() - pressedAt_->x()); // towards the start only
        face_->move(int(offset_), 0);
    }
    QFrame::mouseMoveEvent(event);
}

// Ends the drag and decides what it meant. In a row 300 pixels wide, an offset of -101 is a swipe,
// -3 a tap, and -50 neither, so the face just springs back.
void NotificationItem::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (!pressedAt_)
        return;
    pressedAt_.reset();
    // The offset is saved and the face put back before a signal goes out, so receivers find the
    // row at rest.
    const qreal moved = offset_;
    offset_ = 0;
    face_->move(0, 0);
    if (-moved > width() / 3.0)
        emit swiped();
    else if (std::abs(moved) < 4)
        emit tapped();
}

// Sets up the fixed bar with the filter menu and the mark-all button, and below it an empty
// layout, host_, into which rebuild() puts the changing body.
NotificationCenterScreen::NotificationCenterScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("NotificationCenterScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    bar_ = new QFrame(this);
    bar_->setObjectName(QStringLiteral("notificationBar"));
    bar_->setStyleSheet(QStringLiteral("#notificationBar { background: %1; }").arg(colors::bar.name()));
    auto* row = new QHBoxLayout(bar_);
    auto* title = new QLabel(QStringLiteral("알림"), bar_);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    row->addWidget(title, 1);
    auto* filter = new QToolButton(bar_);
    filter->setObjectName(QStringLiteral("notificationFilter"));
    filter->setAutoRaise(true);
    filter->setIcon(icons::icon(icons::material::filterList, colors::grey800));
    filter->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(filter);
    menu->setObjectName(QStringLiteral("notificationFilterMenu"));
    // Pairs of the label shown and the key kept in filter_; the keys are compared as text in
    // rebuild(), so they must match there.
    const std::pair<const char*, const char*> filters[] = {{"전체", "all"}, {"읽지 않음", "unread"}, {"읽음", "read"}};
    for (const auto& [label, key] : filters) {
        QAction* action = menu->addAction(QString::fromUtf8(label));
        action->setObjectName(QStringLiteral("filter_") + QString::fromLatin1(key));
        // A copy for the lambda, which runs when the user picks the entry, long after this loop
        // has ended.
        const QString value = QString::fromLatin1(key);
        connect(action, &QAction::triggered, this, [this, value] { setFilter(value); });
    }
    filter->setMenu(menu);
    row->addWidget(filter);
    auto* all = new QToolButton(bar_);
    all->setObjectName(QStringLiteral("markAllRead"));
    all->setAutoRaise(true);
    all->setToolTip(QStringLiteral("모두 읽음 처리"));
    all->setIcon(icons::icon(icons::material::doneAll, colors::grey800));
    connect(all, &QToolButton::clicked, this, [this] { async::runDetached([this] { return markAllRead(); }, "marking all read"); });
    row->addWidget(all);
    row->addSpacing(8);
    column->addWidget(bar_);
    host_ = new QVBoxLayout;
    column->addLayout(host_, 1);

    container_.watch(common::authStateProvider, this, [this](const auto&) { rebuild(); });
    // Builds the first body straight away, without waiting for a change of the sign-in state.
    rebuild();
}

// Integer division rounds down: 90 seconds give 1 minute, 3599 give 59 minutes and 259200 give 3
// days. From seven days on, the local date and time are shown. A time after now gives a negative
// difference and reads as just now, which absorbs small clock differences.
QString NotificationCenterScreen::formatTimeAgo(const QDateTime& time, const QDateTime& now)
{
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("방금 전");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("분 전");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("시간 전");
    if (seconds < 7 * 86400)
        return QString::number(seconds / 86400) + QStringLiteral("일 전");
    return time.toLocalTime().toString(QStringLiteral("MM/dd HH:mm"));
}

// An empty result means the notice leads nowhere, and tap() then stays on this screen. Only a
// note's route carries the target id; the other two open a general page.
QString NotificationCenterScreen::targetRoute(const NotificationModel& notice)
{
    if (!notice.targetType || !notice.targetId)
        return {};
    if (*notice.targetType == QLatin1String("board"))
        return QStringLiteral("/board");
    if (*notice.targetType == QLatin1String("note"))
        return QStringLiteral("/notes?noteId=") + *notice.targetId;
    if (*notice.targetType == QLatin1String("merge_request"))
        return QStringLiteral("/notes");
    return {};
}

void NotificationCenterScreen::setFilter(const QString& filter)
{
    filter_ = filter;
    rebuild();
}

// body_ is null before the first build, and in the loading, error and empty states the search
// finds no rows.
QList<NotificationItem*> NotificationCenterScreen::items() const
{
    return body_ ? body_->findChildren<NotificationItem*>() : QList<NotificationItem*>();
}

// Call after a successful write. The stream feeds the list and the other provider the unread
// number, so leaving one out would let the two disagree.
void NotificationCenterScreen::refresh()
{
    container_.invalidate(notificationStreamProvider(userId_));
    container_.invalidate(unreadCountProvider(userId_));
}

// Replaces the body according to the current state. The checks run in a fixed order (user, error,
// loading, empty, list), and each of the early branches puts in its own widget and returns.
void NotificationCenterScreen::rebuild()
{
    if (body_) {
        // Deletion waits for the event loop, so the old body is hidden at once; otherwise it would
        // show beside the new one until then.
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
    }
    const auto auth = container_.read(common::authStateProvider);
    const auto* user = auth.valueOrNull();
    // Two cases end here: no sign-in value is available yet, or the value says that nobody is
    // signed in.
    if (!user || !*user) {
        bar_->hide();
        body_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
        host_->addWidget(body_, 1, Qt::AlignCenter);
        return;
    }
    bar_->show();
    // Subscribes only when the user id differs from the last one, so that repeated rebuilds for
    // the same user do not add further listeners.
    if (userId_ != (*user)->id) {
        userId_ = (*user)->id;
        container_.watch(notificationStreamProvider(userId_), this, [this](const auto&) {
            // A zero timer moves the rebuild to the next turn of the event loop, so widgets are
            // not replaced inside the provider's callback. With this as context, the timer does
            // nothing once the screen is gone.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
    }
    const auto value = container_.read(notificationStreamProvider(userId_));
    // Tested before the value, so a state with an error shows the message even if it also holds a
    // list.
    if (value.hasError()) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->addStretch(1);
        auto* icon = new QLabel(box);
        icons::setLabelIcon(icon, icons::material::error, 64, colors::red);
        column->addWidget(icon, 0, Qt::AlignCenter);
        column->addSpacing(16);
        column->addWidget(new QLabel(QStringLiteral("알림을 불러오는 중 오류가 발생했습니다"), box), 0, Qt::AlignCenter);
        auto* reason = new QLabel(value.error()->message(), box);
        reason->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colors::grey600.name()));
        column->addSpacing(8);
        column->addWidget(reason, 0, Qt::AlignCenter);
        column->addStretch(1);
        body_ = box;
        host_->addWidget(body_, 1);
        return;
    }
    if (!value.hasValue()) {
        body_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
        host_->addWidget(body_, 1, Qt::AlignCenter);
        return;
    }
    Notices shown;
    // Beyond "all", a notice is shown when "the filter is unread" equals "the notice is unread".
    // For an unread notice, "unread" gives true == true and shows it; "read" gives false == true
    // and hides it.
    for (const NotificationModel& n : value.value())
        if (filter_ == QLatin1String("all") || (filter_ == QLatin1String("unread")) == !n.isRead)
            shown.append(n);
    if (shown.isEmpty()) {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->addStretch(1);
        auto* icon = new QLabel(box);
        icons::setLabelIcon(icon, icons::material::notifications, 64, colors::grey400);
        column->addWidget(icon, 0, Qt::AlignCenter);
        column->addSpacing(16);
        // The text follows the filter, since an empty result under a filter does not mean that the
        // user has no notices.
        auto* text = new QLabel(filter_ == QLatin1String("unread") ? QStringLiteral("읽지 않은 알림이 없습니다")
                                : filter_ == QLatin1String("read") ? QStringLiteral("읽은 알림이 없습니다")
                                                                   : QStringLiteral("알림이 없습니다"),
                                box);
        text->setObjectName(QStringLiteral("notificationsEmpty"));
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(colors::grey600.name()));
        column->addWidget(text, 0, Qt::AlignCenter);
        column->addStretch(1);
        body_ = box;
        host_->addWidget(body_, 1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notificationList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent here: setWidget() below hands it to the scroll area, which then owns it.
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const NotificationModel& n : shown)
        layout->addWidget(buildItem(n, list));
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the page.
    layout->addStretch(1);
    scroll->setWidget(list);
    body_ = scroll;
    host_->addWidget(body_, 1);
}

// Connects a row's signals to the actions. The lambdas hold copies of the notice or its id,
// because the row may be deleted by a rebuild while the action is still running.
QWidget* NotificationCenterScreen::buildItem(const NotificationModel& notice, QWidget* parent)
{
    auto* item = new NotificationItem(notice, parent);
    connect(item, &NotificationItem::tapped, this,
            [this, notice] { async::runDetached([this, notice] { return tap(notice); }, "opening a notice"); });
    connect(item, &NotificationItem::swiped, this, [this, id = notice.id] {
        async::runDetached([this, id] { return swipeAway(id); }, "deleting a notice");
    });
    connect(item, &NotificationItem::optionsRequested, this, [this, notice] { showOptions(notice); });
    return item;
}

QCoro::Task<> NotificationCenterScreen::tap(NotificationModel notice)
{
    // The screen can be closed during the await. The guard turns null then, and members must not
    // be touched after it has.
    QPointer<NotificationCenterScreen> self(this);
    if (!notice.isRead) {
        // An unread notice is marked first and the page opened afterwards; one that is already
        // read skips the write and goes straight to its target.
        NotificationViewModel& notices = container_.notifier(notificationProvider(userId_));
        co_await notices.markAsRead(notice.id); // a failure ends the tap
        if (!self)
            co_return;
        refresh();
    }
    const QString route = targetRoute(notice);
    if (!route.isEmpty())
        if (common::Navigator* router = common::Navigator::of(this))
            router->go(route);
}

// Marks a notice read from the options menu, without leaving the screen. A failure skips the
// refresh and passes to the detached runner.
QCoro::Task<> NotificationCenterScreen::markRead(QString notificationId)
{
    QPointer<NotificationCenterScreen> self(this);
    NotificationViewModel& notices = container_.notifier(notificationProvider(userId_));
    co_await notices.markAsRead(notificationId);
    if (self)
        refresh();
}

// Used by both the swipe and the menu's delete entry. The row goes away through the refresh and
// not by hand, so after a failed delete it is still listed.
QCoro::Task<> NotificationCenterScreen::swipeAway(QString notificationId)
{
    QPointer<NotificationCenterScreen> self(this);
    NotificationViewModel& notices = container_.notifier(notificationProvider(userId_));
    co_await notices.deleteNotification(notificationId);
    if (!self)
        co_return;
    refresh();
    common::showSnackBar(this, QStringLiteral("알림이 삭제되었습니다"));
}

// Unlike the single-notice actions, this one catches the failure and shows it to the user in a
// snack bar.
QCoro::Task<> NotificationCenterScreen::markAllRead()
{
    QPointer<NotificationCenterScreen> self(this);
    NotificationViewModel& notices = container_.notifier(notificationProvider(userId_));
    std::optional<QString> failure;
    try {
        co_await notices.markAllAsRead();
    } catch (const std::exception& e) {
        // Only the text is kept, since the exception object does not outlast the handler; the
        // message is shown once the screen is known to exist.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failure) {
        common::showSnackBar(this, QStringLiteral("오류가 발생했습니다: ") + *failure);
        co_return;
    }
    refresh();
    common::showSnackBar(this, QStringLiteral("모든 알림을 읽음 처리했습니다"));
}

void NotificationCenterScreen::showOptions(const NotificationModel& notice)
{
    // A menu opened earlier is still held here, because popup() returns at once and nothing
    // deletes the menu when it closes.
    if (options_)
        options_->deleteLater();
    options_ = new QMenu(this);
    options_->setObjectName(QStringLiteral("notificationOptions"));
    // The entry for marking read is offered for unread notices only; deleting is offered for both
    // kinds.
    if (!notice.isRead) {
        QAction* read = options_->addAction(icons::icon(icons::material::check, colors::grey800), QStringLiteral("읽음 처리"));
        read->setObjectName(QStringLiteral("optionRead"));
        connect(read, &QAction::triggered, this, [this, id = notice.id] {
            async::runDetached([this, id] { return markRead(id); }, "marking a notice read");
        });
    }
    QAction* remove = options_->addAction(icons::icon(icons::material::deleteIcon, colors::red), QStringLiteral("삭제"));
    remove->setObjectName(QStringLiteral("optionDelete"));
    connect(remove, &QAction::triggered, this, [this, id = notice.id] {
        async::runDetached([this, id] { return swipeAway(id); }, "deleting a notice");
    });
    // Opens at the middle of the screen widget and not at the button, converted to global
    // coordinates as popup() expects.
    options_->popup(mapToGlobal(rect().center()));
}

} // namespace vantorel::notification
