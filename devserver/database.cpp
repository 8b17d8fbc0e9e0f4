#include "devserver/database.h"

#include "core/log.h"

#include <QJsonDocument>

namespace vantorel::devserver {

Transaction::Transaction(PgConnection& connection, const RequestContext& context, Access access)
    : connection_(connection)
{
    // The role is one of three fixed names, never taken from outside text.
    if (!Database::isRequestRole(context.role))
        throw PgError(QStringLiteral("permission denied to set role \"%1\"").arg(context.role), QStringLiteral("42501"));
    open_ = true;
    try {
        connection_.execScript(QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED %1; SET LOCAL ROLE %2")
                                   .arg(access == Access::ReadOnly ? QStringLiteral("READ ONLY") : QStringLiteral("READ WRITE"),
                                        context.role));
        applyContext(context);
    } catch (...) {
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
}

void Transaction::applyContext(const RequestContext& context)
{
    QJsonObject claims = context.claims;
    if (claims.isEmpty())
        claims.insert(QStringLiteral("role"), context.role);
    const auto compact = [](const QJsonObject& o) {
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    connection_.exec(QStringLiteral("SELECT set_config('search_path', 'public, extensions', true), "
                                    "set_config('request.jwt.claims', $1, true), "
                                    "set_config('request.method', $2, true), "
                                    "set_config('request.path', $3, true), "
                                    "set_config('request.headers', $4, true)"),
                     {compact(claims), QString::fromLatin1(context.method), context.path, compact(context.headers)});
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        rollback();
    } catch (const std::exception& e) {
        vlog::warn("[DevServer] rollback failed: ", e.what());
    }
}

PgResult Transaction::exec(const QString& sql, const PgParams& params) { return connection_.exec(sql, params); }

void Transaction::commit()
{
    open_ = false;
    connection_.execScript(QStringLiteral("COMMIT"));
}

void Transaction::rollback()
{
    open_ = false;
    connection_.execScript(QStringLiteral("ROLLBACK"));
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
    return std::make_unique<Transaction>(connection(), context, access);
}

PgResult Database::exec(const QString& sql, const PgParams& params) { return connection().exec(sql, params); }

bool Database::isRequestRole(const QString& role)
{
    return role == QLatin1String("anon") || role == QLatin1String("authenticated") || role == QLatin1String("service_role");
}

} // namespace vantorel::devserver
