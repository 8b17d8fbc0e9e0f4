#pragma once

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "support/backend/backend_harness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>

// Three signed-in users with profile rows (A, B, C) and a signed-out client,
// over a fresh database with the migrations of this tree.
namespace vantorel::testing {

// What a request came to: its rows, or the refusal.
struct Outcome {
    bool ok = false;
    int status = 0;   // HTTP status of a refusal
    QString code;     // "42501", "23505", "PT403", …
    QJsonArray rows;
    QJsonValue value; // the answer of a procedure
};

class SchemaWorld {
public:
    explicit SchemaWorld(HarnessOptions options = {});

    BackendHarness& harness() { return harness_; }
    const TestUser& user(const QString& who) const; // "A", "B", "C"
    QString id(const QString& who) const { return user(who).id; }
    // The client of "A", "B", "C", or "anon".
    backend::BackendClient& as(const QString& who);
    backend::QueryBuilder from(const QString& who, const QString& table) { return as(who).from(table); }

    // Runs a query and catches a refusal.
    static Outcome run(const backend::QueryBuilder& query);
    Outcome rpc(const QString& who, const QString& name, const QJsonObject& args);

    // A statement as the database owner (fixtures, checks); the first column of the first row.
    QString scalar(const QString& sql, const devserver::PgParams& params = {});
    qint64 count(const QString& sql, const devserver::PgParams& params = {});

    // A statement as a caller, in its own transaction, as the servers run requests.
    // Returns the affected or returned row count, or -1 when refused (code in *refusal).
    qint64 asCaller(const QString& who, const QString& sql, const devserver::PgParams& params = {},
                    QString* refusal = nullptr);

private:
    BackendHarness harness_;
    TestUser a_, b_, c_;
    std::unique_ptr<backend::BackendClient> clientA_, clientB_, clientC_, anon_;
};

// An embedding of 1536 values: x, y in the first two places, 0 elsewhere.
QJsonArray embedding(double x, double y, int size = 1536);

} // namespace vantorel::testing
