#include "devserver/pg_connection.h"

#include "core/json.h"

#include <libpq-fe.h>

namespace vantorel::devserver {

PgError::PgError(QString message, QString sqlState, QString detail, QString hint)
    : Error(std::move(message), sqlState), sqlState_(std::move(sqlState)), detail_(std::move(detail)),
      hint_(std::move(hint))
{
}

namespace {

QString field(const PGresult* result, int code)
{
    const char* value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

// Throws the error a result carries, if any, and otherwise returns it.
PGresult* checked(PGconn* conn, PGresult* result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return result;
    if (!result)
        throw PgError(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), QStringLiteral("08006"));
    PgError error(field(result, PG_DIAG_MESSAGE_PRIMARY), field(result, PG_DIAG_SQLSTATE),
                  field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT));
    PQclear(result);
    if (error.sqlState().isEmpty())
        throw PgError(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), QStringLiteral("08006"));
    throw error;
}

} // namespace

PgResult::PgResult(PGresult* result) : result_(result, PQclear) {}

int PgResult::rows() const { return result_ ? PQntuples(result_.get()) : 0; }
int PgResult::columns() const { return result_ ? PQnfields(result_.get()) : 0; }

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(result_.get(), column));
}

int PgResult::column(const QString& name) const
{
    for (int c = 0; c < columns(); ++c)
        if (columnName(c) == name)
            return c;
    return -1;
}

bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

QByteArray PgResult::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

QString PgResult::text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }

QJsonValue PgResult::json(int row, int column) const
{
    if (isNull(row, column))
        return QJsonValue::Null;
    return json::parse(bytes(row, column));
}

qint64 PgResult::affectedRows() const
{
    if (!result_)
        return 0;
    const char* tuples = PQcmdTuples(result_.get());
    return tuples && *tuples ? QByteArray(tuples).toLongLong() : rows();
}

PgConnection::PgConnection(const QString& conninfo)
{
    conn_ = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError(message, QStringLiteral("08001"));
    }
    PQsetClientEncoding(conn_, "UTF8");
    exec(QStringLiteral("SET TIME ZONE 'UTC'"));
    // Notices (e.g. "relation already exists, skipping") are not errors; keep them off the console.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

PgResult PgConnection::exec(const QString& sql, const PgParams& params)
{
    const QByteArray text = sql.toUtf8();
    QList<QByteArray> values;
    values.reserve(params.size());
    for (const auto& p : params)
        values.append(p ? p->toUtf8() : QByteArray());
    std::vector<const char*> pointers;
    pointers.reserve(size_t(params.size()));
    for (qsizetype i = 0; i < params.size(); ++i)
        pointers.push_back(params[i] ? values[i].constData() : nullptr);
    PGresult* result = PQexecParams(conn_, text.constData(), int(params.size()), nullptr,
                                    pointers.empty() ? nullptr : pointers.data(), nullptr, nullptr, 0);
    return PgResult(checked(conn_, result));
}

void PgConnection::execScript(const QString& sql)
{
    PGresult* result = PQexec(conn_, sql.toUtf8().constData());
    PQclear(checked(conn_, result));
}

int PgConnection::socket() const { return PQsocket(conn_); }

bool PgConnection::isOk() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

QString withConnOption(const QString& conninfo, const QString& key, const QString& value)
{
    const auto quoted = [](const QString& v) {
        QString escaped = v;
        escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
        return QStringLiteral("'%1'").arg(escaped);
    };
    // Rebuilt in key='value' form, so URIs and keyword strings are both accepted.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        const QString message = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("invalid connection string");
        PQfreemem(error);
        throw PgError(message, QStringLiteral("08001"));
    }
    QStringList parts;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QString keyword = QString::fromUtf8(o->keyword);
        if (keyword != key && o->val && *o->val)
            parts << keyword + QLatin1Char('=') + quoted(QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    parts << key + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(' '));
}

} // namespace vantorel::devserver
