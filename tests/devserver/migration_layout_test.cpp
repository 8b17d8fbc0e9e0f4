// The devserver's stand-ins of what a hosted project has by itself live in its
// own folder and apply before the project's migrations, in the one ledger. A
// database migrated when both lay in supabase/migrations (the old layout) is
// not migrated again, and loses nothing.

#include "devserver/migration_runner.h"
#include "devserver/pg_connection.h"
#include "support/backend/backend_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vantorel;
using devserver::MigrationRunner;
using devserver::PgConnection;
using testing::BackendHarness;

class MigrationLayoutTest : public QObject {
    Q_OBJECT
    QStringList databases_;

    // An empty database of the test cluster, dropped when the test ends.
    std::unique_ptr<PgConnection> emptyDatabase(const QString& purpose)
    {
        const QString name = QStringLiteral("vantorel_test_%1_layout_%2").arg(QCoreApplication::applicationPid()).arg(purpose);
        PgConnection(BackendHarness::adminConninfo()).execScript(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        databases_ << name;
        return std::make_unique<PgConnection>(devserver::withConnOption(BackendHarness::adminConninfo(), QStringLiteral("dbname"), name));
    }

    static QStringList ledger(PgConnection& db)
    {
        const devserver::PgResult r = db.exec(QStringLiteral("SELECT name || ' ' || checksum FROM devserver.applied_migrations ORDER BY name"));
        QStringList rows;
        for (int i = 0; i < r.rows(); ++i)
            rows << r.text(i, 0);
        return rows;
    }

private slots:
    void oneFolderLedgerIsNotMigratedAgain()
    {
        // The old layout: the stand-ins and the project's files in one folder, applied as the devserver did then.
        QTemporaryDir oneFolder;
        QVERIFY(oneFolder.isValid());
        for (const QString& source : {MigrationRunner::platformDirectory(), QStringLiteral(VANTOREL_MIGRATIONS_DIR)}) {
            const QDir dir(source);
            for (const QString& file : dir.entryList({QStringLiteral("*.sql")}, QDir::Files))
                QVERIFY(QFile::copy(dir.filePath(file), QDir(oneFolder.path()).filePath(file)));
        }
        const auto old = emptyDatabase(QStringLiteral("old"));
        const QStringList oldApplied = MigrationRunner(*old).applyDirectory(oneFolder.path());
        old->execScript(QStringLiteral(
            "insert into auth.users (id, email) values ('6f1c1d3e-0000-4000-8000-000000000001', 'kept@example.test');"
            "insert into public.users (id, email, user_name) values ('6f1c1d3e-0000-4000-8000-000000000001', 'kept@example.test', 'kept');"));
        const QStringList oldLedger = ledger(*old);

        // Today's devserver over it: nothing to apply, nothing lost.
        QCOMPARE(MigrationRunner(*old).applyWithPlatform(QStringLiteral(VANTOREL_MIGRATIONS_DIR)), QStringList());
        QCOMPARE(ledger(*old), oldLedger);
        QCOMPARE(old->exec(QStringLiteral("select user_name from public.users")).text(0, 0), QStringLiteral("kept"));

        // A new database gets the same files in the same order under the same names, the stand-ins first.
        const auto fresh = emptyDatabase(QStringLiteral("fresh"));
        const QStringList freshApplied = MigrationRunner(*fresh).applyWithPlatform(QStringLiteral(VANTOREL_MIGRATIONS_DIR));
        QCOMPARE(freshApplied, oldApplied);
        QCOMPARE(ledger(*fresh), oldLedger);
        QVERIFY(freshApplied.first().startsWith(QLatin1String("0001_")));
    }

    void cleanupTestCase()
    {
        PgConnection admin(BackendHarness::adminConninfo());
        for (const QString& name : std::as_const(databases_))
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    }
};

QTEST_GUILESS_MAIN(MigrationLayoutTest)
#include "migration_layout_test.moc"
