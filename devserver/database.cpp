#include "devserver/database.h"

#include "core/log.h"

#include <QJsonDocument>

namespace vantorel::devserver {

namespace {

QString compactJson(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

const QString kSettings = QStringLiteral("SELECT set_config('role', $1, true), "
                                         "set_config('search_path', 'public, extensions', true), "
                                         "set_config('request.jwt.claims', $2, true), "
                                         "set_config('request.method', $3, true), "
                                         "set_config('request.path', $4, true), "
                                         "set_config('request.headers', $5, true)");

} // namespace

QList<PgStatement> transactionOpening(const RequestContext& context, Access access)
{
    if (!Database::isRequestRole(context.role))
        throw PgError(QStringLiteral("permission denied to set role \"%1\"").arg(context.role), QStringLiteral("42501"));
    QJsonObject claims = context.claims;
    if (claims.isEmpty())
        claims.insert(QStringLiteral("role"), context.role);
    return {{access == Access::ReadOnly ? QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY")
                                        : QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED READ WRITE"),
             {}},
            {kSettings,
             {context.role, compactJson(claims), QString::fromLatin1(context.method), context.path, compactJson(context.headers)}}};
}

Transaction::Transaction(Database& database, const RequestContext& context, Access access)
    : Transaction(context, access)
{
    database_ = &database;
}

Transaction::Transaction(PgConnection& connection, const RequestContext& context, Access access)
    : Transaction(context, access)
{
    fixed_ = &connection;
}

// The role is one of three fixed names, never taken from outside text (transactionOpening refuses others).
Transaction::Transaction(const RequestContext& context, Access access) : opening_(transactionOpening(context, access)) {}

Transaction::~Transaction()
{
    if (!open_ || !connection_)
        return;
    try {
        rollback();
    } catch (const std::exception& e) {
        vlog::warn("[DevServer] rollback failed: ", e.what());
    }
}

PgResult Transaction::run(const QString& sql, const PgParams& params, bool commit)
{
    if (!open_)
        throw PgError(QStringLiteral("the transaction has ended"), QStringLiteral("25000"));
    const bool opening = !connection_;
    QList<PgStatement> statements;
    if (opening)
        statements = opening_;
    statements.append({sql, params});
    if (commit)
        statements.append({QStringLiteral("COMMIT"), {}});
    const auto attempt = [&](PgConnection& connection) {
        connection_ = &connection;
        try {
            return connection.pipeline(statements);
        } catch (const PgConnectionLost&) {
            connection_ = nullptr;
            open_ = false;
            throw;
        } catch (const PgError&) {
            try {
                if (connection.inTransaction())
                    rollback();
            } catch (const std::exception& e) {
                vlog::warn("[DevServer] rollback failed: ", e.what());
            }
            open_ = false;
            throw;
        }
    };
    // Only the opening may go to a new connection: later statements belong to this one.
    const QList<PgResult> results = !opening ? attempt(*connection_) : database_ ? database_->withRetry(attempt) : attempt(*fixed_);
    if (commit)
        open_ = false;
    return results[opening ? 2 : 0];
}

PgResult Transaction::exec(const QString& sql, const PgParams& params) { return run(sql, params, false); }

PgResult Transaction::execAndCommit(const QString& sql, const PgParams& params) { return run(sql, params, true); }

void Transaction::commit()
{
    const bool begun = open_ && connection_;
    open_ = false;
    if (begun)
        connection_->execScript(QStringLiteral("COMMIT"));
}

void Transaction::rollback()
{
    const bool begun = open_ && connection_;
    open_ = false;
    if (begun || (connection_ && connection_->inTransaction()))
        connection_->execScript(QStringLiteral("ROLLBACK"));
}

Database::Database(QString conninfo) : conninfo_(std::move(conninfo)) {}

Database::~Database() = default;

PgConnection& Database::connection()
{
    if (connection_ && !connection_->isOk())
        connection_.reset(); // the server went away; start afresh
    if (!connection_)
        connection_ = std::make_unique<PgConnection>(conninfo_);
    return *connection_;
}

std::unique_ptr<PgConnection> Database::openConnection() const { return std::make_unique<PgConnection>(conninfo_); }

std::unique_ptr<Transaction> Database::begin(const RequestContext& context, Access access)
{
    ++transactionsBegun_;
    return std::make_unique<Transaction>(*this, context, access);
}

PgResult Database::exec(const QString& sql, const PgParams& params)
{
    return withRetry([&](PgConnection& connection) { return connection.exec(sql, params); });
}

bool Database::isRequestRole(const QString& role)
{
    return role == QLatin1String("anon") || role == QLatin1String("authenticated") || role == QLatin1String("service_role");
}

} // namespace vantorel::devserver
