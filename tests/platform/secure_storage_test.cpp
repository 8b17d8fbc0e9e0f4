/*
 * Checks that secrets survive in a JSON file shared by several stores and processes, and that the
 * factory picks the right kind of store. The helpers turn the asynchronous read, write and remove
 * into blocking calls, so a test reads as a plain sequence and a failure arrives as a thrown
 * Error. Each test gets a fresh temporary folder, while the environment variables are shared by
 * the whole process. The same executable also plays the second process: main() looks for a
 * variable holding a path and, if it is set, writes keys to that file instead of running tests.
 */
#include "core/error.h"
#include "platform/secure_storage/file_secure_storage.h"
#include "platform/secure_storage/keychain_secure_storage.h"
#include "platform/secure_storage/secure_storage_factory.h"
#include "platform/secure_storage/secure_storage_keys.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using platform::FileSecureStorage;
using platform::SecureStorage;

namespace {

using testing::await;

// An empty optional means the key isn't stored; a store that can't be read throws out of await()
// instead.
std::optional<Secret> readNow(SecureStorage& storage, const QString& key) { return await(storage.read(key)); }

void writeNow(SecureStorage& storage, const QString& key, const QString& value)
{
    await(storage.write(key, Secret(value)));
}

void removeNow(SecureStorage& storage, const QString& key) { await(storage.remove(key)); }

// A file that can't be opened gives empty bytes, which lets the concurrency test poll a path that
// doesn't exist yet.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The test process writes this many keys and the other process twice as many, 150 against 300, so
// that the other one is likely to be still writing while the test does.
constexpr int writesPerProcess = 150;

// The other window: writes its own keys into the same file, then exits.
int writeAsOtherProcess(const QString& path)
{
    FileSecureStorage store(path);
    for (int i = 0; i < 2 * writesPerProcess; ++i)
        writeNow(store, QStringLiteral("other-%1").arg(i), QStringLiteral("value %1").arg(i));
    return 0;
}

// Quotes, braces and a non-ASCII character inside the value make the store escape and encode it
// properly: the value is itself JSON kept as a string within JSON.
const QString session = QStringLiteral(R"({"access_token":"eyJ.a.b","refresh_token":"r1","user":{"email":"김@example.com"}})");

} // namespace

class SecureStorageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // The data folder doesn't exist in a fresh temporary folder. The store makes it on its first
    // write, but a test that plants its own file has to create it first.
    QString path() const { return dir->filePath(QStringLiteral("data/secure_storage.json")); }

