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
    // One script under a name (a test's extra SQL); skipped when already recorded.
    bool apply(const QString& name, const QString& sql);

    QStringList applied();

private:
    void ensureTable();

    PgConnection& connection_;
};

} // namespace vantorel::devserver
