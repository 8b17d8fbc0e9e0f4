// The realtime socket as the server speaks it, frame by frame: join replies
// and their ids, filters, what deletes carry, row security and column rights
// per subscriber, access-token updates and expiry, heartbeats, leaves,
// rejoins, refused sockets and the idle timeout.
//
// "Not delivered" is shown without waiting for a silence: changes reach a
// socket in commit order, so once a later change (a sentinel row) has
// arrived, an earlier one that was due would have arrived before it.

#include "core/json.h"
#include "devserver/realtime/realtime_service.h"
#include "devserver/realtime/realtime_socket.h"
#include "support/backend/backend_harness.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <algorithm>
#include <tuple>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Speaks the Phoenix channel protocol to the server over a QWebSocket while rows are changed
// through SQL, and compares the frames that arrive. RawSocket stores incoming frames in `unread`;
// frameOf(), replyTo() and change() describe a frame, and take() waits for it and removes it.
// join() covers the usual opening: phx_join, its reply, then the system frame of the subscription.
// The harness and two users are shared, while init() empties the rt_ tables. These differ by
// design: rt_items has row security and an unreadable note column, rt_plain records the key of old
// rows, and rt_full the whole old row.
const char* const kFixture = R"sql(
create table public.rt_items (
  id bigserial primary key,
  owner uuid not null references auth.users (id) on delete cascade,
  list_id int not null,
  title text not null,
  note text
);
alter table public.rt_items enable row level security;
create policy rt_items_owner on public.rt_items for all to authenticated
  using (owner = auth.uid()) with check (owner = auth.uid());
revoke select on public.rt_items from authenticated;
grant select (id, owner, list_id, title) on public.rt_items to authenticated;
alter table public.rt_items replica identity full;

create table public.rt_plain (id int primary key, label text, n int, at timestamptz);
create table public.rt_full (id int primary key, label text);
alter table public.rt_full replica identity full;
create table public.rt_sentinel (id serial primary key);
create schema rt_closed;
grant usage on schema rt_closed to anon, authenticated;
create table rt_closed.secrets (id int primary key, secret text);
revoke all on rt_closed.secrets from anon;
alter publication supabase_realtime add table public.rt_items, public.rt_plain, public.rt_full, public.rt_sentinel;
)sql";

// A client socket that keeps every frame it receives until a test takes it.
// With arrays it speaks 2.0.0 frames [join_ref, ref, topic, event, payload];
// each received one is kept as the object of its parts (with "join_ref"), and
// "wasArray" tells how it came.
class RawSocket {
public:
    // Returns once the socket is connected or closed, or after five seconds. A refused socket
    // therefore does not fail here; the test has to look at isOpen() or `closed`.
    explicit RawSocket(const QUrl& url, bool arrays = false) : arrays_(arrays)
    {
        // The handlers are attached before open(), so neither an early frame nor an early
        // disconnect is missed. They capture `this`, so the object has to stay where it was built.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            // Frames of 1.0.0 are objects and are kept unchanged, without "wasArray". Text that is
            // not JSON is kept as an empty object, which the matchers below do not accept.
            if (!document.isArray()) {
                unread.append(document.object());
                return;
            }
            // Turning the array into an object lets the same matchers serve both versions.
            // Positions missing from a short array read as undefined, and wasArray is then false
            // because the size is not 5.
            const QJsonArray a = document.array();
            unread.append(QJsonObject{{QStringLiteral("join_ref"), a.at(0)}, {QStringLiteral("ref"), a.at(1)},
                                      {QStringLiteral("topic"), a.at(2)}, {QStringLiteral("event"), a.at(3)},
                                      {QStringLiteral("payload"), a.at(4)}, {QStringLiteral("wasArray"), a.size() == 5}});
        });
        // Set once and never cleared, so a test can still see a close that happened while the
        // constructor was waiting.
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
        socket_.open(url);
        // Without the check of `closed`, a refused socket would use up the whole five seconds.
        waitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState || closed; }, 5000);
    }

    // Tells the present state, so it turns false again when the server closes the socket.
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    void send(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref, const QString& joinRef = {})
    {
        // The version is chosen by the constructor's flag and not read from the URL; a test that
        // opens a 2.0.0 URL has to pass true as well.
        if (arrays_) {
            // An array has a fixed place for each part, so a missing join_ref is sent as null; the
            // object form below leaves the key out instead.
            const QJsonArray frame{joinRef.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(joinRef), ref, topic, event, payload};
            socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
            return;
        }
        QJsonObject frame{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), event}, {QStringLiteral("payload"), payload},
                          {QStringLiteral("ref"), ref}};
        if (!joinRef.isEmpty())
            frame.insert(QStringLiteral("join_ref"), joinRef);
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    // The first unread frame `match` accepts, no longer unread; {} when none came in time.
    QJsonObject take(const std::function<bool(const QJsonObject&)>& match, int timeoutMs = 5000)
    {
        // Stays empty when the time runs out. Reading keys of an empty object gives empty values,
        // so the caller's comparison fails instead of crashing.
        QJsonObject found;
        waitFor([&] {
            // Searches from the oldest frame and leaves those that do not match in place. Tests
            // may therefore take a reply and a system frame in either order, and repeated calls
            // with one matcher return frames in order of arrival.
            for (qsizetype i = 0; i < unread.size(); ++i) {
                if (match(unread[i])) {
                    // Returning at once matters: takeAt() shifts the later frames, so the index no
                    // longer fits.
                    found = unread.takeAt(i);
                    return true;
                }
            }
            return false;
        }, timeoutMs);
        return found;
    }

    // Public because some tests look through the frames without taking them.
    QList<QJsonObject> unread;
    bool closed = false;

private:
    bool arrays_ = false;
    // Declared last and so destroyed first: a signal sent while it is being destroyed still finds
    // `unread` and `closed` alive.
    QWebSocket socket_;
};

auto frameOf(const QString& topic, const QString& name)
{
    // Captures copies, so the matcher stays valid after the strings it was made from are gone.
    return [=](const QJsonObject& f) {
        return f.value(QStringLiteral("topic")).toString() == topic && f.value(QStringLiteral("event")).toString() == name;
    };
}
// Matches on the ref alone and not on the topic, so a test has to give each message on one socket
// a ref of its own.
auto replyTo(const QString& ref)
{
    return [=](const QJsonObject& f) {
        return f.value(QStringLiteral("event")).toString() == QLatin1String("phx_reply") && f.value(QStringLiteral("ref")).toString() == ref;
    };
}
// A change of `table` on `topic`.
auto change(const QString& topic, const QString& table)
{
    // Topics often carry two tables, the one under test and rt_sentinel; the table name tells
    // their changes apart. A frame without these keys yields an empty string and does not match.
    return [=](const QJsonObject& f) {
        return frameOf(topic, QStringLiteral("postgres_changes"))(f) &&
               f[QStringLiteral("payload")][QStringLiteral("data")][QStringLiteral("table")].toString() == table;
    };
}

// The schema is always public here; hostileJoins_data() overwrites it for its closed schema.
QJsonObject binding(const QString& eventName, const QString& table, const QString& filter = {})
{
    QJsonObject b{{QStringLiteral("event"), eventName}, {QStringLiteral("schema"), QStringLiteral("public")}, {QStringLiteral("table"), table}};
    // Left out when empty, because the server echoes a binding as it was sent and the test
    // compares the echo exactly.
    if (!filter.isEmpty())
        b.insert(QStringLiteral("filter"), filter);
    return b;
}

QJsonObject joinPayload(const QJsonArray& bindings, const QString& token = {})
{
    QJsonObject payload{{QStringLiteral("config"), QJsonObject{{QStringLiteral("postgres_changes"), bindings}}}};
    // Without a token the join names none of its own, and only the key in the socket's URL says
    // who is asking.
    if (!token.isEmpty())
        payload.insert(QStringLiteral("access_token"), token);
    return payload;
}

