// Toasts through the desktop notification service, on a private session bus
// with a fake org.freedesktop.Notifications server that records its calls.

#include "core/error.h"
#include "platform/toasts/dbus_toast_presenter.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

using namespace vantorel;
using namespace vantorel::platform;
using namespace vantorel::testing;

namespace {

// One recorded call of Notify(). The fields stand in the order of its arguments because the server
// fills them by position.
struct Notified {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// Title and body go in as they are, so the caller has to pass them already escaped for XML.
QString toastXml(const QString& title, const QString& body, const QString& scenario = QStringLiteral("incomingCall"))
{
    // One arg() call with three values fills the three lowest place markers, %1 to %3. The
    // percent-encoded path holds sequences such as %84 that also look like markers; chained calls
    // with more values would start replacing those.
    return QStringLiteral("<toast scenario=\"%1\" launch=\"vantorel://openDetails\" activationType=\"protocol\">\n"
                          "  <visual>\n"
                          "    <binding template=\"ToastGeneric\">\n"
                          "      <image placement=\"appLogoOverride\" hint-crop=\"circle\" src=\"file:///tmp/%EC%9E%84%EC%8B%9C/logo.png\"/>\n"
                          "      <text>%2</text>\n"
                          "      <text>%3</text>\n"
                          "    </binding>\n"
                          "  </visual>\n"
                          "  <actions>\n"
                          "    <action content=\"확인\" activationType=\"protocol\" arguments=\"dismiss\" />\n"
                          "  </actions>\n"
                          "</toast>")
        .arg(scenario, title, body);
}

} // namespace

// The notification service's side of the bus: the methods and signals of the
// desktop notifications interface that the presenter uses.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Notified> notified;
    QList<uint> closed;
    // A presenter asks for these over the bus, so a test that wants others sets them before
    // calling initialize().
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    // Ids start at 1, because 0 in a Notify() call means that nothing is replaced.
    uint lastId = 0;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        notified.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // A replacement keeps its id and a new notification gets the next one: showing tags a, a,
        // b gives 1, 1, 2.
        return replacesId ? replacesId : ++lastId;
    }
    // Only records the id. No NotificationClosed signal follows; tests emit that themselves.
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return capabilities; }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

// One bus daemon serves the whole run, while a test that needs a server makes its own Bus and
// gives the service name back at its end.
class ToastPresenterTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    int connections = 0;

    // connectToBus() hands back the existing connection when a name is used again, so the counter
    // makes each name new. Server and presenter thus have separate connections and talk through
    // the daemon.
    QDBusConnection connect()
    {
        return QDBusConnection::connectToBus(address, QStringLiteral("toast-test-%1").arg(++connections));
    }

    // A presenter and a server on one private bus; the server owns the service name.
    struct Bus {
        FakeNotificationServer server;
        QDBusConnection serverConnection;
        // Declared last, so it is the first member destroyed, after the destructor body has
        // already released the service name.
        std::unique_ptr<DbusToastPresenter> presenter;
        ~Bus()
        {
            // The next test's server must be able to take the name.
            const QString name = serverConnection.name();
            serverConnection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            // A connection closes only when no QDBusConnection object refers to it any more, so
            // this one is let go before disconnecting. The name was copied above because it can't
            // be read afterwards.
            serverConnection = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(name);
        }
    };
    // The result lives on the heap because the connection keeps a pointer to the server object,
    // whose address must not change. The presenter comes back uninitialized.
    std::unique_ptr<Bus> bus()
    {
        auto b = std::unique_ptr<Bus>(new Bus{{}, connect(), nullptr});
        // The object is registered before the service name, so whoever finds the name also finds
        // the object behind it.
        b->serverConnection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &b->server,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        b->serverConnection.registerService(QStringLiteral("org.freedesktop.Notifications"));
        b->presenter = std::make_unique<DbusToastPresenter>(connect(), QStringLiteral("Vantorel"));
        return b;
    }

