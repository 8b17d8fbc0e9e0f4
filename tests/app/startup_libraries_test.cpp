// What the application maps when it starts: the web engine (and the Quick scene
// graph it draws through) comes with the first web view, from the module beside
// the executable, not with the program.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class StartupLibrariesTest : public QObject {
    Q_OBJECT

private slots:
    void theExecutableLinksNoWebEngine()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(VANTOREL_BINARY)});
        QVERIFY(ldd.waitForFinished(30000));
        QCOMPARE(ldd.exitCode(), 0);
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt6Widgets"), libraries.constData()); // ldd read it
        for (const char* name : {"libQt6WebEngine", "libQt6WebChannel", "libQt6Quick", "libQt6Qml"})
            QVERIFY2(!libraries.contains(name), name);
    }

    void theModuleLiesBesideIt()
    {
        const QFileInfo program(QStringLiteral(VANTOREL_BINARY));
        QVERIFY(QFileInfo::exists(program.dir().filePath(QStringLiteral("vantorel_web_engine.so"))));
    }
};

QTEST_GUILESS_MAIN(StartupLibrariesTest)
#include "startup_libraries_test.moc"
