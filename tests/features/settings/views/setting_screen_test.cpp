// The settings page on the router against the devserver, with Ann signed in
// and Bob as the other account: the profile card, notifications, the message
// lock (stored as typed, digits only, readable by its owner alone), the
// donation settings, support, licences, and deletion of a third account.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_theme.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/toggle_switch.h"
#include "core/state/provider_container.h"
#include "features/settings/views/donation_settings_widget.h"
#include "features/settings/views/message_lock_section.h"
#include "features/settings/views/setting_screen.h"
#include "features/settings/views/settings_cards.h"
#include "features/settings/views/support_contact.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_storage/secure_storage_keys.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "router/routes.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/routed_window.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QScreen>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;
using namespace vantorel::testing;
using settings::SettingScreen;

namespace {
const QString kPassword = QStringLiteral("password-123");
// Trigger function that makes the statement fail. It is replaced rather than created, since it
// stays in the database when allowWrites() drops the trigger and refuseWrites() runs again for
// another table.
const QString failingWrites = QStringLiteral(
    "create or replace function public.test_refuse_write() returns trigger language plpgsql as $$ "
    "begin raise exception 'writes are refused'; end $$");
} // namespace

// One devserver and one session serve the whole class, while init() gives each function a new
// window and container, so state carried between functions lies in the database and the app's
// storage. A function therefore puts back what it changed: the lock and the donation end switched
// off, and accountDeletion() signs Ann in again. Within a function the way is the same: screen()
// finds the page, expand() opens a card, clicks and typed text drive it, saysNext() or
// lastMessage() reads the reply, and value() looks at the row behind it.
class SettingScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    // Ann is signed in for the usual tests, Bob tries to read her lock code, and Dan exists to be
    // deleted.
    TestUser ann, bob, dan;
    QTemporaryDir dir;
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<SnackBarRecorder> window;
    router::AppRouter* router = nullptr;

    // Ends a running session first, so it can be used to change from one account to another.
    void signIn(const TestUser& user)
    {
        if (testing::appClient().auth().currentSession())
            await(testing::appClient().auth().signOut());
        await(testing::appClient().auth().signInWithPassword(user.email, Secret(kPassword)));
    }
    // The screen exists before its sections do, so the wait also asks for the message lock. Gives
    // null when no settings screen is found.
    SettingScreen* screen()
    {
        SettingScreen* shown = nullptr;
        waitFor([&] { return (shown = window->findChild<SettingScreen*>()) && shown->messageLock(); });
        return shown;
    }
    // The header toggles, so it is clicked only while the card is closed; a click on an open card
    // would hide it. Gives false if the card is missing or did not open.
    bool expand(SettingScreen* s, const QString& card)
    {
        auto* section = testing::findChild<settings::ExpandableSection>(s, card);
        if (!section)
            return false;
        if (!section->isExpanded())
            click(section->header());
        return section->isExpanded();
    }
    // For replies given during the click itself. Replies that wait for the backend need
    // saysNext().
    QString lastMessage() const { return window->shown.isEmpty() ? QString() : window->shown.last().message; }
    // The caller counts the messages before the click, because the same text can come twice in one
    // test, as the two successful lock saves do. Comparing the start leaves room for the cause at
    // the end of error messages.
    bool saysNext(const QString& message, int before)
    {
        return waitFor([&] { return window->shown.size() > before && window->shown.last().message.startsWith(message); });
    }
    // Tells a missing row from an empty column: no row gives "<no row>", while a null gives
    // "<null>" where the query has a coalesce for it.
    QString value(const QString& query, const QString& id)
    {
        const auto rows = harness->sql(query, {id});
        return rows.rows() ? rows.text(0, 0) : QStringLiteral("<no row>");
    }
    QString lockCode(const QString& id)
    {
        return value(QStringLiteral("select coalesce(message_lock_number, '<null>') from public.user_secrets where user_id = $1"), id);
    }
    // The table name is put into the text because SQL parameters cannot stand for identifiers.
    // Only updates are refused, so value() can still read. The call must be paired with
    // allowWrites() on the same table, or later saves fail and a second trigger of this name
    // cannot be created.
    void refuseWrites(const QString& table)
    {
        harness->sql(failingWrites);
        harness->sql(QStringLiteral("create trigger test_refuse before update on public.%1 for each row "
                                    "execute function public.test_refuse_write()").arg(table));
    }
    void allowWrites(const QString& table) { harness->sql(QStringLiteral("drop trigger test_refuse on public.%1").arg(table)); }
    // Replaces the old content by typing, so the field sees key input as from a user instead of a
    // text set from outside.
    void fill(QLineEdit* field, const QString& text)
    {
        field->clear();
        typeText(field, text);
    }

