/*
 * Brings a database up to date by running SQL files in name order and recording each by file name
 * in devserver.applied_migrations. Every file runs in a transaction of its own together with its
 * record, so a failure stops the run but keeps the files before it, and a later run resumes at the
 * one that failed. The platform's folder goes before the project's.
 */
#include "devserver/migration_runner.h"

#include "core/log.h"
#include "devserver/pg_connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace vantorel::devserver {

MigrationRunner::MigrationRunner(PgConnection& connection) : connection_(connection) {}

void MigrationRunner::ensureTable()
{
    // Both statements do nothing when their object exists, so this can be called before each use
    // of the table.
    connection_.execScript(QStringLiteral(
        "CREATE SCHEMA IF NOT EXISTS devserver;"
        "CREATE TABLE IF NOT EXISTS devserver.applied_migrations ("
        "  name text PRIMARY KEY, checksum text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())"));
}

QStringList MigrationRunner::applied()
{
    ensureTable();
    const PgResult result = connection_.exec(QStringLiteral("SELECT name FROM devserver.applied_migrations ORDER BY name"));
    QStringList names;
    for (int r = 0; r < result.rows(); ++r)
        names << result.text(r, 0);
    return names;
}

bool MigrationRunner::apply(const QString& name, const QString& sql)
{
    ensureTable();
    // The name alone decides: a file already recorded is skipped even if its text has changed
    // since.
    if (connection_.exec(QStringLiteral("SELECT 1 FROM devserver.applied_migrations WHERE name = $1"), {name}).rows() > 0)
        return false;
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha256).toHex());
    // The script and its record are committed together or not at all. A script must therefore not
    // contain its own COMMIT, which would end this transaction early.
    connection_.execScript(QStringLiteral("BEGIN"));
    try {
        connection_.execScript(sql);
        connection_.exec(QStringLiteral("INSERT INTO devserver.applied_migrations (name, checksum) VALUES ($1, $2)"),
                         {name, checksum});
        connection_.execScript(QStringLiteral("COMMIT"));
    } catch (const PgError& e) {
        // PostgreSQL rejects further commands in a failed transaction, so it is ended before the
        // error is passed on with the migration's name added.
        connection_.execScript(QStringLiteral("ROLLBACK"));
        throw PgError(QStringLiteral("migration %1: %2").arg(name, e.message()), e.sqlState(), e.detail(), e.hint());
    }
    vlog::info("[DevServer] applied migration ", name);
    return true;
}

QStringList MigrationRunner::applyDirectory(const QString& directory)
{
    QDir dir(directory);
    if (!dir.exists())
        throw Error(QStringLiteral("migrations folder not found: %1").arg(directory), QStringLiteral("migrations"));
    QStringList done;
    // Names sort as text, so "10_b.sql" runs before "2_a.sql"; numbers need equal width.
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("cannot read migration %1").arg(file), QStringLiteral("migrations"));
        if (apply(file, QString::fromUtf8(f.readAll())))
            done << file;
    }
    return done;
}

QString MigrationRunner::platformDirectory()
{
    return QStringLiteral(VANTOREL_PLATFORM_MIGRATIONS_DIR);
}

QStringList MigrationRunner::applyWithPlatform(const QString& projectDirectory)
{
    // Both folders share one table of names, so a project file named like a platform file counts
    // as applied and is skipped.
    QStringList done = applyDirectory(platformDirectory());
    done << applyDirectory(projectDirectory);
    return done;
}

} // namespace vantorel::devserver
