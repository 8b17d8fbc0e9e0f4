/*
 * Raises toasts at once or at a later time, and falls back to messages inside the application when
 * the desktop offers no notifier. initialize() comes first: it loads the settings, creates the
 * presenter and settles the flags that the show methods consult. A scheduled reminder waits in
 * pending_ under its tag; its timer goes back to arm() until the fire time is reached, then fire()
 * takes the entry out and shows it. Showing and removing a toast run as detached coroutines that
 * use this object, so it has to outlive them.
 */
#include "features/calendar/service/notification_service.h"

#include "common/services/snack_bar_host.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "platform/app_paths/assets_dir.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace vantorel::calendar {

namespace {

const QString logoFileName = QStringLiteral("/vantorel_notification_logo.png");
const QString unreadTitle = QStringLiteral("읽지 않은 알림");
const QString removalFailure = QStringLiteral("Windows notification removal failed: ");

// QTimer takes its interval as int milliseconds (24.8 days at most): a reminder
// further out is reached in steps, each timeout arming the next.
constexpr qint64 longestStepMs = 24LL * 60 * 60 * 1000;

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A message in the application's active window, or else in the first shown window that has a snack-bar
// host; one that waits its turn does not replace a message being shown there.
bool showInWindow(const QString& message, bool waitsItsTurn)
{
    // activeWindow() may be null, hence the null test in the loop. The active window turns up
    // again among the top-level widgets, which does no harm because the first usable host ends the
    // search.
    QList<QWidget*> windows{QApplication::activeWindow()};
    windows.append(QApplication::topLevelWidgets());
    for (QWidget* window : windows) {
        common::SnackBarHost* host = window && window->isVisible() ? common::findSnackBarHost(window) : nullptr;
        if (!host)
            continue;
        const QList<common::SnackBar*> bars = window->findChildren<common::SnackBar*>();
        // A visible bar with an empty message does not count as busy. A busy window ends the
        // search with false, so a waiting message does not move on to another window.
        if (waitsItsTurn && std::any_of(bars.begin(), bars.end(), [](common::SnackBar* bar) {
                return bar->isVisible() && !bar->message().isEmpty();
            }))
            return false;
        host->showSnackBar(message, std::chrono::seconds(10), common::SnackBarColor::blue);
        return true;
    }
    return false;
}

// "file:///" and the path with forward slashes, percent-encoded so that spaces,
// Hangul and quotes survive as an address inside the attribute.
QString fileAddress(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.startsWith(QLatin1Char('/')))
        slashed.remove(0, 1);
    return QStringLiteral("file:///") + QString::fromLatin1(QUrl::toPercentEncoding(slashed, "/:"));
}

} // namespace

NotificationService& NotificationService::instance()
{
    // Only the pointer is static, so no destructor runs at exit and the timers are not torn down
    // after QApplication. The paths and preferences are set up at the first call.
    static auto* service = new NotificationService(platform::createPlatformToastPresenter,
                                                   std::make_shared<platform::Preferences>(),
                                                   QDir(platform::assetsDir()).filePath(QStringLiteral("icon/Vantorel_logo.png")),
                                                   showInWindow);
    return *service;
}

NotificationService::NotificationService(platform::ToastPresenterFactory createPresenter,
                                         std::shared_ptr<platform::Preferences> preferences, QString logoAsset,
                                         InAppNotice inApp)
    : createPresenter_(std::move(createPresenter)), preferences_(std::move(preferences)), logoAsset_(std::move(logoAsset)),
      inApp_(std::move(inApp))
{
}

NotificationService::~NotificationService() = default;

QCoro::Task<> NotificationService::initialize(ErrorHandler errorHandler)
{
    // Stored before the settings are loaded, so that a failure to read them already reaches the
    // new handler.
    errorHandler_ = std::move(errorHandler);
    loadSettings();
    printSettings();
    try {
        std::shared_ptr<platform::ToastPresenter> presenter = createNotifier();
        co_await presenter->initialize();
        // Clears what an earlier failed call left behind, so toasts go to the desktop again. The
        // permission loaded above holds only until this point or the catch block overwrites it.
        desktopUnavailable_ = false;
        permissionGranted_ = true;
        savePermissionStatus(true);
    } catch (const std::exception& e) {
        initializationFailed(e);
    }
}