private slots:
    void initTestCase()
    {
        // No session bus, whatever the machine running the tests has.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorel-test-bus");
        qunsetenv("VANTOREL_SECURE_STORAGE");
    }

    // Replacing the pointer deletes the previous test's folder, so no test sees another's file.
    void init() { dir = std::make_unique<QTemporaryDir>(); }

    void fileStoreKeepsValuesAcrossInstances()
    {
        FileSecureStorage store(path());
        // The file doesn't exist at this point: reading from it means "no value", not an error.
        QCOMPARE(readNow(store, platform::securekeys::googleRefreshToken), std::nullopt);
        writeNow(store, QStringLiteral("session"), session);
        writeNow(store, platform::securekeys::googleRefreshToken, QStringLiteral("1//refresh"));
        writeNow(store, platform::securekeys::googleRefreshToken, QStringLiteral("1//newer"));

        // A second store on the same path has nothing in memory from the first, so what it reads
        // must come from the file, including the later of the two values written under one key.
        FileSecureStorage again(path());
        QCOMPARE(readNow(again, QStringLiteral("session")), std::optional(Secret(session)));
        QCOMPARE(readNow(again, platform::securekeys::googleRefreshToken), std::optional(Secret(QStringLiteral("1//newer"))));

        removeNow(again, platform::securekeys::googleRefreshToken);
        removeNow(again, platform::securekeys::googleAccessToken); // never stored
        // The removal was made through the other instance; seeing it here shows that the first one
        // doesn't answer from a remembered copy.
        QCOMPARE(readNow(store, platform::securekeys::googleRefreshToken), std::nullopt);
        QCOMPARE(readNow(store, QStringLiteral("session")), std::optional(Secret(session)));
        // An empty value counts as stored: reading it gives an empty Secret, not the empty
        // optional of a missing key.
        writeNow(store, QStringLiteral("empty"), QString());
        QCOMPARE(readNow(again, QStringLiteral("empty")), std::optional(Secret()));
    }

    // Two windows are two processes with a store each: every operation works on
    // the file as it is now, so neither undoes the other's change.
    void twoStoresOnOneFileKeepBothChanges()
    {
        FileSecureStorage main(path());
        FileSecureStorage tasks(path());
        // This read comes before the other store writes. If it left a snapshot behind, the write
        // through tasks two lines down would put the file back without the session.
        QCOMPARE(readNow(tasks, QStringLiteral("session")), std::nullopt);
        writeNow(main, QStringLiteral("session"), session);
        writeNow(tasks, platform::securekeys::googleAccessToken, QStringLiteral("ya29.x"));
        QCOMPARE(readNow(main, platform::securekeys::googleAccessToken), std::optional(Secret(QStringLiteral("ya29.x"))));
        QCOMPARE(readNow(tasks, QStringLiteral("session")), std::optional(Secret(session)));
        removeNow(tasks, QStringLiteral("session"));
        QCOMPARE(readNow(main, QStringLiteral("session")), std::nullopt);
    }

    void fileIsTheOwnersAloneAndReplacedWhole()
    {
        FileSecureStorage store(path());
        writeNow(store, QStringLiteral("a"), QStringLiteral("1"));
        // The second write replaces an existing file, so the checks below cover the replacement
        // and not just the first creation.
        writeNow(store, QStringLiteral("b"), QStringLiteral("2"));
#ifdef Q_OS_UNIX
        // Everything except read and write for the owner. Masking with it must leave nothing,
        // which amounts to mode 0600; the separate "User" flags Qt reports for the current user
        // stay out of the mask.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ExeOwner;
        const QFileDevice::Permissions permissions = QFile::permissions(path());
        QVERIFY(permissions & QFileDevice::ReadOwner);
        QVERIFY(permissions & QFileDevice::WriteOwner);
        QCOMPARE(permissions & others, QFileDevice::Permissions());
#endif
        // No temporary or lock file is left behind.
        QCOMPARE(QDir(dir->filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("secure_storage.json")});
    }

    // Two processes writing at once: every key of both arrives.
    void concurrentProcessesLoseNothing()
    {
        // The test starts its own executable again, and the variable set below sends that copy
        // into the writer branch of main().
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VANTOREL_TEST_OTHER_WRITER"), path());
        other.setProcessEnvironment(environment);
        other.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(other.waitForStarted());
        // Start once the other process is writing, so that the two overlap.
        QVERIFY(testing::waitFor([&] { return contents(path()).contains("other-"); }, 30000));
        FileSecureStorage store(path());
        for (int i = 0; i < writesPerProcess; ++i)
            writeNow(store, QStringLiteral("this-%1").arg(i), QStringLiteral("value %1").arg(i));
        QVERIFY(testing::waitFor([&] { return other.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        // An exception escaping the writer would end the process abnormally, so the exit status
        // and code also cover failed writes on the other side.
        QCOMPARE(other.exitCode(), 0);
        for (int i = 0; i < writesPerProcess; ++i) {
            QCOMPARE(readNow(store, QStringLiteral("this-%1").arg(i)), std::optional(Secret(QStringLiteral("value %1").arg(i))));
        }
        for (int i = 0; i < 2 * writesPerProcess; ++i)
            QCOMPARE(readNow(store, QStringLiteral("other-%1").arg(i)), std::optional(Secret(QStringLiteral("value %1").arg(i))));
    }

    // Another process holding the lock keeps a write waiting, without blocking
    // the event loop; the write goes through once the lock is released.
    void writeWaitsForTheOtherProcess()
    {
        FileSecureStorage store(path());
        writeNow(store, QStringLiteral("a"), QStringLiteral("1"));
        // The name has to be the one the store locks, the file's path plus ".lock"; otherwise the
        // write below would not wait at all.
        auto other = std::make_unique<QLockFile>(path() + QStringLiteral(".lock"));
        QVERIFY(other->tryLock(0));

        bool done = false;
        // Arguments, not captures: a coroutine lambda's captures die with the lambda.
        auto write = [](FileSecureStorage& store, bool& done) -> QCoro::Task<> {
            co_await store.write(QString::fromLatin1("b"), Secret(QString::fromLatin1("2")));
            done = true;
        }(store, done);
        // Gives the pending write a turn of the event loop, which it must use without finishing,
        // since the lock is still held here.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        QVERIFY(!contents(path()).contains("\"b\""));

        // Destroying the QLockFile releases the lock. It has to happen before the await, which
        // would otherwise wait for a write that can't proceed.
        other.reset();
        await(std::move(write));
        QVERIFY(done);
        QCOMPARE(readNow(store, QStringLiteral("b")), std::optional(Secret(QStringLiteral("2"))));
    }

    // A damaged file is reported, left as it is, and never quoted in the error.
    void damagedFileFails_data()
    {
        // The rows are a string cut short, valid JSON that isn't an object, and a file of zero
        // bytes. The last differs from a missing file, which reads as "no value".
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("{\"session\": \"tok-SECRETVALUE");
        QTest::newRow("array") << QByteArray("[\"tok-SECRETVALUE\"]");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedFileFails()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
        overwrite(path(), bytes);
        FileSecureStorage store(path());
        // Reading, writing and removing in turn must each throw. A write may not treat the damaged
        // file as empty and start afresh, as that would lose whatever could still be recovered
        // from it.
        for (int operation = 0; operation < 3; ++operation) {
            try {
                if (operation == 0)
                    readNow(store, QStringLiteral("session"));
                else if (operation == 1)
                    writeNow(store, QStringLiteral("session"), QStringLiteral("new"));
                else
                    removeNow(store, QStringLiteral("session"));
                QFAIL("a damaged file must fail");
            } catch (const Error& e) {
                QVERIFY(!e.message().contains(QStringLiteral("SECRETVALUE")));
            }
        }
        // Compared after all three operations, so neither the write nor the removal has touched
        // the bytes.
        QCOMPARE(contents(path()), bytes);
    }

    void entryOfAnotherKindFails()
    {
        QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
        // The file as a whole is valid here, so only the entry that isn't a string fails and its
        // neighbour stays readable.
        overwrite(path(), R"({"number": 5, "text": "fine"})");
        FileSecureStorage store(path());
        QVERIFY_THROWS_EXCEPTION(Error, readNow(store, QStringLiteral("number")));
        QCOMPARE(readNow(store, QStringLiteral("text")), std::optional(Secret(QStringLiteral("fine"))));
    }

    void factoryFallsBackToTheFileStore()
    {
        // Rests on the dead bus address from initTestCase().
        QVERIFY(!await(platform::keyringAvailable()));
        const auto automatic = await(platform::openSecureStorage({.filePath = path()}));
        const auto* file = dynamic_cast<FileSecureStorage*>(automatic.get());
        QVERIFY(file);
        QCOMPARE(file->filePath(), path());

        // Without a path: the application's data folder.
        QStandardPaths::setTestModeEnabled(true);
        platform::SecureStorageOptions options;
        options.backend = platform::SecureStorageBackend::File;
        const auto defaulted = await(platform::openSecureStorage(options));
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(dynamic_cast<FileSecureStorage*>(defaulted.get()));
        // Only the file name is checked, because the folder before it depends on the platform.
        QVERIFY(dynamic_cast<FileSecureStorage*>(defaulted.get())->filePath().endsWith(QStringLiteral("/secure_storage.json")));

        // A backend asked for by name is taken as it is: the keychain store comes back although
        // keyringAvailable() has just said no.
        options.backend = platform::SecureStorageBackend::Keychain;
        const auto keychain = await(platform::openSecureStorage(options));
        QVERIFY(dynamic_cast<platform::KeychainSecureStorage*>(keychain.get()));
    }

    void environmentForcesTheFileStore()
    {
        // With a bus address that leads nowhere the automatic choice is the file
        // store anyway; what this shows is that the variable is read at all.
        qputenv("VANTOREL_SECURE_STORAGE", "file");
        const auto forced = await(platform::openSecureStorage({.filePath = path()}));
        // Unset before the check, since a failing QVERIFY leaves the function and the variable
        // would stay set for the tests after it.
        qunsetenv("VANTOREL_SECURE_STORAGE");
        QVERIFY(dynamic_cast<FileSecureStorage*>(forced.get()));
    }

    void fakeStoresAndFails()
    {
        testing::FakeSecureStorage fake;
        writeNow(fake, QStringLiteral("session"), session);
        QCOMPARE(fake.values.value(QStringLiteral("session")), Secret(session));
        QCOMPARE(readNow(fake, QStringLiteral("session")), std::optional(Secret(session)));
        removeNow(fake, QStringLiteral("session"));
        QCOMPARE(readNow(fake, QStringLiteral("session")), std::nullopt);

        // From here each operation throws until clearFailure(), which lets tests of other code
        // play a locked keyring.
        fake.failWith(QStringLiteral("keyring locked"));
        QVERIFY_THROWS_EXCEPTION(Error, readNow(fake, QStringLiteral("session")));
        QVERIFY_THROWS_EXCEPTION(Error, writeNow(fake, QStringLiteral("session"), session));
        QVERIFY_THROWS_EXCEPTION(Error, removeNow(fake, QStringLiteral("session")));
        // The refused write must not have left its value behind.
        QVERIFY(fake.values.isEmpty());
        fake.clearFailure();
        QCOMPARE(readNow(fake, QStringLiteral("session")), std::nullopt);
    }
};

// Written out instead of using a QTest macro because the process has two roles. The application
// object comes first in both, as the writer's blocking calls need an event loop too.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const QString path = qEnvironmentVariable("VANTOREL_TEST_OTHER_WRITER"); !path.isEmpty())
        return writeAsOtherProcess(path);
    SecureStorageTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "secure_storage_test.moc"
