// From a committed insert to its postgres_changes frame at a subscriber: an
// in-process devserver on a throwaway database (see run_realtime_latency.sh),
// one socket joined to one table, rows inserted one at a time by an outside
// connection. Prints the percentiles of 500 changes.
#include "devserver/pg_connection.h"
#include "support/backend/backend_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>

using namespace vantorel;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::BackendHarness harness({.extraSql = QStringLiteral(
                                         "create table public.bench_changes (id int primary key, label text);"
                                         "grant select on public.bench_changes to anon;"
                                         "alter publication supabase_realtime add table public.bench_changes;"),
                                     .secrets = {}});
    QWebSocket socket;
    int frames = 0;
    QEventLoop loop;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value(QStringLiteral("event")).toString() == QLatin1String("postgres_changes")) {
            ++frames;
            loop.quit();
        } else if (frame.value(QStringLiteral("event")).toString() == QLatin1String("system")) {
            loop.quit(); // subscribed
        }
    });
    QObject::connect(&socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QString base = harness.baseUrl();
    base.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    socket.open(QUrl(base + QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=") + harness.anonKey().reveal()));
    loop.exec();
    const QByteArray join = R"({"topic":"realtime:bench","event":"phx_join","ref":"1","join_ref":"1","payload":{"config":)"
                            R"({"postgres_changes":[{"event":"INSERT","schema":"public","table":"bench_changes"}]}}})";
    socket.sendTextMessage(QString::fromUtf8(join));
    loop.exec();

    devserver::PgConnection outside(
        devserver::withConnOption(testing::BackendHarness::adminConninfo(), QStringLiteral("dbname"), harness.databaseName()));
    std::vector<double> latencies;
    for (int i = 1; i <= 520; ++i) {
        QElapsedTimer timer;
        timer.start();
        outside.exec(QStringLiteral("insert into public.bench_changes values ($1::int, 'x')"), {QString::number(i)});
        const int before = frames;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        while (frames == before)
            loop.exec();
        if (i > 20) // warm-up
            latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))]; };
    std::printf("changes=%zu p50=%.3fms p90=%.3fms p99=%.3fms\n", latencies.size(), at(0.5), at(0.9), at(0.99));
    return 0;
}
