/*
 * Keeps a live, ordered copy of a table's rows and emits it as a JSON array. A listening creates a
 * StreamRun, which opens a channel, waits for its subscribed signal, reads the rows over REST and
 * then merges incoming changes by primary key. Changes that arrive during a read wait in waiting_
 * or, for a view, set readAgain_, and a generation number lets the result of a superseded read be
 * dropped. The run lives while the closure that cancels it, or a read in flight, holds it; the
 * signal handlers have only weak pointers.
 */
#include "backend/realtime/table_stream.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_channel.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/json.h"
#include "core/log.h"

#include <QDateTime>
#include <algorithm>
#include <memory>

namespace vantorel::backend {

namespace {

// A column missing from the row yields an undefined value, which counts as null here.
bool isNullish(const QJsonValue& v) { return v.isNull() || v.isUndefined(); }

// null sorts as the largest value: last ascending, first descending, as the REST default.
int compareValues(const QJsonValue& a, const QJsonValue& b)
{
    if (isNullish(a) || isNullish(b))
        return isNullish(a) == isNullish(b) ? 0 : isNullish(a) ? 1 : -1;
    if (a.isDouble() && b.isDouble())
        return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    if (a.isString() && b.isString())
        return a.toString().compare(b.toString());
    // Two booleans, arrays or objects tie, so the stable sort leaves them in the order they had.
    return 0;
}

std::optional<qint64> instant(const QString& text)
{
    // The length test comes first so that indexes 4 and 10 exist; 2024-05-01T12:00:00 has exactly
    // 19 characters. Plain dates and other text give no instant.
    if (text.size() < 19 || text[4] != QLatin1Char('-') || text[10] != QLatin1Char('T'))
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Counting from the epoch removes the offset: 2024-05-01T12:00:00+02:00 and
    // 2024-05-01T10:00:00Z give the same number.
    return moment.isValid() ? std::optional<qint64>(moment.toMSecsSinceEpoch()) : std::nullopt;
}

// Whether a row's value equals a filter value in its REST text form.
bool valueMatches(const QJsonValue& value, const QString& text)
{
    if (value.isBool())
        return text == (value.toBool() ? QLatin1String("true") : QLatin1String("false"));
    if (value.isDouble()) {
        // Integers compare as 64-bit numbers because doubles merge neighbours above 2^53. A text
        // such as 42.0 does not parse as an integer and falls through to the double comparison,
        // where it equals 42.
        if (json::isInteger(value)) {
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (ok)
                return n == value.toInteger();
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok && d == value.toDouble();
    }
    if (value.isString()) {
        const QString s = value.toString();
        if (s == text)
            return true;
        const auto a = instant(s), b = instant(text); // the same moment written with another offset
        return a && b && *a == *b;
    }
    // Null, missing, array and object values match no filter text.
    return false;
}

// A value in a change filter is taken literally unless it is wrapped in double quotes.
QString filterLiteral(const QString& text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslashes just added. The three characters "a" come out as "\"a\"".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// One listening: its channel, its list, and the read under way.
class StreamRun : public std::enable_shared_from_this<StreamRun> {
public:
    StreamRun(RealtimeClient& client, QString table, TableStreamOptions options, state::StreamSink<QJsonArray> sink)
        : client_(&client), table_(std::move(table)), options_(std::move(options)), sink_(std::move(sink))
    {
    }

    void start(int topicNumber);
    void cancel();

    static QCoro::Task<> read(std::shared_ptr<StreamRun> run, QueryBuilder query, int generation);

private:
    void reload();
    void readDone(int generation, const QJsonArray& rows);
    void readFailed(int generation, const Error& error);
    void received(const PostgresChange& change);
    bool apply(const PostgresChange& change); // whether the list changed
    bool matches(const QJsonObject& row) const;
    bool hasKey(const QJsonObject& row) const;
    bool sameKey(const QJsonObject& a, const QJsonObject& b) const;
    bool holds(const QJsonObject& key) const; // a row of the list has this key
    bool removeRow(const QJsonObject& key);
    void sortRows();
    void emitRows();

    QPointer<RealtimeClient> client_;
    QString table_;
    TableStreamOptions options_;
    state::StreamSink<QJsonArray> sink_;
    QPointer<RealtimeChannel> channel_;
    // May hold more rows than the limit after inserts; emitRows cuts the surplus.
    QList<QJsonObject> rows_;
    QList<PostgresChange> waiting_; // arrived before the read under way finished
    bool reading_ = true;           // until the first read is done, changes wait
    bool readAgain_ = false;        // a view's base table changed while it was read
    // Number of the latest read; a result that carries another number is ignored.
    int generation_ = 0;
    bool cancelled_ = false;
};

void StreamRun::start(int topicNumber)
{
    PostgresChangesBinding binding;
    binding.table = options_.changeSource.isEmpty() ? table_ : options_.changeSource;
    binding.filter = TableStream::bindingFilter(options_);
    channel_ = client_->channel(QStringLiteral("public:%1:%2").arg(binding.table).arg(topicNumber), {binding});
    // weak_from_this needs a shared_ptr owner, so start cannot be called from the constructor. The
    // handlers lock this pointer on each signal, so the channel does not keep an ended run alive.
    const std::weak_ptr<StreamRun> weak = weak_from_this();
    QObject::connect(channel_, &RealtimeChannel::subscribed, channel_, [weak] {
        if (auto run = weak.lock())
            run->reload();
    });
    QObject::connect(channel_, &RealtimeChannel::changeReceived, channel_, [weak](const PostgresChange& change) {
        if (auto run = weak.lock())
            run->received(change);
    });
    QObject::connect(channel_, &RealtimeChannel::failed, channel_, [weak](const QString& message) {
        if (auto run = weak.lock())
            run->sink_.addError(Error(message, QStringLiteral("realtime")));
    });
    // Subscribing comes after the connections so that no signal of the join is missed; the
    // subscribed signal is what triggers the first read.
    channel_->subscribe();
}

void StreamRun::cancel()
{
    cancelled_ = true;
    // Makes a read still in flight stale, so its result is dropped when it resumes.
    ++generation_;
    if (channel_)
        channel_->unsubscribe();
    channel_.clear();
}

void StreamRun::reload()
{
    if (cancelled_ || !client_)
        return;
    QueryBuilder query = client_->backend().from(table_).select(options_.columns);
    if (options_.eq)
        query = query.eq(options_.eq->column, options_.eq->value);
    if (options_.order)
        query = query.order(options_.order->column, {.ascending = options_.order->ascending});
    if (options_.limit)
        query = query.limit(*options_.limit);
    // The flags are set before the call because a QCoro task runs at once up to its first
    // suspension; set afterwards, they could overwrite what readDone left. The returned task may
    // be discarded, as the coroutine carries on without it.
    reading_ = true;
    readAgain_ = false;
    read(shared_from_this(), std::move(query), ++generation_);
}

// The parameters are taken by value so that they live in the coroutine frame: the shared pointer
// keeps the run alive across the co_await, and references could dangle there.
QCoro::Task<> StreamRun::read(std::shared_ptr<StreamRun> run, QueryBuilder query, int generation)
{
    std::optional<QJsonArray> rows;
    try {
        rows = co_await query.execute();
    } catch (const Error& e) {
        run->readFailed(generation, e);
    } catch (const std::exception& e) {
        run->readFailed(generation, Error(QString::fromUtf8(e.what())));
    }
    // Runs outside the try block, so an exception thrown while the rows are applied is not
    // reported as a failed read.
    if (rows)
        run->readDone(generation, *rows);
}

void StreamRun::readDone(int generation, const QJsonArray& rows)
{
    if (cancelled_ || generation != generation_)
        return;
    rows_.clear();
    for (const QJsonValue& row : rows)
        rows_.append(row.toObject());
    reading_ = false;
    // Only a view's stream sets this flag. The rows just read may predate the change, so they are
    // not emitted and a new read starts.
    if (readAgain_) {
        reload();
        return;
    }
    // The queue is emptied before its changes are replayed. A change that the read already
    // included replaces its row by key instead of adding a second one.
    const QList<PostgresChange> waiting = std::exchange(waiting_, {});
    for (const PostgresChange& change : waiting)
        apply(change); // the list is emitted below in any case
    sortRows();
    emitRows();
}

void StreamRun::readFailed(int generation, const Error& error)
{
    // The failure of a superseded read is dropped too, since the newer read reports its own
    // outcome.
    if (cancelled_ || generation != generation_)
        return;
    reading_ = false;
    waiting_.clear(); // the next subscription reads the list afresh
    vlog::warn("[TableStream] reading ", table_, " failed: ", error.message());
    sink_.addError(error);
}

void StreamRun::received(const PostgresChange& change)
{
    if (cancelled_)
        return;
    if (!options_.changeSource.isEmpty()) {
        // A delete of a row the list does not hold changes nothing in it.
        if (change.eventType == QLatin1String("DELETE") && !reading_ && !holds(change.oldRecord))
            return;
        // A flag is enough here: however many changes arrive during one read, they cause a single
        // further read when it ends.
        if (reading_)
            readAgain_ = true;
        else
            reload();
        return;
    }
    if (reading_) {
        waiting_.append(change);
        return;
    }
    const qsizetype before = rows_.size();
    if (!apply(change))
        return; // not a row of this list
    // Only a list that was full and has dropped below the limit is read again. With limit 10,
    // going from 10 rows to 9 reloads; going from 11 held rows to 10 does not, because the surplus
    // row fills the gap.
    if (options_.limit && before >= *options_.limit && rows_.size() < *options_.limit) {
        reload(); // rows beyond the limit may now belong in the list
        return;
    }
    sortRows();
    emitRows();
}

bool StreamRun::apply(const PostgresChange& change)
{
    if (change.eventType == QLatin1String("DELETE"))
        return removeRow(change.oldRecord);
    const QJsonObject& row = change.newRecord;
    if (!hasKey(row))
        return false;
    bool changed = false;
    // An update of the key itself: the row under its old key goes.
    if (change.eventType == QLatin1String("UPDATE") && hasKey(change.oldRecord) && !sameKey(change.oldRecord, row))
        changed = removeRow(change.oldRecord);
    // removeRow stands first so that it runs even when the old key's row has already gone; with
    // the operands swapped, a true changed would skip it.
    if (!matches(row))
        return removeRow(row) || changed;
    for (QJsonObject& existing : rows_) {
        if (sameKey(existing, row)) {
            existing = row;
            return true;
        }
    }
    // New rows go to the end; sortRows moves them into place, or they stay last when the stream
    // has no order.
    rows_.append(row);
    return true;
}

bool StreamRun::matches(const QJsonObject& row) const
{
    return !options_.eq || valueMatches(row.value(options_.eq->column), options_.eq->value.text());
}

bool StreamRun::hasKey(const QJsonObject& row) const
{
    for (const QString& column : options_.primaryKey)
        if (isNullish(row.value(column)))
            return false;
    // Without key columns sameKey would hold for any two rows and a delete would empty the list,
    // so such a row counts as having no key.
    return !options_.primaryKey.isEmpty();
}

bool StreamRun::sameKey(const QJsonObject& a, const QJsonObject& b) const
{
    for (const QString& column : options_.primaryKey)
        if (!json::equal(a.value(column), b.value(column)))
            return false;
    return true;
}

bool StreamRun::holds(const QJsonObject& key) const
{
    return hasKey(key) && std::any_of(rows_.begin(), rows_.end(), [&](const QJsonObject& row) { return sameKey(row, key); });
}

bool StreamRun::removeRow(const QJsonObject& key)
{
    if (!hasKey(key))
        return false;
    // False when nothing was removed, which lets received skip the emission for a delete of a row
    // the list does not hold.
    return rows_.removeIf([&](const QJsonObject& row) { return sameKey(row, key); }) > 0;
}

void StreamRun::sortRows()
{
    if (!options_.order)
        return;
    const QString column = options_.order->column;
    const bool ascending = options_.order->ascending;
    std::stable_sort(rows_.begin(), rows_.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        const int c = compareValues(a.value(column), b.value(column));
        // Descending tests c > 0 instead of reversing the sorted list, so tied rows keep their
        // order in both directions and nulls come first.
        return ascending ? c < 0 : c > 0;
    });
}

void StreamRun::emitRows()
{
    QJsonArray list;
    // Only the emitted copy is cut to the limit; rows_ keeps the surplus to fill later gaps.
    const qsizetype count = options_.limit ? std::min<qsizetype>(rows_.size(), qsizetype(*options_.limit)) : rows_.size();
    for (qsizetype i = 0; i < count; ++i)
        list.append(rows_[i]);
    sink_.add(list);
}

} // namespace

QString TableStream::bindingFilter(const TableStreamOptions& options)
{
    // With primary key id, a filter on status yields no binding filter; changes to the whole table
    // arrive and matches sorts them out.
    if (!options.eq || !options.changeSource.isEmpty() || !options.primaryKey.contains(options.eq->column))
        return {};
    return options.eq->column + QStringLiteral("=eq.") + filterLiteral(options.eq->value.text());
}

TableStream::TableStream(RealtimeClient& client, QString table, TableStreamOptions options)
    : state::Stream<QJsonArray>([client = QPointer<RealtimeClient>(&client), table = std::move(table),
                                 options = std::move(options)](state::StreamSink<QJsonArray> sink) -> std::function<void()> {
          // The stream may outlive the client, so the guarded pointer is checked when listening
          // begins.
          if (!client)
              throw Error(QStringLiteral("The realtime client is gone"), QStringLiteral("realtime"));
          // Table and options are copied into the run, so listenings share no state. The topic
          // number keeps their channels apart, as in public:orders:0 and public:orders:1.
          auto run = std::make_shared<StreamRun>(*client, table, options, std::move(sink));
          run->start(client->nextTopicNumber());
          // This closure owns the run between reads; releasing it lets the run be destroyed.
          return [run] { run->cancel(); };
      })
{
}

state::Stream<QJsonObject> TableStream::single(QString notFoundMessage) const
{
    // The copy lets the new stream outlive this object; it still listens through the same table,
    // options and client.
    const state::Stream<QJsonArray> rows = *this;
    return state::Stream<QJsonObject>([rows, notFoundMessage](state::StreamSink<QJsonObject> sink) -> std::function<void()> {
        // Copies of the returned std::function share this one subscription, so cancelling through
        // any of them ends the listening to the list.
        auto listening = std::make_shared<state::StreamSubscription>(rows.listen(
            [sink, notFoundMessage](const QJsonArray& list) {
                if (list.isEmpty())
                    sink.addError(Error(notFoundMessage, QStringLiteral("not_found")));
                else
                    sink.add(list.first().toObject());
            },
            [sink](const Error& error) { sink.addError(error); }));
        return [listening] { listening->cancel(); };
    });
}

} // namespace vantorel::backend
