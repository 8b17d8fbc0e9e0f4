// The appointment details dialog, the edit dialog, the status pill, the month
// cell and the avatars of rows and co-workers: their texts, prefills and
// results, without a backend (pictures come from a loopback server).

#include "common/widgets/app_dialog.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/row_colors.h"
#include "features/calendar/views/month_cell.h"
#include "features/calendar/views/widgets/appointment_details_dialog.h"
#include "features/calendar/views/widgets/appointment_dialog_parts.h"
#include "features/calendar/views/widgets/appointment_info_widget.h"
#include "features/calendar/views/widgets/edit_appointment_dialog.h"
#include "support/fakes/fake_page_server.h"
#include "support/widgets/widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace std::chrono_literals;

namespace {

// These tests build each dialog on the stack from a made-up entry, find its parts by object name,
// and check either the text shown or the value the dialog gives back. The static helpers that
// format times, choose a width or pick a co-worker are called directly with tables of input and
// expected output. Results come back through callbacks that write into local variables, so those
// variables must outlive the dialog. Only the picture and the awaited answers need the event loop,
// and there the tests poll with waitFor instead of checking at once.
const QDateTime nine(QDate(2025, 3, 7), QTime(9, 5));

// Starts at 09:05 and lasts three hours, so it ends at 12:05; the time label and the shortened-end
// checks count on that length. The first resource id acts as the owner and the second as the
// co-worker.
CalendarEntry entry(QStringList resources, QColor color = colorPalette().at(3))
{
    return CalendarEntry{QStringLiteral("a1"), nine, nine.addSecs(3 * 3600), QStringLiteral("회의"),
                         QStringLiteral("회의실"), QStringLiteral("안건"), color, std::move(resources)};
}

users::UserProfileModel profile(const QString& id, const QString& name, std::optional<QString> realName = {})
{
    users::UserProfileModel user;
    user.id = id;
    user.userName = name;
    user.email = name + QStringLiteral("@example.com");
    user.realName = std::move(realName);
    return user;
}

// Reads the label the user sees, not the stored duration, so a test can tell when the two should
// change together.
QString shownLead(QWidget* dialog) { return testing::findChild<QComboBox>(dialog, "notificationMenu")->currentText(); }

// The dialog of that name shown over `form` now (a closed one may still wait for its deletion).
common::AppDialog* openDialog(QWidget* form, const QString& name)
{
    // The visibility check matters when a second picker opens: the first one, already answered,
    // may still be a child with the same name. Returns null when none is open, which callers check
    // before using it.
    for (common::AppDialog* dialog : form->findChildren<common::AppDialog*>(name))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// The host is handed to each dialog as its parent. The dialogs are locals of the test slots, so
// they are destroyed before it and take themselves off its child list.
class AppointmentDialogsTest : public QObject {
    Q_OBJECT
    QWidget host;

private slots:
    // Qt Test runs this before the other slots, so the host has its size when the first dialog is
    // built over it.
    void initTestCase() { host.resize(1000, 700); }

    void detailsTexts()
    {
        QCOMPARE(AppointmentDetailsDialog::formatTimeOnly(nine), QStringLiteral("09:05"));
        QCOMPARE(AppointmentDetailsDialog::formatDateOnly(nine), QStringLiteral("2025년 3월 7일"));
        // An hour and a half names both units, a full day drops the empty hours, and less than a
        // minute counts as zero minutes without the "전" ending.
        const QList<std::pair<std::chrono::seconds, QString>> leads{{90min, "1시간 30분 전"}, {24h, "1일 전"}, {30s, "0분"}};
        for (const auto& [lead, text] : leads)
            QCOMPARE(formatDuration(lead), text);

        // The share of the window changes with its size: 700 gives 630 (90%), 1000 gives 850 (85%)
        // and 1300 gives 585 (45%), while 2000 gives 600 and 300 gives the full 300. A wider
        // window can therefore mean a narrower dialog.
        const QList<std::pair<int, int>> widths{{1000, 850}, {2000, 600}, {1300, 585}, {700, 630}, {300, 300}};
        for (const auto& [window, width] : widths)
            QCOMPARE(AppointmentDetailsDialog::maximumWidthFor(window), width);

        // The co-worker is the second id: a followed user, else the placeholder.
        const QList<users::UserProfileModel> followed{profile("b", "보람", QStringLiteral("김보람"))};
        // With the owner alone there is no second id, so the result is empty rather than the
        // placeholder.
        QVERIFY(!AppointmentDetailsDialog::coworker(entry({"a"}), followed));
        QCOMPARE(AppointmentDetailsDialog::coworker(entry({"a", "b"}), followed)->realName, QStringLiteral("김보람"));
        const auto unknown = AppointmentDetailsDialog::coworker(entry({"a", "z"}), followed);
        QCOMPARE(unknown->userName, QStringLiteral("알 수 없는 사용자"));
        QCOMPARE(unknown->email, QString());
        QVERIFY(!unknown->hasAvatar);
    }

    // Which boxes and buttons show for whom; "삭제" and "수정" close before acting.
    void detailsLayout()
    {
        int deletes = 0;
        int edits = 0;
        bool closedFirst = false;
        // Filled in further down, before the delete button is clicked; onDelete dereferences it,
        // so a click on a dialog before that would crash.
        AppointmentDetailsDialog* dialog = nullptr;
        // Records whether the dialog was already hidden at the moment the callback ran, which
        // cannot be told after the click has returned.
        const auto onDelete = [&] {
            ++deletes;
            closedFirst = !dialog->isVisible();
        };
        const auto onEdit = [&] { ++edits; };

        AppointmentDetailsDialog plain(&host, entry({"a"}), onDelete, onEdit, {}, std::nullopt, QStringLiteral("a"));
        // The dialog lives on the stack, so Qt must not delete it when it closes. The same holds
        // for the other dialogs in these tests.
        plain.setAttribute(Qt::WA_DeleteOnClose, false);
        // One resource id means no co-worker box, and a missing lead means no reminder box.
        QVERIFY(!plain.findChild<QWidget*>(QStringLiteral("detailsCoworkerBox")));
        QVERIFY(!plain.findChild<QWidget*>(QStringLiteral("detailsReminderBox")));
        QCOMPARE(testing::findChild<QLabel>(&plain, "detailsTime")->text(), QStringLiteral("09:05 - 12:05"));

        // A lead of 30 seconds reads as "0분" but is still a lead, so the reminder box appears;
        // only an absent value hides it.
        AppointmentDetailsDialog shared(&host, entry({"a", "z"}), onDelete, onEdit, {}, 30s, QStringLiteral("a"));
        shared.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(testing::findChild<QLabel>(&shared, "coworkerName")->text(), QStringLiteral("알 수 없는 사용자"));
        // Without a picture the avatar falls back to the first character of the placeholder name.
        QCOMPARE(testing::findChild<QLabel>(&shared, "userAvatar")->text(), QStringLiteral("알"));
        QCOMPARE(testing::findChild<QLabel>(&shared, "detailsReminder")->text(), QStringLiteral("0분"));
        dialog = &shared;
        shared.show();
        testing::findChild<QPushButton>(&shared, "detailsDelete")->click();
        QCOMPARE(deletes, 1);
        QVERIFY(closedFirst);
        // The delete click closed the dialog, so it is shown again to click edit on an open one.
        shared.show();
        testing::findChild<QPushButton>(&shared, "detailsEdit")->click();
        QCOMPARE(edits, 1);

        // A viewer who is not among the partners only reads.
        AppointmentDetailsDialog other(&host, entry({"a"}), onDelete, onEdit, {}, std::nullopt, QStringLiteral("c"));
        other.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(!other.findChild<QPushButton*>(QStringLiteral("detailsDelete")));
        QVERIFY(!other.findChild<QPushButton*>(QStringLiteral("detailsEdit")));
        QVERIFY(other.findChild<QPushButton*>(QStringLiteral("detailsOk")));
    }

    void statusPill()
    {
        // The current time is passed in, so the expected texts do not depend on when the test
        // runs.
        const QDateTime now(QDate(2025, 3, 7), QTime(12, 0));
        // Each pair holds start and end as seconds from now. Remainders are dropped: 25 hours
        // reads as one day, 8 days as one week and 45 days as one month. A start in the past reads
        // as running while the end lies ahead, as with -300 and 600, and as over once the end has
        // passed too.
        const QList<std::tuple<qint64, qint64, QString>> cases{
            {59, 3600, "즉시"},          {59 * 60, 7200, "59분 뒤"},        {2 * 3600, 3 * 3600, "2시간 뒤"},
            {25 * 3600, 26 * 3600, "1일 뒤"}, {8 * 86400, 8 * 86400 + 60, "1주 뒤"},
            {45 * 86400, 45 * 86400 + 60, "1달 뒤"}, {-300, 600, "진행중"}, {-7200, -3600, "종료됨"}};
        for (const auto& [start, end, text] : cases)
            QCOMPARE(AppointmentInfoWidget::appointmentStatus(now.addSecs(start), now.addSecs(end), now), text);
    }

    // A picture shows once loaded; a profile without has_avatar keeps its initial.
    void avatars()
    {
        testing::FakePageServer pictures;
        pictures.page(QStringLiteral("/b.png"), testing::pngBytes(QSize(40, 40)), "image/png");
        users::UserProfileModel pictured = profile("b", "보람");
        pictured.hasAvatar = true;
        pictured.avatarUrl = pictures.baseUrl() + QStringLiteral("/b.png");
        // Has the same picture address but no avatar flag, so any picture shown for it would mean
        // the flag was ignored.
        users::UserProfileModel flagless = profile("c", "차윤");
        flagless.avatarUrl = pictured.avatarUrl;

        QComboBox menu;
        // The two profiles land at indexes 1 and 2, since index 0 is taken by another item.
        fillCoworkerMenu(&menu, {pictured, flagless});
        QCOMPARE(menu.itemText(1), QStringLiteral("보람  /보람@example.com"));
        // Both keys are read before waitFor lets events run, so the icons are still the initials.
        // A replaced icon has a different key, which is how the arrival of the picture is noticed.
        const qint64 initial = menu.itemIcon(1).cacheKey();
        const qint64 letter = menu.itemIcon(2).cacheKey();
        QVERIFY(!menu.itemIcon(2).isNull());
        QVERIFY(testing::waitFor([&] { return menu.itemIcon(1).cacheKey() != initial; }));
        // Pixel (12, 12) is the middle of the 24-pixel icon, so this looks at the picture itself
        // and not at its edge.
        QCOMPARE(menu.itemIcon(1).pixmap(24).toImage().pixelColor(12, 12), QColor(Qt::darkCyan));
        // Checked only after the other picture has arrived; an unchanged key before that would
        // prove little.
        QCOMPARE(menu.itemIcon(2).cacheKey(), letter);

        // Pictures are looked up by address. Both profiles share this one, so the empty avatar in
        // the last row comes from the missing flag, not from a missing picture.
        const QHash<QString, QPixmap> loaded{{*pictured.avatarUrl, QPixmap(32, 32)}};
        // The user's own row comes first and the followed profiles after it in order, hence
        // indexes 1 and 2 below.
        const QList<CalendarRow> rows = CalendarScreen::buildRows(QStringLiteral("a"), {pictured, flagless}, loaded);
        QVERIFY(rows[0].avatar.isNull());
        QVERIFY(!rows[1].avatar.isNull());
        QVERIFY(rows[2].avatar.isNull());
    }

    void monthCellChips()
    {
        // Going from 44 to 60 adds a chip, but the 140 more up to 200 add just one, so the count
        // does not keep growing with the height. At 27 no chip fits.
        const QList<std::pair<double, int>> heights{{60, 2}, {27, 0}, {44, 1}, {200, 3}};
        for (const auto& [height, chips] : heights)
            QCOMPARE(monthCellChipCount(height), chips);
    }

    void editPrefillsAndResults()
    {
        std::optional<std::pair<CalendarEntry, std::chrono::seconds>> saved;
        // Each save overwrites the last one, and the capture is by reference, so saved has to
        // outlive the dialogs that hold this callback.
        const auto remember = [&](const CalendarEntry& e, std::chrono::seconds lead) { saved = {e, lead}; };
        const QList<users::UserProfileModel> candidates{profile("b", "보람"), profile("c", "차윤")};

        // #FF0000 opens as the palette's #D20100 and saves it untouched; no stored time saves zero.
        EditAppointmentDialog red(&host, entry({"a"}, QColor(0xFF, 0, 0)), colorPalette(), remember, candidates,
                                  std::nullopt);
        red.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(red.titleLabel()->text(), QStringLiteral("일정 수정하기"));
        QCOMPARE(shownLead(&red), QStringLiteral("None"));
        QCOMPARE(testing::findChild<QLabel>(&red, "pickStartText")->text(), QStringLiteral("Start : 2025-03-07 09:05"));
        testing::findChild<QPushButton>(&red, "appointmentSave")->click();
        QCOMPARE(saved->first.color, QColor(0xD2, 0x01, 0x00));
        QCOMPARE(saved->first.subject, QStringLiteral("회의"));
        QCOMPARE(saved->first.location, QStringLiteral("회의실"));
        // The dialog gives back an entry without an id; whoever stores the edit has to take the id
        // from the original entry.
        QVERIFY(saved->first.id.isEmpty());
        QCOMPARE(saved->second, 0s);
        // A color already in the palette must map to itself, or opening and saving would shift it.
        QCOMPARE(EditAppointmentDialog::findClosestColor(colorPalette().at(7), colorPalette()), colorPalette().at(7));

        // Thirty minutes is one of the menu's own choices, while two hours is not and must be
        // added as a custom one. Both must come back from notificationTime unchanged.
        const QList<std::tuple<std::chrono::seconds, QString, bool>> leads{
            {30min, "30분 전", false}, {2h, "2시간 전", true}};
        for (const auto& [lead, label, custom] : leads) {
            EditAppointmentDialog dialog(&host, entry({"a"}), colorPalette(), remember, candidates, lead);
            dialog.setAttribute(Qt::WA_DeleteOnClose, false);
            QCOMPARE(shownLead(&dialog), label);
            QCOMPARE(dialog.isCustomNotificationTime(), custom);
            QCOMPARE(dialog.notificationTime(), lead);
        }

        // The co-worker opens chosen; any choice leaves the owner and the chosen one.
        EditAppointmentDialog shared(&host, entry({"a", "b", "c"}), colorPalette(), remember, candidates, 30min);
        shared.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(testing::findChild<QComboBox>(&shared, "coworkerMenu")->currentData().toString(), QStringLiteral("b"));
        // Before any choice is made the list comes back whole, so opening and saving does not drop
        // the third partner.
        QCOMPARE(shared.result().resourceIds, (QStringList{"a", "b", "c"}));
        // From here the list is rebuilt as the owner plus the choice, so both "b" and the third
        // partner's old place are gone.
        shared.chooseCoworker(QStringLiteral("c"));
        QCOMPARE(shared.result().resourceIds, (QStringList{"a", "c"}));
        shared.chooseCoworker(std::nullopt);
        QCOMPARE(shared.result().resourceIds, QStringList{"a"});
        // An owner listed twice is reduced to one id, even with no candidates to choose from.
        QCOMPARE(EditAppointmentDialog(&host, entry({"a", "a"}), colorPalette(), remember, {}, {}).result().resourceIds,
                 QStringList{"a"});

        // A new start makes a three-hour appointment one hour long; an end not after it blocks "저장".
        shared.setStartTime(nine.addDays(1));
        QCOMPARE(shared.endTime(), nine.addDays(1).addSecs(3600));
        auto* save = testing::findChild<QPushButton>(&shared, "appointmentSave");
        // An end equal to the start is already refused; one minute later is enough to enable
        // saving again.
        shared.setEndTime(nine.addDays(1));
        QVERIFY(!save->isEnabled());
        shared.setEndTime(nine.addDays(1).addSecs(60));
        QVERIFY(save->isEnabled());
        // An emptied title comes back empty and does not fall back to the old subject.
        testing::findChild<QLineEdit>(&shared, "appointmentTitle")->clear();
        QCOMPARE(shared.result().subject, QString());
    }

    // The date picker and the permission question open over the form and are
    // awaited: the form takes their answers when they are given.
    void pickersAnswerLater()
    {
        const auto ignore = [](const CalendarEntry&, std::chrono::seconds) {};
        EditAppointmentDialog form(&host, entry({"a"}), colorPalette(), ignore, {}, 30min);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.show();

        // The click returns while the picker is still open. If the form ran a blocking loop
        // instead, the test would hang here and never reach the picker.
        testing::findChild<QToolButton>(&form, "pickStart")->click();
        common::AppDialog* picker = openDialog(&form, QStringLiteral("dateTimePicker"));
        QVERIFY(picker);
        QCOMPARE(form.startTime(), nine);
        // Only the hour is set. The expected 14:05 therefore also shows that the picker opened
        // with the start's five minutes.
        testing::findChild<QSpinBox>(picker, "pickerHour")->setValue(14);
        testing::findChild<QPushButton>(picker, "pickerOk")->click();
        // The form takes up the answer when the awaiting code resumes, which may need the event
        // loop, so the new start is polled for.
        QVERIFY(testing::waitFor([&] { return form.startTime() == QDateTime(nine.date(), QTime(14, 5)); }));
        QCOMPARE(form.endTime(), QDateTime(nine.date(), QTime(15, 5)));

        testing::findChild<QToolButton>(&form, "pickEnd")->click();
        picker = openDialog(&form, QStringLiteral("dateTimePicker"));
        QVERIFY(picker);
        // The hour is changed before cancelling; without that, an unchanged end of 15:05 would not
        // show that the cancel discards it.
        testing::findChild<QSpinBox>(picker, "pickerHour")->setValue(20);
        testing::findChild<QPushButton>(picker, "pickerCancel")->click();
        QVERIFY(testing::waitFor([&] { return !openDialog(&form, QStringLiteral("dateTimePicker")); }));
        QCOMPARE(form.endTime(), QDateTime(nine.date(), QTime(15, 5)));

        // Without the toasts' permission a reminder asks first; "취소" turns the reminder off.
        QVERIFY(!NotificationService::instance().isPermissionGranted());
        form.chooseNotificationTime(1h);
        common::AppDialog* question = openDialog(&form, QStringLiteral("permissionDialog"));
        QVERIFY(question);
        // While the question is open the old choice stays in the menu; one hour is not taken over
        // early.
        QCOMPARE(shownLead(&form), QStringLiteral("30분 전"));
        testing::findChild<QPushButton>(question, "permissionCancel")->click();
        // Refusing sets the lead to zero; it does not return to the thirty minutes chosen before.
        QVERIFY(testing::waitFor([&] { return form.notificationTime() == 0s; }));
        QCOMPARE(shownLead(&form), QStringLiteral("None"));
        QVERIFY(!form.isCustomNotificationTime());
    }
};

// Supplies main with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AppointmentDialogsTest)
#include "appointment_dialogs_test.moc"
