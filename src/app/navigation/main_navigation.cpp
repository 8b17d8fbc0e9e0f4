#include "app/navigation/main_navigation.h"

#include "app/navigation/bottom_nav_item.h"
#include "app/navigation/bottom_user_avatar.h"
#include "app/navigation/navigation_entries.h"
#include "app/navigation/shell_toasts.h"
#include "app/navigation/unread_badge.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/service/scheduled_notification_repository.h"
#include "features/calendar/service/scheduled_notification_service.h"
#include "features/mention/repositories/mention_repository.h"
#include "features/notes/views/widgets/note_notifi.h"
#include "features/notification/view_models/notification_providers.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"
#include "platform/app_paths/assets_dir.h"
#include "router/app_router.h"
#include "router/route_paths.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vantorel::app {

namespace {

constexpr int railWidth = 70;
constexpr int bottomBarHeight = 60;
constexpr int helpButtonSize = 40;
constexpr int helpIconSize = 24;
constexpr int menuIconSize = 20;
constexpr QSize helpDialogMaximum(600, 600);
const QString darkBar = QStringLiteral("background: %1;").arg(common::palette::navigationBar.name(QColor::HexArgb));

// One row of the account menu: an icon and a label in one colour; a click
// triggers the action and closes the menu.
QWidget* menuRow(common::icons::Glyph glyph, const QString& text, const QColor& color, QMenu* menu, QAction* action)
{
    auto* row = new QPushButton(common::icons::icon(glyph, color), text, menu);
    row->setObjectName(action->objectName() + QStringLiteral("Row"));
    row->setIconSize(QSize(menuIconSize, menuIconSize));
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                      "padding: 8px 24px 8px 12px; text-align: left; border-radius: 0; }"
                                      "QPushButton:hover { background: %2; }")
                           .arg(color.name(), common::themecolors::grey700.name()));
    QObject::connect(row, &QPushButton::clicked, menu, [menu, action] {
        menu->close();
        action->trigger();
    });
    return row;
}

QString mentionToastBody(const QJsonObject& from, const QJsonObject& to)
{
    return from.value(QStringLiteral("user_name")).toString() + QStringLiteral("님이 ") +
           to.value(QStringLiteral("user_name")).toString() + QStringLiteral("님을 멘션했습니다.");
}

} // namespace

MainNavigation::MainNavigation(state::ProviderContainer& container, router::AppRouter* router, QWidget* parent)
    : QWidget(parent), container_(container), router_(router), stack_(new QStackedLayout(this)),
      loading_(new QWidget(this)), frame_(new QWidget(this)), pageHost_(new QWidget(frame_)),
      pageLayout_(new QVBoxLayout(pageHost_))
{
    setObjectName(QStringLiteral("MainNavigation"));

    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, loading_), 0, Qt::AlignCenter);

    pageLayout_->setContentsMargins(0, 0, 0, 0);
    rail_ = buildRail();
    bottomBar_ = buildBottomBar();
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHost_, 1);
    column->addWidget(bottomBar_);
    auto* row = new QHBoxLayout(frame_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(rail_);
    row->addLayout(column, 1);

    stack_->addWidget(loading_);
    stack_->addWidget(frame_);

    if (router_)
        connect(router_, &router::AppRouter::locationChanged, this, &MainNavigation::updateSelection);
    const auto signIn = [this](const state::AsyncValue<std::optional<backend::User>>& value) { onSignInChanged(value); };
    signIn(container_.watch(common::authStateProvider, this, signIn));
    updateLayout();
    updateSelection();
}

MainNavigation::~MainNavigation() = default;

