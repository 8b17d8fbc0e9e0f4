#pragma once

#include "backend/backend_client.h"
#include "core/secret.h"
#include "devserver/dev_server.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

// A fresh PostgreSQL database for one test binary, with the migrations of this
// tree (and a test's own SQL) applied, and an in-process devserver on a free
// port. The cluster comes from VANTOREL_PG_HOST / VANTOREL_PG_PORT /
// VANTOREL_PG_USER / VANTOREL_PG_PASSFILE (as scripts/test sets them: the
// cluster's socket folder and its password file; libpq's defaults otherwise).
// With VANTOREL_PG_TEMPLATE the database is a copy of that one, which holds
// the schema already, and nothing is migrated. The database is dropped when
// the harness goes.
namespace vantorel::testing {

struct TestUser {
    QString id;
    QString email;
    Secret accessToken;
};

struct HarnessOptions {
    QString extraSql;               // applied after the migrations (tables, policies of the test)
    QHash<QString, Secret> secrets; // the server's configuration (OPENAI_API_KEY, …)
    bool autoConfirm = true;
    // Empty: the server's defaults, except that one client may sign in without limit
    // (every test signs in from 127.0.0.1, many times).
    std::optional<devserver::AuthLimits> authLimits;
};

class BackendHarness {
public:
    // Throws vantorel::Error when the cluster cannot be reached or a migration fails.
    explicit BackendHarness(HarnessOptions options = {});
    ~BackendHarness();
    BackendHarness(const BackendHarness&) = delete;
    BackendHarness& operator=(const BackendHarness&) = delete;

    devserver::DevServer& server() { return *server_; }
    QString baseUrl() const { return server_->baseUrl(); }
    const Secret& anonKey() const { return server_->anonKey(); }
    const Secret& serviceKey() const { return server_->serviceKey(); }
    const QString& databaseName() const { return database_; }

    // A confirmed account in auth.users (bcrypt password) and an access token for it.
    TestUser createUser(const QString& email, const QString& password = QStringLiteral("password-123"),
                        const QJsonObject& userMetadata = {});
    Secret mintToken(const TestUser& user, qint64 lifetimeSeconds = 3600) const;

    // Clients of the server: signed out (anon key), with the service key, signed in as a user.
    std::unique_ptr<backend::BackendClient> anonClient() const;
    std::unique_ptr<backend::BackendClient> serviceClient() const;
    std::unique_ptr<backend::BackendClient> userClient(const TestUser& user) const;
    // Signed in with the password: a real session with its refresh token, where
    // userClient only sets a minted access token.
    std::unique_ptr<backend::BackendClient> signedInClient(const TestUser& user,
                                                           const QString& password = QStringLiteral("password-123")) const;

    // SQL as the database owner, bypassing row security: fixtures and checks.
    devserver::PgResult sql(const QString& statement, const devserver::PgParams& params = {});

    // The cluster's connection string (database "postgres"), from the environment.
    static QString adminConninfo();

private:
    QString database_;
    std::unique_ptr<devserver::DevServer> server_;
};

} // namespace vantorel::testing
