/*
 * Stores typed values in an INI file inside a temporary folder and reads them back. The getters
 * return an optional: a missing key gives nullopt, while a value of another type throws an Error.
 * Several tests open a second object on the same path, or write the file by hand, because two such
 * objects have only the file in common. That shows a write has reached the disk and a read does
 * not rest on old state. The file is removed after each test and each data row, so every one
 * starts without keys.
 */
#include "core/error.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using platform::Preferences;

Q_DECLARE_METATYPE(QStringList)

class PreferencesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The folder lives as long as the test object; the file appears with the first write.
    QString path() const { return dir.filePath(QStringLiteral("preferences.ini")); }

private slots:
    void cleanup() { QFile::remove(path()); }

    // Each value is read back by a second object, from the file.
    void roundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("zero") << QVariant(qint64(0));
        QTest::newRow("negative") << QVariant(qint64(-5));
        // Too large for 32 bits, so a narrowing on the way would change it.
        QTest::newRow("milliseconds") << QVariant(qint64(1735000000123));
        // Empty text is a stored value and must not read back as a missing key.
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("hangul") << QVariant(QStringLiteral("임시 노트 제목"));
        // A bare comma separates list items in Qt's INI format, and a leading "@" in the next row
        // marks an encoded value there; both must come back as plain text.
        QTest::newRow("comma") << QVariant(QStringLiteral("a, b"));
        QTest::newRow("at sign") << QVariant(QStringLiteral("@Variant(x)"));
        // Written as text, so it must be readable as text although the file may show only digits.
        QTest::newRow("looks like a number") << QVariant(QStringLiteral("42"));
        // A raw literal, so the \n in it is a backslash and a letter; quotes, commas and
        // backslashes all have to survive the file.
        QTest::newRow("delta json") << QVariant(QStringLiteral(R"([{"insert":"안녕\n","attributes":{"bold":true}}])"));
        QTest::newRow("route") << QVariant(QStringLiteral("/notes?noteId=1"));
        // The comma inside the second item must not split it: two items come back, not three.
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("가"), QStringLiteral("b, c")});
        // A list of one is easily confused with plain text in an INI file and must stay a list.
        QTest::newRow("list of one") << QVariant(QStringList{QStringLiteral("only")});
        QTest::newRow("empty list") << QVariant(QStringList{});
    }
    void roundTrip()
    {
        QFETCH(QVariant, value);
        const QString key = QStringLiteral("k");
        {
            // The braces end the writer before the reader opens, so the reader can rely only on
            // the file.
            Preferences writer(path());
            // The type of the value picks the setter here and the getter below. Lists fall under
            // default in both, so a row of a new type needs a case in each switch.
            switch (value.typeId()) {
            case QMetaType::Bool: writer.setBool(key, value.toBool()); break;
            case QMetaType::LongLong: writer.setInt(key, value.toLongLong()); break;
            case QMetaType::QString: writer.setString(key, value.toString()); break;
            default: writer.setStringList(key, value.toStringList()); break;
            }
        }
        const Preferences reader(path());
        // Checked apart from the value, because empty text and an empty list still count as
        // present.
        QVERIFY(reader.contains(key));
        switch (value.typeId()) {
        case QMetaType::Bool: QCOMPARE(reader.getBool(key), std::optional(value.toBool())); break;
        case QMetaType::LongLong: QCOMPARE(reader.getInt(key), std::optional(value.toLongLong())); break;
        case QMetaType::QString: QCOMPARE(reader.getString(key), std::optional(value.toString())); break;
        default: QCOMPARE(reader.getStringList(key), std::optional(value.toStringList())); break;
        }
    }

    void missingAndRemoved()
    {
        Preferences prefs(path());
        const QString key = platform::prefkeys::lastRoute;
        // With no file yet, each getter reports nullopt instead of a default value or an
        // exception.
        QCOMPARE(prefs.getString(key), std::nullopt);
        QCOMPARE(prefs.getBool(key), std::nullopt);
        QCOMPARE(prefs.getInt(key), std::nullopt);
        QCOMPARE(prefs.getStringList(key), std::nullopt);
        prefs.setString(key, QStringLiteral("/calendar"));
        prefs.setBool(platform::prefkeys::useSecureMode, true);
        // Compares the order as well as the names.
        QCOMPARE(prefs.keys(), (QStringList{key, platform::prefkeys::useSecureMode}));
        prefs.remove(key);
        QVERIFY(!prefs.contains(key));
        // A new object no longer finds the key while prefs is still alive, so the removal is
        // written at once and not on destruction.
        QCOMPARE(Preferences(path()).getString(key), std::nullopt);
        prefs.remove(QStringLiteral("never there"));
    }

    void wrongTypeThrows_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::newRow("text as integer") << "text" << "int";
        QTest::newRow("text as bool") << "text" << "bool";
        // The stored integer is 1, and even that does not pass for true.
        QTest::newRow("integer as bool") << "int" << "bool";
        QTest::newRow("bool as integer") << "bool" << "int";
        // A list is refused, not joined into one text.
        QTest::newRow("list as text") << "list" << "string";
        QTest::newRow("list as integer") << "list" << "int";
    }
    void wrongTypeThrows()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        Preferences prefs(path());
        const QString key = QStringLiteral("k");
        if (stored == "text")
            prefs.setString(key, QStringLiteral("abc"));
        else if (stored == "int")
            prefs.setInt(key, 1);
        else if (stored == "bool")
            prefs.setBool(key, true);
        else
            prefs.setStringList(key, {QStringLiteral("a"), QStringLiteral("b")});

        if (asked == "int")
            QVERIFY_THROWS_EXCEPTION(Error, prefs.getInt(key));
        else if (asked == "bool")
            QVERIFY_THROWS_EXCEPTION(Error, prefs.getBool(key));
        else
            QVERIFY_THROWS_EXCEPTION(Error, prefs.getString(key));
    }

    // The tasks window is another process: its writes reach the file, not this
    // process's cache, and must still be read.
    void readsWhatAnotherProcessWrote()
    {
        Preferences prefs(path());
        prefs.setBool(platform::prefkeys::permissionGranted, false);
        // Reads once first, so that the object has already seen the old value when the file
        // changes under it.
        QCOMPARE(prefs.getBool(platform::prefkeys::permissionGranted), std::optional(false));

        QFile file(path());
        // Replaces the whole file without going through prefs, as a foreign writer would. Keys
        // under [General] are read without a group name.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\npermissionGranted=true\nlast_route=/calendar\n");
        file.close();

        QCOMPARE(prefs.getBool(platform::prefkeys::permissionGranted), std::optional(true));
        // This object never wrote the key, so it can come only from the new content.
        QCOMPARE(prefs.getString(platform::prefkeys::lastRoute), std::optional(QStringLiteral("/calendar")));
    }

    void failedWriteThrows()
    {
        // A folder that cannot be made: its parent is a plain file.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Opening the object is expected to pass; the failure has to surface at the first write.
        Preferences prefs(dir.filePath(QStringLiteral("blocker/preferences.ini")));
        QVERIFY_THROWS_EXCEPTION(Error, prefs.setString(platform::prefkeys::lastRoute, QStringLiteral("/notes")));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "preferences_test.moc"