// Like ids() below, gives an empty value for the empty frame of a take() that timed out, so a
// missing change shows up as a failed comparison.
QJsonObject data(const QJsonObject& frame) { return frame[QStringLiteral("payload")][QStringLiteral("data")].toObject(); }
QJsonArray ids(const QJsonObject& frame) { return frame[QStringLiteral("payload")][QStringLiteral("ids")].toArray(); }
// Makes a typed object inside round brackets. In a QCOMPARE, a bare braced list would be split at
// its commas by the preprocessor.
QJsonObject obj(std::initializer_list<QPair<QString, QJsonValue>> items) { return QJsonObject(items); }

} // namespace

// Each slot opens sockets of its own, so channels and unread frames do not carry over. The
// database does: the public.boards family of tables is not covered by init(), and the slots that
// use it clear it themselves.
class RealtimeSocketTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Created once in initTestCase(). Their ids are the owners in the row security tests and their
    // tokens the identities of the subscribers.
    TestUser userA, userB;
    // Counts up for the whole run and also numbers the addresses of the extra users, so neither
    // topics nor addresses repeat.
    int topicCount = 0;

    // The key travels in the query, as does the protocol version. The scheme is swapped because
    // the harness gives an http address and QWebSocket needs ws.
    QUrl socketUrl(const Secret& key, const QString& vsn = QStringLiteral("1.0.0")) const
    {
        QString base = harness->baseUrl();
        base.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        return QUrl(base + QStringLiteral("/realtime/v1/websocket?apikey=") + key.reveal() + QStringLiteral("&vsn=") + vsn);
    }

    // The first call gives realtime:test:1. The prefix is required: joinRefusals() shows that a
    // topic without it is refused.
    QString freshTopic() { return QStringLiteral("realtime:test:%1").arg(++topicCount); }

    // Joins and returns the ids of the reply, or an empty list when the join or the subscription failed.
    QJsonArray join(RawSocket& socket, const QString& topic, const QJsonArray& bindings, const QString& token = {}, const QString& ref = QStringLiteral("1"))
    {
        // The ref of the join doubles as its join_ref, and later messages on the channel name it
        // again. Tests that use the default therefore pass 1 as joinRef afterwards.
        socket.send(topic, QStringLiteral("phx_join"), joinPayload(bindings, token), ref, ref);
        const QJsonObject reply = socket.take(replyTo(ref));
        // Waits for the system frame even when the reply was an error, so a refused join can cost
        // the full timeout here. Tests of refusals send phx_join themselves.
        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")));
        if (reply[QStringLiteral("payload")][QStringLiteral("status")].toString() != QLatin1String("ok") ||
            system[QStringLiteral("payload")][QStringLiteral("status")].toString() != QLatin1String("ok"))
            return {};
        QJsonArray out;
        // The ids keep the order of the bindings, so the first id belongs to the first binding
        // passed in.
        for (const QJsonValue& entry : reply[QStringLiteral("payload")][QStringLiteral("response")][QStringLiteral("postgres_changes")].toArray())
            out.append(entry[QStringLiteral("id")]);
        return out;
    }

    // For statements whose result does not matter; where a test needs a returned id it calls
    // harness->sql() directly.
    void sql(const QString& statement, const devserver::PgParams& params = {}) { harness->sql(statement, params); }

