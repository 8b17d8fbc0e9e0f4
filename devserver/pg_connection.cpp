/*
 * Wraps one libpq connection so that statements are prepared once, sent in pipelines and read back
 * as shared results or typed exceptions. exec() and pipeline() block on the socket,
 * pipelineAsync() waits in the event loop, and they share the same steps: sendPipeline() queues
 * everything, collectAvailable() gathers raw results up to the sync, finishPipeline() sorts them
 * out. The cache of prepared texts is shared state that sending fills and finishing corrects when
 * a Parse did not succeed. execScript() goes around all this with a plain PQexec, so it has to run
 * outside pipeline mode.
 */
#include "devserver/pg_connection.h"

#include "core/json.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

namespace vantorel::devserver {

// The base class is initialized first, from sqlState as an lvalue; moving it there would leave the
// member below empty.
PgError::PgError(QString message, QString sqlState, QString detail, QString hint)
    : Error(std::move(message), sqlState), sqlState_(std::move(sqlState)), detail_(std::move(detail)),
      hint_(std::move(hint))
{
}

bool PgError::databaseUnavailable() const
{
    // Matches by class prefix: 53300 counts as unavailable, while 23505 (a duplicate key) is the
    // statement's own failure.
    return sqlState_.startsWith(QLatin1String("08")) || sqlState_.startsWith(QLatin1String("53"));
}

PgConnectionLost::PgConnectionLost(QString message, QString sqlState) : PgError(std::move(message), std::move(sqlState)) {}

namespace {

// At most this many prepared statements per connection; then they are all dropped.
constexpr int kMaxPrepared = 512;

QString field(const PGresult* result, int code)
{
    // An absent field comes back as a null pointer and becomes an empty string; checked() relies
    // on that for the SQLSTATE.
    const char* value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

// Throws the error a result carries, if any, and otherwise returns it.
PGresult* checked(PGconn* conn, PGresult* result)
{
    // Takes over the result: on success it passes back to the caller, on failure it is cleared
    // here, so callers must not clear it after a throw.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return result;
    if (!result)
        throw PgConnectionLost(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // Copies the fields out first, because the pointers libpq hands out belong to the result and
    // die with PQclear.
    PgError error(field(result, PG_DIAG_MESSAGE_PRIMARY), field(result, PG_DIAG_SQLSTATE),
                  field(result, PG_DIAG_MESSAGE_DETAIL), field(result, PG_DIAG_MESSAGE_HINT));
    PQclear(result);
    // Errors that libpq makes up itself, such as a dropped socket, carry no SQLSTATE; the server's
    // own errors do.
    if (error.sqlState().isEmpty() || PQstatus(conn) == CONNECTION_BAD)
        throw PgConnectionLost(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    throw error;
}

} // namespace

// Takes ownership. Copies of a PgResult share the rows, and the last copy clears them.
PgResult::PgResult(PGresult* result) : result_(result, PQclear) {}

int PgResult::rows() const { return result_ ? PQntuples(result_.get()) : 0; }
int PgResult::columns() const { return result_ ? PQnfields(result_.get()) : 0; }

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(result_.get(), column));
}

int PgResult::column(const QString& name) const
{
    // Compares names exactly, case included; with duplicate column names the first one wins.
    for (int c = 0; c < columns(); ++c)
        if (columnName(c) == name)
            return c;
    return -1;
}

bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

QByteArray PgResult::bytes(int row, int column) const
{
    // Copies by length, so the bytes outlive the result. SQL NULL also gives an empty array here;
    // isNull() tells the two apart.
    return QByteArray(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

QString PgResult::text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }

QJsonValue PgResult::json(int row, int column) const
{
    if (isNull(row, column))
        return QJsonValue::Null;
    return json::parse(bytes(row, column));
}

qint64 PgResult::affectedRows() const
{
    if (!result_)
        return 0;
    // The count comes as text: three inserted rows give "3". Commands without a count, such as
    // CREATE TABLE, give an empty string and fall back to rows().
    const char* tuples = PQcmdTuples(result_.get());
    return tuples && *tuples ? QByteArray(tuples).toLongLong() : rows();
}

PgConnection::PgConnection(const QString& conninfo)
{
    conn_ = PQconnectdb(conninfo.toUtf8().constData());
    // PQconnectdb returns an object even when it fails. The destructor does not run when a
    // constructor throws, so it has to be freed here, after its message has been copied.
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgConnectionLost(message, QStringLiteral("08001"));
    }
    // Every conversion in this class goes through UTF-8, so the session must speak it whatever the
    // database's encoding is.
    PQsetClientEncoding(conn_, "UTF8");
    exec(QStringLiteral("SET TIME ZONE 'UTC'"));
    // Notices (e.g. "relation already exists, skipping") are not errors; keep them off the console.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

// A pipeline of one, so even a statement without parameters is prepared and cached. Parse accepts
// a single command; several in one string need execScript().
PgResult PgConnection::exec(const QString& sql, const PgParams& params) { return pipeline({{sql, params}}).first(); }

std::pair<QByteArray, bool> PgConnection::statementName(const QByteArray& text)
{
    // A text that occurs twice in one pipeline finds its own entry the second time and is parsed
    // once.
    if (auto it = prepared_.constFind(text); it != prepared_.constEnd())
        return {*it, false};
    // The counter is not reset when the cache is cleared, so a new name cannot collide with one
    // the server still holds.
    const QByteArray name = "v" + QByteArray::number(++statementsMade_);
    // Entered before the server has seen the Parse; finishPipeline() takes it out again if the
    // Parse fails or is skipped.
    prepared_.insert(text, name);
    return {name, true};
}

void PgConnection::throwLost()
{
    const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    prepared_.clear(); // they die with the session
    throw PgConnectionLost(message.isEmpty() ? QStringLiteral("connection to the database lost") : message);
}

QList<QByteArray> PgConnection::sendPipeline(const QList<PgStatement>& statements)
{
    // Counts every statement as new: 510 cached plus 3 to send makes 513 and drops them all. This
    // must come before pipeline mode, where PQexec is refused, and before names are looked up, or
    // they would point to dropped statements. A failed transaction would reject DEALLOCATE, so the
    // cache may grow past the limit until it ends.
    if (prepared_.size() + statements.size() > kMaxPrepared && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
        execScript(QStringLiteral("DEALLOCATE ALL"));
        prepared_.clear();
    }
    ++roundTrips_;
    if (PQenterPipelineMode(conn_) != 1)
        throwLost();
    // Per statement: the text whose Parse went with it (empty when already prepared).
    QList<QByteArray> parsed;
    for (const PgStatement& statement : statements) {
        const QByteArray text = statement.sql.toUtf8();
        const auto [name, fresh] = statementName(text);
        if (fresh && !PQsendPrepare(conn_, name.constData(), text.constData(), int(statement.params.size()), nullptr))
            throwLost();
        // Keeps one entry per statement, in order: finishPipeline() reads from it whether one or
        // two commands were sent for each.
        parsed.append(fresh ? text : QByteArray());
        // Owns the UTF-8 bytes the pointers refer to, so it has to live until the send call below
        // has copied them.
        QList<QByteArray> values;
        std::vector<const char*> pointers;
        values.reserve(statement.params.size());
        pointers.reserve(size_t(statement.params.size()));
        for (const auto& p : statement.params) {
            values.append(p ? p->toUtf8() : QByteArray());
            // A null pointer is SQL NULL; an empty string still has a valid pointer and stays an
            // empty string.
            pointers.push_back(p ? values.last().constData() : nullptr);
        }
        if (!PQsendQueryPrepared(conn_, name.constData(), int(pointers.size()), pointers.empty() ? nullptr : pointers.data(),
                                 nullptr, nullptr, 0))
            throwLost();
    }
    // The sync is the end mark collectAvailable() looks for, and the point where the server
    // resumes after a failed statement.
    if (PQpipelineSync(conn_) != 1)
        throwLost();
    return parsed;
}

bool PgConnection::collectAvailable(std::vector<PGresult*>& collected)
{
    // PQgetResult would block while libpq is busy, so the loop stops there and the caller waits
    // for more input.
    while (!PQisBusy(conn_)) {
        PGresult* result = PQgetResult(conn_);
        // A null normally just ends a command. On a broken connection no sync will follow, so
        // waiting for one would not end.
        if (!result && PQstatus(conn_) == CONNECTION_BAD) {
            clearAll(collected);
            throwLost();
        }
        // Nulls are kept too, since finishPipeline() needs them as separators between commands.
        collected.push_back(result);
        if (result && PQresultStatus(result) == PGRES_PIPELINE_SYNC)
            return true;
    }
    return false;
}

void PgConnection::clearAll(std::vector<PGresult*>& collected)
{
    // Null entries are separators or results already handed out by next().
    for (PGresult* r : collected)
        if (r)
            PQclear(r);
    collected.clear();
}

QList<PgResult> PgConnection::finishPipeline(const QList<QByteArray>& parsed, std::vector<PGresult*>& collected)
{
    // The results come as: per Parse and per statement one result and a null, then the sync.
    size_t at = 0;
    const auto next = [&]() -> PGresult* {
        if (at >= collected.size()) {
            clearAll(collected);
            throwLost();
        }
        // Emptying the slot passes ownership on, so a later clearAll() cannot free the same result
        // twice.
        PGresult* r = collected[at];
        collected[at++] = nullptr; // owned by the caller of next() from here on
        return r;
    };
    const auto endOfCommand = [&] {
        // Drops surplus results of the command, then steps over its null. It stops short of the
        // sync, which is checked at the end.
        while (at < collected.size() && collected[at] && PQresultStatus(collected[at]) != PGRES_PIPELINE_SYNC)
            PQclear(next());
        if (at < collected.size() && !collected[at])
            ++at;
    };
    std::optional<PgError> failure;
    // Returns the result if the command succeeded and null if it failed or was skipped. The first
    // failure is kept rather than thrown, so that the remaining results are still consumed.
    const auto take = [&](PGresult* result) -> PGresult* {
        if (!result) {
            clearAll(collected);
            throwLost();
        }
        answered_ = true;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_ABORTED || (failure && status == PGRES_FATAL_ERROR)) {
            PQclear(result);
            return nullptr;
        }
        try {
            return checked(conn_, result);
        } catch (const PgConnectionLost&) {
            // PgConnectionLost derives from PgError and must be caught first. It ends the walk at
            // once, as nothing more can be drained.
            prepared_.clear();
            clearAll(collected);
            throw;
        } catch (const PgError& e) {
            failure = e;
            return nullptr;
        }
    };
    QList<PgResult> results;
    results.reserve(parsed.size());
    // A single new statement gives five entries: Parse result, null, query result, null, sync. If
    // its Parse fails, the query result arrives as aborted and the text leaves the cache.
    for (const QByteArray& text : parsed) {
        if (!text.isEmpty()) {
            PGresult* prepared = take(next());
            endOfCommand();
            if (prepared)
                PQclear(prepared);
            else
                prepared_.remove(text); // never made: parse it again next time
        }
        PGresult* result = take(next());
        endOfCommand();
        results.append(result ? PgResult(result) : PgResult());
    }
    PGresult* sync = at < collected.size() ? next() : nullptr;
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    clearAll(collected);
    // libpq leaves pipeline mode only when everything including the sync has been consumed.
    if (!synced || PQexitPipelineMode(conn_) != 1)
        throwLost();
    // Thrown only now, with the connection back in normal mode, so the caller can go on using it,
    // for example to roll back.
    if (failure) {
        // A plan cached before the tables changed shape cannot be used again.
        if (failure->sqlState() == QLatin1String("0A000") && failure->message().contains(QLatin1String("cached plan")))
            prepared_.clear(); // made again under new names; the old ones go at the next DEALLOCATE
        throw *failure;
    }
    return results;
}

QList<PgResult> PgConnection::pipeline(const QList<PgStatement>& statements)
{
    const QList<QByteArray> parsed = sendPipeline(statements);
    std::vector<PGresult*> collected;
    // A blocking connection: PQconsumeInput waits for nothing, so wait on the socket ourselves.
    while (!collectAvailable(collected)) {
        // throwLost() does not return, so the results collected so far have to be freed before it.
        if (PQsocket(conn_) < 0 || !waitReadable() || PQconsumeInput(conn_) == 0) {
            clearAll(collected);
            throwLost();
        }
    }
    return finishPipeline(parsed, collected);
}

// Takes the statements by value: the coroutine may outlive the caller's list across its
// suspensions.
QCoro::Task<QList<PgResult>> PgConnection::pipelineAsync(QList<PgStatement> statements)
{
    if (!PQisnonblocking(conn_))
        PQsetnonblocking(conn_, 1);
    const QList<QByteArray> parsed = sendPipeline(statements);
    if (!readNotifier_) {
        readNotifier_ = std::make_unique<QSocketNotifier>(PQsocket(conn_), QSocketNotifier::Read);
        writeNotifier_ = std::make_unique<QSocketNotifier>(PQsocket(conn_), QSocketNotifier::Write);
    }
    // Whatever did not fit the socket's buffer goes out as it drains.
    for (int pending = PQflush(conn_); pending != 0; pending = PQflush(conn_)) {
        // PQflush gives 0 when all is sent, 1 when data is left and -1 on failure.
        if (pending < 0)
            throwLost();
        // Enabled just while awaited, because a socket with room in its buffer would keep firing.
        writeNotifier_->setEnabled(true);
        co_await qCoro(writeNotifier_.get(), &QSocketNotifier::activated);
        writeNotifier_->setEnabled(false);
        // Reads while still writing: a server blocked on sending its results would stop taking our
        // statements, and both sides would wait forever.
        if (PQconsumeInput(conn_) == 0)
            throwLost();
    }
    writeNotifier_->setEnabled(false);
    std::vector<PGresult*> collected;
    while (!collectAvailable(collected)) {
        readNotifier_->setEnabled(true);
        co_await qCoro(readNotifier_.get(), &QSocketNotifier::activated);
        readNotifier_->setEnabled(false);
        if (PQconsumeInput(conn_) == 0) {
            clearAll(collected);
            throwLost();
        }
    }
    readNotifier_->setEnabled(false);
    co_return finishPipeline(parsed, collected);
}

bool PgConnection::waitReadable() const
{
    pollfd descriptor{PQsocket(conn_), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&descriptor, 1, -1);
        // Also true for a hangup or socket error; PQconsumeInput then reports it. A signal (EINTR)
        // just repeats the wait.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

void PgConnection::execScript(const QString& sql)
{
    ++roundTrips_;
    // The simple protocol takes several commands at once, stops at the first error and returns the
    // last result.
    PGresult* result = PQexec(conn_, sql.toUtf8().constData());
    PQclear(checked(conn_, result));
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    // A failed block counts, since it still needs a ROLLBACK. A broken connection reports an
    // unknown status and gives false.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

int PgConnection::socket() const { return PQsocket(conn_); }

// Tells the last state libpq saw; it does not ask the server.
bool PgConnection::isOk() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

QString withConnOption(const QString& conninfo, const QString& key, const QString& value)
{
    const auto quoted = [](const QString& v) {
        QString escaped = v;
        // Backslashes go first: it's becomes it\'s. In the other order the backslash added for the
        // quote would itself be doubled, and the quote would end the value.
        escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
        return QStringLiteral("'%1'").arg(escaped);
    };
    // Rebuilt in key='value' form, so URIs and keyword strings are both accepted.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!options) {
        const QString message = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("invalid connection string");
        PQfreemem(error);
        throw PgError(message, QStringLiteral("08001"));
    }
    QStringList parts;
    // The array lists every option libpq knows, set or not, and ends at a null keyword. With key
    // dbname and value x, "host=db dbname=a" becomes "host='db' dbname='x'".
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        const QString keyword = QString::fromUtf8(o->keyword);
        if (keyword != key && o->val && *o->val)
            parts << keyword + QLatin1Char('=') + quoted(QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    parts << key + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(' '));
}

} // namespace vantorel::devserver
