#pragma once

#include "backend/auth/auth_types.h"
#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "features/mention/models/mention_model.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::router {
class AppRouter;
}

namespace vantorel::app {

class BottomNavItem;
class BottomUserAvatar;
class UnreadBadge;

// The frame of every protected page: a dark side rail at 1000 pixels and
// wider, a dark bottom bar below that, with the areas, the unread badge, the
// help button and the account menu. Once per sign-in (the life of one shell)
// it starts the mention toasts, raises the unread alert and re-arms the
// user's reminders.
class MainNavigation : public QWidget {
    Q_OBJECT
public:
    MainNavigation(state::ProviderContainer& container, router::AppRouter* router, QWidget* parent = nullptr);
    ~MainNavigation() override;

    // The page to frame; the previous one is discarded.
    void setPage(QWidget* page);
    QWidget* page() const { return page_; }

    bool showsRail() const;
    bool showsBottomBar() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildRail();
    QWidget* buildBottomBar();
    void onSignInChanged(const state::AsyncValue<std::optional<backend::User>>& value);
    void updateLayout();
    void updateSelection();
    void go(const QString& route);

    void onMentions(const state::AsyncValue<QList<mention::MentionModel>>& next);
    void handleNewMention(const mention::MentionModel& mention);
    void showUnreadNotificationsAlert(const QString& userId);
    void restoreScheduledNotifications(const QString& userId);
    void showHelp();
    void showLogoutMenu(QRect anchor);
    void confirmLogout();
    QCoro::Task<> logout();

    state::ProviderContainer& container_;
    QPointer<router::AppRouter> router_;
    std::optional<backend::User> user_;

    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* frame_;
    QWidget* rail_;
    QWidget* bottomBar_;
    QWidget* pageHost_;
    QVBoxLayout* pageLayout_;
    QPointer<QWidget> page_;
    QList<BottomNavItem*> railItems_;
    QList<BottomNavItem*> bottomItems_;
    UnreadBadge* railBadge_ = nullptr;
    UnreadBadge* bottomBadge_ = nullptr;
    BottomUserAvatar* avatar_ = nullptr;

    // Once per sign-in: the state lives as long as this shell.
    bool mentionListenerStarted_ = false;
    bool unreadAlertDone_ = false;
    bool remindersRestored_ = false;
    state::Subscription mentionSubscription_;
    state::AsyncValue<QList<mention::MentionModel>> previousMentions_;
    state::Subscription unreadSubscription_;
};

} // namespace vantorel::app
