// devserver: the local backend. Applies the migrations, serves REST, auth,
// storage, realtime and functions on one port, and prints the address and the
// two project keys for scripts/run. With --data-dir the signing secret and the
// stored objects last from run to run (and so do the keys); without it they
// belong to this run and its temporary folder goes when the server ends,
// also on SIGTERM and SIGINT.

#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/functions/builtin_functions.h"
#include "devserver/migration_runner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantorel;
using namespace vantorel::devserver;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the server and its folders are
// taken down as on a normal exit.
void quitOnSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        vlog::info("[DevServer] stopping");
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend over PostgreSQL"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."), QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption pg(QStringLiteral("pg"), QStringLiteral("libpq connection string of the project database."), QStringLiteral("conninfo"));
    const QCommandLineOption jwtSecret(QStringLiteral("jwt-secret"), QStringLiteral("HS256 secret (default: the data folder's, else random for this run)."), QStringLiteral("secret"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder of the signing secret and the stored objects, kept from run to run."), QStringLiteral("dir"));
    const QCommandLineOption autoConfirm(QStringLiteral("auto-confirm"), QStringLiteral("Confirm sign-ups without the e-mail link."));
    const QCommandLineOption siteUrl(QStringLiteral("site-url"), QStringLiteral("Site URL for auth redirects."), QStringLiteral("url"), QStringLiteral("http://localhost:3000"));
    const QCommandLineOption migrations(QStringLiteral("migrations"), QStringLiteral("Folder of the project's migrations, applied after the devserver's own."), QStringLiteral("dir"),
                                        QStringLiteral(VANTOREL_MIGRATIONS_DIR));
    const QCommandLineOption noMigrations(QStringLiteral("no-migrations"), QStringLiteral("Do not apply migrations."));
    parser.addOptions({port, pg, jwtSecret, dataDir, autoConfirm, siteUrl, migrations, noMigrations});
    parser.process(app);

    DevServerConfig config;
    config.port = quint16(parser.value(port).toUInt());
    config.pgConninfo = parser.value(pg);
    config.jwtSecret = Secret(parser.value(jwtSecret));
    config.autoConfirm = parser.isSet(autoConfirm);
    config.siteUrl = parser.value(siteUrl);
    config.secrets = DevServerConfig::secretsFromEnvironment(builtinSecretNames());
    quitOnSignals(app);

    try {
        if (parser.isSet(dataDir))
            config.useDataDir(parser.value(dataDir));
        DevServer server(config);
        if (!parser.isSet(noMigrations))
            MigrationRunner(server.database().connection()).applyWithPlatform(parser.value(migrations));
        const quint16 listening = server.start();
        // Machine-readable lines for scripts/run; the keys are local keys of this server's secret.
        const QByteArray lines = "DEVSERVER_URL=" + server.baseUrl().toUtf8() + "\n" +
                                 "DEVSERVER_PORT=" + QByteArray::number(listening) + "\n" +
                                 "DEVSERVER_ANON_KEY=" + server.anonKey().reveal().toUtf8() + "\n" +
                                 "DEVSERVER_SERVICE_KEY=" + server.serviceKey().reveal().toUtf8() + "\n";
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
        std::fflush(stdout);
        const int status = app.exec();
        vlog::info("[DevServer] stopped");
        return status;
    } catch (const std::exception& e) {
        vlog::error("[DevServer] ", e.what());
        return 1;
    }
}
