#pragma once

#include "devserver/pg_connection.h"

#include <QJsonObject>
#include <QString>
#include <memory>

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

// One transaction as a caller: BEGIN; SET LOCAL ROLE; request.jwt.claims and
// the request settings via set_config(…, true). Rolled back unless committed.
class Transaction {
public:
    Transaction(PgConnection& connection, const RequestContext& context, Access access);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    PgResult exec(const QString& sql, const PgParams& params = {});
    void commit();
    void rollback();

private:
    void applyContext(const RequestContext& context);

    PgConnection& connection_;
    bool open_ = false;
};

// The server's database: one connection for requests (the server handles one
// request at a time), and new connections on demand (LISTEN, long-lived work).
class Database {
public:
    explicit Database(QString conninfo);
    ~Database();

    const QString& conninfo() const { return conninfo_; }

    // The request connection, opened on first use.
    PgConnection& connection();
    std::unique_ptr<PgConnection> openConnection() const;

    // A transaction as the caller on the request connection.
    std::unique_ptr<Transaction> begin(const RequestContext& context, Access access);

    // A statement as the server itself (the connection's login role, no RLS), autocommitted.
    PgResult exec(const QString& sql, const PgParams& params = {});

    // How many caller transactions have begun: tests use it to show a refused
    // request never reached SQL.
    quint64 transactionsBegun() const { return transactionsBegun_; }

    // The three roles a request may take.
    static bool isRequestRole(const QString& role);

private:
    QString conninfo_;
    std::unique_ptr<PgConnection> connection_;
    quint64 transactionsBegun_ = 0;
};

} // namespace vantorel::devserver
