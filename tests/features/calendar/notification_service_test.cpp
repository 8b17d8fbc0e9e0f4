// The toast service over a recording presenter: the toast document and its
// escaping, the logo copied to the temporary folder, the per-tag timers, the
// two preferences, and failures reported instead of thrown.

#include "features/calendar/service/notification_service.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "support/fakes/fake_toast_presenter.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

// The macro must expand to a string literal, because it is joined with the file name at compile
// time. The same file is the service's source and the reference for the byte comparison after
// initialization.
const QString logoAsset = QStringLiteral(VANTOREL_TEST_ASSETS_DIR "/icon/Vantorel_logo.png");

// One service with its own preferences file and a recording presenter.
struct Toasts {
    // Member order matters here: the preferences file lives in dir, and the service's initializer
    // uses record and preferences, so all three must be declared before it. Destruction runs in
    // reverse, so the service goes while the folder still exists.
    QTemporaryDir dir;
    // Shared between the test and the presenter, so a test can set failShow or failRemove after
    // initialize() and still affect the next call, and can read back what was shown.
    std::shared_ptr<FakeToastRecord> record = std::make_shared<FakeToastRecord>();
    std::shared_ptr<platform::Preferences> preferences =
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("preferences.ini")));
    // The service receives a factory, not a finished presenter, because initialize() is what makes
    // one; the created count in the repeated initialization test relies on this.
    NotificationService service{FakeToastPresenter::factory(record), preferences, logoAsset};
    QStringList errors;

    // Waits until initialization has finished, so the checks that follow see its final state. The
    // handler captures this and appends to errors, so the object has to stay in place while the
    // service may still report.
    void initialize()
    {
        testing::await(service.initialize([this](const QString& message) { errors << message; }));
    }
    // Keeps the order of showing and any duplicates, so comparing with a one-element list also
    // proves that nothing else was shown.
    QStringList shownTags() const
    {
        QStringList tags;
        for (const ShownToast& toast : record->shown)
            tags << toast.tag;
        return tags;
    }
};

QString line(const QString& xml, int number) { return xml.split(QLatin1Char('\n')).value(number - 1); }

QString imageSource(const QString& xml)
{
    // Captures everything up to the closing quote of the first src attribute. Without a match
    // captured(1) is empty, so a document that has lost its image fails the path comparison.
    static const QRegularExpression src(QStringLiteral("src=\"([^\"]*)\""));
    return src.match(xml).captured(1);
}

} // namespace

// Every test that needs a running service builds its own Toasts, so timers, preferences and
// recorded toasts do not carry over. What they share is the temporary folder set up once at the
// start, where the logo copy has a fixed name.
class NotificationServiceTest : public QObject {
    Q_OBJECT
    QTemporaryDir tempRoot;
    QString tempFolder;

private slots:
    // Qt Test runs this before the first test, so the variable is in place before any service
    // looks for the temporary folder.
    void initTestCase()
    {
        // The logo goes to the temporary folder: make it one whose path needs encoding.
        tempFolder = tempRoot.filePath(QStringLiteral("임시 폴더"));
        // QTemporaryDir creates just the root, so the subfolder has to be made before anything can
        // be copied into it.
        QVERIFY(QDir().mkpath(tempFolder));
        // On Unix Qt takes its temporary path from TMPDIR. The environment holds bytes, hence the
        // conversion to the local encoding.
        qputenv("TMPDIR", tempFolder.toLocal8Bit());
    }

    void toastDocument()
    {
        // Covers the text rules in one document: the title loses its outer spaces, the line break
        // in the body becomes a space, and markup characters turn into entities. Passing nullopt
        // stands for a service without a logo.
        const QString xml = NotificationService::buildPersistentNotificationXml(
            QStringLiteral(" 회의 & <준비> "), QStringLiteral("내일 \"10시\"\n'회의실'"), std::nullopt);
        const QString expected = QStringLiteral(
            "<toast scenario=\"incomingCall\" launch=\"vantorel://openDetails\" activationType=\"protocol\">\n"
            "  <visual>\n"
            "    <binding template=\"ToastGeneric\">\n"
            "      \n"
            "      <text>회의 &amp; &lt;준비&gt;</text>\n"
            "      <text>내일 &quot;10시&quot; &apos;회의실&apos;</text>\n"
            "    </binding>\n"
            "  </visual>\n"
            "  <actions>\n"
            "    <action content=\"확인\" activationType=\"protocol\" arguments=\"dismiss\" />\n"
            "  </actions>\n"
            "</toast>");
        QCOMPARE(xml, expected);
    }