QWidget* MainNavigation::buildRail()
{
    auto* rail = new QWidget(frame_);
    rail->setObjectName(QStringLiteral("navigationRail"));
    rail->setAttribute(Qt::WA_StyledBackground);
    rail->setStyleSheet(QStringLiteral("#navigationRail { %1 }").arg(darkBar));
    rail->setFixedWidth(railWidth);
    auto* layout = new QVBoxLayout(rail);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);

    auto* logo = new QLabel(rail);
    logo->setObjectName(QStringLiteral("railLogo"));
    logo->setFixedSize(55, 55);
    logo->setPixmap(QPixmap(QDir(platform::assetsDir()).filePath(QStringLiteral("icon/Vantorel_logo.png")))
                        .scaled(55, 55, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);

    auto* scroll = new QScrollArea(rail);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* entries = new QWidget(scroll);
    auto* column = new QVBoxLayout(entries);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    for (const NavigationEntry& entry : navigationEntries()) {
        auto* item = new BottomNavItem(entry.glyph, entry.railTooltip, false, [this, route = entry.route] { go(route); },
                                       entries);
        item->setObjectName(QStringLiteral("rail_") + entry.railTooltip);
        if (entry.route == router::paths::notifications) {
            railBadge_ = new UnreadBadge(container_, item);
            item->setBadge(railBadge_);
        }
        railItems_.append(item);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    scroll->setWidget(entries);
    layout->addWidget(scroll, 1);
    layout->addSpacing(40);

    auto* help = new QPushButton(rail);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setToolTip(QStringLiteral("Command Help"));
    help->setFixedSize(helpButtonSize, helpButtonSize);
    help->setIcon(common::icons::icon(common::icons::material::help, Qt::white));
    help->setIconSize(QSize(helpIconSize, helpIconSize));
    help->setCursor(Qt::PointingHandCursor);
    help->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: %2px; padding: 0; }"
                                       "QPushButton:hover { background: %3; }")
                            .arg(common::themecolors::grey800.name())
                            .arg(helpButtonSize / 2)
                            .arg(common::themecolors::grey700.name()));
    connect(help, &QPushButton::clicked, this, &MainNavigation::showHelp);
    layout->addWidget(help, 0, Qt::AlignHCenter);

    avatar_ = new BottomUserAvatar(container_, [this](QRect anchor) { showLogoutMenu(anchor); }, rail);
    layout->addWidget(avatar_, 0, Qt::AlignHCenter);
    return rail;
}

QWidget* MainNavigation::buildBottomBar()
{
    auto* bar = new QWidget(frame_);
    bar->setObjectName(QStringLiteral("bottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#bottomBar { %1 }").arg(darkBar));
    bar->setFixedHeight(bottomBarHeight);
    auto* shadow = new QGraphicsDropShadowEffect(bar);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, -2);
    shadow->setColor(common::palette::navigationShadow);
    bar->setGraphicsEffect(shadow);
    common::keepSnackBarsAbove(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);
    for (const NavigationEntry& entry : navigationEntries()) {
        auto* item = new BottomNavItem(entry.glyph, entry.bottomLabel, true, [this, route = entry.route] { go(route); },
                                       bar);
        item->setObjectName(QStringLiteral("bottom_") + entry.bottomLabel);
        if (entry.route == router::paths::notifications) {
            bottomBadge_ = new UnreadBadge(container_, item);
            item->setBadge(bottomBadge_);
        }
        bottomItems_.append(item);
        row->addWidget(item, 1);
    }
    return bar;
}

void MainNavigation::setPage(QWidget* page)
{
    if (page_) {
        pageLayout_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    page_ = page;
    if (page) {
        page->setParent(pageHost_);
        pageLayout_->addWidget(page);
        page->show();
    }
}

bool MainNavigation::showsRail() const
{
    return stack_->currentWidget() == frame_ && !rail_->isHidden();
}

bool MainNavigation::showsBottomBar() const
{
    return stack_->currentWidget() == frame_ && !bottomBar_->isHidden();
}

void MainNavigation::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void MainNavigation::updateLayout()
{
    const bool wide = width() >= railMinimumWidth;
    rail_->setVisible(wide);
    bottomBar_->setVisible(!wide);
}

void MainNavigation::updateSelection()
{
    const QString path = router_ ? router_->path() : QString();
    const QList<NavigationEntry>& entries = navigationEntries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool selected = entries[i].route == path;
        const bool blue = entries[i].route == router::paths::notifications || entries[i].route == router::paths::settings;
        railItems_[i]->setSelected(selected, blue ? common::themecolors::blue : QColor(Qt::white));
        bottomItems_[i]->setSelected(selected);
    }
}

