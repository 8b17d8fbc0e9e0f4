#pragma once

#include "core/async/completion.h"
#include "devserver/pg_connection.h"

#include <QJsonObject>
#include <QString>
#include <memory>
#include <vector>

namespace vantorel::devserver {

// Who a statement runs as: the database role and the claims of the caller's
// token, plus the request facts that policies and functions may read.
struct RequestContext {
    QString role = QStringLiteral("anon"); // anon | authenticated | service_role
    QJsonObject claims;                     // the whole claim set; {"role":"anon"} without a token
    QByteArray method;                      // "GET", "POST", …
    QString path;                           // "/rest/v1/notes"
    QJsonObject headers;                    // lower-cased request headers
};

enum class Access { ReadOnly, ReadWrite };

class Database;

// BEGIN and the settings of a caller's transaction: what Transaction sends first,
// for callers that pipeline several transactions themselves.
QList<PgStatement> transactionOpening(const RequestContext& context, Access access);

// One transaction as a caller: BEGIN, the role, request.jwt.claims and the
// request settings via set_config(…, true). Rolled back unless committed. The
// opening travels with the first statement, and execAndCommit adds the COMMIT,
// so a request of one statement is one round trip.
class Transaction {
public:
    Transaction(Database& database, const RequestContext& context, Access access);
    // On a connection of the caller's own (no retry on a new one).
    Transaction(PgConnection& connection, const RequestContext& context, Access access);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    PgResult exec(const QString& sql, const PgParams& params = {});
    // The statement, then COMMIT when it succeeded (else the transaction is rolled back).
    PgResult execAndCommit(const QString& sql, const PgParams& params = {});
    void commit();
    void rollback();

private:
    Transaction(const RequestContext& context, Access access);
    PgResult run(const QString& sql, const PgParams& params, bool commit);

    Database* database_ = nullptr;
    PgConnection* fixed_ = nullptr;
    PgConnection* connection_ = nullptr; // set once the opening was sent
    QList<PgStatement> opening_;
    bool open_ = true;
};

// A transaction as a caller like Transaction, on a pooled connection and without
// blocking: each statement suspends the coroutine until its results are in.
// Ended without commit or rollback, it is rolled back (blocking, briefly).
class PooledTransaction {
public:
    PooledTransaction(Database& database, const RequestContext& context, Access access);
    ~PooledTransaction();
    PooledTransaction(const PooledTransaction&) = delete;
    PooledTransaction& operator=(const PooledTransaction&) = delete;

    QCoro::Task<PgResult> exec(QString sql, PgParams params = {});
    // The statement, then COMMIT when it succeeded (else the transaction is rolled back).
    QCoro::Task<PgResult> execAndCommit(QString sql, PgParams params = {});
    QCoro::Task<> commit();
    QCoro::Task<> rollback();

private:
    QCoro::Task<PgResult> run(QString sql, PgParams params, bool commit);
    QCoro::Task<> finish(QString statement);
    void release();

    Database& database_;
    PgConnection* connection_ = nullptr; // held from the first statement to the end
    Access access_;
    QList<PgStatement> opening_;
    bool open_ = true;
};

// The server's database: one connection for requests (the server handles one
// request at a time), and new connections on demand (LISTEN, long-lived work).
class Database {
public:
    explicit Database(QString conninfo);
    ~Database();

    const QString& conninfo() const { return conninfo_; }

    // The request connection, opened on first use (again after it was lost).
    PgConnection& connection();
    std::unique_ptr<PgConnection> openConnection() const;

    // A transaction as the caller on the request connection.
    std::unique_ptr<Transaction> begin(const RequestContext& context, Access access);
    // A transaction as the caller on a connection of the pool (REST requests).
    std::unique_ptr<PooledTransaction> beginPooled(const RequestContext& context, Access access);

    // A connection of the pool for a transaction, in the order of the calls:
    // read-only ones run side by side, one that may write runs alone, after
    // those before it and before those after it (as one request at a time
    // would see it). A connection is opened when none is free and fewer than
    // poolSize() are open. Return it with release().
    QCoro::Task<PgConnection*> acquire(Access access);
    // A connection that was lost is closed rather than handed out again.
    void release(PgConnection* connection, Access access);
    static constexpr int poolSize() { return 4; }

    // Round trips to PostgreSQL so far on the request connection and the pool.
    quint64 roundTrips() const;

    // A statement as the server itself (the connection's login role, no RLS), autocommitted.
    // A connection that went stale while the server was away is replaced and the statement sent once more.
    PgResult exec(const QString& sql, const PgParams& params = {});

    // How many caller transactions have begun: tests use it to show a refused
    // request never reached SQL.
    quint64 transactionsBegun() const { return transactionsBegun_; }

    // The three roles a request may take.
    static bool isRequestRole(const QString& role);

    // Runs `attempt` on the request connection; when it fails because a connection
    // that had worked before is gone (the server restarted), once more on a new one.
    template <typename F>
    auto withRetry(F&& attempt) -> decltype(attempt(std::declval<PgConnection&>()))
    {
        PgConnection& first = connection();
        try {
            return attempt(first);
        } catch (const PgConnectionLost&) {
            const bool stale = first.hasAnswered();
            connection_.reset();
            if (!stale)
                throw;
        }
        return attempt(connection());
    }

private:
    QString conninfo_;
    std::unique_ptr<PgConnection> connection_;
    std::vector<std::unique_ptr<PgConnection>> pool_;
    QList<PgConnection*> idle_;
    struct Waiter {
        Access access;
        async::Completion<PgConnection*> turn;
    };
    bool mayStart(Access access) const;
    PgConnection* freeConnection(); // nullptr when all poolSize() are busy; throws PgConnectionLost
    void admitWaiting();

    QList<Waiter> waiting_; // acquire() calls not yet started, in order
    int readers_ = 0;
    bool writer_ = false;
    bool admitting_ = false;
    quint64 retiredRoundTrips_ = 0;
    quint64 transactionsBegun_ = 0;
};

} // namespace vantorel::devserver
