// devserver: the local backend. Applies the migrations, serves REST, auth,
// storage, realtime and functions on one port, and prints the address and the
// two project keys (dev-only keys of this run) for scripts/run.

#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/functions/builtin_functions.h"
#include "devserver/migration_runner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace vantorel;
using namespace vantorel::devserver;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend over PostgreSQL"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."), QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption pg(QStringLiteral("pg"), QStringLiteral("libpq connection string of the project database."), QStringLiteral("conninfo"));
    const QCommandLineOption jwtSecret(QStringLiteral("jwt-secret"), QStringLiteral("HS256 secret (default: random for this run)."), QStringLiteral("secret"));
    const QCommandLineOption autoConfirm(QStringLiteral("auto-confirm"), QStringLiteral("Confirm sign-ups without the e-mail link."));
    const QCommandLineOption siteUrl(QStringLiteral("site-url"), QStringLiteral("Site URL for auth redirects."), QStringLiteral("url"), QStringLiteral("http://localhost:3000"));
    const QCommandLineOption migrations(QStringLiteral("migrations"), QStringLiteral("Folder of migrations to apply."), QStringLiteral("dir"),
                                        QStringLiteral(VANTOREL_MIGRATIONS_DIR));
    const QCommandLineOption noMigrations(QStringLiteral("no-migrations"), QStringLiteral("Do not apply migrations."));
    parser.addOptions({port, pg, jwtSecret, autoConfirm, siteUrl, migrations, noMigrations});
    parser.process(app);

    DevServerConfig config;
    config.port = quint16(parser.value(port).toUInt());
    config.pgConninfo = parser.value(pg);
    config.jwtSecret = Secret(parser.value(jwtSecret));
    config.autoConfirm = parser.isSet(autoConfirm);
    config.siteUrl = parser.value(siteUrl);
    config.secrets = DevServerConfig::secretsFromEnvironment(builtinSecretNames());

    try {
        DevServer server(config);
        if (!parser.isSet(noMigrations))
            MigrationRunner(server.database().connection()).applyDirectory(parser.value(migrations));
        const quint16 listening = server.start();
        // Machine-readable lines for scripts/run; the keys are this run's local keys.
        const QByteArray lines = "DEVSERVER_URL=" + server.baseUrl().toUtf8() + "\n" +
                                 "DEVSERVER_PORT=" + QByteArray::number(listening) + "\n" +
                                 "DEVSERVER_ANON_KEY=" + server.anonKey().reveal().toUtf8() + "\n" +
                                 "DEVSERVER_SERVICE_KEY=" + server.serviceKey().reveal().toUtf8() + "\n";
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& e) {
        vlog::error("[DevServer] ", e.what());
        return 1;
    }
}