    void escapeXml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("ampersand and angle brackets") << "A & <B>" << "A &amp; &lt;B&gt;";
        // The input is plain text, never ready-made markup: the ampersand becomes an entity and
        // the remaining "amp;" is left as it is, so the user sees exactly what was typed.
        QTest::newRow("an entity is escaped again") << "&amp;" << "&amp;amp;";
        QTest::newRow("quotes") << "\"큰\" '작은'" << "&quot;큰&quot; &apos;작은&apos;";
        // The carriage return and the line feed are replaced one by one, so the Windows line
        // ending leaves two spaces where the plain line feed leaves one.
        QTest::newRow("line breaks become spaces") << "첫 줄\n둘째 줄\r\n셋째" << "첫 줄 둘째 줄  셋째";
        // Line breaks at the ends count as white space too, so nothing of them is left as a stray
        // space.
        QTest::newRow("trimmed at both ends") << "  \n회의 \r" << "회의";
    }
    void escapeXml()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(NotificationService::escapeXml(text), escaped);
    }

    // The logo path goes into the src attribute as a percent-encoded file address.
    void logoImageSource_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("source");
        // Encoding works on UTF-8 bytes, so one Hangul syllable becomes three escapes: the first
        // one turns into %EC%9E%84. The space becomes %20, while the slashes stay as separators.
        QTest::newRow("spaces and Hangul") << "/tmp/임시 폴더/vantorel_notification_logo.png"
                                           << "file:///tmp/%EC%9E%84%EC%8B%9C%20%ED%8F%B4%EB%8D%94/vantorel_notification_logo.png";
        QTest::newRow("Windows temporary folder")
            << "C:\\Users\\홍길동\\AppData\\Local\\Temp\\vantorel_notification_logo.png"
            << "file:///C:/Users/%ED%99%8D%EA%B8%B8%EB%8F%99/AppData/Local/Temp/vantorel_notification_logo.png";
        // Percent-encoding turns the ampersand, both quotes and the angle brackets into escapes
        // such as %26 and %22, so none of them can end the attribute or break the markup.
        QTest::newRow("markup characters") << "/tmp/a&b\"c'<d>/logo.png" << "file:///tmp/a%26b%22c%27%3Cd%3E/logo.png";
    }
    void logoImageSource()
    {
        QFETCH(QString, path);
        QFETCH(QString, source);
        const QString xml = NotificationService::buildPersistentNotificationXml(QStringLiteral("t"), QStringLiteral("b"), path);
        // Compares the full fourth line, so the placement and crop attributes are held fixed along
        // with the address.
        QCOMPARE(line(xml, 4), QStringLiteral("      <image placement=\"appLogoOverride\" hint-crop=\"circle\" src=\"%1\"/>").arg(source));
    }

    // Follows the successful path from start to end: no error reported, permission held and
    // stored, the presenter registered, the logo copied, and finally a toast that uses that copy.
    void initializePreparesNotifierLogoAndPermission()
    {
        Toasts toasts;
        toasts.initialize();
        QVERIFY(toasts.errors.isEmpty());
        QVERIFY(toasts.service.isPermissionGranted());
        // The result is written to the preferences as well as kept in the service, so both places
        // are checked.
        QCOMPARE(toasts.preferences->getBool(platform::prefkeys::permissionGranted), std::optional<bool>(true));
        QCOMPARE(toasts.record->applicationId, std::optional<QString>(QCoreApplication::applicationFilePath()));

        // The copy lands in the folder chosen in initTestCase, whose name has a space and Hangul,
        // so the address check at the end exercises the encoding with a real file.
        const QString copied = tempFolder + QStringLiteral("/vantorel_notification_logo.png");
        QCOMPARE(toasts.service.logoPath(), std::optional<QString>(copied));
        QFile asset(logoAsset), copy(copied);
        QVERIFY(asset.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        // Comparing contents, not just existence, catches an empty or partly written copy.
        QCOMPARE(copy.readAll(), asset.readAll());

        toasts.service.showImmediateNotification(QStringLiteral("새 알림 3개"), QStringLiteral("unread_notifications_1"));
        QCOMPARE(toasts.shownTags(), QStringList{QStringLiteral("unread_notifications_1")});
        const QString xml = toasts.record->shown.first().xml;
        QCOMPARE(line(xml, 5), QStringLiteral("      <text>읽지 않은 알림</text>"));
        QCOMPARE(line(xml, 6), QStringLiteral("      <text>새 알림 3개</text>"));
        // The address in the document leads back to the copied file.
        QCOMPARE(QUrl(imageSource(xml)).toLocalFile(), copied);
    }

    void missingLogoOnlyDropsTheImage()
    {
        Toasts toasts;
        // A second service over the same record and preferences, differing in its logo path. The
        // one inside toasts is never initialized here, so the recorded toast must come from this
        // one.
        NotificationService service(FakeToastPresenter::factory(toasts.record), toasts.preferences,
                                    toasts.dir.filePath(QStringLiteral("no_logo.png")));
        testing::await(service.initialize());
        QVERIFY(service.isPermissionGranted());
        // A logo that cannot be copied leaves the path empty while permission is still granted, so
        // later toasts are built without an image.
        QCOMPARE(service.logoPath(), std::nullopt);
        service.showImmediateNotification(QStringLiteral("본문"), QStringLiteral("t"));
        QCOMPARE(toasts.record->shown.size(), 1);
        QCOMPARE(line(toasts.record->shown.first().xml, 4), QStringLiteral("      "));
    }

    void failedInitializeIsReportedAndRefusesToasts()
    {
        Toasts toasts;
        // Starts from a stored true, so the false found afterwards must have been written by the
        // failed initialization and cannot be a leftover default.
        toasts.preferences->setBool(platform::prefkeys::permissionGranted, true);
        toasts.record->failInitialize = QStringLiteral("no notification service on the session bus");
        toasts.initialize();
        QVERIFY(toasts.errors.isEmpty()); // logged; the user is told in the application instead
        QVERIFY(!toasts.service.isPermissionGranted());
        QCOMPARE(toasts.preferences->getBool(platform::prefkeys::permissionGranted), std::optional<bool>(false));
        // Without permission the call returns quietly, and the presenter is not asked to show
        // anything.
        toasts.service.showImmediateNotification(QStringLiteral("본문"), QStringLiteral("t"));
        QVERIFY(toasts.record->shown.isEmpty());
    }

    void unreadablePreferenceIsReportedAndDefaultsKept()
    {
        Toasts toasts;
        // Stores text that is no boolean under a boolean key, so reading it during initialize()
        // fails.
        toasts.preferences->setString(platform::prefkeys::notificationsEnabled, QStringLiteral("sometimes"));
        toasts.initialize();
        QCOMPARE(toasts.errors.size(), 1);
        // Only the fixed beginning is compared, because the rest of the message comes from the
        // underlying error.
        QVERIFY(toasts.errors.first().startsWith(QStringLiteral("설정을 불러오는데 실패했습니다: ")));
        QVERIFY(toasts.service.isEnabled());
        // The failed read does not stop initialization: the service stays enabled by default and
        // still gains permission.
        QVERIFY(toasts.service.isPermissionGranted());
    }

    void disabledSilencesEverything()
    {
        Toasts toasts;
        // Set before initialize(), because that is when the service reads its preferences.
        toasts.preferences->setBool(platform::prefkeys::notificationsEnabled, false);
        toasts.initialize();
        QVERIFY(!toasts.service.isEnabled());
        // With no lead time and a start a minute ahead this reminder would normally be armed, so
        // the missing entry below can only come from the disabled setting.
        toasts.service.scheduleAppointmentNotification(QStringLiteral("본문"), QStringLiteral("a"), 0ms,
                                                       QDateTime::currentDateTime().addSecs(60), QStringLiteral("제목"));
        QCOMPARE(toasts.service.pendingNotification(QStringLiteral("a")), std::nullopt);
        toasts.service.showImmediateNotification(QStringLiteral("본문"), QStringLiteral("b"));
        QVERIFY(toasts.record->shown.isEmpty());
    }

    void scheduledToastFiresOnceWithItsDocument()
    {
        Toasts toasts;
        toasts.initialize();
        toasts.service.scheduleAppointmentNotification(QStringLiteral("10분 후 <회의>"), QStringLiteral("appointment-1"), 0ms,
                                                       QDateTime::currentDateTime().addMSecs(100), QStringLiteral("일정 알림"));
        // No events have been processed since scheduling, so the timer cannot have fired yet and
        // the entry must still be there.
        QVERIFY(toasts.service.pendingNotification(QStringLiteral("appointment-1")));
        QVERIFY(waitFor([&] { return !toasts.record->shown.isEmpty(); }));
        QCOMPARE(toasts.shownTags(), QStringList{QStringLiteral("appointment-1")});
        const QString xml = toasts.record->shown.first().xml;
        // The two calls take their texts in different order: scheduling wants the body first and
        // the title last, the builder wants the title first. Comparing with the builder's own
        // output shows that they are not swapped and that the logo is included.
        QCOMPARE(xml, NotificationService::buildPersistentNotificationXml(QStringLiteral("일정 알림"), QStringLiteral("10분 후 <회의>"),
                                                                          toasts.service.logoPath()));
        // Firing removes the entry, so the tag is free again.
        QCOMPARE(toasts.service.pendingNotification(QStringLiteral("appointment-1")), std::nullopt);
    }

    void leadTimeIsTakenFromTheStart_data()
    {
        QTest::addColumn<int>("leadSeconds");
        QTest::addColumn<int>("startInSeconds");
        QTest::addColumn<bool>("armed");
        // The reminder is due 3600 - 1800 = 1800 seconds from now, so it is armed.
        QTest::newRow("an hour ahead, 30 minutes lead") << 1800 << 3600 << true;
        // Thirty days are 2,592,000,000 ms, above the 2,147,483,647 a signed 32-bit interval can
        // hold. Cut down to that size the wait would turn negative and the toast could appear at
        // once, which the last check of the test rules out.
        QTest::newRow("a month ahead (beyond one timer interval)") << 0 << 30 * 86400 << true;
        QTest::newRow("start a second ago") << 0 << -1 << false;
        // The start lies ahead, but 60 - 120 puts the reminder a minute into the past, so it is
        // dropped instead of being shown late.
        QTest::newRow("lead time reaches into the past") << 120 << 60 << false;
    }
    void leadTimeIsTakenFromTheStart()
    {
        QFETCH(int, leadSeconds);
        QFETCH(int, startInSeconds);
        QFETCH(bool, armed);
        Toasts toasts;
        toasts.initialize();
        // Kept in a variable so that the expected fire time is computed from the very same moment,
        // to the millisecond.
        const QDateTime start = QDateTime::currentDateTime().addSecs(startInSeconds);
        toasts.service.scheduleAppointmentNotification(QStringLiteral("본문"), QStringLiteral("a"), std::chrono::seconds(leadSeconds),
                                                       start, QStringLiteral("제목"));
        const auto pending = toasts.service.pendingNotification(QStringLiteral("a"));
        QCOMPARE(pending.has_value(), armed);
        if (armed)
            QCOMPARE(pending->fireTime, start.addSecs(-leadSeconds));
        // Nothing shows at once, not even a reminder a month away.
        QCoreApplication::processEvents();
        QVERIFY(toasts.record->shown.isEmpty());
    }

    void reschedulingATagReplacesIt()
    {
        Toasts toasts;
        toasts.initialize();
        // Both reminders are measured from one moment, so the gap between 30 ms and 200 ms does
        // not depend on how long the calls take.
        const QDateTime now = QDateTime::currentDateTime();
        toasts.service.scheduleAppointmentNotification(QStringLiteral("처음"), QStringLiteral("a"), 0ms, now.addMSecs(30),
                                                       QStringLiteral("제목"));
        toasts.service.scheduleAppointmentNotification(QStringLiteral("나중"), QStringLiteral("a"), 0ms, now.addMSecs(200),
                                                       QStringLiteral("제목"));
        QCOMPARE(toasts.service.pendingNotification(QStringLiteral("a"))->body, QStringLiteral("나중"));
        // The first timer would have fired before the second.
        QVERIFY(waitFor([&] { return !toasts.record->shown.isEmpty(); }));
        // Had the first timer survived, its toast would have arrived around 30 ms and ended the
        // wait with the old text, so the count and the text together prove the replacement.
        QCOMPARE(toasts.record->shown.size(), 1);
        QVERIFY(toasts.record->shown.first().xml.contains(QStringLiteral("<text>나중</text>")));
    }

    void cancellingATagRemovesItsTimerAndToast()
    {
        Toasts toasts;
        toasts.initialize();
        const QDateTime now = QDateTime::currentDateTime();
        toasts.service.scheduleAppointmentNotification(QStringLiteral("취소됨"), QStringLiteral("a"), 0ms, now.addMSecs(30),
                                                       QStringLiteral("제목"));
        toasts.service.scheduleAppointmentNotification(QStringLiteral("남음"), QStringLiteral("b"), 0ms, now.addMSecs(200),
                                                       QStringLiteral("제목"));
        toasts.service.cancelNotification(QStringLiteral("a"));
        QCOMPARE(toasts.service.pendingNotification(QStringLiteral("a")), std::nullopt);
        // Cancelling asks the presenter to remove the tag even though its toast was never shown,
        // so one call covers both a waiting reminder and a visible one.
        QCOMPARE(toasts.record->removed, QStringList{QStringLiteral("a")});
        // The second reminder doubles as a clock: once it shows at 200 ms, the cancelled one's 30
        // ms have long passed, and its absence from the list means something.
        QVERIFY(waitFor([&] { return !toasts.record->shown.isEmpty(); }));
        QCOMPARE(toasts.shownTags(), QStringList{QStringLiteral("b")});
    }

    void repeatedInitializeKeepsTimersAndReplacesTheHandler()
    {
        Toasts toasts;
        toasts.initialize();
        // An hour ahead, so the timer cannot fire during the test and its entry has to survive the
        // second initialization.
        toasts.service.scheduleAppointmentNotification(QStringLiteral("본문"), QStringLiteral("a"), 0ms,
                                                       QDateTime::currentDateTime().addSecs(3600), QStringLiteral("제목"));
        // Passing no handler replaces the earlier one with none, so the refused toast below must
        // leave errors empty.
        testing::await(toasts.service.initialize());
        QCOMPARE(toasts.record->created, 2);
        QVERIFY(toasts.service.pendingNotification(QStringLiteral("a")));
        toasts.record->failShow = QStringLiteral("refused");
        toasts.service.showImmediateNotification(QStringLiteral("본문"), QStringLiteral("b"));
        QVERIFY(toasts.errors.isEmpty());
    }

    void failuresAreReportedNotThrown_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("immediate") << "immediate" << "Windows immediate notification show failed: refused";
        QTest::newRow("scheduled") << "scheduled" << "Windows appointment notification show failed: refused";
        QTest::newRow("removal") << "cancel" << "Windows notification removal failed: refused";
        // The presenter is set to refuse removals as well, yet the reason given is the empty tag,
        // so that check comes before the refusal.
        QTest::newRow("removal of an empty tag") << "cancel empty" << "Windows notification removal failed: A toast's tag cannot be empty";
    }
    void failuresAreReportedNotThrown()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        Toasts toasts;
        toasts.initialize();
        toasts.record->failShow = QStringLiteral("refused");
        toasts.record->failRemove = QStringLiteral("refused");
        if (operation == QLatin1String("immediate"))
            toasts.service.showImmediateNotification(QStringLiteral("본문"), QStringLiteral("t"));
        else if (operation == QLatin1String("scheduled"))
            toasts.service.scheduleAppointmentNotification(QStringLiteral("본문"), QStringLiteral("t"), 0ms,
                                                           QDateTime::currentDateTime().addMSecs(20), QStringLiteral("제목"));
        else
            toasts.service.cancelNotification(operation == QLatin1String("cancel") ? QStringLiteral("t") : QString());
        // The scheduled case fails inside its timer about 20 ms later, after the call has
        // returned, so the test waits for the report. Comparing the whole list then shows that
        // there was exactly one.
        QVERIFY(waitFor([&] { return !toasts.errors.isEmpty(); }));
        QCOMPARE(toasts.errors, QStringList{message});
    }
};

// No widgets are involved, so a core application is enough; it still provides the event loop for
// the timers and the file path used as application id.
QTEST_GUILESS_MAIN(NotificationServiceTest)
#include "notification_service_test.moc"
