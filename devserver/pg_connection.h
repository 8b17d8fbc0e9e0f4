#pragma once

#include "core/error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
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

private:
    QString sqlState_;
    QString detail_;
    QString hint_;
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

// One synchronous libpq connection. The session time zone is UTC, so every
// timestamptz comes back as "…+00:00".
class PgConnection {
public:
    explicit PgConnection(const QString& conninfo); // throws PgError
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with bound parameters ($1, $2, …). Throws PgError.
    PgResult exec(const QString& sql, const PgParams& params = {});
    // Several statements without parameters (migration files). Throws PgError.
    void execScript(const QString& sql);

    int socket() const;
    bool isOk() const;
    PGconn* raw() const { return conn_; }

private:
    PGconn* conn_ = nullptr;
};

// Connection string with one keyword replaced or added, e.g. withConnOption(info, "dbname", "x").
QString withConnOption(const QString& conninfo, const QString& key, const QString& value);

} // namespace vantorel::devserver
