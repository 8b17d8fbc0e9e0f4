/*
 * Gives schema tests a database with three users and one entry point for each kind of access.
 * Requests made through from() or as() carry a user's client, and run() and rpc() turn a thrown
 * BackendError into an Outcome, so a test can compare refusals as plain values. scalar() and
 * count() bypass those clients and serve for fixtures and checks. asCaller() goes to the database
 * directly, with the role claims built by hand.
 */
#include "schema_world.h"

#include "backend/backend_error.h"
#include "support/widgets/await.h"

#include <QTest>

namespace vantorel::testing {

namespace {

QJsonObject profileRow(const TestUser& user, const QString& name)
{
    return QJsonObject{{QStringLiteral("id"), user.id},
                       {QStringLiteral("email"), user.email},
                       {QStringLiteral("user_name"), name},
                       {QStringLiteral("is_online"), true}};
}

// Leaves ok false and rows empty, so a refusal and an empty result differ only in ok, status and
// code.
Outcome refusal(const backend::BackendError& e)
{
    Outcome o;
    o.status = e.status();
    o.code = e.code();
    return o;
}

} // namespace

SchemaWorld::SchemaWorld(HarnessOptions options) : harness_(std::move(options))
{
    a_ = harness_.createUser(QStringLiteral("a@example.test"));
    b_ = harness_.createUser(QStringLiteral("b@example.test"));
    c_ = harness_.createUser(QStringLiteral("c@example.test"));
    clientA_ = harness_.userClient(a_);
    clientB_ = harness_.userClient(b_);
    clientC_ = harness_.userClient(c_);
    anon_ = harness_.anonClient();
    // Each user writes their own profile row, as the first sign-in does.
    const QList<std::pair<QString, QString>> names = {{QStringLiteral("A"), QStringLiteral("alice")},
                                                      {QStringLiteral("B"), QStringLiteral("bob")},
                                                      {QStringLiteral("C"), QStringLiteral("carol")}};
    // Nothing catches here: a refused insert leaves the constructor as an exception.
    for (const auto& [who, name] : names)
        await(from(who, QStringLiteral("users")).insert(profileRow(user(who), name)).execute());
}

// Any name besides "A" and "B" yields C, so "anon" has to be handled before calling this.
const TestUser& SchemaWorld::user(const QString& who) const
{
    if (who == QStringLiteral("A"))
        return a_;
    if (who == QStringLiteral("B"))
        return b_;
    return c_;
}

backend::BackendClient& SchemaWorld::as(const QString& who)
{
    if (who == QStringLiteral("A"))
        return *clientA_;
    if (who == QStringLiteral("B"))
        return *clientB_;
    if (who == QStringLiteral("C"))
        return *clientC_;
    return *anon_;
}

Outcome SchemaWorld::run(const backend::QueryBuilder& query)
{
    try {
        Outcome o;
        o.rows = await(query.execute());
        o.ok = true;
        return o;
    } catch (const backend::BackendError& e) {
        return refusal(e);
    }
}

Outcome SchemaWorld::rpc(const QString& who, const QString& name, const QJsonObject& args)
{
    try {
        Outcome o;
        o.value = await(as(who).rpc(name, args));
        // toArray() gives an empty array when the procedure answers with a scalar or an object;
        // value still holds that answer.
        o.rows = o.value.toArray();
        o.ok = true;
        return o;
    } catch (const backend::BackendError& e) {
        return refusal(e);
    }
}

QString SchemaWorld::scalar(const QString& sql, const devserver::PgParams& params)
{
    const devserver::PgResult r = harness_.sql(sql, params);
    return r.rows() > 0 ? r.text(0, 0) : QString();
}

// No row or a null text converts to 0.
qint64 SchemaWorld::count(const QString& sql, const devserver::PgParams& params)
{
    return scalar(sql, params).toLongLong();
}

// The refusal code is written only when PgError is caught; on success the caller's string keeps
// its old content.
qint64 SchemaWorld::asCaller(const QString& who, const QString& sql, const devserver::PgParams& params,
                             QString* refusalCode)
{
    devserver::RequestContext context;
    if (who == QStringLiteral("anon")) {
        context.claims = QJsonObject{{QStringLiteral("role"), QStringLiteral("anon")}};
    } else {
        context.role = QStringLiteral("authenticated");
        context.claims = QJsonObject{{QStringLiteral("sub"), id(who)},
                                     {QStringLiteral("role"), QStringLiteral("authenticated")},
                                     {QStringLiteral("email"), user(who).email}};
    }
    try {
        auto tx = harness_.server().database().begin(context, devserver::Access::ReadWrite);
        const devserver::PgResult r = tx->exec(sql, params);
        // A select or a returning clause counts its rows; a plain update returns none, so its
        // affected rows count instead.
        const qint64 n = r.rows() > 0 ? r.rows() : r.affectedRows();
        tx->commit();
        return n;
    } catch (const devserver::PgError& e) {
        if (refusalCode)
            *refusalCode = e.sqlState();
        return -1;
    }
}

// embedding(1, 0.1) gives [1, 0.1, 0, …]. Other sizes exist to test the length check.
QJsonArray embedding(double x, double y, int size)
{
    QJsonArray values;
    for (int i = 0; i < size; ++i)
        values.append(i == 0 ? x : i == 1 ? y : 0.0);
    return values;
}

} // namespace vantorel::testing
