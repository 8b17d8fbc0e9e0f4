// Opening links from text: what reaches the system, the answer, and the
// snack bar of the context's window.

#include "common/services/snack_bar_host.h"
#include "common/services/url_launcher_service.h"
#include "recording_url_opener.h"

#include <QTest>
#include <QWidget>

using namespace vantorel::common;

namespace {

// Feeds texts and simulated system answers to UrlLauncherService::launch() and checks the returned
// bool, the address that reached the opener and the messages a window collected. launch_data()
// supplies the rows and launch() runs each one with a new opener and window. The opener is never
// passed to the service, so it has to exist before the call. A last test covers calls that have no
// host to show a message on.
class HostWindow : public QWidget, public SnackBarHost {
public:
    void showSnackBar(const QString& message, std::chrono::milliseconds duration) override
    {
        messages << message;
        durations << duration;
    }
    QStringList messages;
    QList<std::chrono::milliseconds> durations;
};

} // namespace

class UrlLauncherServiceTest : public QObject {
    Q_OBJECT
private slots:
    void launch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("handedOver"); // empty: nothing reached the system
        QTest::addColumn<QString>("message");    // empty: no snack bar
        // Kept as int to match the "answer" column; launch() casts them back to the enum.
        const int opened = int(RecordingUrlOpener::Answer::Opened);
        const int refused = int(RecordingUrlOpener::Answer::Refused);
        const int fails = int(RecordingUrlOpener::Answer::Fails);
        QTest::newRow("bare domain, spaces around") << "  example.com/a  " << opened << true << "https://example.com/a" << "";
        QTest::newRow("encoded address") << "https%3A%2F%2Fexample.com%2Fa" << opened << true << "https://example.com/a" << "";
        QTest::newRow("mail") << "mailto:ann@example.com" << opened << true << "mailto:ann@example.com" << "";
        // Blank and unparsable texts get the "invalid link" message, while a well-formed address
        // that is not opened gets "cannot open".
        QTest::newRow("blank") << "   " << opened << false << "" << "유효하지 않은 링크입니다.";
        QTest::newRow("unparsable") << "http://[::1" << opened << false << "" << "유효하지 않은 링크입니다.";
        // The opener would answer Opened here, so an empty handedOver shows that the scheme is
        // turned down before the system is asked.
        QTest::newRow("local file is refused") << "file:///etc/passwd" << opened << false << "" << "링크를 열 수 없어요.";
        QTest::newRow("script is refused") << "javascript:alert(1)" << opened << false << "" << "링크를 열 수 없어요.";
        QTest::newRow("system refuses") << "https://example.com" << refused << false << "https://example.com" << "링크를 열 수 없어요.";
        QTest::newRow("system fails") << "https://example.com" << fails << false << "https://example.com" << "링크를 열 수 없어요.";
    }
    void launch()
    {
        QFETCH(QString, text);
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(QString, handedOver);
        QFETCH(QString, message);
        RecordingUrlOpener system;
        system.answer = RecordingUrlOpener::Answer(answer);
        HostWindow window;
        // Two levels below the window, so the host has to be found by climbing past the direct
        // parent. The window owns both widgets.
        QWidget* button = new QWidget(new QWidget(&window));

        QCOMPARE(UrlLauncherService::launch(text, button), result);
        // A null QString equals the empty string of the row, so "nothing handed over" needs no
        // branch of its own.
        QCOMPARE(system.opened.isEmpty() ? QString() : system.opened.first().toString(), handedOver);
        QCOMPARE(window.messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(window.durations.first(), std::chrono::milliseconds(4000));
    }

    void withoutAHostNothingIsShown()
    {
        RecordingUrlOpener system;
        QWidget plain;
        QVERIFY(!UrlLauncherService::launch(QString(), &plain));
        QVERIFY(!UrlLauncherService::launch(QString(), nullptr));
        // A missing context costs only the message: a good address is still opened and reported as
        // true.
        QVERIFY(UrlLauncherService::launch(QStringLiteral("example.com"), nullptr));
    }
};

QTEST_MAIN(UrlLauncherServiceTest)
#include "url_launcher_service_test.moc"
