/*
 * Tests how settings are read from the .env text and how the program behaves when they are
 * missing. The parser is called directly, and its whole result is compared. The start-up cases run
 * the real binary as a child process with temporary home and assets folders, then look at its exit
 * code and output. The child's environment is built from nothing, so settings on the developer's
 * machine cannot supply a missing value.
 */
#include "common/services/environment.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;

using Values = QHash<QString, QString>;
// The alias hides the comma between the template arguments, which would otherwise split them into
// two macro arguments here and in QFETCH.
Q_DECLARE_METATYPE(Values)

// The environment asset and the start-up's refusal to run without a backend.
class EnvironmentTest : public QObject {
    Q_OBJECT

    // The program in an environment of its own: nothing inherited but what a
    // window needs, the assets folder given, plus `extra`.
    static QProcessEnvironment cleanEnvironment(const QString& home, const QString& assets,
                                                const QHash<QString, QString>& extra = {})
    {
        // A default-constructed environment is empty, so whatever is not inserted below is absent
        // in the child.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        // The offscreen platform lets the program start on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VANTOREL_SECURE_STORAGE"), QStringLiteral("file"));
        environment.insert(QStringLiteral("VANTOREL_ASSETS_DIR"), assets);
        // The extra values go in last, so a row can also replace one of the settings above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        return environment;
    }

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Values>("values");

        QTest::newRow("plain") << QByteArray("SUPABASE_URL=http://127.0.0.1:54321\nSUPABASE_ANON_KEY=abc.def\n")
                               << Values{{QStringLiteral("SUPABASE_URL"), QStringLiteral("http://127.0.0.1:54321")},
                                         {QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("abc.def")}};
        QTest::newRow("comments, blanks, export, spaces")
            << QByteArray("# project\n\n  export  GOOGLE_CLIENT_ID = id-1  \nSUPABASE_URL=https://x.example # hosted\n")
            << Values{{QStringLiteral("GOOGLE_CLIENT_ID"), QStringLiteral("id-1")},
                      {QStringLiteral("SUPABASE_URL"), QStringLiteral("https://x.example")}};
        // Inside quotes "#" no longer starts a comment, and the second "=" in k=v belongs to the
        // value. The B line ends in \r\n, and the carriage return must not end up in the value.
        QTest::newRow("quoted values keep '#' and '='")
            << QByteArray("A=\"x # y\"\nB='k=v'\r\n")
            << Values{{QStringLiteral("A"), QStringLiteral("x # y")}, {QStringLiteral("B"), QStringLiteral("k=v")}};
        // A name with nothing after "=" stays as an entry with an empty value. A line without "="
        // and a line without a name add no entry.
        QTest::newRow("empty value, line without '='")
            << QByteArray("SUPABASE_ANON_KEY=\nnonsense\n=x\n") << Values{{QStringLiteral("SUPABASE_ANON_KEY"), QString()}};
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(Values, values);
        // Comparing whole tables also fails on an entry that should not be there.
        QCOMPARE(common::parseDotEnv(text), values);
    }

    // Without the project's address or key the program names the problem and
    // ends with 1 before it shows a window; the process environment overrides the file.
    void missingBackendSettings_data()
    {
        QTest::addColumn<QByteArray>("envFile");
        QTest::addColumn<Values>("environment");

        QTest::newRow("the example as it is") << QByteArray("SUPABASE_URL=\nSUPABASE_ANON_KEY=\n") << Values{};
        QTest::newRow("no key") << QByteArray("SUPABASE_URL=http://127.0.0.1:9\n") << Values{};
        QTest::newRow("no address") << QByteArray("SUPABASE_ANON_KEY=k\n") << Values{};
        // The key is supplied here, but the address is in neither place, so start-up must still
        // fail.
        QTest::newRow("key only in the environment")
            << QByteArray("SUPABASE_ANON_KEY=\n") << Values{{QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("k")}};
        // The address is present, so the empty key alone causes the refusal.
        QTest::newRow("empty in the environment does not count")
            << QByteArray("SUPABASE_URL=http://127.0.0.1:9\n") << Values{{QStringLiteral("SUPABASE_ANON_KEY"), QString()}};
    }
    void missingBackendSettings()
    {
        QFETCH(QByteArray, envFile);
        QFETCH(Values, environment);

        QTemporaryDir home;
        QTemporaryDir assets;
        QFile file(assets.filePath(QStringLiteral(".env")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(envFile);
        file.close();

        QProcess program;
        program.setProcessEnvironment(cleanEnvironment(home.path(), assets.path(), environment));
        // With both channels merged, the message is found whether the program writes it to
        // standard output or standard error.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VANTOREL_BINARY), QStringList());
        // A program that accepted the settings and kept running would not finish, and the test
        // would fail here after 20 seconds.
        QVERIFY(program.waitForFinished(20000));
        const QByteArray output = program.readAll();
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(output.contains("Supabase URL or Anon Key is not set.\n"), output.constData());
    }

    // A missing environment asset ends start-up too, saying which file it wanted.
    void missingAsset()
    {
        // The assets folder exists but stays empty. That separates a missing file from a file with
        // empty settings.
        QTemporaryDir home;
        QTemporaryDir assets;
        QProcess program;
        program.setProcessEnvironment(cleanEnvironment(home.path(), assets.path()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(VANTOREL_BINARY), QStringList());
        QVERIFY(program.waitForFinished(20000));
        const QByteArray output = program.readAll();
        QCOMPARE(program.exitCode(), 1);
        // The full path is expected, so the message names the folder in use and not just the file.
        QVERIFY2(output.contains(assets.filePath(QStringLiteral(".env")).toUtf8()), output.constData());
    }
};

QTEST_GUILESS_MAIN(EnvironmentTest)
#include "environment_test.moc"