void MainNavigation::go(const QString& route)
{
    if (router_)
        router_->go(route);
}

void MainNavigation::onSignInChanged(const state::AsyncValue<std::optional<backend::User>>& value)
{
    const std::optional<backend::User> user =
        value.hasValue() && !value.hasError() ? *value.valueOrNull() : std::optional<backend::User>();
    user_ = user;
    if (user && !mentionListenerStarted_) {
        mentionListenerStarted_ = true;
        const auto provider = mention::mentionStreamProvider(user->id);
        previousMentions_ = container_.read(provider);
        mentionSubscription_ = container_.listen(
            provider, [this](const state::AsyncValue<QList<mention::MentionModel>>& next) { onMentions(next); });
        // Right after this build, as the frame is first drawn.
        if (!unreadAlertDone_) {
            unreadAlertDone_ = true;
            QTimer::singleShot(0, this, [this, id = user->id] { showUnreadNotificationsAlert(id); });
        }
        if (!remindersRestored_)
            QTimer::singleShot(0, this, [this, id = user->id] { restoreScheduledNotifications(id); });
    }
    stack_->setCurrentWidget(user ? frame_ : loading_);
    const std::optional<QString> id = user ? std::optional<QString>(user->id) : std::nullopt;
    railBadge_->setUserId(id.value_or(QString()));
    bottomBadge_->setUserId(id.value_or(QString()));
    avatar_->setUser(id, user ? user->email : std::nullopt);
}

void MainNavigation::onMentions(const state::AsyncValue<QList<mention::MentionModel>>& next)
{
    const auto holdsData = [](const state::AsyncValue<QList<mention::MentionModel>>& v) {
        return v.hasValue() && !v.isLoading() && !v.hasError();
    };
    const state::AsyncValue<QList<mention::MentionModel>> previous = previousMentions_;
    previousMentions_ = next;
    // The first list (mentions that exist at sign-in), loading and failures raise nothing.
    if (!holdsData(previous) || !holdsData(next))
        return;
    QSet<QString> known;
    for (const mention::MentionModel& m : previous.value())
        known.insert(m.id);
    for (const mention::MentionModel& m : next.value()) {
        if (!known.contains(m.id))
            handleNewMention(m);
    }
}

void MainNavigation::handleNewMention(const mention::MentionModel& mention)
{
    auto repository = container_.read(users::userRepo);
    calendar::NotificationService* toasts = container_.read(shellToastServiceProvider);
    async::runDetached(
        [repository, toasts, mention]() -> QCoro::Task<> {
            const std::optional<QJsonObject> from = co_await repository->findProfile(mention.fromUserId);
            const std::optional<QJsonObject> to = co_await repository->findProfile(mention.toUserId);
            if (!from || !to)
                co_return;
            const QString body = mentionToastBody(*from, *to);
            const QDateTime start = QDateTime::currentDateTime().addSecs(1);
            toasts->scheduleAppointmentNotification(body, mention.id, std::chrono::milliseconds(0), start,
                                                    QStringLiteral("새로운 멘션!"));
        },
        "mention toast");
}

void MainNavigation::showUnreadNotificationsAlert(const QString& userId)
{
    calendar::NotificationService* toasts = container_.read(shellToastServiceProvider);
    const auto provider = notification::unreadCountProvider(userId);
    const auto alert = [this, toasts](const state::AsyncValue<int>& value) {
        if (value.isLoading())
            return false;
        unreadSubscription_.cancel();
        const int count = value.hasValue() && !value.hasError() ? value.value() : 0;
        if (count > 0) {
            toasts->showImmediateNotification(
                QStringLiteral("읽지 않은 알림이 ") + QString::number(count) + QStringLiteral("개 있습니다."),
                QStringLiteral("unread_notifications_") + QString::number(QDateTime::currentMSecsSinceEpoch()));
        }
        return true;
    };
    if (alert(container_.read(provider)))
        return;
    unreadSubscription_ = container_.listen(provider, [alert](const state::AsyncValue<int>& value) { alert(value); });
}