private slots:
    void initTestCase()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // CI installs it (scripts/setup): there a missing daemon is a failure, not a skip.
        if (program.isEmpty() && qEnvironmentVariableIsSet("CI"))
            QFAIL("dbus-daemon is not installed");
        // A skip in initTestCase() skips the tests that follow as well, as none could run without
        // an address.
        if (program.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // A bus of our own, without service activation, so no real notification server starts.
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + dir.path().toUtf8() + "</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing writes out what is still buffered; the daemon reads the file as soon as it
        // starts.
        config.close();
        // The bus goes with this process, also when a test crashes.
        daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Without forking, the daemon stays the direct child that terminate() and the death signal
        // reach. It prints its address to standard output, where the lines below pick it up.
        daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        QVERIFY(daemon.waitForStarted());
        // The address isn't known before the daemon prints it, so connect() is of no use until
        // this line has been read.
        QVERIFY(waitFor([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
    }
    void cleanupTestCase()
    {
        daemon.terminate();
        daemon.waitForFinished();
    }

    void initializeFailsWithoutBusOrService()
    {
        // Looking up a name that was never connected gives a disconnected QDBusConnection, which
        // stands for a desktop without a session bus.
        DbusToastPresenter noBus(QDBusConnection(QStringLiteral("no-such-connection")), QStringLiteral("Vantorel"));
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(noBus.initialize()));
        // Here the bus works, but no server has been registered on it and the configuration offers
        // none to start, so initialize() has to notice the missing service.
        DbusToastPresenter noService(connect(), QStringLiteral("Vantorel"));
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(noService.initialize()));
    }

    void toastBecomesANotification_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("timeout");
        // A timeout of 0 means the notification never expires; -1, in the last row, leaves the
        // time to the server.
        QTest::newRow("plain body, stays on screen") << QStringList{QStringLiteral("actions")} << "incomingCall" << "3 < 4 & 5" << 0;
        // A server that understands markup would read a bare "<" as a tag, so the text decoded
        // from the toast has to be escaped again for it.
        QTest::newRow("markup body is escaped") << QStringList{QStringLiteral("body-markup")} << "incomingCall" << "3 &lt; 4 &amp; 5" << 0;
        QTest::newRow("an ordinary toast expires") << QStringList{} << "" << "3 < 4 & 5" << -1;
    }
    void toastBecomesANotification()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, scenario);
        QFETCH(QString, body);
        QFETCH(int, timeout);
        const auto b = bus();
        b->server.capabilities = capabilities;
        testing::await(b->presenter->initialize());
        testing::await(b->presenter->show(toastXml(QStringLiteral("회의 &amp; 점심"), QStringLiteral("3 &lt; 4 &amp; 5"), scenario),
                                          QStringLiteral("appointment-1")));
        QCOMPARE(b->server.notified.size(), 1);
        const Notified& n = b->server.notified.first();
        QCOMPARE(n.appName, QStringLiteral("Vantorel"));
        QCOMPARE(n.replacesId, 0u);
        // The icon is the image source from the document, passed on with its percent-encoding
        // untouched.
        QCOMPARE(n.icon, QStringLiteral("file:///tmp/%EC%9E%84%EC%8B%9C/logo.png"));
        QCOMPARE(n.summary, QStringLiteral("회의 & 점심"));
        QCOMPARE(n.body, body);
        // The interface takes actions as a flat list of key and label pairs: the key comes from
        // the "arguments" attribute, the label from "content".
        QCOMPARE(n.actions, (QStringList{QStringLiteral("dismiss"), QStringLiteral("확인")}));
        QCOMPARE(n.timeout, timeout);
        // Urgency 2 is critical and goes with the toast that stays on screen. A missing hint also
        // converts to 0, so the ordinary row accepts no hint as well.
        QCOMPARE(n.hints.value(QStringLiteral("urgency")).toInt(), timeout == 0 ? 2 : 0);
    }

    void aTagIsReplacedAndRemoved()
    {
        const auto b = bus();
        testing::await(b->presenter->initialize());
        testing::await(b->presenter->show(toastXml(QStringLiteral("첫"), QStringLiteral("본문")), QStringLiteral("a")));
        testing::await(b->presenter->show(toastXml(QStringLiteral("둘"), QStringLiteral("본문")), QStringLiteral("a")));
        testing::await(b->presenter->show(toastXml(QStringLiteral("다른"), QStringLiteral("본문")), QStringLiteral("b")));
        // The first toast got id 1, so the second one with the same tag names it as the one to
        // replace; tag b is new and sends 0.
        QCOMPARE(b->server.notified[1].replacesId, 1u);
        QCOMPARE(b->server.notified[2].replacesId, 0u);

        testing::await(b->presenter->remove(QStringLiteral("a")));
        // A tag without a notification is ignored: no error, and no close request reaches the
        // server.
        testing::await(b->presenter->remove(QStringLiteral("never shown")));
        QCOMPARE(b->server.closed, QList<uint>{1u});

        // Closed by the user: showing the tag again makes a new notification. (A
        // round trip after the signal lets it arrive first.)
        emit b->server.NotificationClosed(2, 2);
        testing::await(b->presenter->initialize());
        testing::await(b->presenter->show(toastXml(QStringLiteral("다시"), QStringLiteral("본문")), QStringLiteral("b")));
        // Tag b had id 2. Sending it again would ask the server to replace a notification that is
        // already gone.
        QCOMPARE(b->server.notified.last().replacesId, 0u);
    }

    void actionsReachTheHandlerForOwnToastsOnly()
    {
        const auto b = bus();
        testing::await(b->presenter->initialize());
        QList<QPair<QString, QString>> activations;
        b->presenter->setActivationHandler([&](const QString& tag, const QString& arguments) { activations.append({tag, arguments}); });
        testing::await(b->presenter->show(toastXml(QStringLiteral("제목"), QStringLiteral("본문")), QStringLiteral("mention-7")));
        // Sent before the real one on purpose: signals from one sender arrive in order, so once
        // the second has reached the handler this one has been dealt with, and the exact
        // comparison below shows that it was ignored.
        emit b->server.ActionInvoked(99, QStringLiteral("dismiss")); // another application's notification
        emit b->server.ActionInvoked(1, QStringLiteral("dismiss"));
        QVERIFY(waitFor([&] { return !activations.isEmpty(); }));
        QCOMPARE(activations, (QList<QPair<QString, QString>>{{QStringLiteral("mention-7"), QStringLiteral("dismiss")}}));
        // The service took it off the screen: nothing is left to close.
        testing::await(b->presenter->remove(QStringLiteral("mention-7")));
        QVERIFY(b->server.closed.isEmpty());
    }

    void malformedDocumentIsRefused()
    {
        const auto b = bus();
        testing::await(b->presenter->initialize());
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(b->presenter->show(QStringLiteral("<toast><text>a</toast>"), QStringLiteral("t"))));
        // The closing tags don't match, and the document must be refused before anything is sent
        // to the server.
        QVERIFY(b->server.notified.isEmpty());
    }
};

// Gives the tests a QCoreApplication, and with it the event loop that D-Bus signals and await()
// need, without requiring a display.
QTEST_GUILESS_MAIN(ToastPresenterTest)
#include "toast_presenter_test.moc"
