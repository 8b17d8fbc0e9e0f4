/*
 * Creates a throwaway database through an admin connection, points an in-process server at it,
 * brings the schema in and only then starts the server. Construction order matters: the database
 * must exist before the server is configured for it, and the schema steps run on the server's own
 * connection before start(). Users are written straight into auth.users by SQL, and their tokens
 * are minted by the server, so neither needs a sign-up request. The client makers build on the
 * server's address and keys, and each hands ownership of a new client to the caller.
 */
#include "support/backend/backend_harness.h"

#include "backend/auth/auth_client.h"
#include "core/error.h"
#include "devserver/migration_runner.h"
#include "devserver/pg_connection.h"
#include "devserver/rest/sql_params.h"
#include "support/widgets/await.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <limits>

namespace vantorel::testing {

using devserver::PgConnection;
using devserver::withConnOption;

// Starts from the maintenance database and adds one option for each variable that is set; a
// variable set to an empty string counts as unset.
QString BackendHarness::adminConninfo()
{
    QString info = QStringLiteral("dbname=postgres");
    const auto add = [&](const char* variable, const char* keyword) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            info = withConnOption(info, QString::fromLatin1(keyword), value);
    };
    add("VANTOREL_PG_HOST", "host");
    add("VANTOREL_PG_PORT", "port");
    add("VANTOREL_PG_USER", "user");
    add("VANTOREL_PG_PASSFILE", "passfile");
    // libpq would fall back to the operating system's user name here, so the user is named
    // explicitly.
    if (qEnvironmentVariable("VANTOREL_PG_USER").isEmpty())
        info = withConnOption(info, QStringLiteral("user"), QStringLiteral("postgres"));
    return info;
}

// Process 4211 with the random value 0x1f gets the database vantorel_test_4211_0000001f: the
// number is padded to eight hex digits.
BackendHarness::BackendHarness(HarnessOptions options)
{
    // Test binaries run in parallel against one cluster: each gets a database of its own.
    database_ = QStringLiteral("vantorel_test_%1_%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    // A prepared database to copy (scripts/check-deploy's hosted-shaped one) holds the schema already.
    const QString prepared = qEnvironmentVariable("VANTOREL_PG_TEMPLATE");
    {
        PgConnection admin(adminConninfo());
        QString create = QStringLiteral("CREATE DATABASE \"%1\"").arg(database_);
        // The template's name comes from the environment and is quoted as an identifier, while the
        // new name holds only letters, digits and underscores.
        if (!prepared.isEmpty())
            create += QStringLiteral(" TEMPLATE ") + devserver::rest::quoteIdent(prepared);
        admin.execScript(create);
    }
    // The destructor does not run for a constructor that throws, so a failure past this point has
    // to drop the new database here and pass the error on.
    try {
        devserver::DevServerConfig config;
        config.pgConninfo = withConnOption(adminConninfo(), QStringLiteral("dbname"), database_);
        config.autoConfirm = options.autoConfirm;
        config.secrets = options.secrets;
        // Limits given by a test replace the whole set, clientAttempts included; the unlimited
        // value applies only when none are given.
        if (options.authLimits) {
            config.authLimits = *options.authLimits;
        } else {
            config.authLimits.clientAttempts = std::numeric_limits<int>::max();
        }
        server_ = std::make_unique<devserver::DevServer>(config);
        devserver::MigrationRunner runner(server_->database().connection());
        if (prepared.isEmpty())
            runner.applyWithPlatform(QStringLiteral(VANTOREL_MIGRATIONS_DIR));
        // Runs on a copied database too, so a test's own SQL must fit both a migrated schema and a
        // prepared one.
        if (!options.extraSql.isEmpty())
            runner.apply(QStringLiteral("test_fixture.sql"), options.extraSql);
        server_->start();
    } catch (...) {
        server_.reset();
        PgConnection(adminConninfo()).execScript(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database_));
        throw;
    }
}

BackendHarness::~BackendHarness()
{
    server_.reset(); // closes the server's connections first
    // An exception leaving a destructor would end the test binary. FORCE ends sessions still open
    // on the database, which would otherwise make the drop fail.
    try {
        PgConnection(adminConninfo()).execScript(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database_));
    } catch (const std::exception&) {
        // A leftover database does not fail a test; the cluster of a run is thrown away.
    }
}

TestUser BackendHarness::createUser(const QString& email, const QString& password, const QJsonObject& userMetadata)
{
    // The database hashes the password with a fresh salt, and email_confirmed_at is set at once,
    // so the account counts as confirmed whatever autoConfirm says.
    const devserver::PgResult r = sql(
        QStringLiteral("INSERT INTO auth.users (aud, role, email, encrypted_password, email_confirmed_at, raw_app_meta_data, raw_user_meta_data) "
                       "VALUES ('authenticated', 'authenticated', $1, extensions.crypt($2, extensions.gen_salt('bf')), now(), "
                       "'{\"provider\":\"email\",\"providers\":[\"email\"]}', $3::jsonb) RETURNING id"),
        {email, password, QString::fromUtf8(QJsonDocument(userMetadata).toJson(QJsonDocument::Compact))});
    TestUser user{r.text(0, 0), email, {}};
    // The token is made from the id and email, so both are filled in first.
    user.accessToken = mintToken(user);
    return user;
}

Secret BackendHarness::mintToken(const TestUser& user, qint64 lifetimeSeconds) const
{
    devserver::AccessTokenFields fields;
    fields.userId = user.id;
    fields.email = user.email;
    fields.lifetimeSeconds = lifetimeSeconds;
    return server_->mintAccessToken(fields);
}

std::unique_ptr<backend::BackendClient> BackendHarness::anonClient() const
{
    return std::make_unique<backend::BackendClient>(QUrl(baseUrl()), anonKey());
}

std::unique_ptr<backend::BackendClient> BackendHarness::serviceClient() const
{
    return std::make_unique<backend::BackendClient>(QUrl(baseUrl()), serviceKey());
}

std::unique_ptr<backend::BackendClient> BackendHarness::userClient(const TestUser& user) const
{
    auto client = anonClient();
    client->setAccessToken(user.accessToken);
    return client;
}

std::unique_ptr<backend::BackendClient> BackendHarness::signedInClient(const TestUser& user, const QString& password) const
{
    auto client = anonClient();
    // The password must be the one createUser was given, since TestUser does not keep it; the
    // defaults of both methods agree.
    await(client->auth().signInWithPassword(user.email, Secret(password)));
    return client;
}

devserver::PgResult BackendHarness::sql(const QString& statement, const devserver::PgParams& params)
{
    return server_->database().exec(statement, params);
}

} // namespace vantorel::testing
