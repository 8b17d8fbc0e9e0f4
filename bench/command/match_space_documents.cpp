// The space search procedure over 10,000 chunks of 1,536 dimensions in one
// space, called as a signed-in user through the REST API of an in-process
// devserver on a throwaway database (see run_match_space_documents.sh).
// Prints the fastest and the median of 15 calls, and the rows of the last.
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "support/backend/backend_harness.h"
#include "support/widgets/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vantorel;

// Seeds the space through direct SQL, then times the search through a signed-in client, so each
// figure covers the whole trip: the request, the query and the decoding of the reply.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int chunks = argc > 1 ? std::atoi(argv[1]) : 10000;
    testing::BackendHarness harness;
    const QString password = QStringLiteral("password-123");
    const testing::TestUser user = harness.createUser(QStringLiteral("bench@example.com"), password);
    const QString space =
        harness.sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id) values ('bench', $1, $2::uuid) returning id"),
                    {QStringLiteral("user_%1_1").arg(user.id), user.id})
            .text(0, 0);
    // Makes files f0 to f99; the chunks below are spread over them by i % 100.
    harness.sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext) "
                               "select 'f' || i, $1::uuid, 'f' || i, 'txt' from generate_series(0, 99) i"),
                {space});
    QElapsedTimer seeding;
    seeding.start();
    // The condition "i > 0" holds for every row, but it ties the subquery to the outer row.
    // Without it PostgreSQL would evaluate the subquery once and give all chunks the same vector.
    harness.sql(QStringLiteral("insert into public.space_documents (space_id, file_id, content, embedding) "
                               "select $1::uuid, 'f' || (i % 100), 'chunk ' || i, "
                               "  (select array_agg(random()::real - 0.5) from generate_series(1, 1536) where i > 0) "
                               "from generate_series(1, $2::int) i"),
                {space, QString::number(chunks)});
    // Gives the planner statistics for the rows just inserted, so that it does not plan for an
    // empty table.
    harness.sql(QStringLiteral("analyze public.space_documents"));
    std::printf("seeded %d chunks in %lld ms\n", chunks, seeding.elapsed());

    auto client = harness.anonClient();
    testing::await(client->auth().signInWithPassword(user.email, Secret(password)));
    QJsonArray query;
    // Holds the sum of squares; dividing each value by its square root below gives a query vector
    // of length 1.
    double norm = 0;
    QList<double> values;
    for (int i = 0; i < 1536; ++i) {
        values.append(QRandomGenerator::global()->generateDouble() - 0.5);
        norm += values.last() * values.last();
    }
    for (const double v : values)
        query.append(v / std::sqrt(norm));
    // The cosine of two random vectors of this size spreads around 0 by about 1 / sqrt(1536) =
    // 0.026, so 0.05 lies about two spreads out.
    const QJsonObject args{{"query_embedding", query}, {"match_threshold", 0.05}, {"match_count", 6},
                           {"space_ids", QJsonArray{space}}};

    std::vector<double> ms;
    QJsonArray rows;
    // With the pause set a single call is made, and the fastest and the median are then the same
    // figure.
    for (int i = 0; i < (qEnvironmentVariableIsSet("MATCH_BENCH_PAUSE") ? 1 : 15); ++i) {
        QElapsedTimer timer;
        timer.start();
        rows = testing::await(client->rpc(QStringLiteral("match_space_documents"), args)).toArray();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Once sorted, the first is the fastest, and of 15 calls ms[7], the eighth, is the median.
    std::sort(ms.begin(), ms.end());
    std::printf("match_space_documents over %d chunks: fastest %.1f ms, median %.1f ms, %lld rows\n", chunks, ms.front(),
                ms[ms.size() / 2], qlonglong(rows.size()));
    for (const QJsonValue& row : rows)
        std::printf("  %.4f %s\n", row.toObject().value("similarity").toDouble(),
                    qPrintable(row.toObject().value("content").toString()));
    // For looking at plans by hand: the database stays while the program sleeps.
    if (qEnvironmentVariableIsSet("MATCH_BENCH_PAUSE")) {
        std::printf("database %s, user %s, space %s\n", qPrintable(harness.databaseName()), qPrintable(user.id), qPrintable(space));
        // Stdout may be buffered, and the names are needed while the program sleeps, not after it.
        std::fflush(stdout);
        // The variable's value is the length of the pause in seconds.
        QThread::sleep(qEnvironmentVariableIntValue("MATCH_BENCH_PAUSE"));
    }
    return 0;
}
