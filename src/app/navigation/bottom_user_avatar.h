#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::users {
struct UserProfileModel;
}

namespace vantorel::app {

// The name the shell shows for a profile: the user name, else the e-mail, else "User".
QString avatarDisplayName(const QString& userName, const std::optional<QString>& email);

// The signed-in user's avatar at the foot of the rail, with the name under it.
// A click in any state calls onOpenMenu with the anchor rectangle (in global
// coordinates) where the account menu opens.
class BottomUserAvatar : public QWidget {
    Q_OBJECT
public:
    BottomUserAvatar(state::ProviderContainer& container, std::function<void(QRect)> onOpenMenu,
                     QWidget* parent = nullptr);

    // The signed-in user, or nothing (an empty space).
    void setUser(const std::optional<QString>& userId, const std::optional<QString>& email);

    QString initial() const;
    QString label() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showProfile(const users::UserProfileModel& profile);
    void showLoading();
    void showFailed();
    void loadPicture(const QString& url);

    state::ProviderContainer& container_;
    std::function<void(QRect)> onOpenMenu_;
    std::optional<QString> userId_;
    std::optional<QString> email_;
    QLabel* picture_;
    QLabel* name_;
    QProgressBar* progress_;
    QPointer<QObject> watch_;
    QString pictureUrl_;
};

} // namespace vantorel::app
