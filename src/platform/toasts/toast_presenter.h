#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::platform {

// The group every toast of the application is shown in; a tag names a toast within it.
inline const QString toastGroup = QStringLiteral("default_group");

// Shows the application's toasts on the platform's notification facility. A
// toast is described by a toast XML document (<toast><visual><binding> with an
// optional <image> and <text> lines, then <actions>) and known by its tag:
// showing a tag again replaces the toast of that tag.
class ToastPresenter {
public:
    // The user pressed an action button of a shown toast: its tag and the action's arguments.
    using ActivationHandler = std::function<void(const QString& tag, const QString& arguments)>;

    virtual ~ToastPresenter() = default;

    // Connects to the notification facility; throws vantorel::Error when there is none.
    virtual QCoro::Task<> initialize() = 0;
    // Throws vantorel::Error when the document cannot be read or the facility refuses the toast.
    virtual QCoro::Task<> show(QString xml, QString tag) = 0;
    // Takes the toast of that tag off the screen; nothing when none is shown.
    virtual QCoro::Task<> remove(QString tag) = 0;

    void setActivationHandler(ActivationHandler handler) { activationHandler_ = std::move(handler); }

protected:
    void activated(const QString& tag, const QString& arguments)
    {
        if (activationHandler_)
            activationHandler_(tag, arguments);
    }

private:
    ActivationHandler activationHandler_;
};

// Makes the presenter for an application id (nothing: the platform's own identity of the installed package).
using ToastPresenterFactory = std::function<std::unique_ptr<ToastPresenter>(const std::optional<QString>& applicationId)>;

// The presenter of this platform: the desktop notification service on the session bus.
// A Windows notifier, when there is one, is chosen here.
std::unique_ptr<ToastPresenter> createPlatformToastPresenter(const std::optional<QString>& applicationId);

} // namespace vantorel::platform
