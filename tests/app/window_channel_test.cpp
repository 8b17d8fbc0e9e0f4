/*
 * Opens WindowChannel objects under fixed window ids and checks what a caller gets back from
 * another window: an answer, no answer, or an Error with a certain code. A channel must finish
 * listen() before others can reach its id, and the handler given to setMethodHandler answers the
 * calls that arrive. Both ends run in this one process, so await has to keep events flowing while
 * it waits, and the timers in these tests act during such a wait. The later tests cover who may
 * hold an id and who may open its socket.
 */
#include "core/error.h"
#include "platform/window_channel/window_channel.h"
#include "support/widgets/await.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vantorel;
using platform::WindowChannel;
using testing::await;

// Calls between windows over their local sockets, two channels of this process
// standing for two windows.
class WindowChannelTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime;

    // Turns the outcome of a call into one string to compare. An Error without a code gives its
    // message instead, so it does not look like the empty string that stands for "nothing was
    // thrown". Other exception types pass through and fail the test.
    static QString codeOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& e) {
            return e.code().isEmpty() ? e.message() : e.code();
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        // The sockets live in the runtime folder: one of this test's own.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    void answersAndNoAnswer()
    {
        WindowChannel main(0);
        WindowChannel tasks(11);
        await(main.listen());
        await(tasks.listen());
        tasks.setMethodHandler([](const QString& method, const QJsonValue& arguments, int from) -> std::optional<QJsonValue> {
            if (method == u"echo")
                return QJsonObject{{QStringLiteral("arguments"), arguments}, {QStringLiteral("from"), from}};
            // An empty optional means the handler does not know the method. It reaches the caller
            // as an empty optional too, not as an error.
            return std::nullopt;
        });

        const QJsonObject arguments{{QStringLiteral("openedAt"), QStringLiteral("2026-01-02T03:04:05+09:00")},
                                    {QStringLiteral("이름"), QStringLiteral("할 일")}};
        const std::optional<QJsonValue> echoed = await(main.invokeMethod(11, QStringLiteral("echo"), arguments));
        QVERIFY(echoed);
        QCOMPARE(echoed->toObject(),
                 (QJsonObject{{QStringLiteral("arguments"), arguments}, {QStringLiteral("from"), 0}}));

        QCOMPARE(await(main.invokeMethod(11, QStringLiteral("unknown"))), std::optional<QJsonValue>());

        // Several calls under way at once each get their own answer.
        auto first = main.invokeMethod(11, QStringLiteral("echo"), QJsonValue(1));
        auto second = main.invokeMethod(11, QStringLiteral("echo"), QJsonValue(2));
        // The later call is awaited first: answers handed out in order of waiting would give 1
        // here instead of 2.
        QCOMPARE(await(std::move(second))->toObject().value(QStringLiteral("arguments")).toInt(), 2);
        QCOMPARE(await(std::move(first))->toObject().value(QStringLiteral("arguments")).toInt(), 1);
    }

    // A window that has not set its handler yet answers once it has.
    void callsWaitForTheHandler()
    {
        WindowChannel main(0);
        WindowChannel tasks(12);
        await(main.listen());
        await(tasks.listen());
        // The call below goes out while tasks has no handler, and the handler appears 300 ms
        // later, during the wait.
        QTimer::singleShot(300, &tasks, [&tasks] {
            tasks.setMethodHandler([](const QString&, const QJsonValue&, int) -> std::optional<QJsonValue> {
                return QJsonObject{{QStringLiteral("ack"), true}};
            });
        });
        const std::optional<QJsonValue> answer = await(main.invokeMethod(12, QStringLiteral("bootstrap")));
        QVERIFY(answer);
        QCOMPARE(answer->toObject(), (QJsonObject{{QStringLiteral("ack"), true}}));
    }

    void failures()
    {
        WindowChannel main(0);
        await(main.listen());

        QCOMPARE(codeOf([&] { await(main.invokeMethod(99, QStringLiteral("bootstrap"))); }),
                 QStringLiteral("window_not_open"));

        WindowChannel failing(13);
        await(failing.listen());
        failing.setMethodHandler([](const QString&, const QJsonValue&, int) -> std::optional<QJsonValue> {
            // This Error carries a message but no code, yet the caller gets the channel's own code
            // for a handler that threw.
            throw Error(QStringLiteral("broken handler"));
        });
        QCOMPARE(codeOf([&] { await(main.invokeMethod(13, QStringLiteral("x"))); }),
                 QStringLiteral("window_call_failed"));

        // No handler is ever set here, so the call is held as in callsWaitForTheHandler, and the
        // short limits passed with it end the wait.
        WindowChannel silent(14);
        await(silent.listen());
        QCOMPARE(codeOf([&] {
                     await(main.invokeMethod(14, QStringLiteral("x"), QJsonObject(),
                                             {std::chrono::milliseconds(500), std::chrono::milliseconds(300)}));
                 }),
                 QStringLiteral("timeout"));

        // A window that goes away while the call waits.
        auto* leaving = new WindowChannel(15);
        await(leaving->listen());
        // The channel is on the heap so that it can be destroyed 200 ms into the wait. It has no
        // handler, so the call is still unanswered at that moment.
        QTimer::singleShot(200, leaving, [leaving] { delete leaving; });
        QCOMPARE(codeOf([&] { await(main.invokeMethod(15, QStringLiteral("x"))); }), QStringLiteral("closed"));
    }

    // An id held by a live window is refused; a socket left by an ended one is taken over.
    void windowIds()
    {
        WindowChannel first(21);
        await(first.listen());
        WindowChannel second(21);
        QCOMPARE(codeOf([&] { await(second.listen()); }), QStringLiteral("window_in_use"));
        QVERIFY(await(WindowChannel::isWindowOpen(21)));
        QVERIFY(!await(WindowChannel::isWindowOpen(22)));

        // A plain file at the socket's path stands for the leftover: the name is taken, but
        // nothing listens behind it.
        QFile stale(WindowChannel::serverName(23));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        WindowChannel revived(23);
        await(revived.listen());
        QVERIFY(revived.isListening());
        // The channel of id 21 is still alive and listening here, so current() has moved on to the
        // one that began to listen last.
        QVERIFY(WindowChannel::current() == &revived);
    }

    // Only the user who runs the windows may reach their sockets.
    void socketIsPrivate()
    {
        WindowChannel channel(31);
        await(channel.listen());
        const QString name = WindowChannel::serverName(31);
        QVERIFY2(name.startsWith(runtime.path()), qPrintable(name));
        // The owner's bits are left out of the mask. Any bit left after the masking would let the
        // group or others in.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(name) & others, QFile::Permissions());
    }
};

QTEST_GUILESS_MAIN(WindowChannelTest)
#include "window_channel_test.moc"