void NotificationService::printSettings() const
{
    vlog::info("=== Notification Service Debug ===");
    vlog::info("Platform: ", QSysInfo::productType());
    vlog::info("Notifications enabled: ", enabled_);
    vlog::info("Permission granted: ", permissionGranted_);
}

std::shared_ptr<platform::ToastPresenter> NotificationService::createNotifier()
{
    const std::optional<QString> id = applicationId();
    std::shared_ptr<platform::ToastPresenter> presenter = createPresenter_(id);
    // The throw is caught in initialize(), which turns a missing notifier into the in-app
    // fallback. An earlier presenter_ stays in place then.
    if (!presenter)
        throw Error(QStringLiteral("No toast notifier on this platform"));
    // Set before the presenter's own initialize() has succeeded, so a non-null presenter_ alone
    // does not mean that toasts can be shown; the permission and availability flags decide that.
    presenter_ = presenter;
    prepareLogoImage();
    return presenter;
}

// The reason goes to the log; the user hears once, in words of the application, where toasts go instead.
void NotificationService::initializationFailed(const std::exception& e)
{
    vlog::warn("Desktop notification init failed on ", QSysInfo::prettyProductName(), ": ", errorText(e));
    desktopUnavailable_ = true;
    permissionGranted_ = false;
    savePermissionStatus(false);
    if (!unavailableTold_ && inApp_)
        unavailableTold_ = inApp_(desktopUnavailableNotice, true); // a later start tells when this one could not
}

void NotificationService::loadSettings()
{
    try {
        // Both values are read before either member is assigned, so a throw from the second read
        // leaves both as they were. With nothing stored, notifications count as enabled and the
        // permission as not granted.
        const std::optional<bool> enabled = preferences_->getBool(platform::prefkeys::notificationsEnabled);
        const std::optional<bool> granted = preferences_->getBool(platform::prefkeys::permissionGranted);
        enabled_ = enabled.value_or(true);
        permissionGranted_ = granted.value_or(false);
    } catch (const std::exception& e) {
        handleError(QStringLiteral("설정을 불러오는데 실패했습니다: ") + errorText(e));
    }
}

// The running executable. Inside an installed package ("WindowsApps") the
// platform takes the package's identity instead, so there is no id.
std::optional<QString> NotificationService::applicationId()
{
    // An empty path is asked for a second time; two empty answers give no id, the same result as
    // for an installed package.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString path = QCoreApplication::applicationFilePath();
        if (path.isEmpty())
            continue;
        if (path.contains(QLatin1String("WindowsApps")))
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

// The notifier reads the image from a file: the logo goes to the temporary folder.
void NotificationService::prepareLogoImage()
{
    // Cleared first, so that after a failure below toasts are built without an image instead of
    // with an earlier path. A failure here is only logged and does not stop the initialization.
    logoPath_.reset();
    QFile asset(logoAsset_);
    if (!asset.open(QIODevice::ReadOnly)) {
        vlog::warn("Failed to prepare logo image: ", logoAsset_, ": ", asset.errorString());
        return;
    }
    const QByteArray bytes = asset.readAll();
    const QString target = QDir::tempPath() + logoFileName;
    // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves an
    // earlier logo file whole.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        vlog::warn("Failed to prepare logo image: ", target, ": ", file.errorString());
        return;
    }
    logoPath_ = target;
}

void NotificationService::savePermissionStatus(bool granted)
{
    try {
        preferences_->setBool(platform::prefkeys::permissionGranted, granted);
    } catch (const std::exception& e) {
        handleError(QStringLiteral("권한 상태 저장에 실패했습니다: ") + errorText(e));
    }
}

