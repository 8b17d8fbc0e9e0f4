#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <vector>
#include <optional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace vantorel::devserver {

// A failure reported by PostgreSQL. message() is the primary message.
class PgError : public Error {
public:
    PgError(QString message, QString sqlState, QString detail = {}, QString hint = {});

    const QString& sqlState() const noexcept { return sqlState_; }
    const QString& detail() const noexcept { return detail_; }
    const QString& hint() const noexcept { return hint_; }
    // Connection exceptions (class 08) and insufficient resources (class 53):
    // the database cannot serve now, whatever the statement was.
    bool databaseUnavailable() const;

private:
    QString sqlState_;
    QString detail_;
    QString hint_;
};

// The connection itself failed: the server went away, restarted or cannot be
// reached (SQLSTATE class 08). Nothing of the statement is known to have run.
class PgConnectionLost : public PgError {
public:
    explicit PgConnectionLost(QString message, QString sqlState = QStringLiteral("08006"));
};

// Parameters travel in text form; nullopt is SQL NULL. The server infers
// each parameter's type from where it is used (or from an explicit cast).
using PgParams = QList<std::optional<QString>>;

// The rows of one statement, every value in PostgreSQL's text form.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* result);

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    int column(const QString& name) const; // -1 when absent
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    // The value parsed as JSON text (json/jsonb columns, json_agg results); null for SQL NULL.
    QJsonValue json(int row, int column) const;
    // Rows touched by INSERT/UPDATE/DELETE (PQcmdTuples), or the rows returned.
    qint64 affectedRows() const;

private:
    std::shared_ptr<PGresult> result_;
};

// One statement of a pipeline.
struct PgStatement {
    QString sql;
    PgParams params;
};

// One synchronous libpq connection. The session time zone is UTC, so every
// timestamptz comes back as "…+00:00". Statements with parameters are prepared
// once per text and connection (the plan is reused; PostgreSQL plans again
// when the role, search_path or the tables change).
class PgConnection {
public:
    explicit PgConnection(const QString& conninfo); // throws PgConnectionLost
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with bound parameters ($1, $2, …). Throws PgError.
    PgResult exec(const QString& sql, const PgParams& params = {});
    // Several statements without parameters (migration files). Throws PgError.
    void execScript(const QString& sql);
    // The statements in one round trip (pipeline mode), one result each. When one
    // fails, the later ones do not run, and its PgError is thrown once the
    // pipeline is drained.
    QList<PgResult> pipeline(const QList<PgStatement>& statements);
    // The same without blocking: the connection turns non-blocking and the
    // coroutine waits for its socket in the event loop. One call at a time.
    QCoro::Task<QList<PgResult>> pipelineAsync(QList<PgStatement> statements);

    // Round trips to the server so far (each exec, script or pipeline is one).
    quint64 roundTrips() const { return roundTrips_; }
    // True once a result came back since the connection opened: a failure
    // before that is a connection that never worked, not a stale one.
    bool hasAnswered() const { return answered_; }

    // Inside a transaction block (open or failed).
    bool inTransaction() const;

    int socket() const;
    bool isOk() const;
    PGconn* raw() const { return conn_; }

private:
    // The name of the prepared statement for `text`, and whether it must be prepared first.
    std::pair<QByteArray, bool> statementName(const QByteArray& text);
    [[noreturn]] void throwLost();
    // Enters pipeline mode and sends; per statement, the text parsed with it (empty: prepared before).
    QList<QByteArray> sendPipeline(const QList<PgStatement>& statements);
    // Takes the results that can be read without waiting; true once the sync came.
    bool collectAvailable(std::vector<PGresult*>& collected);
    QList<PgResult> finishPipeline(const QList<QByteArray>& parsed, std::vector<PGresult*>& collected);
    static void clearAll(std::vector<PGresult*>& collected);
    bool waitReadable() const;

    PGconn* conn_ = nullptr;
    QHash<QByteArray, QByteArray> prepared_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    quint64 statementsMade_ = 0;
    quint64 roundTrips_ = 0;
    bool answered_ = false;
};

// Connection string with one keyword replaced or added, e.g. withConnOption(info, "dbname", "x").
QString withConnOption(const QString& conninfo, const QString& key, const QString& value);

} // namespace vantorel::devserver
