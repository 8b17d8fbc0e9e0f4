/*
 * Runs SQL under a request's role, either blocking on one shared connection or in coroutines on a
 * small pool. transactionOpening() turns a RequestContext into a BEGIN and a settings statement,
 * and both transaction classes hold that pair back until their first statement, so an unused
 * transaction sends nothing. PooledTransaction borrows its connection with acquire() and gives it
 * back through release(), which then admits queued callers. The queue, readers_ and writer_
 * together decide who may run, so release() must be given the same Access as acquire().
 */
#include "devserver/database.h"

#include "core/log.h"

#include <QJsonDocument>

namespace vantorel::devserver {

namespace {

QString compactJson(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The third argument makes each setting last only until the transaction ends, so the connection
// can go on to another caller without this one's role. set_config() also accepts bound parameters,
// which SET does not. $1 to $5 follow the order of the list in transactionOpening().
const QString kSettings = QStringLiteral("SELECT set_config('role', $1, true), "
                                         "set_config('search_path', 'public, extensions', true), "
                                         "set_config('request.jwt.claims', $2, true), "
                                         "set_config('request.method', $3, true), "
                                         "set_config('request.path', $4, true), "
                                         "set_config('request.headers', $5, true)");

// What one call of a transaction sends: its opening (on the first call), the statement, maybe COMMIT.
QList<PgStatement> withStatement(QList<PgStatement> statements, const QString& sql, const PgParams& params, bool commit)
{
    statements.append({sql, params});
    if (commit)
        statements.append({QStringLiteral("COMMIT"), {}});
    return statements;
}

// After a failed statement: the transaction block, if one is left open, ends here.
void rollBackQuietly(PgConnection& connection)
{
    // A failure here is only logged, because the callers are in a catch handler or a destructor
    // and the first error must be the one that gets out. A pooled connection still in its block is
    // closed by Database::release().
    try {
        if (connection.inTransaction())
            connection.execScript(QStringLiteral("ROLLBACK"));
    } catch (const std::exception& e) {
        vlog::warn("[DevServer] rollback failed: ", e.what());
    }
}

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

// Each of the two public constructors sets either database_ or fixed_; run() uses that to choose
// between withRetry() and a single attempt on the given connection.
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
    // Without connection_ no BEGIN was sent, so there is nothing to undo. Below, an exception
    // leaving the destructor would end the program, hence the catch.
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
    const QList<PgStatement> statements = withStatement(opening ? opening_ : QList<PgStatement>(), sql, params, commit);
    const auto attempt = [&](PgConnection& connection) {
        connection_ = &connection;
        try {
            return connection.pipeline(statements);
        } catch (const PgConnectionLost&) {
            connection_ = nullptr;
            open_ = false;
            throw;
        } catch (const PgError&) {
            rollBackQuietly(connection);
            open_ = false;
            throw;
        }
    };
    // Only the opening may go to a new connection: later statements belong to this one.
    const QList<PgResult> results = !opening ? attempt(*connection_) : database_ ? database_->withRetry(attempt) : attempt(*fixed_);
    if (commit)
        open_ = false;
    // The first call sends BEGIN, settings, statement and perhaps COMMIT, so the caller's result
    // has index 2; later calls start with the statement, index 0.
    return results[opening ? 2 : 0];
}

PgResult Transaction::exec(const QString& sql, const PgParams& params) { return run(sql, params, false); }

PgResult Transaction::execAndCommit(const QString& sql, const PgParams& params) { return run(sql, params, true); }

void Transaction::commit()
{
    // Nothing is sent if no statement ran. open_ is cleared before COMMIT goes out, so when that
    // throws the destructor does not try a ROLLBACK as well.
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

PooledTransaction::PooledTransaction(Database& database, const RequestContext& context, Access access)
    : database_(database), access_(access), opening_(transactionOpening(context, access))
{
}

PooledTransaction::~PooledTransaction()
{
    if (open_ && connection_)
        rollBackQuietly(*connection_);
    release();
}

// A second call gives nothing back, since the first one empties connection_. It is emptied before
// Database::release() runs, because that may resume another coroutine at once.
void PooledTransaction::release()
{
    open_ = false;
    if (connection_)
        database_.release(std::exchange(connection_, nullptr), access_);
}

// sql and params are taken by value because a caller's temporaries may be gone while the coroutine
// is suspended; the PooledTransaction itself must outlive the task.
QCoro::Task<PgResult> PooledTransaction::run(QString sql, PgParams params, bool commit)
{
    if (!open_)
        throw PgError(QStringLiteral("the transaction has ended"), QStringLiteral("25000"));
    // Decided once, before the loop: a retry must send BEGIN again, although connection_ changes
    // in between.
    const bool opening = !connection_;
    const QList<PgStatement> statements = withStatement(opening ? opening_ : QList<PgStatement>(), sql, params, commit);
    for (int attempt = 0;; ++attempt) {
        if (!connection_)
            connection_ = co_await database_.acquire(access_);
        bool retry = false;
        try {
            const QList<PgResult> results = co_await connection_->pipelineAsync(statements);
            if (commit)
                release();
            co_return results[opening ? 2 : 0];
        } catch (const PgConnectionLost&) {
            // Only the opening may go to a new connection, once, and only when this one
            // had worked before (a stale one): later statements belong to this one.
            retry = opening && attempt == 0 && connection_->hasAnswered();
            // hasAnswered() has to be read before this, as release() may destroy the lost
            // connection. A retry then queues behind those already waiting.
            release();
            if (!retry)
                throw;
            // release() marked the transaction as ended; it must be open again for statements
            // after the second attempt.
            open_ = true;
        } catch (const PgError&) {
            rollBackQuietly(*connection_);
            release();
            throw;
        }
    }
}

QCoro::Task<PgResult> PooledTransaction::exec(QString sql, PgParams params) { return run(std::move(sql), std::move(params), false); }

QCoro::Task<PgResult> PooledTransaction::execAndCommit(QString sql, PgParams params)
{
    return run(std::move(sql), std::move(params), true);
}

// Holds an error back until the connection has been released, then throws it on. A connection
// whose block is still open after a failed COMMIT is closed there, not reused.
QCoro::Task<> PooledTransaction::finish(QString statement)
{
    std::exception_ptr failure;
    if (open_ && connection_) {
        QList<PgStatement> statements;
        statements.append(PgStatement{statement, PgParams()});
        try {
            co_await connection_->pipelineAsync(std::move(statements));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    release();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PooledTransaction::commit() { return finish(QStringLiteral("COMMIT")); }

QCoro::Task<> PooledTransaction::rollback() { return finish(QStringLiteral("ROLLBACK")); }

Database::Database(QString conninfo) : conninfo_(std::move(conninfo)) {}

Database::~Database()
{
    for (auto& waiter : waiting_)
        waiter.turn.setError(std::make_exception_ptr(PgConnectionLost(QStringLiteral("the server is stopping"))));
}

bool Database::mayStart(Access access) const
{
    return access == Access::ReadOnly ? !writer_ : !writer_ && readers_ == 0;
}

PgConnection* Database::freeConnection()
{
    if (!idle_.isEmpty())
        return idle_.takeLast();
    if (int(pool_.size()) >= poolSize())
        return nullptr;
    // If the connection cannot be opened, the exception comes before pool_ grows, so the failure
    // takes up none of the four places.
    pool_.push_back(std::make_unique<PgConnection>(conninfo_));
    return pool_.back().get();
}

QCoro::Task<PgConnection*> Database::acquire(Access access)
{
    // The queue must be empty too: with a reader running and a writer waiting, mayStart() alone
    // would let a new reader pass, and a stream of them could hold the writer back for ever.
    if (waiting_.isEmpty() && mayStart(access)) {
        if (PgConnection* connection = freeConnection()) {
            (access == Access::ReadOnly ? void(++readers_) : void(writer_ = true));
            co_return connection;
        }
    }
    async::Completion<PgConnection*> turn;
    waiting_.append({access, turn});
    co_return co_await turn;
}

void Database::release(PgConnection* connection, Access access)
{
    (access == Access::ReadOnly ? void(--readers_) : void(writer_ = false));
    if (!connection->isOk() || connection->inTransaction()) {
        // Added before the connection is destroyed, so closing a pooled one does not lower the
        // total in roundTrips().
        retiredRoundTrips_ += connection->roundTrips();
        std::erase_if(pool_, [&](const auto& c) { return c.get() == connection; });
    } else {
        idle_.append(connection);
    }
    admitWaiting();
}

void Database::admitWaiting()
{
    // A waiter resumed here may release or acquire at once: the outer loop goes on.
    if (admitting_)
        return;
    admitting_ = true;
    while (!waiting_.isEmpty() && mayStart(waiting_.first().access)) {
        PgConnection* connection = nullptr;
        try {
            connection = freeConnection();
        } catch (...) {
            waiting_.takeFirst().turn.setError(std::current_exception());
            continue;
        }
        if (!connection)
            break;
        Waiter next = waiting_.takeFirst();
        (next.access == Access::ReadOnly ? void(++readers_) : void(writer_ = true));
        // The waiter is off the queue and counted by now, since it may release its connection
        // before setValue() returns.
        next.turn.setValue(connection);
    }
    admitting_ = false;
}

quint64 Database::roundTrips() const
{
    quint64 total = retiredRoundTrips_ + (connection_ ? connection_->roundTrips() : 0);
    for (const auto& c : pool_)
        total += c->roundTrips();
    return total;
}

std::unique_ptr<PooledTransaction> Database::beginPooled(const RequestContext& context, Access access)
{
    ++transactionsBegun_;
    return std::make_unique<PooledTransaction>(*this, context, access);
}

// The reference holds only until the connection is replaced, here or in withRetry(), so fetch it
// anew rather than keep it.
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

// The comparison is exact and case-sensitive, so "Anon" is refused.
bool Database::isRequestRole(const QString& role)
{
    return role == QLatin1String("anon") || role == QLatin1String("authenticated") || role == QLatin1String("service_role");
}

} // namespace vantorel::devserver
