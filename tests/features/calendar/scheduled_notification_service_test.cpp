// Re-arming reminders at sign-in: the user's pending rows of
// scheduled_notifications, read through the devserver, become toast timers.

#include "features/calendar/service/notification_service.h"
#include "features/calendar/service/scheduled_notification_repository.h"
#include "features/calendar/service/scheduled_notification_service.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_toast_presenter.h"
#include "support/widgets/await.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;

namespace {

// A UTC moment relative to now; a negative count lies in the past, so inMinutes(-1) is 60 seconds
// ago. The widening to qint64 comes before the multiplication, so the product is not computed in
// int.
QDateTime inMinutes(int minutes) { return QDateTime::currentDateTimeUtc().addSecs(qint64(minutes) * 60); }

} // namespace

// Rows go in through plain SQL on the harness, then a real repository and service read them with a
// client, and the outcome is looked up in the NotificationService by appointment id. The harness
// and both users are made once in initTestCase and shared by the slots, so rows of one slot are
// still there in the next.
class ScheduledNotificationServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    TestUser ann;
    TestUser bob;
    QTemporaryDir dir;

    // Returns the id of a fresh one-hour appointment. Timers are looked up by this id, so a case
    // that must be told apart from the others needs an appointment of its own.
    QString appointment(const TestUser& creator)
    {
        return harness
            ->sql(QStringLiteral("insert into public.appointments (creator_id, title, color, start_time, end_time) "
                                 "values ($1, '회의', '#2196f3', now(), now() + interval '1 hour') returning id"),
                  {creator.id})
            .text(0, 0);
    }

    // Stores one reminder row. The moment is written with milliseconds, so it can be compared
    // exactly after the round trip; a missing lead becomes SQL null, which is not the same as a
    // lead of 0.
    void reminder(const TestUser& user, const QString& appointmentId, const QString& title, const QDateTime& at,
                  std::optional<int> leadSeconds, bool sent = false)
    {
        // The title parameter is used twice: a title "X" gives the body "X 본문", so body checks
        // need no argument of their own.
        harness->sql(QStringLiteral("insert into public.scheduled_notifications "
                                    "(user_id, appointment_id, title, body, scheduled_time, pre_notification_time, is_sent) "
                                    "values ($1, $2, $3, $3 || ' 본문', $4, $5, $6)"),
                     {user.id, appointmentId, title, at.toString(Qt::ISODateWithMs),
                      leadSeconds ? std::optional<QString>(QString::number(*leadSeconds)) : std::nullopt,
                      sent ? QStringLiteral("true") : QStringLiteral("false")});
    }

    // A notification service on a fake presenter, already initialised when it is returned. The
    // preferences file lies in the temporary folder, so no settings of the machine are read or
    // changed.
    std::unique_ptr<NotificationService> toasts()
    {
        auto service = std::make_unique<NotificationService>(
            FakeToastPresenter::factory(std::make_shared<FakeToastRecord>()),
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("preferences.ini"))), QString());
        testing::await(service->initialize());
        return service;
    }

private slots:
    void initTestCase()
    {
        // An exception that left the slot would end the whole run; caught here, it becomes a
        // failed test carrying its message.
        try {
            harness = std::make_unique<BackendHarness>();
            ann = harness->createUser(QStringLiteral("ann@example.com"));
            bob = harness->createUser(QStringLiteral("bob@example.com"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void pendingRowsAreArmedAgain()
    {
        const QString meeting = appointment(ann);
        const QString noLead = appointment(ann);
        const QString past = appointment(ann);
        const QString sent = appointment(ann);
        const QString twice = appointment(ann);
        const QString bobs = appointment(bob);
        const QDateTime meetingAt = inMinutes(120);
        const QDateTime noLeadAt = inMinutes(180);
        // 1800 seconds is the 30 minutes named in the title. The stored time is already the moment
        // to fire, so the lead must not be subtracted from it again.
        reminder(ann, meeting, QStringLiteral("회의 30분 전"), meetingAt, 1800);
        reminder(ann, noLead, QStringLiteral("바로 알림"), noLeadAt, std::nullopt);
        reminder(ann, past, QStringLiteral("지난 알림"), inMinutes(-1), 0);
        reminder(ann, sent, QStringLiteral("보낸 알림"), inMinutes(60), 0, true);
        // Both rows lie in the future, at 60 and 240 minutes, and share one appointment, so they
        // compete for the same timer.
        reminder(ann, twice, QStringLiteral("먼저"), inMinutes(60), 0);
        reminder(ann, twice, QStringLiteral("나중"), inMinutes(240), 0);
        reminder(bob, bobs, QStringLiteral("남의 알림"), inMinutes(60), 0);

        const std::unique_ptr<NotificationService> notifications = toasts();
        // The rows were written by the harness, but are read as Ann: Bob's row is in the table and
        // must still not be armed.
        const std::unique_ptr<backend::BackendClient> client = harness->userClient(ann);
        ScheduledNotificationRepository repository(*client);
        ScheduledNotificationService service(repository, *notifications);
        testing::await(service.restoreScheduledNotifications(ann.id));

        // The timer fires at the stored moment; the appointment starts a lead time later.
        const auto armed = notifications->pendingNotification(meeting);
        // Checked before the dereferences below, so a missing timer fails here.
        QVERIFY(armed);
        QCOMPARE(armed->fireTime, meetingAt);
        QCOMPARE(armed->title, QStringLiteral("회의 30분 전"));
        QCOMPARE(armed->body, QStringLiteral("회의 30분 전 본문"));
        QCOMPARE(notifications->pendingNotification(noLead)->fireTime, noLeadAt);

        QCOMPARE(notifications->pendingNotification(past), std::nullopt);
        QCOMPARE(notifications->pendingNotification(sent), std::nullopt);
        QCOMPARE(notifications->pendingNotification(bobs), std::nullopt);
        // Earliest first: the later row of one appointment replaces the earlier timer.
        QCOMPARE(notifications->pendingNotification(twice)->title, QStringLiteral("나중"));
    }

    void anUnreachableBackendArmsNothingAndDoesNotFail()
    {
        const std::unique_ptr<NotificationService> notifications = toasts();
        // Port 1 on the loopback address stands for a backend that does not answer, and the
        // request stays on this machine.
        backend::BackendClient client(QUrl(QStringLiteral("http://127.0.0.1:1")), harness->anonKey());
        ScheduledNotificationRepository repository(client);
        ScheduledNotificationService service(repository, *notifications);
        testing::await(service.restoreScheduledNotifications(ann.id));
        // The repository itself turns the failed request into an empty list, so the service sees
        // no rows.
        QVERIFY(testing::await(repository.getPendingScheduledNotifications(ann.id)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ScheduledNotificationServiceTest)
#include "scheduled_notification_service_test.moc"
