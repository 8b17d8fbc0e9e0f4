/*
 * Turns toast documents into Notify calls on the session bus and keeps a table from tag to
 * notification id, by which later removals and the service's signals find their toast. Bus calls
 * share one coroutine that checks the connection, waits for the answer and throws on an error
 * reply. Showing suspends until the service has assigned an id, so a removal arriving meanwhile is
 * only noted and carried out afterwards. Initialization belongs before the first toast, since it
 * decides whether body text is escaped.
 */
#include "platform/toasts/dbus_toast_presenter.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/toasts/toast_xml.h"

#include <QCoroSignal>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace vantorel::platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
constexpr int callTimeoutMs = 10000;

// Scenarios whose toasts stay until the user acts on them.
bool staysOnScreen(const QString& scenario)
{
    return scenario == QLatin1String("incomingCall") || scenario == QLatin1String("alarm")
        || scenario == QLatin1String("reminder");
}

QString escapeMarkup(QString text)
{
    // The ampersand goes first: were it last, "<" would become "&lt;" and then "&amp;lt;", which
    // shows as literal "&lt;".
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

const QString getCapabilities = QStringLiteral("GetCapabilities");

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

QDBusMessage closeMessage(uint id)
{
    QDBusMessage message = methodCall(QStringLiteral("CloseNotification"));
    message << id;
    return message;
}

void requireConnected(const QDBusConnection& connection)
{
    if (!connection.isConnected())
        throw Error(QStringLiteral("No session bus: %1").arg(connection.lastError().message()), QStringLiteral("dbus"));
}

void requireAnswer(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw Error(QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage()), QStringLiteral("dbus"));
}

bool readsMarkup(const QDBusMessage& capabilities)
{
    // A reply without arguments reads as an empty list, and the body is then sent as plain text.
    return capabilities.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
}

} // namespace

std::unique_ptr<ToastPresenter> createPlatformToastPresenter(const std::optional<QString>& applicationId)
{
    // The desktop service tells senders apart by their name; the id is the Windows notifier's.
    Q_UNUSED(applicationId);
    return std::make_unique<DbusToastPresenter>(QDBusConnection::sessionBus(), QStringLiteral("Vantorel"));
}

DbusToastPresenter::DbusToastPresenter(QDBusConnection connection, QString applicationName, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), applicationName_(std::move(applicationName))
{
    if (connection_.isConnected()) {
        // QtDBus matches these slots by their signature text at run time. A slot renamed or given
        // other parameter types in the header must be changed here too, as the compiler does not
        // notice a mismatch.
        connection_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                            SLOT(onActionInvoked(uint, QString)));
        connection_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                            SLOT(onNotificationClosed(uint, uint)));
    }
}

DbusToastPresenter::~DbusToastPresenter() = default;

QCoro::Task<QDBusMessage> DbusToastPresenter::call(QDBusMessage message)
{
    requireConnected(connection_);
    // The watcher lives in the coroutine's frame, so it survives the suspension below.
    QDBusPendingCallWatcher watcher(connection_.asyncCall(message, callTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    QDBusMessage reply = watcher.reply();
    requireAnswer(reply);
    co_return reply;
}

QCoro::Task<> DbusToastPresenter::initialize()
{
    const QDBusMessage reply = co_await call(methodCall(getCapabilities));
    bodyMarkup_ = readsMarkup(reply);
}

QDBusMessage DbusToastPresenter::notifyMessage(const QString& xml, const QString& tag) const
{
    const ToastContent content = parseToastXml(xml);
    const QString summary = content.texts.value(0);
    // Texts "Meeting", "10:00", "Room 4" give the summary "Meeting" and a two-line body; a single
    // text leaves the body empty.
    const QString body = content.texts.mid(1).join(QLatin1Char('\n'));
    QStringList actions;
    // The service expects a flat list of key and label pairs. The arguments serve as the key
    // because ActionInvoked sends the key back, and it is then passed to the activation handler.
    for (const ToastAction& action : content.actions)
        actions << action.arguments << action.content;
    QVariantMap hints;
    const bool persistent = staysOnScreen(content.scenario);
    // The urgency hint has to travel as a D-Bus byte, hence uchar; a plain int would be sent as a
    // 32-bit integer.
    if (persistent)
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    // An unknown tag sends 0 as the id to replace, which asks for a new notification. For the
    // timeout, 0 means never expire and -1 leaves the choice to the service.
    message << applicationName_ << ids_.value(tag, 0u) << content.imageSource << summary
            << (bodyMarkup_ ? escapeMarkup(body) : body) << actions << hints << (persistent ? 0 : -1);
    return message;
}

QCoro::Task<> DbusToastPresenter::show(QString xml, QString tag)
{
    // Built before the tag is marked as showing: a malformed document throws here and leaves no
    // mark that would make later removals wait for an answer.
    const QDBusMessage message = notifyMessage(xml, tag);
    showing_.insert(tag);
    QDBusMessage reply;
    try {
        reply = co_await call(message);
    } catch (...) {
        // Both marks must go on failure. A leftover removal request would close the next toast
        // shown under this tag.
        showing_.remove(tag);
        closeOnShow_.remove(tag);
        throw;
    }
    showing_.remove(tag);
    const uint id = reply.arguments().value(0).toUInt();
    // The set's remove() tells whether the tag was in it, so this tests for a removal request and
    // clears it in one step.
    if (closeOnShow_.remove(tag)) {
        ids_.remove(tag);
        co_await close(id);
        co_return;
    }
    ids_.insert(tag, id);
}

QCoro::Task<> DbusToastPresenter::remove(QString tag)
{
    if (showing_.contains(tag)) {
        closeOnShow_.insert(tag);
        co_return;
    }
    const auto found = ids_.constFind(tag);
    if (found == ids_.constEnd())
        co_return;
    // The id is copied first because erasing the entry invalidates the iterator. Erasing before
    // the suspension also makes a second removal of the tag return without another call.
    const uint id = found.value();
    ids_.remove(tag);
    co_await close(id);
}

QCoro::Task<> DbusToastPresenter::close(uint id)
{
    const QDBusMessage message = closeMessage(id);
    co_await call(message);
}

QString DbusToastPresenter::tagOf(uint id) const
{
    for (auto it = ids_.constBegin(); it != ids_.constEnd(); ++it) {
        if (it.value() == id)
            return it.key();
    }
    return {};
}

void DbusToastPresenter::onActionInvoked(uint id, const QString& actionKey)
{
    // The signal goes to every client of the service: only our own toasts count.
    const QString tag = tagOf(id);
    if (tag.isEmpty())
        return;
    // The service takes a notification off the screen once one of its actions was invoked.
    ids_.remove(tag);
    // The tag's entry is already gone, so a handler that shows the same tag again gets a new
    // notification instead of replacing the one just acted on.
    activated(tag, actionKey);
}

void DbusToastPresenter::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    const QString tag = tagOf(id);
    if (!tag.isEmpty())
        ids_.remove(tag);
}

} // namespace vantorel::platform
