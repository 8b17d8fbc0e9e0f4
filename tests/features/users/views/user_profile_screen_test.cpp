// The profile editor and the user list against the in-process devserver: the
// editor saves the nickname and the name and uploads a picked avatar under a
// versioned address, an empty nickname keeps the stored one; the user list
// leaves out the given user.

#include "app/tessaline.h"
#include "common/widgets/snack_bar.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_list_view_model.h"
#include "features/users/view_models/user_view_model.h"
#include "features/users/views/user_profile_screen.h"
#include "platform/preferences/preferences.h"
#include "router/router_preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include "backend/storage/storage_client.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace vantorel;
using namespace vantorel::testing;

// Runs the real screen and list provider as ann, who signs in once in the setup. The rows are
// shared between the tests: the first one renames ann, so the second sets her nickname back before
// it starts.
class UserProfileScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    // ann is the user being edited; bob is there so that the user list has somebody left once ann
    // is taken out.
    TestUser ann, bob;
    QTemporaryDir dir;

    // Reads one column of ann's row straight from the database, so the checks do not depend on
    // what the app holds. The name becomes part of the SQL text, so pass only known column names.
    QString column(const QString& name)
    {
        return harness->sql(QStringLiteral("select %1::text from public.users where id = $1").arg(name), {ann.id}).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        // Starting the harness can throw. Catching it here turns that into a normal test failure
        // with the message, instead of an exception leaving a test slot.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        // ann's name and phone number are filled in so that the editor has values to show and, for
        // the phone number, one to leave alone.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name, real_name, phone_number) "
                                    "values ($1::uuid, $2, 'ann', '앤', '010-1234')"), {ann.id, ann.email});
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'bob')"), {bob.id, bob.email});
        QVERIFY(connectApp(*harness));
        // Signs in with a fixed password although createUser was given none, so it has to match
        // the one createUser uses by default.
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void savesNicknameNameAndAvatar()
    {
        testing::AppContainer container;
        // The preferences go to a file in the temporary folder, so the test neither reads nor
        // changes settings outside it.
        container.setState(router::routerPreferencesProvider,
                           std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("p.ini"))));
        app::Tessaline root(container);
        root.resize(1280, 800);
        root.show();
        QDialog* dialog = users::UserProfileScreen::openDialog(container, &root);
        // The dialog may be deleted once it closes. The QPointer then turns null, where the raw
        // pointer would dangle, so the waits after saving use this one.
        QPointer<QDialog> open(dialog);
        auto* screen = testing::findChild<users::UserProfileScreen>(dialog, QStringLiteral("UserProfileScreen"));
        QVERIFY(screen);
        auto* nickname = testing::findChild<QLineEdit>(screen, QStringLiteral("nicknameField"));
        auto* realName = testing::findChild<QLineEdit>(screen, QStringLiteral("realNameField"));
        QVERIFY(nickname && realName);
        // The fields are filled only after the profile has loaded. The real name is checked right
        // after without a wait of its own, so both have to be filled together.
        QVERIFY(waitFor([&] { return nickname->isVisible() && nickname->text() == QStringLiteral("ann"); }));
        QCOMPARE(realName->text(), QStringLiteral("앤"));
        QCOMPARE(testing::findChild<QLabel>(screen, QStringLiteral("profileAvatar"))->text(), QStringLiteral("User Name"));

        // Typing adds to what is in the field, so the loaded nickname has to go first.
        nickname->clear();
        typeText(nickname, QStringLiteral("앤디"));
        realName->clear();
        typeText(realName, QStringLiteral("김앤"));
        // Picking keeps what was typed.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString picture = dir.filePath(QStringLiteral("me.png"));
        QVERIFY(image.save(picture));
        // Stands in for the file dialog: the coroutine hands back the path of the test image at
        // once, and no window opens that the test would have to drive.
        screen->setImagePicker([picture](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return picture; });
        click(testing::findChild<QPushButton>(screen, QStringLiteral("pickImageButton")));
        // The click only starts the picking, which ends asynchronously; pickedImage is the sign
        // that the screen has taken the file in.
        QVERIFY(waitFor([&] { return screen->pickedImage().has_value(); }));
        QCOMPARE(nickname->text(), QStringLiteral("앤디"));

        // Enter in a field saves; it never opens the picker.
        QVERIFY(testing::findChild<QPushButton>(screen, QStringLiteral("saveButton"))->isDefault());
        // With autoDefault on, a focused push button in a dialog takes over Enter, which would
        // open the picker in place of saving.
        QVERIFY(!testing::findChild<QPushButton>(screen, QStringLiteral("pickImageButton"))->autoDefault());
        click(testing::findChild<QPushButton>(screen, QStringLiteral("saveButton")));
        // Closing is the sign that saving is over, so the rows may be read only after this. Hidden
        // and already deleted both count as closed, and the limit is raised because an upload is
        // part of it.
        QVERIFY(waitFor([&] { return open.isNull() || !open->isVisible(); }, 10000));
        QCOMPARE(column(QStringLiteral("user_name")), QStringLiteral("앤디"));
        QCOMPARE(column(QStringLiteral("real_name")), QStringLiteral("김앤"));
        // The phone number was not edited and must survive the save; a save that sent it empty
        // would fail here.
        QCOMPARE(column(QStringLiteral("phone_number")), QStringLiteral("010-1234"));
        QCOMPARE(column(QStringLiteral("has_avatar")), QStringLiteral("true"));
        // Only the path and the presence of "v" are checked, since the value of the version is not
        // known to the test. The path ends in /avatars/, the user's id, a slash and avatar_ with
        // the id again, without a file extension.
        const QUrl avatar(column(QStringLiteral("avatar_url")));
        QVERIFY(avatar.path().endsWith(QStringLiteral("/avatars/") + ann.id + QStringLiteral("/avatar_") + ann.id));
        QVERIFY(QUrlQuery(avatar).hasQueryItem(QStringLiteral("v")));
        // The stored object is the picked image.
        const QByteArray stored = await(testing::appClient().storage().from(QStringLiteral("avatars")).download(users::UserProfileScreen::avatarObjectName(ann.id)));
        // Shows that the stored bytes decode as an image; the pixels are not compared.
        QVERIFY(!QImage::fromData(stored).isNull());
    }

    void emptyNicknameKeepsTheStoredOne()
    {
        // The test before this one saved another nickname. Setting it back here lets this test
        // also run alone.
        harness->sql(QStringLiteral("update public.users set user_name = 'ann' where id = $1"), {ann.id});
        testing::AppContainer container;
        QWidget host;
        QDialog* dialog = users::UserProfileScreen::openDialog(container, &host);
        QPointer<QDialog> open(dialog);
        auto* nickname = testing::findChild<QLineEdit>(dialog, QStringLiteral("nicknameField"));
        // Clearing has to wait for the loaded nickname, or the load could fill the field again
        // afterwards and the test would save a name that is not empty.
        QVERIFY(waitFor([&] { return nickname->text() == QStringLiteral("ann"); }));
        nickname->clear();
        // Taken as a whole, version included, so that even a new version on the same path would be
        // noticed below.
        const QString avatarBefore = column(QStringLiteral("avatar_url"));
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("saveButton")));
        QVERIFY(waitFor([&] { return open.isNull() || !open->isVisible(); }, 10000));
        QCOMPARE(column(QStringLiteral("user_name")), QStringLiteral("ann"));
        // No picture was picked in this dialog, so saving must leave the avatar address exactly as
        // it was.
        QCOMPARE(column(QStringLiteral("avatar_url")), avatarBefore);
    }

    void userListLeavesOutTheUser()
    {
        testing::AppContainer container;
        // Gives the ids in the list, despite its name. The first read makes the container start
        // loading, the wait lets it settle, and the value is then read once more.
        const auto names = [&](const QString& id) {
            container.read(users::userListProvider(id));
            waitFor([&] { return !container.read(users::userListProvider(id)).isLoading(); });
            QStringList out;
            // Held by name: the loop must not run over a member of a temporary.
            const auto list = container.read(users::userListProvider(id));
            for (const auto& p : list.value())
                out << p.id;
            return out;
        };
        // With ann left out, bob is the only other row the setup inserted.
        QCOMPARE(names(ann.id), QStringList{bob.id});
        // An id that belongs to neither user leaves nobody out, so both rows come back. Only the
        // number is checked, not the order.
        const QStringList all = names(QStringLiteral("00000000-0000-0000-0000-000000000000"));
        QCOMPARE(all.size(), 2);
    }
};

// The screen is made of widgets, so this needs the full application and not the guiless main used
// for tests without them.
QTEST_MAIN(UserProfileScreenTest)
#include "user_profile_screen_test.moc"