void NotificationService::handleError(const QString& message)
{
    vlog::error("NotificationService Error: ", message);
    if (errorHandler_)
        errorHandler_(message);
}

void NotificationService::scheduleAppointmentNotification(const QString& body, const QString& tag,
                                                          std::chrono::milliseconds leadTime,
                                                          const QDateTime& startTime, const QString& title)
{
    if (!enabled_)
        return;
    // With a start at 10:00 and a lead of 10 minutes the toast is due at 09:50; asked for at 09:55
    // it is dropped. An invalid start time gives an invalid fire time and is dropped too.
    const QDateTime fireTime = startTime.addMSecs(-leadTime.count());
    if (!fireTime.isValid() || fireTime < QDateTime::currentDateTime())
        return;
    // emplace() below does not overwrite an existing key, so without this the old reminder would
    // stay. Erasing also destroys the old timer together with its connection.
    pending_.erase(tag);

    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which on a 24-hour step is more than an
    // hour.
    timer->setTimerType(Qt::PreciseTimer);
    // Captures the tag by value and looks the entry up at each timeout, so no reference into the
    // map has to stay valid between steps.
    QObject::connect(timer.get(), &QTimer::timeout, [this, tag] {
        const auto found = pending_.find(tag);
        if (found == pending_.end())
            return;
        // Still early after an intermediate step, or when the system clock was set back meanwhile:
        // the remaining time is then measured anew.
        if (QDateTime::currentDateTime() < found->second.notification.fireTime)
            arm(tag);
        else
            fire(tag);
    });
    pending_.emplace(tag, Pending{{title, body, fireTime}, std::move(timer)});
    arm(tag);
}

void NotificationService::arm(const QString& tag)
{
    // Needs an entry for the tag, since at() throws without one; both callers make sure of it just
    // before.
    Pending& pending = pending_.at(tag);
    const qint64 remaining = QDateTime::currentDateTime().msecsTo(pending.notification.fireTime);
    // A reminder 60 hours away runs in steps of 24, 24 and 12 hours. A fire time that has just
    // passed gives 0, so the timer fires on the next turn of the event loop. The upper bound also
    // keeps the value within int.
    pending.timer->start(int(std::clamp<qint64>(remaining, 0, longestStepMs)));
}

void NotificationService::fire(const QString& tag)
{
    // Takes the entry out of the map before anything is shown, so the tag is no longer pending
    // from here on. The node keeps the texts alive until the function returns.
    auto node = pending_.extract(tag);
    if (node.empty())
        return;
    // This runs inside the timer's own timeout: it may only go once control is back in the loop.
    node.mapped().timer.release()->deleteLater();
    const PendingNotification& notification = node.mapped().notification;
    // The flags are read now and not when scheduling, as a repeated initialize() may have changed
    // them. A reminder that cannot be shown is dropped, since its entry is already gone.
    if (enabled_ && desktopUnavailable_)
        showInApp(notification.title, notification.body);
    else if (enabled_ && permissionGranted_ && presenter_)
        showDetached(buildPersistentNotificationXml(notification.title, notification.body, logoPath_), tag,
                     QStringLiteral("Windows appointment notification show failed: "));
}

void NotificationService::showImmediateNotification(const QString& body, const QString& tag)
{
    if (!enabled_) {
        vlog::info("Notifications are disabled");
        return;
    }
    // Has to come before the permission check: a failed initialization also clears
    // permissionGranted_, and in the other order the message would be dropped instead of shown in
    // the window.
    if (desktopUnavailable_) {
        showInApp(unreadTitle, body);
        return;
    }
    if (!permissionGranted_) {
        vlog::info("Notification permission not granted");
        return;
    }
    if (!presenter_) {
        vlog::info("Windows notification plugin not initialized");
        return;
    }
    showDetached(buildPersistentNotificationXml(unreadTitle, body, logoPath_), tag,
                 QStringLiteral("Windows immediate notification show failed: "));
}