private slots:
    void initTestCase()
    {
        // Set ahead of the theme and the pages, so that asset lookups, such as the licence texts,
        // go to the source tree.
        qputenv("VANTOREL_ASSETS_DIR", QByteArray(VANTOREL_SOURCE_ASSETS));
        common::applyAppTheme(*qApp);
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        bob = harness->createUser(QStringLiteral("bob@example.com"), kPassword);
        dan = harness->createUser(QStringLiteral("dan@example.com"), kPassword);
        // The names differ per account, which lets a test tell from the profile card whose page it
        // is looking at.
        for (const auto& [user, name] : {std::pair{ann, QStringLiteral("앤")}, {bob, QStringLiteral("밥")}, {dan, QStringLiteral("댄")}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name, avatar_url) values ($1::uuid, $2, $3, 'undefined')"),
                         {user.id, user.email, name});
        QVERIFY(connectApp(*harness));
        signIn(ann);
    }
    // accountDeletion() also calls this by hand after cleanup(), to get a window that was built
    // for another account.
    void init()
    {
        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<SnackBarRecorder>();
        window->resize(1280, 900);
        router = testing::showRoutes(*window, *container, dir.filePath(QStringLiteral("prefs.ini")), QStringLiteral("/settings"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/settings"); }));
    }
    void cleanup()
    {
        // The window's widgets were built on the container and so must go before it.
        window.reset();
        container.reset();
    }
    void cleanupTestCase()
    {
        // The session is asked for first because a deletion test that stopped halfway can leave
        // none.
        if (testing::appClient().auth().currentSession())
            await(testing::appClient().auth().signOut());
        testing::disconnectApp();
    }

    // The card shows the person icon for "undefined"; "프로필 수정" opens the editor; "공지사항" does nothing.
    void profileCardAndRows()
    {
        SettingScreen* s = screen();
        QVERIFY(s);
        // The name is loaded after the page has been built, so it is waited for.
        QVERIFY(waitFor([&] { return s->userName()->text() == QStringLiteral("앤"); }));
        QCOMPARE(s->avatar()->property("hasPicture").toBool(), false);
        // There is no picture, but the label still has an image to show, the icon.
        QVERIFY(!s->avatar()->pixmap().isNull());

        // The row must not show a message, push a page or open a dialog; the 50 ms leave time for
        // something that starts late.
        const int before = int(window->shown.size());
        click(testing::findChild<QWidget>(s, QStringLiteral("noticeRow")));
        QTest::qWait(50);
        QCOMPARE(int(window->shown.size()), before);
        QCOMPARE(router->pushedCount(), 0);
        QVERIFY(!window->findChild<QDialog*>());

        click(testing::findChild<QPushButton>(s, QStringLiteral("editProfile")));
        QDialog* editor = nullptr;
        // Waits for the dialog to be visible, not just created, before it is closed.
        QVERIFY(waitFor([&] { return (editor = window->findChild<QDialog*>(QStringLiteral("profileDialog"))) && editor->isVisible(); }));
        editor->reject();
    }

    // The flag comes from whoever the shell names; the link reports what the opener did.
    void notifications()
    {
        SettingScreen* s = screen();
        QVERIFY(s);
        QVERIFY(expand(s, QStringLiteral("notificationCard")));
        // The state before the permission hook is replaced, so it comes from the page's own
        // default.
        QCOMPARE(s->notificationSection()->subtitle(), QStringLiteral("권한 필요"));
        QCOMPARE(testing::findChild<QLabel>(s, QStringLiteral("notificationText"))->text(),
                 QStringLiteral("알림을 받으려면 시스템 설정에서 알림을 허용해주세요."));
        s->notificationPermission = [] { return true; };
        // Replacing the hook changes nothing by itself; the page asks it again in this call and
        // then updates both texts.
        s->checkNotificationPermission();
        QCOMPARE(s->notificationSection()->subtitle(), QStringLiteral("활성화됨"));
        QCOMPARE(testing::findChild<QLabel>(s, QStringLiteral("notificationText"))->text(), QStringLiteral("알림을 받을 수 있습니다."));

        auto* link = testing::findChild<QWidget>(s, QStringLiteral("openSystemSettings"));
        // Stands in for the system's settings program. The text of the error has to reappear
        // behind the colon in the red message.
        s->systemSettingsOpener = [] { throw Error(QStringLiteral("no settings program")); };
        click(link);
        QCOMPARE(lastMessage(), QStringLiteral("시스템 설정을 열 수 없습니다: no settings program"));
        QCOMPARE(window->shown.last().color, common::SnackBarColor::red);
        int opened = 0;
        // Holds a reference to the local counter, so the link must not be clicked once this
        // function has returned.
        s->systemSettingsOpener = [&] { ++opened; };
        click(link);
        QCOMPARE(opened, 1);
        QCOMPARE(lastMessage(), QStringLiteral("시스템 설정을 열었습니다. 앱을 찾아서 알림을 활성화해주세요."));
    }

    // Set, verify, change and switch off, with every refusal on the way.
    void messageLock()
    {
        SettingScreen* s = screen();
        QVERIFY(s);
        QVERIFY(expand(s, QStringLiteral("messageLockCard")));
        settings::MessageLockSection* lock = s->messageLock();
        auto* save = testing::findChild<QPushButton>(lock, QStringLiteral("saveMessageLock"));
        auto* verify = testing::findChild<QPushButton>(lock, QStringLiteral("verifyPassword"));
        // Ann has no code yet, so the section offers the fields for a new one and does not ask for
        // a current one.
        QVERIFY(lock->newPassword()->isVisible());
        QVERIFY(!lock->currentPassword()->isVisible());
        QCOMPARE(lock->newPassword()->echoMode(), QLineEdit::Password);

        // The switch changes the section alone; nothing is stored until the save button is
        // clicked.
        click(lock->lockSwitch());
        QVERIFY(lock->isLockEnabled());
        // Each row breaks one rule: a letter in two equal entries, a confirmation differing in the
        // last digit, and an entry of nothing but blanks, which counts as empty.
        const struct {
            QString entry, confirm, message;
        } refusals[] = {
            {QStringLiteral("12a4"), QStringLiteral("12a4"), QStringLiteral("비밀번호는 숫자만 입력해주세요.")},
            {QStringLiteral("0123"), QStringLiteral("0124"), QStringLiteral("새 비밀번호가 일치하지 않습니다.")},
            {QStringLiteral("  "), QString(), QStringLiteral("비밀번호를 입력해주세요.")},
        };
        for (const auto& refusal : refusals) {
            fill(lock->newPassword(), refusal.entry);
            fill(lock->confirmPassword(), refusal.confirm);
            click(save);
            QCOMPARE(lastMessage(), refusal.message);
            // A refused entry stays in the field as it was typed, blanks included.
            QCOMPARE(lock->newPassword()->text(), refusal.entry);
        }
        // The refusals come before the write, so the row is still untouched.
        QCOMPARE(lockCode(ann.id), QStringLiteral("<null>"));

        // Kept as typed, leading zero and all; the section then asks for it.
        fill(lock->newPassword(), QStringLiteral(" 0123 "));
        // The blanks around the first entry are cut, so " 0123 " and "0123" agree and "0123" is
        // stored. Read as a number it would become 123 and lose its zero.
        fill(lock->confirmPassword(), QStringLiteral("0123"));
        int before = int(window->shown.size());
        click(save);
        QVERIFY(saysNext(QStringLiteral("메시지 잠금 설정이 업데이트되었습니다."), before));
        QCOMPARE(lockCode(ann.id), QStringLiteral("0123"));
        // The flag is in public.users and the code in user_secrets, so one save has to reach two
        // tables and both are looked at.
        QCOMPARE(value(QStringLiteral("select has_message_lock::text from public.users where id = $1"), ann.id), QStringLiteral("true"));
        // With a code stored, the section changes from setting a code to asking for it, and the
        // new entry is wiped.
        QVERIFY(lock->currentPassword()->isVisible());
        QVERIFY(!lock->newPassword()->isVisible());
        QVERIFY(lock->newPassword()->text().isEmpty());

        // Not off before the code is given.
        click(lock->lockSwitch());
        QCOMPARE(lastMessage(), QStringLiteral("비밀번호를 먼저 확인해주세요."));
        // The click is undone as well as refused; a switch left off would not match the stored
        // lock.
        QVERIFY(lock->lockSwitch()->isChecked());

        // The stored code without its leading zero must fail, which shows that codes are compared
        // as text.
        fill(lock->currentPassword(), QStringLiteral("123"));
        click(verify);
        QCOMPARE(lastMessage(), QStringLiteral("잘못된 비밀번호입니다."));
        QCOMPARE(lock->currentPassword()->text(), QStringLiteral("123"));
        // The current code is trimmed like a new one before it is compared.
        fill(lock->currentPassword(), QStringLiteral(" 0123 "));
        click(verify);
        QCOMPARE(lastMessage(), QStringLiteral("비밀번호가 확인되었습니다. 이제 설정을 변경할 수 있습니다."));
        QVERIFY(lock->currentPassword()->text().isEmpty());
        // After the check the section offers the fields for a new code again, and the lock may be
        // switched off further down.
        QVERIFY(lock->newPassword()->isVisible());

        // A write that fails keeps the entries and the page and says so.
        refuseWrites(QStringLiteral("user_secrets"));
        fill(lock->newPassword(), QStringLiteral("4567"));
        fill(lock->confirmPassword(), QStringLiteral("4567"));
        before = int(window->shown.size());
        click(save);
        QVERIFY(saysNext(QStringLiteral("메시지 잠금 설정 저장에 실패했습니다: "), before));
        // Lifted once the failure was shown, and before the next save, which must succeed.
        allowWrites(QStringLiteral("user_secrets"));
        QVERIFY(!lastMessage().contains(QStringLiteral("업데이트되었습니다")));
        // The entry stays so that the user can try again, and the row keeps the old code.
        QCOMPARE(lock->newPassword()->text(), QStringLiteral("4567"));
        QVERIFY(lock->isVisible());
        QCOMPARE(lockCode(ann.id), QStringLiteral("0123"));

        // Off and saved: no code is kept.
        click(lock->lockSwitch());
        QVERIFY(!lock->isLockEnabled());
        before = int(window->shown.size());
        click(save);
        QVERIFY(saysNext(QStringLiteral("메시지 잠금 설정이 업데이트되었습니다."), before));
        QCOMPARE(lockCode(ann.id), QStringLiteral("<null>"));
        QCOMPARE(value(QStringLiteral("select has_message_lock::text from public.users where id = $1"), ann.id), QStringLiteral("false"));
        QVERIFY(lock->newPassword()->isVisible());
    }

    // Another account reads no lock code, by the table, the profile columns or the owner's view.
    void lockCodeStaysWithItsOwner()
    {
        // Written by SQL, since messageLock() ended with no code stored. The digits are also the
        // text searched for in Bob's profile below.
        harness->sql(QStringLiteral("update public.user_secrets set message_lock_number = '2468' where user_id = $1"), {ann.id});
        harness->sql(QStringLiteral("update public.users set has_message_lock = true where id = $1"), {ann.id});
        // A client of Bob's own beside the app's, which stays signed in as Ann.
        const auto client = harness->userClient(bob);
        // Rows of other accounts are filtered out without an error, so the right answer here is an
        // empty list. The query without a filter then returns a single row, which shows that Bob
        // can read the table at all.
        QCOMPARE(await(client->from(QStringLiteral("user_secrets")).select().eq(QStringLiteral("user_id"), ann.id).execute()).size(), 0);
        QCOMPARE(await(client->from(QStringLiteral("user_secrets")).select().execute()).size(), 1); // Bob's own row only
        // Asking public.users for this column must end in an error, unlike the filtered table
        // above, so the exception is the expected result.
        bool refused = false;
        try {
            await(client->from(QStringLiteral("users")).select(QStringLiteral("message_lock_number")).eq(QStringLiteral("id"), ann.id).execute());
        } catch (const std::exception&) {
            refused = true;
        }
        QVERIFY(refused);
        // The view has to give Bob one row, his own; the whole answer is searched as JSON, so the
        // code would be found under whatever column name.
        const QJsonArray own = await(client->from(QStringLiteral("own_profile")).select().execute());
        QCOMPARE(own.size(), 1);
        QVERIFY(!QJsonDocument(own).toJson().contains("2468"));
        // Puts code and flag back, as later tests open the page for Ann with the lock off.
        harness->sql(QStringLiteral("update public.user_secrets set message_lock_number = null where user_id = $1"), {ann.id});
        harness->sql(QStringLiteral("update public.users set has_message_lock = false where id = $1"), {ann.id});
    }

    void donation()
    {
        SettingScreen* s = screen();
        QVERIFY(s);
        QVERIFY(expand(s, QStringLiteral("donationCard")));
        settings::DonationSettingsWidget* donation = s->donationSettings();
        // The field for the name belongs to the switched-on state and appears with the click.
        QVERIFY(!donation->accountName()->isVisible());
        click(donation->donationSwitch());
        QVERIFY(donation->accountName()->isVisible());
        // Flag and name as one text, for example "true:jisoo_k", so each check covers both
        // columns.
        const auto stored = [&] {
            return value(QStringLiteral("select has_buy_me_a_coffee::text || ':' || coalesce(buy_me_a_coffee_name, '<null>') "
                                        "from public.users where id = $1"), ann.id);
        };

        // Blanks count as no name, while a slash and Hangul letters fall outside the allowed
        // letters, digits, underscore and hyphen.
        const struct {
            QString name, message;
        } refusals[] = {
            {QStringLiteral("   "), QStringLiteral("Buy Me A Coffee 계정명을 입력해주세요.")},
            {QStringLiteral("a/b"), QStringLiteral("계정명에는 영문, 숫자, _, - 만 사용할 수 있습니다.")},
            {QStringLiteral("지수"), QStringLiteral("계정명에는 영문, 숫자, _, - 만 사용할 수 있습니다.")},
        };
        for (const auto& refusal : refusals) {
            fill(donation->accountName(), refusal.name);
            click(donation->saveButton());
            QCOMPARE(lastMessage(), refusal.message);
        }
        // Neither the switch nor the refused names have been written.
        QCOMPARE(stored(), QStringLiteral("false:<null>"));

        // The blanks at both ends are dropped before the name is checked and stored.
        fill(donation->accountName(), QStringLiteral("  jisoo_k  "));
        int before = int(window->shown.size());
        click(donation->saveButton());
        QVERIFY(saysNext(QStringLiteral("후원 설정이 저장되었습니다."), before));
        QCOMPARE(stored(), QStringLiteral("true:jisoo_k"));

        // Flag and name are both in public.users, so this table is blocked here and not
        // user_secrets as in messageLock(). The new name is a valid one, so it passes the check of
        // the field and fails in the database.
        refuseWrites(QStringLiteral("users"));
        fill(donation->accountName(), QStringLiteral("other-name"));
        before = int(window->shown.size());
        click(donation->saveButton());
        QVERIFY(saysNext(QStringLiteral("후원 설정 저장 중 오류가 발생했습니다: "), before));
        allowWrites(QStringLiteral("users"));
        // After the failure the field keeps the new name while the row still has the old one.
        QCOMPARE(donation->accountName()->text(), QStringLiteral("other-name"));
        QVERIFY(donation->isVisible());
        QCOMPARE(stored(), QStringLiteral("true:jisoo_k"));

        // Off: no name is stored, whatever the field holds.
        click(donation->donationSwitch());
        before = int(window->shown.size());
        click(donation->saveButton());
        QVERIFY(saysNext(QStringLiteral("후원 설정이 저장되었습니다."), before));
        QCOMPARE(stored(), QStringLiteral("false:<null>"));
    }

    void supportAndLicences()
    {
        SettingScreen* s = screen();
        QVERIFY(s);
        click(testing::findChild<QWidget>(s, QStringLiteral("supportRow")));
        QDialog* support = nullptr;
        QVERIFY(waitFor([&] { return (support = window->findChild<QDialog*>(QStringLiteral("customerSupportDialog"))) && support->isVisible(); }));
        QCOMPARE(testing::findChild<QLabel>(support, QStringLiteral("supportEmail"))->text(), settings::support::email);
        QVERIFY(testing::findChild<QLabel>(support, QStringLiteral("supportRepresentative"))->text().endsWith(settings::support::representative));
        // Emptied first, so that an address left by something else cannot pass for a successful
        // copy.
        QGuiApplication::clipboard()->clear();
        click(testing::findChild<QPushButton>(support, QStringLiteral("copySupportEmail")));
        QCOMPARE(QGuiApplication::clipboard()->text(), settings::support::email);
        QCOMPARE(lastMessage(), QStringLiteral("이메일 주소가 복사되었습니다."));
        click(testing::findChild<QPushButton>(support, QStringLiteral("supportOk")));
        // Waits until the dialog object is gone, so it no longer covers the page when the next row
        // is clicked.
        QVERIFY(waitFor([&] { return !window->findChild<QDialog*>(QStringLiteral("customerSupportDialog")); }));

        click(testing::findChild<QWidget>(s, QStringLiteral("licenseRow")));
        QDialog* licences = nullptr;
        QVERIFY(waitFor([&] { return (licences = window->findChild<QDialog*>(QStringLiteral("licenseDialog"))) && licences->isVisible(); }));
        // The static_cast does no check at run time, so it relies on the licence dialog being an
        // AppDialog.
        QCOMPARE(static_cast<common::AppDialog*>(licences)->titleLabel()->text(), QStringLiteral("Vantorel"));
        QCOMPARE(testing::findChild<QLabel>(licences, QStringLiteral("licenseVersion"))->text(), QStringLiteral("1.0"));
        auto* list = testing::findChild<QListWidget>(licences, QStringLiteral("licenseList"));
        auto* text = testing::findChild<QPlainTextEdit>(licences, QStringLiteral("licenseText"));
        // Read before a row has been chosen, so the dialog must open with a text that names the Qt
        // version in use.
        QVERIFY(text->toPlainText().contains(QString::fromLatin1(qVersion())));
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        // Looks for these names among the entries and allows others, so a new library in the list
        // does not break the test.
        for (const QString& wanted : {QStringLiteral("QCoro"), QStringLiteral("QtKeychain"), QStringLiteral("md4c"),
                                      QStringLiteral("gumbo"), QStringLiteral("npm packages of the canvas page")})
            QVERIFY2(names.contains(wanted), qPrintable(names.join(u',')));
        // The row is found by name, not by a fixed number, because the order of the list is not
        // part of what is tested. The text has to follow the row at once.
        list->setCurrentRow(int(names.indexOf(QStringLiteral("md4c"))));
        QVERIFY(text->toPlainText().contains(QStringLiteral("md4c")));
        // The name alone might also stand in a notice about a missing text, so that notice is
        // ruled out too.
        QVERIFY(!text->toPlainText().contains(QStringLiteral("licence text not found")));
        list->setCurrentRow(int(names.indexOf(QStringLiteral("npm packages of the canvas page"))));
        QVERIFY(text->toPlainText().contains(QStringLiteral("==== react ")));
    }

    // For looking at by hand (VANTOREL_SCREENSHOT_DIR, under xvfb-run): every section open, grabbed from the screen.
    void screenshotWithSectionsOpen()
    {
        if (screenshotFolder().isEmpty())
            QSKIP("VANTOREL_SCREENSHOT_DIR not set");
        // The picture is taken of the screen, so the window goes to its corner first.
        window->move(0, 0);
        SettingScreen* s = screen();
        QVERIFY(s);
        for (const QString& card : {QStringLiteral("messageLockCard"), QStringLiteral("notificationCard"),
                                    QStringLiteral("connectionCard"), QStringLiteral("donationCard")})
            QVERIFY(expand(s, card));
        // Switched on to bring the name field into the picture; it is not saved, so Ann's row
        // stays as it was.
        click(s->donationSettings()->donationSwitch());
        QTest::qWait(400);
        QDir().mkpath(screenshotFolder());
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(screenshotFolder()).filePath(QStringLiteral("settings-sections-open.png"))));
    }

    // Dismissing deletes nothing; "삭제" removes the account, its Google keys here, and signs out.
    void accountDeletion()
    {
        // The window from init() was built while Ann was signed in, so it is thrown away and built
        // anew once Dan has the session. The framework's own cleanup() after this function then
        // resets the second window.
        signIn(dan);
        // A window opened for Dan, as after a new start.
        cleanup();
        init();
        SettingScreen* s = screen();
        QVERIFY(s);
        // The screen is looked up again in each round, as the page may be replaced while the
        // window settles, and an old pointer could be gone.
        const bool named = waitFor([&] { return (s = screen()) && s->userName() && s->userName()->text() == QStringLiteral("댄"); });
        QVERIFY2(named, qPrintable(router->path() + QStringLiteral(" ") + (s && s->userName() ? s->userName()->text() : QStringLiteral("-"))));
        auto storage = std::dynamic_pointer_cast<FakeSecureStorage>(testing::appStorage());
        QVERIFY(storage);
        namespace keys = platform::securekeys;
        // Put in by hand, so the test can see that cancelling leaves the keys alone and deleting
        // takes them away without a real Google connection.
        storage->values.insert(keys::googleAccessToken, Secret(QStringLiteral("ya29.dan-access")));
        storage->values.insert(keys::googleRefreshToken, Secret(QStringLiteral("1//dan-refresh")));

        // Opens the dialog from its row and gives null if it does not become visible. It is used
        // three times, and each time the former dialog must be gone first, or the lookup by name
        // could return that one.
        const auto openDialog = [&]() -> QDialog* {
            click(testing::findChild<QWidget>(s, QStringLiteral("deleteAccountRow")));
            QDialog* dialog = nullptr;
            waitFor([&] { return (dialog = window->findChild<QDialog*>(QStringLiteral("deleteAccountDialog"))) && dialog->isVisible(); });
            return dialog;
        };
        QDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Escape and the cancel button are separate ways out, and both must leave the account
        // alone.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitFor([&] { return !window->findChild<QDialog*>(QStringLiteral("deleteAccountDialog")); }));
        dialog = openDialog();
        QVERIFY(dialog);
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("deleteAccountCancel")));
        QVERIFY(waitFor([&] { return !window->findChild<QDialog*>(QStringLiteral("deleteAccountDialog")); }));
        // Leaves time for a deletion started by mistake to reach the database before the rows are
        // counted.
        QTest::qWait(50);
        QCOMPARE(value(QStringLiteral("select count(*)::text from auth.users where id = $1"), dan.id), QStringLiteral("1"));
        QVERIFY(storage->values.contains(keys::googleRefreshToken));

        dialog = openDialog();
        QVERIFY(dialog);
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("deleteAccountConfirm")));
        // The login page is taken as the sign that the deletion has run its course; the row, the
        // keys and the session are looked at after that.
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/login"); }, 10000));
        QCOMPARE(value(QStringLiteral("select count(*)::text from auth.users where id = $1"), dan.id), QStringLiteral("0"));
        QVERIFY(!storage->values.contains(keys::googleRefreshToken));
        QVERIFY(!storage->values.contains(keys::googleAccessToken));
        QVERIFY(!testing::appClient().auth().currentSession());
        // Signing in with the former password must throw, which shows the account itself is gone
        // and not just the session.
        bool refused = false;
        try {
            await(testing::appClient().auth().signInWithPassword(dan.email, Secret(kPassword)));
        } catch (const std::exception&) {
            refused = true;
        }
        QVERIFY(refused);
        // Gives the session back to Ann, as a test added after this one would expect.
        signIn(ann);
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SettingScreenTest)
#include "setting_screen_test.moc"