void MainNavigation::restoreScheduledNotifications(const QString& userId)
{
    if (remindersRestored_)
        return;
    remindersRestored_ = true;
    calendar::NotificationService* toasts = container_.read(shellToastServiceProvider);
    state::ProviderContainer& container = container_;
    async::runDetached(
        [&container, toasts, userId]() -> QCoro::Task<> {
            try {
                calendar::ScheduledNotificationRepository repository(common::backendClient(container));
                calendar::ScheduledNotificationService service(repository, *toasts);
                co_await service.restoreScheduledNotifications(userId);
                vlog::info("[MainNavigation] Scheduled notifications restored for user: ", userId);
            } catch (const std::exception& e) {
                vlog::warn("[MainNavigation] Error restoring scheduled notifications: ", e.what());
            }
        },
        "reminder restore");
}

void MainNavigation::showHelp()
{
    auto* dialog = new common::AppDialog(this);
    dialog->setObjectName(QStringLiteral("helpDialog"));
    dialog->setWindowTitle(QStringLiteral("Command Help"));
    dialog->setBody(new notes::NoteNotifi());
    const QSize window = dialog->windowSize();
    dialog->setCardMaximumSize(helpDialogMaximum);
    dialog->resizeCard(helpDialogMaximum.boundedTo(window.isValid() ? window - QSize(48, 48) : helpDialogMaximum));
    dialog->open();
}

void MainNavigation::showLogoutMenu(QRect anchor)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // "로그아웃" in red: a menu colours all its items alike, so this one is a widget action.
    auto* logout = new QWidgetAction(menu);
    logout->setObjectName(QStringLiteral("logoutAction"));
    logout->setText(QStringLiteral("로그아웃"));
    logout->setDefaultWidget(menuRow(common::icons::material::logout, QStringLiteral("로그아웃"), common::themecolors::red, menu, logout));
    menu->addAction(logout);
    auto* account = new QWidgetAction(menu);
    account->setObjectName(QStringLiteral("accountAction"));
    account->setText(QStringLiteral("계정 관리"));
    account->setDefaultWidget(menuRow(common::icons::material::settings, QStringLiteral("계정 관리"), Qt::white, menu, account));
    menu->addAction(account);
    connect(logout, &QAction::triggered, this, &MainNavigation::confirmLogout);
    connect(account, &QAction::triggered, this, [this] { go(router::paths::settings); });
    menu->popup(anchor.topLeft());
}

void MainNavigation::confirmLogout()
{
    auto* dialog = new common::AppDialog(this, QStringLiteral("로그아웃 하시겠습니까?"));
    dialog->setObjectName(QStringLiteral("logoutDialog"));
    dialog->addButton(QStringLiteral("cancel"), QStringLiteral("logoutCancel"), common::AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("Yes"), QStringLiteral("logoutYes"), common::AppDialog::Default);
    connect(yes, &QPushButton::clicked, this, [this, dialog] {
        dialog->accept();
        async::runDetached([self = QPointer<MainNavigation>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->logout();
        }, "logout");
    });
    dialog->open();
}

QCoro::Task<> MainNavigation::logout()
{
    QPointer<MainNavigation> self(this);
    state::ProviderContainer& container = container_;
    const QPointer<router::AppRouter> router = router_;
    if (user_) {
        try {
            auto& profile = container.notifier(users::usersProvider(user_->id));
            co_await profile.goOffline();
        } catch (const std::exception& e) {
            vlog::warn("Error setting user offline: ", e.what());
        }
    }
    try {
        const auto repository = container.read(authentication::autRepo);
        co_await repository->signOut();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        auto* dialog = new common::AppDialog(self, QStringLiteral("Logout Error"));
        dialog->setObjectName(QStringLiteral("logoutErrorDialog"));
        dialog->setText(QStringLiteral("Could not log out: ") + QString::fromUtf8(e.what()));
        dialog->addButton(QStringLiteral("OK"), QStringLiteral("logoutErrorOk"), common::AppDialog::Accept);
        dialog->open();
        co_return;
    }
    if (self && router)
        router->go(router::paths::login);
}

} // namespace vantorel::app