bool NotificationService::showInApp(const QString& title, const QString& body)
{
    // Passes false for waiting its turn, so a toast text may replace a message on screen, unlike
    // the notice that the desktop is unavailable.
    return inApp_ && inApp_(title + QStringLiteral(": ") + body, false);
}

void NotificationService::cancelNotification(const QString& tag)
{
    // The extracted node is destroyed at the end of the condition and its timer with it. This
    // works without a presenter, which is needed only to remove a toast already shown.
    if (!pending_.extract(tag).empty())
        vlog::info("Cancelled scheduled timer for notification: ", tag);
    if (!presenter_)
        return;
    if (tag.isEmpty()) {
        handleError(removalFailure + QStringLiteral("A toast's tag cannot be empty"));
        return;
    }
    async::runDetached([this, tag] { return removeToast(tag); }, "removing a toast");
}

std::optional<NotificationService::PendingNotification> NotificationService::pendingNotification(const QString& tag) const
{
    const auto found = pending_.find(tag);
    if (found == pending_.end())
        return std::nullopt;
    return found->second.notification;
}

void NotificationService::showDetached(const QString& xml, const QString& tag, const QString& failurePrefix)
{
    async::runDetached([this, xml, tag, failurePrefix] { return showToast(xml, tag, failurePrefix); }, "showing a toast");
}

// The strings are taken by value because the coroutine goes on after the caller's references may
// have ended. presenter_ must be set, which the callers of showDetached() check beforehand.
QCoro::Task<> NotificationService::showToast(QString xml, QString tag, QString failurePrefix)
{
    // A repeated initialize may replace the notifier while this call is under way.
    std::shared_ptr<platform::ToastPresenter> presenter = presenter_;
    try {
        co_await presenter->show(xml, tag);
    } catch (const std::exception& e) {
        handleError(failurePrefix + errorText(e));
    }
}

QCoro::Task<> NotificationService::removeToast(QString tag)
{
    std::shared_ptr<platform::ToastPresenter> presenter = presenter_;
    try {
        co_await presenter->remove(tag);
    } catch (const std::exception& e) {
        handleError(removalFailure + errorText(e));
    }
}

QString NotificationService::buildPersistentNotificationXml(const QString& title, const QString& body,
                                                            const std::optional<QString>& logoPath)
{
    // Stays empty without a logo, which leaves a line of mere indentation in the document.
    QString image;
    if (logoPath)
        image = QStringLiteral("<image placement=\"appLogoOverride\" hint-crop=\"circle\" src=\"")
            + escapeXml(fileAddress(*logoPath)) + QStringLiteral("\"/>");
    // Title and body pass through escapeXml(), as a bare "<" or "&" in them would make the
    // document malformed. The incomingCall scenario is what keeps the toast on screen until the
    // user acts.
    const QStringList lines{
        QStringLiteral("<toast scenario=\"incomingCall\" launch=\"vantorel://openDetails\" activationType=\"protocol\">"),
        QStringLiteral("  <visual>"),
        QStringLiteral("    <binding template=\"ToastGeneric\">"),
        QStringLiteral("      ") + image,
        QStringLiteral("      <text>") + escapeXml(title) + QStringLiteral("</text>"),
        QStringLiteral("      <text>") + escapeXml(body) + QStringLiteral("</text>"),
        QStringLiteral("    </binding>"),
        QStringLiteral("  </visual>"),
        QStringLiteral("  <actions>"),
        QStringLiteral("    <action content=\"확인\" activationType=\"protocol\" arguments=\"dismiss\" />"),
        QStringLiteral("  </actions>"),
        QStringLiteral("</toast>"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString NotificationService::escapeXml(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first, or the entities added afterwards would be escaped again and "<"
    // would end up as "&amp;lt;". A "\r\n" pair becomes two spaces.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('\''), QLatin1String("&apos;"))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    return escaped.trimmed();
}

} // namespace vantorel::calendar