private slots:
    void initTestCase()
    {
        // As a failed initTestCase() stops the run, later slots may use the harness without
        // checking it.
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromUtf8(kFixture), .secrets = {}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        userA = harness->createUser(QStringLiteral("a@example.com"));
        userB = harness->createUser(QStringLiteral("b@example.com"));
    }

    void init()
    {
        // Runs before each slot and before each data row. The sequences are not restarted, so ids
        // of rt_items keep rising and the tests read them back with returning.
        sql(QStringLiteral("truncate rt_items, rt_plain, rt_full, rt_sentinel"));
    }

    void joinEchoesBindingsAndRoutesByIds()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        QVERIFY(socket.isOpen());
        // A fixed topic instead of freshTopic(), because the system frame below has to name the
        // channel by what follows the realtime: prefix.
        const QString topic = QStringLiteral("realtime:public:rt_plain:0");
        // The first binding takes inserts with n = 1 and the second takes everything, so the ids
        // in a change show which of the two matched.
        const QJsonArray bindings{binding(QStringLiteral("INSERT"), QStringLiteral("rt_plain"), QStringLiteral("n=eq.1")),
                                  binding(QStringLiteral("*"), QStringLiteral("rt_plain"))};
        socket.send(topic, QStringLiteral("phx_join"), joinPayload(bindings), QStringLiteral("1"), QStringLiteral("1"));

        const QJsonObject reply = socket.take(replyTo(QStringLiteral("1")));
        QCOMPARE(reply[QStringLiteral("topic")].toString(), topic);
        // Frames of 1.0.0 leave out join_ref altogether; arrayFramesOfVersion2() shows the
        // opposite for 2.0.0.
        QVERIFY(!reply.contains(QStringLiteral("join_ref")));
        QCOMPARE(reply[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
        const QJsonArray echoed = reply[QStringLiteral("payload")][QStringLiteral("response")][QStringLiteral("postgres_changes")].toArray();
        QCOMPARE(echoed.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QJsonObject entry = echoed[i].toObject();
            // take() removes the id from the entry, and what is left has to equal the binding that
            // was sent, with nothing added or dropped.
            QVERIFY2(json::isInteger(entry.take(QStringLiteral("id"))), "ids are JSON integers");
            QCOMPARE(entry, bindings[i].toObject());
        }
        const qint64 insertsOfOne = echoed[0][QStringLiteral("id")].toInteger();
        const qint64 everything = echoed[1][QStringLiteral("id")].toInteger();
        // Two bindings of the same table need different ids, or a client could not tell which
        // callback a change is for.
        QVERIFY(insertsOfOne != everything);

        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")));
        QCOMPARE(system[QStringLiteral("payload")].toObject(),
                 obj({{QStringLiteral("extension"), QStringLiteral("postgres_changes")}, {QStringLiteral("status"), QStringLiteral("ok")},
                      {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")}, {QStringLiteral("channel"), QStringLiteral("public:rt_plain:0")}}));
        // isNull() is false for a missing key, so the frame has to carry ref with the value null.
        QVERIFY(system[QStringLiteral("ref")].isNull());

        // n is 1, so the row matches both bindings.
        sql(QStringLiteral("insert into rt_plain values (1, 'a', 1, '2025-01-01T00:00:00Z')"));
        const QJsonObject first = socket.take(change(topic, QStringLiteral("rt_plain")));
        // One frame with two ids, not two frames, and the ids in the order of the bindings. The
        // extra brackets keep the commas of the list away from the macro.
        QCOMPARE(ids(first), (QJsonArray{insertsOfOne, everything}));
        QVERIFY(first[QStringLiteral("ref")].isNull());
        const QJsonObject d = data(first);
        QCOMPARE(d[QStringLiteral("type")].toString(), QStringLiteral("INSERT"));
        QCOMPARE(d[QStringLiteral("schema")].toString(), QStringLiteral("public"));
        // Numbers arrive as JSON numbers, and the timestamp in ISO form with the offset written as
        // +00:00.
        QCOMPARE(d[QStringLiteral("record")].toObject(),
                 obj({{QStringLiteral("id"), 1}, {QStringLiteral("label"), QStringLiteral("a")}, {QStringLiteral("n"), 1},
                      {QStringLiteral("at"), QStringLiteral("2025-01-01T00:00:00+00:00")}}));
        // An insert has no earlier row, so the key is absent rather than null or empty.
        QVERIFY(!d.contains(QStringLiteral("old_record")));
        // For errors it is the other way round: the key has to be there, with null as its value.
        QVERIFY(d.contains(QStringLiteral("errors")) && d[QStringLiteral("errors")].isNull());
        // The types are PostgreSQL's internal names, int4 and not integer, listed in the order of
        // the table's columns.
        QCOMPARE(d[QStringLiteral("columns")].toArray(),
                 (QJsonArray{obj({{QStringLiteral("name"), QStringLiteral("id")}, {QStringLiteral("type"), QStringLiteral("int4")}}),
                             obj({{QStringLiteral("name"), QStringLiteral("label")}, {QStringLiteral("type"), QStringLiteral("text")}}),
                             obj({{QStringLiteral("name"), QStringLiteral("n")}, {QStringLiteral("type"), QStringLiteral("int4")}}),
                             obj({{QStringLiteral("name"), QStringLiteral("at")}, {QStringLiteral("type"), QStringLiteral("timestamptz")}})}));
        // Exactly three digits of a second and a Z for UTC.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                    .match(d[QStringLiteral("commit_timestamp")].toString()).hasMatch());

        // n is 2, so the filter n=eq.1 fails and the id of the unfiltered binding is left alone in
        // the list.
        sql(QStringLiteral("insert into rt_plain values (2, 'b', 2, null)"));
        QCOMPARE(ids(socket.take(change(topic, QStringLiteral("rt_plain")))), (QJsonArray{everything}));

        sql(QStringLiteral("update rt_plain set label = 'c' where id = 1"));
        const QJsonObject update = socket.take(change(topic, QStringLiteral("rt_plain")));
        QCOMPARE(ids(update), (QJsonArray{everything})); // the INSERT binding does not take updates
        // rt_plain has the default replica identity, so the old row consists of its primary key;
        // the former label is not known.
        QCOMPARE(data(update)[QStringLiteral("old_record")].toObject(), obj({{QStringLiteral("id"), 1}}));
        QCOMPARE(data(update)[QStringLiteral("record")][QStringLiteral("label")].toString(), QStringLiteral("c"));
    }

    // The devserver's connections end as in a PostgreSQL restart; rows written
    // before the listener is back still reach the subscriber, in order, and the
    // server's own stale connection is replaced rather than failing.
    void changesWhileTheListenerWasAwayStillArrive()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // The subscription has to be confirmed before the connections are cut, or the rows below
        // would not have been due to this socket.
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("INSERT"), QStringLiteral("rt_plain"))}).isEmpty());

        // A connection of its own to the test database. It leaves itself out of the termination by
        // its own pid and can go on writing while the others are dead.
        devserver::PgConnection outside(devserver::withConnOption(BackendHarness::adminConninfo(), QStringLiteral("dbname"), harness->databaseName()));
        outside.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        // Each row is a commit of its own, which gives the ten changes a fixed order. The casts
        // are there because the one text parameter fills two integer columns.
        for (int i = 1; i <= 10; ++i)
            outside.exec(QStringLiteral("insert into rt_plain values ($1::int, 'away', $1::int, null)"), {QString::number(i)});
        sql(QStringLiteral("insert into rt_plain values (11, 'back', 11, null)")); // through the stale connection

        // Each take() returns the oldest matching frame, so comparing its id with i checks
        // completeness and order together. The ten seconds leave time for the listener to
        // reconnect.
        for (int i = 1; i <= 11; ++i) {
            const QJsonObject frame = socket.take(change(topic, QStringLiteral("rt_plain")), 10000);
            QCOMPARE(data(frame)[QStringLiteral("record")][QStringLiteral("id")].toInt(), i);
        }
        // A listener that catches up after a gap could read a change twice. There is no sentinel
        // here, so the test does wait, for 300 ms.
        QVERIFY(socket.take(change(topic, QStringLiteral("rt_plain")), 300).isEmpty()); // none twice
    }

    // 2.0.0 sockets: every frame both ways is an array; replies and changes
    // name the channel's join; inserts, updates and deletes all arrive.
    void arrayFramesOfVersion2()
    {
        // The version in the URL and the flag have to agree: the URL decides how the server
        // speaks, the flag how this client sends.
        RawSocket socket(socketUrl(harness->anonKey(), QStringLiteral("2.0.0")), true);
        QVERIFY(socket.isOpen());
        const QString topic = freshTopic();
        // rt_full has no row security and full replica identity, so even the delete below carries
        // the complete row.
        socket.send(topic, QStringLiteral("phx_join"), joinPayload({binding(QStringLiteral("*"), QStringLiteral("rt_full"))}),
                    QStringLiteral("3"), QStringLiteral("3"));
        const QJsonObject reply = socket.take(replyTo(QStringLiteral("3")));
        QVERIFY(reply[QStringLiteral("wasArray")].toBool());
        QCOMPARE(reply[QStringLiteral("join_ref")].toString(), QStringLiteral("3"));
        QCOMPARE(reply[QStringLiteral("topic")].toString(), topic);
        QCOMPARE(reply[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
        // The binding's id from the reply; all three changes below have to name it.
        const qint64 id = reply[QStringLiteral("payload")][QStringLiteral("response")][QStringLiteral("postgres_changes")][0][QStringLiteral("id")].toInteger();
        QCOMPARE(socket.take(frameOf(topic, QStringLiteral("system")))[QStringLiteral("payload")][QStringLiteral("status")].toString(),
                 QStringLiteral("ok"));

        // One change at a time: a row changed again before its delivery is sent in its latest version only.
        const QList<std::tuple<QString, QString, QJsonObject>> expected{
            {QStringLiteral("insert into rt_full values (1, 'a')"), QStringLiteral("INSERT"),
             obj({{QStringLiteral("id"), 1}, {QStringLiteral("label"), QStringLiteral("a")}})},
            {QStringLiteral("update rt_full set label = 'b' where id = 1"), QStringLiteral("UPDATE"),
             obj({{QStringLiteral("id"), 1}, {QStringLiteral("label"), QStringLiteral("b")}})},
            {QStringLiteral("delete from rt_full where id = 1"), QStringLiteral("DELETE"),
             obj({{QStringLiteral("id"), 1}, {QStringLiteral("label"), QStringLiteral("b")}})}};
        // Each statement is run only after the frame of the one before it has been taken, which
        // keeps each version of the row the latest one while it is being delivered.
        for (const auto& [statement, type, row] : expected) {
            sql(statement);
            const QJsonObject frame = socket.take(change(topic, QStringLiteral("rt_full")));
            QVERIFY2(frame[QStringLiteral("wasArray")].toBool(), qPrintable(type));
            // Changes are sent without being asked for, so ref is null, yet join_ref still names
            // the join they belong to.
            QCOMPARE(frame[QStringLiteral("join_ref")].toString(), QStringLiteral("3"));
            QVERIFY(frame[QStringLiteral("ref")].isNull());
            QCOMPARE(ids(frame), (QJsonArray{id}));
            QCOMPARE(data(frame)[QStringLiteral("type")].toString(), type);
            // A delete has no new row; its content is in old_record. With label b it is the row as
            // the update before had left it.
            QCOMPARE(data(frame)[type == QLatin1String("DELETE") ? QStringLiteral("old_record") : QStringLiteral("record")].toObject(), row);
        }

        // The heartbeat goes to the topic phoenix and not to a channel, so it is sent without a
        // join_ref and the reply has to give null for it.
        socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("4"));
        const QJsonObject beat = socket.take(replyTo(QStringLiteral("4")));
        QVERIFY(beat[QStringLiteral("wasArray")].toBool());
        QVERIFY(beat[QStringLiteral("join_ref")].isNull());
        QCOMPARE(beat[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));

    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("values"); // of rt_plain (id, label, n, at)
        QTest::addColumn<bool>("delivered");
        QTest::newRow("eq number") << "n=eq.5" << "1, 'x', 5, null" << true;
        QTest::newRow("eq number, other value") << "n=eq.5" << "1, 'x', 6, null" << false;
        // Comparing with null is not true in SQL, so the row is not delivered, although its n is
        // not known to differ either.
        QTest::newRow("eq against null") << "n=eq.5" << "1, 'x', null, null" << false;
        QTest::newRow("neq") << "n=neq.5" << "1, 'x', 6, null" << true;
        // lt and lte are tried on the bound itself, the one value where they differ.
        QTest::newRow("lt at the bound") << "n=lt.5" << "1, 'x', 5, null" << false;
        QTest::newRow("lte at the bound") << "n=lte.5" << "1, 'x', 5, null" << true;
        QTest::newRow("gt") << "n=gt.5" << "1, 'x', 6, null" << true;
        QTest::newRow("gte below") << "n=gte.5" << "1, 'x', 4, null" << false;
        // The spaces after the commas must not become part of the elements.
        QTest::newRow("in with spaces") << "n=in.(1, 5, 9)" << "1, 'x', 5, null" << true;
        QTest::newRow("in, not listed") << "n=in.(1,9)" << "1, 'x', 5, null" << false;
        // The quotes protect the comma: the list has the two elements a,b and c, not three.
        QTest::newRow("in with a quoted element") << "label=in.(\"a,b\",c)" << "1, 'a,b', 1, null" << true;
        QTest::newRow("quoted value") << "label=eq.\"x,y\"" << "1, 'x,y', 1, null" << true;
        // Outside an in list a comma has no meaning, so the value needs no quotes.
        QTest::newRow("unquoted value taken literally") << "label=eq.x,y" << "1, 'x,y', 1, null" << true;
        QTest::newRow("value with a space") << "label=eq.a b" << "1, 'a b', 1, null" << true;
        // As numbers 010 and 10 would be equal. The column is text, so the comparison has to
        // follow the column's type.
        QTest::newRow("text is not numbers") << "label=eq.10" << "1, '010', 1, null" << false;
        // 09:00 at +09:00 is 00:00 UTC, the same moment written differently; a comparison of the
        // texts would miss it.
        QTest::newRow("timestamp with another offset") << "at=eq.2025-01-01T09:00:00+09:00" << "1, 'x', 1, '2025-01-01T00:00:00Z'" << true;
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, values);
        QFETCH(bool, delivered);
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // Both bindings are on one channel, and the sentinel's has no filter, so its change
        // arrives whatever the filter under test does.
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("*"), QStringLiteral("rt_plain"), filter), binding(QStringLiteral("INSERT"), QStringLiteral("rt_sentinel"))}).isEmpty());

        // The row goes in before the sentinel. In the other order the sentinel's arrival would say
        // nothing about it.
        sql(QStringLiteral("insert into rt_plain values (%1)").arg(values));
        sql(QStringLiteral("insert into rt_sentinel default values"));
        QVERIFY(!socket.take(change(topic, QStringLiteral("rt_sentinel"))).isEmpty());
        // The sentinel has arrived, so the change is either in `unread` by now or was not sent; a
        // timeout of 0 is enough.
        QCOMPARE(!socket.take(change(topic, QStringLiteral("rt_plain")), 0).isEmpty(), delivered);
    }

    void invalidFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("unknown column") << "nope=eq.1";
        // The column exists and the operator is known; the value itself cannot be read as an int.
        QTest::newRow("value not of the column's type") << "n=eq.abc";
        QTest::newRow("unsupported operator") << "n=like.x";
        QTest::newRow("no operator") << "n=5";
        QTest::newRow("in without parentheses") << "n=in.1,2";
    }

    void invalidFilters()
    {
        QFETCH(QString, filter);
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // Sent by hand because join() returns an empty list for any failure and would hide the
        // message checked below.
        socket.send(topic, QStringLiteral("phx_join"), joinPayload({binding(QStringLiteral("*"), QStringLiteral("rt_plain"), filter)}),
                    QStringLiteral("1"), QStringLiteral("1"));
        // The join itself succeeds; the subscription reports the error and the channel stays.
        QCOMPARE(socket.take(replyTo(QStringLiteral("1")))[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")))[QStringLiteral("payload")].toObject();
        QCOMPARE(system[QStringLiteral("status")].toString(), QStringLiteral("error"));
        // Just the shared beginning is compared, as the rest differs with the kind of mistake.
        QVERIFY2(system[QStringLiteral("message")].toString().startsWith(QStringLiteral("Error parsing `filter` params: ")),
                 qPrintable(system[QStringLiteral("message")].toString()));
    }

    // A delete passes every filter of its table (the row is gone: no filter or
    // visibility check can tell whether the subscriber could have read it); its
    // old row is what the replica identity recorded, the key only under row security.
    void deletesPassFilters_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QJsonObject>("oldRecord");
        // What is left of row 7 under the default replica identity: its primary key.
        const QJsonObject key = obj({{QStringLiteral("id"), 7}});
        const QJsonObject whole = obj({{QStringLiteral("id"), 7}, {QStringLiteral("label"), QStringLiteral("x")}});
        QTest::newRow("default identity, filter on the key") << "rt_plain" << "id=eq.7" << key;
        // The filter asks for id 8 while row 7 is deleted, and the delete still arrives.
        QTest::newRow("default identity, filter on another key") << "rt_plain" << "id=eq.8" << key;
        QTest::newRow("default identity, filter on another column") << "rt_plain" << "label=eq.x" << key;
        QTest::newRow("full identity, filter matching the old row") << "rt_full" << "label=eq.x" << whole;
        // The old row is fully known here and does not match the filter, yet the delete is
        // delivered as well: deletes are not filtered even where it would be possible.
        QTest::newRow("full identity, filter not matching the old row") << "rt_full" << "label=eq.y" << whole;
    }

    void deletesPassFilters()
    {
        QFETCH(QString, table);
        QFETCH(QString, filter);
        QFETCH(QJsonObject, oldRecord);
        sql(QStringLiteral("insert into %1 (id, label) values (7, 'x')").arg(table));
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // The DELETE binding comes first, so joined.first() is its id. The insert above does not
        // matter, as it was made before the join and this binding takes deletes only.
        const QJsonArray joined = join(socket, topic, {binding(QStringLiteral("DELETE"), table, filter), binding(QStringLiteral("INSERT"), QStringLiteral("rt_sentinel"))});
        QVERIFY(!joined.isEmpty());

        sql(QStringLiteral("delete from %1 where id = 7").arg(table));
        const QJsonObject deleted = socket.take(change(topic, table));
        QCOMPARE(data(deleted)[QStringLiteral("old_record")].toObject(), oldRecord);
        QVERIFY(!data(deleted).contains(QStringLiteral("record")));
        // The sentinel's binding must not be named: it is for another table and another event.
        QCOMPARE(ids(deleted), QJsonArray{joined.first()});
    }

    // Three users: A deletes rows that B could never read, while B listens with
    // one filter per candidate value (A's id, C's id). Every delete reaches both
    // of B's bindings alike and carries the key alone, so neither which binding
    // matched nor the old row tells B whose row it was.
    void deletesTellNothingOfUnreadableRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("A's notice (from B's comment on A's anonymous post)") << "notifications" << "user_id";
        QTest::newRow("who A follows") << "user_follows" << "follower_id";
        QTest::newRow("A's private like of a comment") << "like_comments" << "user_id";
    }

    void deletesTellNothingOfUnreadableRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // A new user for each data row, since the address has to be unique. C stands for the wrong
        // guess in B's two filters.
        const TestUser userC = harness->createUser(QStringLiteral("c%1@example.com").arg(++topicCount));
        // Starts without posts of earlier rows or slots, which init() does not remove.
        sql(QStringLiteral("delete from public.boards"));
        const QString post = harness->sql(QStringLiteral("insert into public.boards (title, board_name, content, creator_id, is_anonymous, anonymous_name) "
                                                         "values ('A''s post', '🆓자유게시판', '[]', $1, true, 'someone') returning id"),
                                          {userA.id}).text(0, 0);
        // Written by B on A's post, so the notice and the like below have a comment to refer to.
        const QString comment = harness->sql(QStringLiteral("insert into public.comments (board_id, creator_id, content) values ($1, $2, 'hi') returning id"),
                                             {post, userB.id}).text(0, 0);
        QString row;
        // The insert names no recipient. The count further down shows that the row has A as its
        // user_id all the same.
        if (table == QLatin1String("notifications"))
            row = harness->sql(QStringLiteral("insert into public.notifications (type, title, body, related_id, target_type, target_id, from_user_id) "
                                              "values ('board_comment', 't', 'b', $1, 'board', $2, $3) returning id"),
                               {comment, post, userB.id}).text(0, 0);
        else if (table == QLatin1String("user_follows"))
            row = harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2) returning id"),
                               {userA.id, userC.id}).text(0, 0);
        else
            row = harness->sql(QStringLiteral("insert into public.like_comments (comment_id, user_id, board_id) values ($1, $2, $3) returning id"),
                               {comment, userA.id, post}).text(0, 0);
        // Checks the setup: unless the column really holds A's id, the filter on that id would not
        // be the true guess and the test would prove nothing.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from public.%1 where %2 = $1").arg(table, column), {userA.id}).text(0, 0), QStringLiteral("1"));

        RawSocket b(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // The same table and event twice, once with A's id and once with C's. Only the first is
        // true of the row, so any difference in the ids delivered would give A away.
        const QJsonArray joined = join(b, topic, {binding(QStringLiteral("DELETE"), table, QStringLiteral("%1=eq.%2").arg(column, userA.id)),
                                                  binding(QStringLiteral("DELETE"), table, QStringLiteral("%1=eq.%2").arg(column, userC.id))},
                                       userB.accessToken.reveal());
        // Both filters have to be accepted, or the comparison of the ids would be about one
        // binding.
        QCOMPARE(joined.size(), 2);

        sql(QStringLiteral("delete from public.%1 where id = $1").arg(table), {row});
        const QJsonObject deleted = b.take(change(topic, table));
        QVERIFY(!deleted.isEmpty());
        // Compares the ids as a set, because their order is not what is tested here.
        const auto sorted = [](const QJsonArray& list) {
            QList<qint64> out;
            for (const QJsonValue& v : list)
                out.append(v.toInteger());
            std::sort(out.begin(), out.end());
            return out;
        };
        QCOMPARE(sorted(ids(deleted)), sorted(joined));
        // The id alone, without the column that was filtered on. It is compared as a string
        // because row holds the text that returning gave back.
        QCOMPARE(data(deleted)[QStringLiteral("old_record")].toObject(), obj({{QStringLiteral("id"), row}}));
        // Removes the user made for this data row, so users do not pile up over the table.
        sql(QStringLiteral("delete from auth.users where id = $1"), {userC.id});
    }

    // Each user sees the changes of their own rows, without the column they
    // may not select; the other user gets nothing of them but a delete's key.
    void rowSecurityPerSubscriber()
    {
        // Two sockets with the same kind of key. What separates them is the access token in each
        // join, and they can share a topic name because channels belong to a socket.
        RawSocket a(socketUrl(harness->anonKey())), b(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        QVERIFY(!join(a, topic, {binding(QStringLiteral("*"), QStringLiteral("rt_items"))}, userA.accessToken.reveal()).isEmpty());
        QVERIFY(!join(b, topic, {binding(QStringLiteral("*"), QStringLiteral("rt_items"))}, userB.accessToken.reveal()).isEmpty());

        // One step at a time: a change whose row has changed again before it
        // is delivered is not sent (its row is no longer the one checked).
        const QString idA = harness->sql(QStringLiteral("insert into rt_items (owner, list_id, title, note) values ($1, 1, 'mine', 'private') returning id"),
                                         {userA.id}).text(0, 0);
        const QJsonObject inserted = data(a.take(change(topic, QStringLiteral("rt_items"))));
        QCOMPARE(inserted[QStringLiteral("type")].toString(), QStringLiteral("INSERT"));
        // note was stored as 'private' but is missing, because select on it is not granted to the
        // authenticated role.
        QCOMPARE(inserted[QStringLiteral("record")].toObject(),
                 obj({{QStringLiteral("id"), idA.toLongLong()}, {QStringLiteral("owner"), userA.id}, {QStringLiteral("list_id"), 1},
                      {QStringLiteral("title"), QStringLiteral("mine")}}));
        // The list of columns must not mention note either; its name alone would tell that the
        // column exists.
        for (const QJsonValue& column : inserted[QStringLiteral("columns")].toArray())
            QVERIFY(column[QStringLiteral("name")].toString() != QLatin1String("note"));

        const QString idB = harness->sql(QStringLiteral("insert into rt_items (owner, list_id, title) values ($1, 1, 'theirs') returning id"),
                                         {userB.id}).text(0, 0);
        const QJsonObject first = data(b.take(change(topic, QStringLiteral("rt_items"))));
        // This is the first change B gets at all, so A's insert, committed earlier, was not sent
        // to B.
        QCOMPARE(first[QStringLiteral("record")][QStringLiteral("id")].toInteger(), idB.toLongLong());

        sql(QStringLiteral("update rt_items set title = 'renamed' where id = $1"), {idA});
        const QJsonObject updated = data(a.take(change(topic, QStringLiteral("rt_items"))));
        QCOMPARE(updated[QStringLiteral("type")].toString(), QStringLiteral("UPDATE"));
        QCOMPARE(updated[QStringLiteral("record")][QStringLiteral("title")].toString(), QStringLiteral("renamed"));
        // rt_items has full replica identity, yet old_record holds the key alone: under row
        // security the rest of the old row is withheld, even from its owner.
        QCOMPARE(updated[QStringLiteral("old_record")].toObject(), obj({{QStringLiteral("id"), idA.toLongLong()}}));

        sql(QStringLiteral("delete from rt_items where id = $1"), {idA});
        QCOMPARE(data(a.take(change(topic, QStringLiteral("rt_items"))))[QStringLiteral("type")].toString(), QStringLiteral("DELETE"));
        // The next change for B after its own insert is already the delete, so the update of A's
        // row was kept from B too.
        const QJsonObject second = data(b.take(change(topic, QStringLiteral("rt_items"))));
        QCOMPARE(second[QStringLiteral("type")].toString(), QStringLiteral("DELETE"));
        // The key of A's row is all that B learns about it.
        QCOMPARE(second[QStringLiteral("old_record")].toObject(), obj({{QStringLiteral("id"), idA.toLongLong()}}));
        // The delete was the last statement and B has received it, so nothing earlier can still be
        // on its way.
        QVERIFY(b.take(change(topic, QStringLiteral("rt_items")), 0).isEmpty());
        QVERIFY(a.take(change(topic, QStringLiteral("rt_items")), 0).isEmpty()); // nothing of B's row
    }

    // A row that becomes visible to B by a later change: B gets that change,
    // never the earlier version of the row it could not see.
    void staleVersionIsNotSent()
    {
        RawSocket b(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        QVERIFY(!join(b, topic, {binding(QStringLiteral("*"), QStringLiteral("rt_items"))}, userB.accessToken.reveal()).isEmpty());
        // B is subscribed but may not see this row yet.
        const QString id = harness->sql(QStringLiteral("insert into rt_items (owner, list_id, title) values ($1, 1, 'secret plan') returning id"),
                                        {userA.id}).text(0, 0);
        // Changes the owner and the title in one statement, so no version exists that B owns and
        // that still has the first title.
        sql(QStringLiteral("update rt_items set owner = $1, title = 'handed over' where id = $2"), {userB.id, id});

        // The first change to arrive has to be the update. An insert here would show B either the
        // old title or a change that was not meant for it.
        const QJsonObject first = data(b.take(change(topic, QStringLiteral("rt_items"))));
        QCOMPARE(first[QStringLiteral("type")].toString(), QStringLiteral("UPDATE"));
        QCOMPARE(first[QStringLiteral("record")][QStringLiteral("title")].toString(), QStringLiteral("handed over"));
        // Serves as the sentinel: if its row is the next one, nothing about the first row came in
        // between.
        sql(QStringLiteral("insert into rt_items (owner, list_id, title) values ($1, 1, 'later')"), {userB.id});
        QCOMPARE(data(b.take(change(topic, QStringLiteral("rt_items"))))[QStringLiteral("record")][QStringLiteral("title")].toString(),
                 QStringLiteral("later"));
    }

    void tokenUpdateChangesRights()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // Bound to inserts, as row security does not hide deletes and they would say nothing about
        // the rights.
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("INSERT"), QStringLiteral("rt_items"))}, userA.accessToken.reveal()).isEmpty());
        // The joinRef 1 is the ref join() used by default; it names the join whose token is
        // replaced.
        socket.send(topic, QStringLiteral("access_token"), obj({{QStringLiteral("access_token"), userB.accessToken.reveal()}}),
                    QStringLiteral("2"), QStringLiteral("1"));
        // Frames are handled in order: once the heartbeat is answered, the token is in use.
        socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("3"));
        QVERIFY(!socket.take(replyTo(QStringLiteral("3"))).isEmpty());

        // A's row is written first. If the old rights were still in force, it would be the first
        // to arrive and the comparison of the owner would fail.
        sql(QStringLiteral("insert into rt_items (owner, list_id, title) values ($1, 1, 'a')"), {userA.id});
        sql(QStringLiteral("insert into rt_items (owner, list_id, title) values ($1, 1, 'b')"), {userB.id});
        QCOMPARE(data(socket.take(change(topic, QStringLiteral("rt_items"))))[QStringLiteral("record")][QStringLiteral("owner")].toString(), userB.id);
        // Neither a late copy of A's row nor a second one of B's.
        QVERIFY(socket.take(change(topic, QStringLiteral("rt_items")), 0).isEmpty());

        // A token that is not valid ends the channel rather than keeping the old rights.
        socket.send(topic, QStringLiteral("access_token"), obj({{QStringLiteral("access_token"), QStringLiteral("not-a-token")}}),
                    QStringLiteral("4"), QStringLiteral("1"));
        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")))[QStringLiteral("payload")].toObject();
        // The extension is system and not postgres_changes: the error concerns the channel as a
        // whole.
        QCOMPARE(system[QStringLiteral("extension")].toString(), QStringLiteral("system"));
        QCOMPARE(system[QStringLiteral("status")].toString(), QStringLiteral("error"));
        // The close carries the ref of the join it ends, so a client that has joined the topic
        // again can tell which channel was meant.
        QCOMPARE(socket.take(frameOf(topic, QStringLiteral("phx_close")))[QStringLiteral("ref")].toString(), QStringLiteral("1"));
    }

    void joinRefusals_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("token"); // "expired": a token of user A that expired an hour ago
        QTest::addColumn<QString>("reason");
        QTest::newRow("expired token") << "realtime:x" << "expired" << "InvalidJWTExpiration: Token has expired";
        // Compared by its beginning, so the details after the colon may vary.
        QTest::newRow("malformed token") << "realtime:x" << "abc" << "MalformedJWT: ";
        // The bare word without a colon and a name is no channel, and neither is a topic with
        // another prefix.
        QTest::newRow("bare topic") << "realtime" << "" << "unmatched topic";
        QTest::newRow("topic of another kind") << "room:x" << "" << "unmatched topic";
    }

    void joinRefusals()
    {
        QFETCH(QString, topic);
        QFETCH(QString, token);
        QFETCH(QString, reason);
        // Minted here so that its age counts from this moment. An hour is far beyond the small
        // allowance for clock differences that expiredTokenClosesChannel() uses.
        if (token == QLatin1String("expired"))
            token = harness->mintToken(userA, -3600).reveal();
        RawSocket socket(socketUrl(harness->anonKey()));
        socket.send(topic, QStringLiteral("phx_join"), joinPayload({binding(QStringLiteral("*"), QStringLiteral("rt_plain"))}, token),
                    QStringLiteral("1"), QStringLiteral("1"));
        // The refusal is in the reply to the join itself, unlike a bad filter, which is reported
        // in the system frame after a successful reply.
        const QJsonObject reply = socket.take(replyTo(QStringLiteral("1")))[QStringLiteral("payload")].toObject();
        QCOMPARE(reply[QStringLiteral("status")].toString(), QStringLiteral("error"));
        QVERIFY2(reply[QStringLiteral("response")][QStringLiteral("reason")].toString().startsWith(reason),
                 qPrintable(reply[QStringLiteral("response")][QStringLiteral("reason")].toString()));
    }

    // A token that expires while its channel is joined ends the channel.
    void expiredTokenClosesChannel()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // Still inside the server's clock-skew allowance, for two more seconds.
        const Secret token = harness->mintToken(userA, -28);
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("*"), QStringLiteral("rt_items"))}, token.reveal()).isEmpty());
        // The heartbeats count from 11, clear of the ref 1 that join() has used.
        int ref = 10;
        // The token runs out about two seconds after the join; twenty seconds leave room for a
        // slow machine. The heartbeats show a client that is alive, so the channel is not ended
        // for silence.
        QVERIFY(waitFor([&] {
            socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QString::number(++ref));
            QTest::qWait(200);
            // Looks without taking, so the system frame that explains the close can still be
            // picked up afterwards.
            return std::any_of(socket.unread.begin(), socket.unread.end(), frameOf(topic, QStringLiteral("phx_close")));
        }, 20000));
        // join() has already taken the first system frame, the one with status ok, so this is the
        // later one about the token.
        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")))[QStringLiteral("payload")].toObject();
        QVERIFY2(system[QStringLiteral("message")].toString().startsWith(QStringLiteral("Token has expired")),
                 qPrintable(system[QStringLiteral("message")].toString()));
    }

    void heartbeatLeaveAndRejoin()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        // Sent before any join: a heartbeat needs no channel.
        socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("7"));
        const QJsonObject beat = socket.take(replyTo(QStringLiteral("7")));
        QCOMPARE(beat[QStringLiteral("topic")].toString(), QStringLiteral("phoenix"));
        // response has to be an empty object, not null and not missing.
        QCOMPARE(beat[QStringLiteral("payload")].toObject(),
                 obj({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("response"), QJsonObject()}}));

        // A second join of a topic replaces the first: only its bindings count.
        const QString topic = freshTopic();
        // The two joins need different refs, or replyTo() could not tell their answers apart.
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("INSERT"), QStringLiteral("rt_sentinel"))}, {}, QStringLiteral("1")).isEmpty());
        const QJsonArray rejoined = join(socket, topic, {binding(QStringLiteral("INSERT"), QStringLiteral("rt_plain"))}, {}, QStringLiteral("2"));
        QCOMPARE(rejoined.size(), 1);
        // The sentinel row goes in first. Were the replaced binding still active, its change would
        // arrive before the one of rt_plain.
        sql(QStringLiteral("insert into rt_sentinel default values"));
        sql(QStringLiteral("insert into rt_plain (id) values (1)"));
        // Uses frameOf() and not change(), because a change of any table has to be noticed here.
        const QJsonObject first = socket.take(frameOf(topic, QStringLiteral("postgres_changes")));
        QCOMPARE(data(first)[QStringLiteral("table")].toString(), QStringLiteral("rt_plain"));
        QCOMPARE(ids(first), rejoined);

        // Names the second join, 2, which is the one in force.
        socket.send(topic, QStringLiteral("phx_leave"), {}, QStringLiteral("3"), QStringLiteral("2"));
        QCOMPARE(socket.take(replyTo(QStringLiteral("3")))[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
        // Shows from outside that the channel is gone: a message to a topic that was left gets the
        // same refusal as an unknown one.
        socket.send(topic, QStringLiteral("access_token"), obj({{QStringLiteral("access_token"), userA.accessToken.reveal()}}),
                    QStringLiteral("4"), QStringLiteral("2"));
        QCOMPARE(socket.take(replyTo(QStringLiteral("4")))[QStringLiteral("payload")][QStringLiteral("response")][QStringLiteral("reason")].toString(),
                 QStringLiteral("unmatched topic"));
    }

    void refusedSockets_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("no key") << "vsn=1.0.0";
        QTest::newRow("a key of another server") << "apikey=eyWuuKaoJkTMEjF1JxO8.eyJyb2xlIjoiYW5vbiJ9.c2ln&vsn=1.0.0";
        // A valid token of user A. It may be given in a join but does not open a socket.
        QTest::newRow("a user token as the key") << "apikey=<user>&vsn=1.0.0";
        // The key is good, so the version is the one reason left for the refusal.
        QTest::newRow("unsupported protocol version") << "apikey=<anon>&vsn=3.0.0";
    }

    void refusedSockets()
    {
        QFETCH(QString, query);
        // The data rows hold placeholders in place of keys; a row without one is left as it is.
        query.replace(QStringLiteral("<user>"), userA.accessToken.reveal()).replace(QStringLiteral("<anon>"), harness->anonKey().reveal());
        QString base = harness->baseUrl();
        base.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        RawSocket socket(QUrl(base + QStringLiteral("/realtime/v1/websocket?") + query));
        // Passes whether the server refuses the handshake or accepts it and then closes, as both
        // end with `closed` set.
        QVERIFY(waitFor([&] { return socket.closed; }, 5000));
    }

    // Joins that would cost the server without bound, or subscribe to what the
    // caller cannot read: refused as the join's error, before any change is sent.
    void hostileJoins_data()
    {
        QTest::addColumn<QString>("token"); // "anon", or "user" for user B
        QTest::addColumn<QJsonArray>("bindings");
        QTest::addColumn<QString>("refusal"); // "reply: …" refuses the join, "system: …" the subscription
        QJsonArray many;
        // Counts from 0 up to and including the limit, which makes exactly one binding more than
        // allowed.
        for (int i = 0; i <= devserver::RealtimeSocket::kMaxBindingsPerJoin; ++i)
            many.append(binding(QStringLiteral("INSERT"), QStringLiteral("rt_plain"), QStringLiteral("n=eq.%1").arg(i)));
        QTest::newRow("more bindings than one join may hold") << "anon" << many << "reply: Too many postgres_changes bindings";
        // The same column that rowSecurityPerSubscriber() finds missing from the records: a filter
        // on it would let the subscriber test its value.
        QTest::newRow("filter on a column the role cannot select")
            << "user" << QJsonArray{binding(QStringLiteral("*"), QStringLiteral("rt_items"), QStringLiteral("note=eq.private"))}
            << "system: Error parsing `filter` params: permission denied for column \"note\"";
        QJsonObject closed = binding(QStringLiteral("*"), QStringLiteral("secrets"));
        // insert() replaces the public that binding() had set.
        closed.insert(QStringLiteral("schema"), QStringLiteral("rt_closed"));
        QTest::newRow("anon on a schema that grants it nothing") << "anon" << QJsonArray{closed} << "system: Unauthorized";
        // The row above holds a copy of the object, so changing the table now affects just the
        // next row.
        closed.insert(QStringLiteral("table"), QStringLiteral("*"));
        QTest::newRow("anon on every table of that schema") << "anon" << QJsonArray{closed} << "system: Unauthorized";
    }

    void hostileJoins()
    {
        QFETCH(QString, token);
        QFETCH(QJsonArray, bindings);
        QFETCH(QString, refusal);
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // For "anon" the token is empty, and joinPayload() then leaves it out.
        socket.send(topic, QStringLiteral("phx_join"), joinPayload(bindings, token == QLatin1String("user") ? userB.accessToken.reveal() : QString()),
                    QStringLiteral("1"), QStringLiteral("1"));
        const QJsonObject reply = socket.take(replyTo(QStringLiteral("1")))[QStringLiteral("payload")].toObject();
        // Skips the seven characters of "reply: " and stops there, since a refused join has no
        // subscription to report on.
        if (refusal.startsWith(QLatin1String("reply: "))) {
            QCOMPARE(reply[QStringLiteral("status")].toString(), QStringLiteral("error"));
            const QString reason = reply[QStringLiteral("response")][QStringLiteral("reason")].toString();
            QVERIFY2(reason.startsWith(refusal.mid(7)), qPrintable(reason));
            return;
        }
        QCOMPARE(reply[QStringLiteral("status")].toString(), QStringLiteral("ok"));
        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")))[QStringLiteral("payload")].toObject();
        QCOMPARE(system[QStringLiteral("status")].toString(), QStringLiteral("error"));
        // Here the marker "system: " is eight characters long.
        QVERIFY2(system[QStringLiteral("message")].toString().startsWith(refusal.mid(8)), qPrintable(system[QStringLiteral("message")].toString()));
    }

    // A token update to a role that may not select a filter's column ends the
    // channel, as a join with that token would have been refused.
    void tokenUpdateKeepsFilterRights()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        const QString topic = freshTopic();
        // Joined with the service key, which may select note, so the filter is accepted at first.
        // That makes the later refusal the work of the new token.
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("*"), QStringLiteral("rt_items"), QStringLiteral("note=eq.private"))},
                      harness->serviceKey().reveal()).isEmpty());
        socket.send(topic, QStringLiteral("access_token"), obj({{QStringLiteral("access_token"), userB.accessToken.reveal()}}),
                    QStringLiteral("2"), QStringLiteral("1"));
        const QJsonObject system = socket.take(frameOf(topic, QStringLiteral("system")))[QStringLiteral("payload")].toObject();
        QCOMPARE(system[QStringLiteral("status")].toString(), QStringLiteral("error"));
        // The same message a join with this token gets in hostileJoins().
        QVERIFY2(system[QStringLiteral("message")].toString().contains(QStringLiteral("permission denied for column \"note\"")),
                 qPrintable(system[QStringLiteral("message")].toString()));
        // The channel is ended and not left running with the old rights or without its filter.
        QCOMPARE(socket.take(frameOf(topic, QStringLiteral("phx_close")))[QStringLiteral("ref")].toString(), QStringLiteral("1"));
    }

    // One socket holds a bounded number of channels; joining a topic it holds again still works.
    void channelsPerSocketAreCapped()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        // Taken from the server's own constant, so the test follows when the limit is changed.
        const int cap = devserver::RealtimeSocket::kMaxChannelsPerSocket;
        // Sends all joins before reading a reply; each has its number as ref, so the replies can
        // be matched afterwards. No bindings are needed to take up a channel.
        for (int i = 0; i < cap; ++i)
            socket.send(QStringLiteral("realtime:many:%1").arg(i), QStringLiteral("phx_join"), joinPayload({}), QString::number(i), QString::number(i));
        for (int i = 0; i < cap; ++i)
            QCOMPARE(socket.take(replyTo(QString::number(i)))[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
        // One topic more than the limit.
        socket.send(QStringLiteral("realtime:many:extra"), QStringLiteral("phx_join"), joinPayload({}), QStringLiteral("x"), QStringLiteral("x"));
        const QJsonObject refused = socket.take(replyTo(QStringLiteral("x")))[QStringLiteral("payload")].toObject();
        QCOMPARE(refused[QStringLiteral("status")].toString(), QStringLiteral("error"));
        QVERIFY(refused[QStringLiteral("response")][QStringLiteral("reason")].toString().startsWith(QStringLiteral("Too many channels")));
        // Joining a held topic replaces its channel and does not add one, so it has to work even
        // with the socket full. Counting before the old channel is dropped would refuse it.
        socket.send(QStringLiteral("realtime:many:0"), QStringLiteral("phx_join"), joinPayload({}), QStringLiteral("again"), QStringLiteral("again"));
        QCOMPARE(socket.take(replyTo(QStringLiteral("again")))[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
    }

    // A message larger than the server reads closes the socket instead of being buffered.
    void oversizedMessageClosesSocket()
    {
        RawSocket socket(socketUrl(harness->anonKey()));
        QVERIFY(socket.isOpen());
        // One character over the limit in the padding alone; as x is a single byte in UTF-8, the
        // frame is too large whatever the rest of it adds.
        const QString big(int(devserver::RealtimeSocket::kMaxMessageBytes) + 1, QLatin1Char('x'));
        socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), QJsonObject{{QStringLiteral("pad"), big}}, QStringLiteral("1"));
        QVERIFY(waitFor([&] { return socket.closed; }, 10000));
        // The heartbeat would otherwise have been answered, so no reply means the message was not
        // acted on.
        QVERIFY(socket.take(replyTo(QStringLiteral("1")), 0).isEmpty());
    }

    // Anonymous posts and comments stay anonymous over realtime: no subscriber
    // may filter on a column the views mask (which binding matched would tell the
    // value), and no event of those tables carries such a column.
    void boardAnonymityHolds_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("author of a post") << "boards" << "creator_id";
        QTest::newRow("author of a comment") << "comments" << "creator_id";
        QTest::newRow("sender of a notice") << "notifications" << "from_user_id";
    }

    void boardAnonymityHolds()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        // init() does not touch these tables, so posts left by other slots are removed here.
        sql(QStringLiteral("delete from public.boards"));
        RawSocket socket(socketUrl(harness->anonKey()));
        // The refused filter gets a topic and a ref of its own, apart from the channel that
        // watches the table below.
        const QString probe = freshTopic();
        socket.send(probe, QStringLiteral("phx_join"),
                    joinPayload({binding(QStringLiteral("*"), table, QStringLiteral("%1=eq.%2").arg(column, userA.id))}, userB.accessToken.reveal()),
                    QStringLiteral("p"), QStringLiteral("p"));
        QCOMPARE(socket.take(replyTo(QStringLiteral("p")))[QStringLiteral("payload")][QStringLiteral("status")].toString(), QStringLiteral("ok"));
        const QJsonObject system = socket.take(frameOf(probe, QStringLiteral("system")))[QStringLiteral("payload")].toObject();
        QCOMPARE(system[QStringLiteral("status")].toString(), QStringLiteral("error"));
        // The join succeeds and the subscription fails, as with the note column in hostileJoins().
        QVERIFY2(system[QStringLiteral("message")].toString().contains(QStringLiteral("permission denied for column")),
                 qPrintable(system[QStringLiteral("message")].toString()));

        // B watches the table; A writes anonymously on B's post, edits and deletes.
        const QString topic = freshTopic();
        // The same table without a filter is allowed. The binding for the sentinel marks the end
        // of the events.
        QVERIFY(!join(socket, topic, {binding(QStringLiteral("*"), table), binding(QStringLiteral("INSERT"), QStringLiteral("rt_sentinel"))},
                      userB.accessToken.reveal()).isEmpty());
        // B's own post, so that A's anonymous comment and the notice to B have something to refer
        // to.
        const QString post = harness->sql(QStringLiteral("insert into public.boards (title, board_name, content, creator_id) "
                                                "values ('B''s post', '🆓자유게시판', '[]', $1) returning id"), {userB.id}).text(0, 0);
        const QString anonymousPost = harness->sql(QStringLiteral("insert into public.boards (title, board_name, content, creator_id, is_anonymous, anonymous_name) "
                                                         "values ('A''s post', '🆓자유게시판', '[]', $1, true, 'someone') returning id"), {userA.id}).text(0, 0);
        const QString comment = harness->sql(QStringLiteral("insert into public.comments (board_id, creator_id, content, is_anonymous, anonymous_name) "
                                                   "values ($1, $2, 'hi', true, 'someone') returning id"), {post, userA.id}).text(0, 0);
        // Addressed to B, who may therefore read it, while from_user_id names A: the very value
        // the event must leave out.
        const QString notice = harness->sql(QStringLiteral("insert into public.notifications (user_id, type, title, body, related_id, target_type, target_id, from_user_id) "
                                                  "values ($1, 'board_comment', 't', 'b', $2, 'board', $3, $4) returning id"),
                                   {userB.id, comment, post, userA.id}).text(0, 0);
        // Updates and deletes follow the inserts, so old_record is checked as well as record.
        sql(QStringLiteral("update public.boards set title = 'edited' where id = $1"), {anonymousPost});
        sql(QStringLiteral("update public.notifications set is_read = true where id = $1"), {notice});
        sql(QStringLiteral("delete from public.comments where id = $1"), {comment});
        sql(QStringLiteral("delete from public.boards where id = $1"), {anonymousPost});
        sql(QStringLiteral("insert into rt_sentinel default values"));
        // With the sentinel here, the events before it are in `unread` and can be gone through
        // without waiting.
        QVERIFY(!socket.take(change(topic, QStringLiteral("rt_sentinel"))).isEmpty());

        int events = 0;
        for (const QJsonObject& frame : std::as_const(socket.unread)) {
            // The frames of the other channel and of other tables are passed over.
            if (!change(topic, table)(frame))
                continue;
            ++events;
            const QJsonObject event = data(frame);
            // A part the event does not have reads as an empty object and passes.
            for (const char* part : {"record", "old_record"})
                QVERIFY2(!event[QLatin1String(part)].toObject().contains(column), qPrintable(QJsonDocument(event).toJson()));
            // The name of the column must not be in the description of the table either, not just
            // its value.
            for (const QJsonValue& c : event[QStringLiteral("columns")].toArray())
                QVERIFY(c[QStringLiteral("name")].toString() != column);
        }
        // Without this the loop would also pass when no event was delivered at all.
        QVERIFY2(events > 0, "no event of the table arrived");
    }

    void silentSocketIsClosed()
    {
        auto* service = harness->server().service<devserver::RealtimeService>();
        QVERIFY(service);
        // Set before the socket is opened and put back right after, so the short time applies to
        // this socket and not to those of later tests.
        service->setIdleTimeout(300);
        RawSocket socket(socketUrl(harness->anonKey()));
        service->setIdleTimeout(60000);
        QVERIFY(socket.isOpen());
        // The socket sends nothing. The wait of 10,000 ms is shorter than the restored 60,000, so
        // the close shows that the socket kept the short time it was opened with.
        QVERIFY(waitFor([&] { return socket.closed; }, 10000));
    }
};

// Runs with a QCoreApplication and no GUI; its event loop is what delivers the socket signals
// while a test waits.
QTEST_GUILESS_MAIN(RealtimeSocketTest)
#include "realtime_socket_test.moc"
