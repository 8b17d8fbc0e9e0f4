// A profile folder given by VANTOREL_PROFILE_DIR holds the preferences (with
// the temporary saves in them) and the file store of secrets; without one
// they keep their standard places.

#include "platform/preferences/preferences.h"
#include "platform/profile/profile_folder.h"
#include "platform/secure_storage/file_secure_storage.h"
#include "platform/secure_storage/secure_storage_factory.h"
#include "support/widgets/await.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::platform;

// Both tests steer the code through process-wide environment variables, so the standard folders
// are redirected once up front and cleanup() drops the profile variable after each test, a failed
// one included. home_ owns the folder tree on disk.
class ProfileFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Qt derives the standard config and data locations from these two on Linux, so the run
        // reads and writes under home_ instead of the user's own folders.
        qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
        // Nobody listens on this address, so no keyring is reachable and openSecureStorage()
        // without options ends at the file store, which the second test looks for on disk.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorel-test-bus");
        qunsetenv("VANTOREL_SECURE_STORAGE");
    }
    void cleanup() { qunsetenv("VANTOREL_PROFILE_DIR"); }

    void withoutOneTheStandardPlacesStay()
    {
        qunsetenv("VANTOREL_PROFILE_DIR");
        QVERIFY(!profileFolder());
        QCOMPARE(Preferences::defaultFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini"));
        QCOMPARE(FileSecureStorage::defaultFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secure_storage.json"));
    }

    void theProfileHoldsPreferencesAndSecrets()
    {
        // Neither dev nor dev/profile exists yet, so the checks below also need the folders to be
        // made on writing.
        const QString profile = home_.filePath(QStringLiteral("dev/profile"));
        qputenv("VANTOREL_PROFILE_DIR", profile.toUtf8());
        QCOMPARE(profileFolder(), std::optional<QString>(profile));

        Preferences preferences;
        // No save call follows, so the value must be on disk once setString() returns.
        preferences.setString(QStringLiteral("temp_note_x"), QStringLiteral("[]"));
        QCOMPARE(preferences.filePath(), profile + QStringLiteral("/preferences.ini"));
        QVERIFY(QFile::exists(profile + QStringLiteral("/preferences.ini")));

        std::unique_ptr<SecureStorage> secrets = testing::await(openSecureStorage());
        testing::await(secrets->write(QStringLiteral("session"), Secret(QStringLiteral("s3cret"))));
        QVERIFY(QFile::exists(profile + QStringLiteral("/secure_storage.json")));
        // Nothing of the run lands in the user-wide folders.
        QVERIFY(!QFile::exists(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini")));
        QVERIFY(!QFile::exists(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secure_storage.json")));
        // A second store on the explicit path proves the secret is in that file; a missing key
        // becomes an empty Secret and fails the comparison.
        QCOMPARE(testing::await(FileSecureStorage(profile + QStringLiteral("/secure_storage.json")).read(QStringLiteral("session")))
                     .value_or(Secret()).reveal(),
                 QStringLiteral("s3cret"));
    }
};

QTEST_GUILESS_MAIN(ProfileFolderTest)
#include "profile_folder_test.moc"
