#pragma once

#include <QString>
#include <QStringList>

namespace vantorel::devserver {

class PgConnection;

// Applies the numbered .sql files of a folder in name order, each in its own
// transaction, and records every applied file in devserver.applied_migrations
// so that a second run applies only new files. Throws PgError naming the file.
class MigrationRunner {
public:
    explicit MigrationRunner(PgConnection& connection);

    // Returns the names applied by this call.
    QStringList applyDirectory(const QString& directory);
    // What the devserver applies: first its stand-ins of what a hosted project
    // has by itself (platformDirectory()), then the project's folder, in one
    // ledger. Their names are the ones they had when both lay in the project's
    // folder, so a database migrated that way is not migrated again.
    QStringList applyWithPlatform(const QString& projectDirectory);
    static QString platformDirectory();
    // One script under a name (a test's extra SQL); skipped when already recorded.
    bool apply(const QString& name, const QString& sql);

    QStringList applied();

private:
    void ensureTable();

    PgConnection& connection_;
};

} // namespace vantorel::devserver
