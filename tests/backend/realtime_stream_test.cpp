// Table streams of the client against the in-process server: the list at start
// and after each change, the eq filter (rows moving in and out), row security
// between two users, a change during the first read, a token change, a dropped
// socket, a single-row stream's "not found"; and against a loopback fake of
// the server, a change that arrives while the first read is held back, and a
// join whose echo does not match.

#include "backend/backend_client.h"
#include "backend/realtime/realtime_channel.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "devserver/realtime/realtime_service.h"
#include "platform/http/loopback_http_server.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;

namespace {

// The publication makes the table's changes available to realtime, and the policy limits reads and
// writes to the owner's rows. The owner defaults to auth.uid(), so REST inserts leave it out while
// SQL run by the harness has to name it. With security_invoker the view applies the policy to
// whoever queries it. Its column `shout` exists in no row of the base table.
const char* const kFixture = R"sql(
create table public.rt_tasks (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null default auth.uid() references auth.users (id) on delete cascade,
  list_id int not null default 1,
  title text not null,
  pos int not null default 0
);
alter table public.rt_tasks enable row level security;
create policy rt_tasks_owner on public.rt_tasks for all to authenticated
  using (owner = auth.uid()) with check (owner = auth.uid());
alter table public.rt_tasks replica identity full;
alter publication supabase_realtime add table public.rt_tasks;
create view public.rt_task_view with (security_invoker = true) as
  select id, owner, list_id, upper(title) as shout, pos from public.rt_tasks;
)sql";

constexpr int kWaitMs = 15000;

// The column can be changed for the view, which has `shout` in place of `title`, and for comparing
// ids. A row without the column gives an empty string.
QStringList titles(const QJsonArray& rows, const QString& column = QStringLiteral("title"))
{
    QStringList out;
    for (const QJsonValue& row : rows)
        out.append(row[column].toString());
    return out;
}

// Every value and error a stream delivered, in order.
template <typename T>
struct Recorder {
    // Each emission is kept, so tests can count them and look back at lists that were shown only
    // for a moment.
    QList<T> values;
    QList<Error> errors;
    state::StreamSubscription subscription;

    void listen(const state::Stream<T>& stream)
    {
        subscription = stream.listen([this](const T& v) { values.append(v); }, [this](const Error& e) { errors.append(e); });
    }
};

// Looks through all recorded lists, not just the last: a row that appeared and vanished again
// still counts.
bool everContains(const QList<QJsonArray>& lists, const QString& title)
{
    return std::any_of(lists.begin(), lists.end(), [&](const QJsonArray& rows) { return titles(rows).contains(title); });
}

// A token provider has to return a task; this one is done at once. The token is taken by value, so
// the coroutine owns it.
QCoro::Task<Secret> ready(Secret token) { co_return token; }

} // namespace

// One server and two users serve all tests, and each test makes its own clients. Most write
// through REST, wait until the stream has delivered, and only then take the next step. To show
// that something does not arrive, they write a second row that does and check the lists once it is
// there.
class RealtimeStreamTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    TestUser userA, userB;

    // A row written through REST as the client's user; {} when refused.
    QJsonObject insert(BackendClient& client, const QJsonObject& row)
    {
        // Asks for the written row back, because the tests need the id that the database gave it.
        auto s = settle(client.from(QStringLiteral("rt_tasks")).insert(row).select().single());
        return s.value.value_or(QJsonObject());
    }
    bool update(BackendClient& client, const QString& id, const QJsonObject& values)
    {
        // Tells only whether the request succeeded; the rows that come back are not looked at.
        return settle(client.from(QStringLiteral("rt_tasks")).update(values).eq(QStringLiteral("id"), id).select().execute()).ok();
    }
    bool remove(BackendClient& client, const QString& id)
    {
        return settle(client.from(QStringLiteral("rt_tasks")).remove().eq(QStringLiteral("id"), id).execute()).ok();
    }
    // The default list 1 is the one eqFilterHolds() filters on, so a task has to name another list
    // to fall outside it.
    static QJsonObject task(const QString& title, int pos = 0, int listId = 1)
    {
        return QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("pos"), pos}, {QStringLiteral("list_id"), listId}};
    }

private slots:
    void initTestCase()
    {
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromUtf8(kFixture), .secrets = {}});
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        userA = harness->createUser(QStringLiteral("a@example.com"));
        userB = harness->createUser(QStringLiteral("b@example.com"));
    }

    // QTest runs this before each test function and each data row, so every run starts with an
    // empty table while the server and users stay.
    void init() { harness->sql(QStringLiteral("truncate rt_tasks")); }

    void changesReachTheListInOrder()
    {
        auto client = harness->userClient(userA);
        Recorder<QJsonArray> r;
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks"), {.order = StreamOrder{QStringLiteral("pos"), true}}));
        // The empty table gives an emission too, so the counts below start from 1.
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));

        const QString first = insert(*client, task(QStringLiteral("first"), 2))[QStringLiteral("id")].toString();
        // Waiting for the exact count after each write keeps two changes from overlapping and ties
        // one emission to each change.
        QVERIFY(waitFor([&] { return r.values.size() == 2; }, kWaitMs));
        const QString second = insert(*client, task(QStringLiteral("second"), 1))[QStringLiteral("id")].toString();
        QVERIFY(waitFor([&] { return r.values.size() == 3; }, kWaitMs));
        QVERIFY(update(*client, first, {{QStringLiteral("pos"), 0}}));
        QVERIFY(waitFor([&] { return r.values.size() == 4; }, kWaitMs));
        QVERIFY(remove(*client, second));
        QVERIFY(waitFor([&] { return r.values.size() == 5; }, kWaitMs));

        QList<QStringList> seen;
        for (const QJsonArray& rows : r.values)
            seen.append(titles(rows));
        // Sorted by pos: "first" has 2 and "second" has 1, so "second" leads. Moving "first" to 0
        // turns them round, and the delete leaves "first" alone.
        const QList<QStringList> expected{{}, {QStringLiteral("first")}, {QStringLiteral("second"), QStringLiteral("first")},
                                          {QStringLiteral("first"), QStringLiteral("second")}, {QStringLiteral("first")}};
        QCOMPARE(seen, expected);
        // The update has to change the held row's values, not only its place in the list.
        QCOMPARE(r.values.last()[0][QStringLiteral("pos")].toInt(), 0);
        QVERIFY(r.errors.isEmpty());

        // Ending the listening leaves the channel; with no channel left the socket closes.
        r.subscription.cancel();
        QVERIFY(waitFor([&] { return !client->realtime().isConnected(); }, kWaitMs));
    }

    void limitedListRefills()
    {
        auto client = harness->userClient(userA);
        const QString first = insert(*client, task(QStringLiteral("p1"), 1))[QStringLiteral("id")].toString();
        insert(*client, task(QStringLiteral("p2"), 2));
        insert(*client, task(QStringLiteral("p3"), 3));
        Recorder<QJsonArray> r;
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks"), {.order = StreamOrder{QStringLiteral("pos"), true}, .limit = 2}));
        // The three rows exist before listening starts, so p3 does not come as a change and the
        // limit of 2 keeps it out of the list.
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        QCOMPARE(titles(r.values.last()), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));

        QVERIFY(remove(*client, first)); // p3 moves up from beyond the limit
        // Deleting p1 leaves a held list of one; p3 has to be fetched, as no change event carries
        // it. The wait is on the content because a shorter list may come out in between.
        QVERIFY(waitFor([&] { return titles(r.values.last()) == QStringList{QStringLiteral("p2"), QStringLiteral("p3")}; }, kWaitMs));
        insert(*client, task(QStringLiteral("p0"), 0));
        // With pos 0 the new row goes to the front, and the limit pushes p3 out again.
        QVERIFY(waitFor([&] { return titles(r.values.last()) == QStringList{QStringLiteral("p0"), QStringLiteral("p2")}; }, kWaitMs));
    }

    // A view's rows cannot be built from its base table's events: each change reads the view again.
    void viewStreamReadsAgain()
    {
        auto client = harness->userClient(userA);
        Recorder<QJsonArray> r;
        // The view itself is not in the publication, so the stream is told which table's changes
        // to listen to.
        r.listen(client->realtime().stream(QStringLiteral("rt_task_view"),
                                           {.order = StreamOrder{QStringLiteral("pos"), true}, .changeSource = QStringLiteral("rt_tasks")}));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        const QString id = insert(*client, task(QStringLiteral("abc"), 1))[QStringLiteral("id")].toString();
        // The base table's event carries "abc" under `title`. "ABC" under `shout` can only come
        // from reading the view.
        QVERIFY(waitFor([&] { return titles(r.values.last(), QStringLiteral("shout")) == QStringList{QStringLiteral("ABC")}; }, kWaitMs));
        QVERIFY(update(*client, id, {{QStringLiteral("title"), QStringLiteral("xyz")}}));
        QVERIFY(waitFor([&] { return titles(r.values.last(), QStringLiteral("shout")) == QStringList{QStringLiteral("XYZ")}; }, kWaitMs));
        QVERIFY(remove(*client, id));
        QVERIFY(waitFor([&] { return r.values.last().isEmpty(); }, kWaitMs));
        QVERIFY(r.errors.isEmpty());
    }

    // Deletes reach every listener of the table with the key alone: lists drop
    // the rows they hold and stay silent for any other, a view's list as well
    // (it reads again only for a row of its own), and a list filtered on its key
    // ignores the deletes of other keys.
    void deletesOfRowsNotHeldChangeNothing_data()
    {
        // Each row runs the same deletes against one kind of stream: a plain table, a view, and a
        // table filtered on the key.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("byKey"); // the stream is filtered on the id of A's row
        QTest::newRow("table") << "rt_tasks" << false;
        QTest::newRow("view") << "rt_task_view" << false;
        QTest::newRow("table, filtered on the key") << "rt_tasks" << true;
    }

    void deletesOfRowsNotHeldChangeNothing()
    {
        QFETCH(QString, table);
        QFETCH(bool, byKey);
        auto a = harness->userClient(userA);
        auto b = harness->userClient(userB);
        const QString mine = insert(*a, task(QStringLiteral("mine"), 1))[QStringLiteral("id")].toString();
        const QString other = insert(*a, task(QStringLiteral("other"), 2))[QStringLiteral("id")].toString();
        // B's row is hidden from A by the policy, but its delete is still expected on A's channel.
        const QString theirs = insert(*b, task(QStringLiteral("theirs")))[QStringLiteral("id")].toString();
        TableStreamOptions options{.order = StreamOrder{QStringLiteral("pos"), true}};
        if (table == QLatin1String("rt_task_view"))
            options.changeSource = QStringLiteral("rt_tasks");
        if (byKey)
            options.eq = StreamEq{QStringLiteral("id"), mine};
        Recorder<QJsonArray> r;
        r.listen(a->realtime().stream(table, options));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        // Start and list are noted before any delete, so an emission caused by a row that is not
        // held shows up in the count.
        const qsizetype start = r.values.size();
        const QJsonArray before = r.values.last();

        // Each delete is seen arriving on the channel before the next step.
        int deletes = 0;
        // Counts deletes at the channel, before the list decides about them. That way the test
        // knows a delete arrived even when the list rightly stays silent.
        for (RealtimeChannel* channel : a->realtime().findChildren<RealtimeChannel*>())
            connect(channel, &RealtimeChannel::changeReceived, this, [&](const PostgresChange& c) { deletes += c.eventType == QLatin1String("DELETE"); });
        QVERIFY(remove(*b, theirs));
        QVERIFY(waitFor([&] { return deletes == 1; }, kWaitMs));
        // Only the key filter makes `other` a row that is not held. Without it the list contains
        // that row, and its delete would be a real change.
        if (byKey) {
            QVERIFY(remove(*a, other));
            QVERIFY(waitFor([&] { return deletes == 2; }, kWaitMs));
        }
        QVERIFY(remove(*a, mine));
        QVERIFY(waitFor([&] { return r.values.size() > start; }, kWaitMs));
        QVERIFY(!titles(r.values.last(), QStringLiteral("id")).contains(mine));
        QCOMPARE(r.values.size(), start + 1); // the list went out once: without A's row
        // Unfiltered, the list goes from two rows to one; filtered on the key, from one row to
        // none.
        QCOMPARE(r.values.last().size(), before.size() - 1);
        QVERIFY(r.errors.isEmpty());
    }

    void eqFilterHolds()
    {
        auto client = harness->userClient(userA);
        const QString kept = insert(*client, task(QStringLiteral("kept"), 0, 1))[QStringLiteral("id")].toString();
        const QString elsewhere = insert(*client, task(QStringLiteral("elsewhere"), 0, 2))[QStringLiteral("id")].toString();
        Recorder<QJsonArray> r;
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks"), {.eq = StreamEq{QStringLiteral("list_id"), 1}}));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        QCOMPARE(titles(r.values.last()), QStringList{QStringLiteral("kept")});

        // Written before "added", so once "added" is listed this change has had its turn, and its
        // absence means it was filtered out.
        insert(*client, task(QStringLiteral("also elsewhere"), 0, 2));
        insert(*client, task(QStringLiteral("added"), 0, 1));
        QVERIFY(waitFor([&] { return titles(r.values.last()).contains(QStringLiteral("added")); }, kWaitMs));
        // No order was asked for: the row that was read comes first and the new one is appended.
        QCOMPARE(titles(r.values.last()), (QStringList{QStringLiteral("kept"), QStringLiteral("added")}));

        // The change is an update and not a delete, yet the list has to drop the row because its
        // new values no longer match.
        QVERIFY(update(*client, kept, {{QStringLiteral("list_id"), 2}})); // moves out of the filter
        QVERIFY(waitFor([&] { return titles(r.values.last()) == QStringList{QStringLiteral("added")}; }, kWaitMs));
        // The reverse case: this row was not in the first read, so the update has to add it.
        QVERIFY(update(*client, elsewhere, {{QStringLiteral("list_id"), 1}})); // moves in
        QVERIFY(waitFor([&] { return titles(r.values.last()).contains(QStringLiteral("elsewhere")); }, kWaitMs));
        QVERIFY(!everContains(r.values, QStringLiteral("also elsewhere")));
        QVERIFY(r.errors.isEmpty());
    }

    void otherUsersRowsNeverArrive()
    {
        auto a = harness->userClient(userA);
        auto b = harness->userClient(userB);
        Recorder<QJsonArray> ra, rb;
        ra.listen(a->realtime().stream(QStringLiteral("rt_tasks")));
        rb.listen(b->realtime().stream(QStringLiteral("rt_tasks")));
        // Both first reads have to be done before anything is written, so that the rows below
        // arrive as changes.
        QVERIFY(waitFor([&] { return !ra.values.isEmpty() && !rb.values.isEmpty(); }, kWaitMs));

        insert(*a, task(QStringLiteral("a's")));
        QVERIFY(waitFor([&] { return everContains(ra.values, QStringLiteral("a's")); }, kWaitMs));
        // B's own row comes after A's in commit order: had A's been sent to B, it would be there first.
        insert(*b, task(QStringLiteral("b's")));
        QVERIFY(waitFor([&] { return everContains(rb.values, QStringLiteral("b's")); }, kWaitMs));
        QVERIFY(!everContains(rb.values, QStringLiteral("a's")));
        QVERIFY(!everContains(ra.values, QStringLiteral("b's")));
    }

    // A row written between the join and the first read is listed once.
    void changeDuringTheFirstRead()
    {
        auto client = harness->anonClient();
        int asked = 0;
        // The provider is asked each time a token is needed, which gives the test a hook between
        // the join and the read.
        client->setAccessTokenProvider([&, token = userA.accessToken]() {
            // The SQL runs inside the second request for a token, so the row is committed after
            // the join was begun and before the read is sent. Later requests leave it alone, as
            // the counter has passed 2.
            if (++asked == 2) // the join asks first, the read second
                harness->sql(QStringLiteral("insert into rt_tasks (owner, title) values ($1, 'during the read')"), {userA.id});
            return ready(token);
        });
        Recorder<QJsonArray> r;
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks")));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        insert(*client, task(QStringLiteral("after")));
        QVERIFY(waitFor([&] { return everContains(r.values, QStringLiteral("after")); }, kWaitMs));
        // The row can arrive both as a change and in the read's result; compared in full, a list
        // that held it twice would fail.
        QCOMPARE(titles(r.values.last()), (QStringList{QStringLiteral("during the read"), QStringLiteral("after")}));
    }

    void tokenChangeReachesTheChannel()
    {
        auto client = harness->userClient(userA);
        Recorder<QJsonArray> r;
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks")));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));

        // The stream stays open and only the token changes, so the joined channel has to pass the
        // new one on.
        client->setAccessToken(userB.accessToken);
        auto b = harness->userClient(userB);
        insert(*b, task(QStringLiteral("b's first")));
        QVERIFY(waitFor([&] { return everContains(r.values, QStringLiteral("b's first")); }, kWaitMs)); // B's rights now
        auto a = harness->userClient(userA);
        // A's row is written between two of B's. When B's second has arrived, A's would already be
        // there if the channel still had A's rights.
        insert(*a, task(QStringLiteral("a's")));
        insert(*b, task(QStringLiteral("b's second")));
        QVERIFY(waitFor([&] { return everContains(r.values, QStringLiteral("b's second")); }, kWaitMs));
        QVERIFY(!everContains(r.values, QStringLiteral("a's")));
    }

    void droppedSocketReconnectsAndReloads()
    {
        // The server runs in this process, so the test can cut its sockets directly.
        auto* service = harness->server().service<devserver::RealtimeService>();
        QVERIFY(service);
        auto client = harness->userClient(userA);
        Recorder<QJsonArray> r;
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks")));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));

        service->dropConnections();
        // The client has to notice the loss before the row is written; otherwise the row could
        // still arrive over the old socket.
        QVERIFY(waitFor([&] { return !client->realtime().isConnected(); }, kWaitMs));
        // Written while no socket is there to hear of it: only the read after the rejoin can bring it.
        harness->sql(QStringLiteral("insert into rt_tasks (owner, title) values ($1, 'while away')"), {userA.id});
        QVERIFY(waitFor([&] { return everContains(r.values, QStringLiteral("while away")); }, kWaitMs));
        // The client has to come back on one new socket and not leave a second open.
        QCOMPARE(service->connectionCount(), 1);

        // The read after the rejoin is already over, so this row shows that live changes flow
        // again.
        insert(*client, task(QStringLiteral("after the return")));
        QVERIFY(waitFor([&] { return everContains(r.values, QStringLiteral("after the return")); }, kWaitMs));
    }

    void singleRowStreamReportsNotFound()
    {
        auto client = harness->userClient(userA);
        const QString id = insert(*client, task(QStringLiteral("only")))[QStringLiteral("id")].toString();
        // A second row makes the filter matter: without it the stream would have two rows to
        // choose from.
        insert(*client, task(QStringLiteral("another")));
        const TableStreamOptions options{.eq = StreamEq{QStringLiteral("id"), id}};
        // A filter on the key becomes a binding filter, here "id=eq." and the id. The stream on
        // list_id in changeArrivingBeforeTheReadIsKept() joins without one.
        QCOMPARE(TableStream::bindingFilter(options), QStringLiteral("id=eq.") + id);

        Recorder<QJsonObject> r;
        // single() turns the list into its one row; the text given here is the message of the
        // error sent when that row is missing.
        r.listen(client->realtime().stream(QStringLiteral("rt_tasks"), options).single(QStringLiteral("할 일을 찾을 수 없습니다")));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        QCOMPARE(r.values.last()[QStringLiteral("title")].toString(), QStringLiteral("only"));
        QVERIFY(update(*client, id, {{QStringLiteral("title"), QStringLiteral("renamed")}}));
        QVERIFY(waitFor([&] { return r.values.last()[QStringLiteral("title")].toString() == QLatin1String("renamed"); }, kWaitMs));

        QVERIFY(remove(*client, id));
        QVERIFY(waitFor([&] { return !r.errors.isEmpty(); }, kWaitMs));
        QCOMPARE(r.errors.last().message(), QStringLiteral("할 일을 찾을 수 없습니다"));
        // The code is fixed by the stream, so callers can tell a missing row from other failures
        // whatever the message says.
        QCOMPARE(r.errors.last().code(), QStringLiteral("not_found"));
    }

    // The fake answers the join and reports the subscription, then holds the
    // read until the channel has received an insert: the read's rows (taken
    // before the insert) must not wipe it out.
    void changeArrivingBeforeTheReadIsKept()
    {
        platform::LoopbackHttpServer server;
        server.webSocketRoute(QStringLiteral("/realtime/v1/websocket"));
        QByteArray readQuery;
        // Owns the open response after the route handler has returned, so the test decides when
        // the read is answered.
        std::unique_ptr<platform::StreamedResponse> heldRead;
        server.route("GET", QStringLiteral("/rest/v1/rt_tasks"), [&](const QHttpServerRequest& request, QHttpServerResponder& responder) {
            readQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
            heldRead = std::make_unique<platform::StreamedResponse>(std::move(responder), 200,
                                                                    QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}});
        });
        std::unique_ptr<QWebSocket> peer;
        QJsonObject join;
        // Builds one frame in the shape the client reads. The reply to a join carries that join's
        // ref; frames the server sends on its own carry null.
        const auto push = [&](const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref) {
            const QJsonObject frame{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), event},
                                    {QStringLiteral("payload"), payload}, {QStringLiteral("ref"), ref}};
            peer->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        };
        connect(&server, &QAbstractHttpServer::newWebSocketConnection, this, [&] {
            peer = server.nextPendingWebSocketConnection();
            connect(peer.get(), &QWebSocket::textMessageReceived, this, [&](const QString& text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                // Only the join is answered; whatever else the client sends gets no reply.
                if (frame[QStringLiteral("event")].toString() != QLatin1String("phx_join"))
                    return;
                // Kept for the checks below and for its topic, which the pushed change has to
                // carry.
                join = frame;
                const QString topic = frame[QStringLiteral("topic")].toString();
                // The client compares the echoed binding with its own, so it is sent back
                // unchanged but for an id. The 7 is how later changes name this binding.
                QJsonObject echoed = frame[QStringLiteral("payload")][QStringLiteral("config")][QStringLiteral("postgres_changes")][0].toObject();
                echoed.insert(QStringLiteral("id"), 7);
                push(topic, QStringLiteral("phx_reply"),
                     QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                 {QStringLiteral("response"), QJsonObject{{QStringLiteral("postgres_changes"), QJsonArray{echoed}}}}},
                     frame[QStringLiteral("ref")]);
                // The read waits for this report of the subscription, not just for the reply to
                // the join. mid(9) cuts the nine characters of "realtime:" off the topic.
                push(topic, QStringLiteral("system"),
                     QJsonObject{{QStringLiteral("extension"), QStringLiteral("postgres_changes")}, {QStringLiteral("status"), QStringLiteral("ok")},
                                 {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")}, {QStringLiteral("channel"), topic.mid(9)}},
                     QJsonValue::Null);
            });
        });
        server.start();

        BackendClient client(QUrl(server.baseUrl()), Secret(QStringLiteral("anon-key")));
        Recorder<QJsonArray> r;
        r.listen(client.realtime().stream(QStringLiteral("rt_tasks"), {.eq = StreamEq{QStringLiteral("list_id"), 1},
                                                                       .order = StreamOrder{QStringLiteral("pos"), false},
                                                                       .limit = 5}));
        // By now the join is answered and the read has reached the server, where it stays open.
        QVERIFY(waitFor([&] { return heldRead != nullptr; }, kWaitMs));
        // The read carries filter, order and limit to the server; %2A is the encoded asterisk of
        // select.
        QCOMPARE(readQuery, QByteArray("select=%2A&list_id=eq.1&order=pos.desc&limit=5"));
        const QJsonObject binding = join[QStringLiteral("payload")][QStringLiteral("config")][QStringLiteral("postgres_changes")][0].toObject();
        QCOMPARE(binding, (QJsonObject{{QStringLiteral("event"), QStringLiteral("*")}, {QStringLiteral("schema"), QStringLiteral("public")},
                                       {QStringLiteral("table"), QStringLiteral("rt_tasks")}})); // list_id is filtered here, not by the server

        auto* channel = client.realtime().findChild<RealtimeChannel*>();
        QVERIFY(channel);
        int changes = 0;
        // Counting at the channel shows when the insert has reached the client, since the list
        // shows nothing yet.
        connect(channel, &RealtimeChannel::changeReceived, this, [&] { ++changes; });
        const QJsonObject row{{QStringLiteral("id"), QStringLiteral("r1")}, {QStringLiteral("list_id"), 1},
                              {QStringLiteral("title"), QStringLiteral("new")}, {QStringLiteral("pos"), 3}};
        // The ids array names binding 7 from the join's reply, which ties the change to this
        // stream's binding.
        push(join[QStringLiteral("topic")].toString(), QStringLiteral("postgres_changes"),
             QJsonObject{{QStringLiteral("ids"), QJsonArray{7}},
                         {QStringLiteral("data"), QJsonObject{{QStringLiteral("schema"), QStringLiteral("public")}, {QStringLiteral("table"), QStringLiteral("rt_tasks")},
                                                              {QStringLiteral("type"), QStringLiteral("INSERT")}, {QStringLiteral("columns"), QJsonArray()},
                                                              {QStringLiteral("commit_timestamp"), QStringLiteral("2025-01-01T00:00:00.000Z")},
                                                              {QStringLiteral("record"), row}, {QStringLiteral("errors"), QJsonValue::Null}}}},
             QJsonValue::Null);
        QVERIFY(waitFor([&] { return changes == 1; }, kWaitMs));
        QVERIFY(r.values.isEmpty()); // nothing is shown before the read is done

        // The read answers with a state older than the insert: it holds r0 and knows nothing of
        // r1.
        const QJsonObject older{{QStringLiteral("id"), QStringLiteral("r0")}, {QStringLiteral("list_id"), 1},
                                {QStringLiteral("title"), QStringLiteral("old")}, {QStringLiteral("pos"), 1}};
        heldRead->write(QJsonDocument(QJsonArray{older}).toJson(QJsonDocument::Compact));
        heldRead->finish();
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        // Sorted by pos from high to low, the pushed row with 3 comes before the read row with 1.
        // Had the read replaced the waiting change, only "old" would be left.
        QCOMPARE(titles(r.values.last()), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    }

    // A server that echoes another filter than the one asked for: the channel
    // reports the mismatch, leaves, and does not try again.
    void bindingMismatchLeavesTheChannel()
    {
        QWebSocketServer server(QStringLiteral("fake"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QJsonObject> received;
        // The socket is a child of the server. Declared after it, this pointer deletes the socket
        // first and the server does not delete it again.
        std::unique_ptr<QWebSocket> peer;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer.reset(server.nextPendingConnection());
            connect(peer.get(), &QWebSocket::textMessageReceived, this, [&](const QString& text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                received.append(frame);
                // Every frame is recorded above, but only the join gets an answer; the leave that
                // follows needs none for this test.
                if (frame[QStringLiteral("event")].toString() != QLatin1String("phx_join"))
                    return;
                QJsonObject echoed = frame[QStringLiteral("payload")][QStringLiteral("config")][QStringLiteral("postgres_changes")][0].toObject();
                // The filter asked for is id=eq.1. Changing it to id=eq.2 and adding an id leaves
                // the filter as the one difference in what was asked for.
                echoed.insert(QStringLiteral("filter"), QStringLiteral("id=eq.2"));
                echoed.insert(QStringLiteral("id"), 1);
                const QJsonObject reply{{QStringLiteral("topic"), frame[QStringLiteral("topic")]},
                                        {QStringLiteral("event"), QStringLiteral("phx_reply")},
                                        {QStringLiteral("ref"), frame[QStringLiteral("ref")]},
                                        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                                                {QStringLiteral("response"), QJsonObject{{QStringLiteral("postgres_changes"), QJsonArray{echoed}}}}}}};
                peer->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
            });
        });

        BackendClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())), Secret(QStringLiteral("anon-key")));
        PostgresChangesBinding binding;
        binding.table = QStringLiteral("rt_tasks");
        binding.filter = QStringLiteral("id=eq.1");
        // Opens a channel directly, without a table stream, so no read is made and a bare
        // WebSocket server is enough.
        RealtimeChannel* channel = client.realtime().channel(QStringLiteral("public:rt_tasks:0"), {binding});
        QStringList failures;
        // Connected before subscribe(), so a failure cannot be missed.
        connect(channel, &RealtimeChannel::failed, this, [&](const QString& message) { failures.append(message); });
        channel->subscribe();

        QVERIFY(waitFor([&] { return !failures.isEmpty(); }, kWaitMs));
        QVERIFY2(failures.first().contains(QStringLiteral("mismatch between server and client bindings")), qPrintable(failures.first()));
        // The second frame decides: a leave is expected there, and a client that tried again would
        // send another phx_join.
        QVERIFY(waitFor([&] { return received.size() >= 2; }, kWaitMs));
        const QJsonObject join = received[0];
        QCOMPARE(join[QStringLiteral("topic")].toString(), QStringLiteral("realtime:public:rt_tasks:0"));
        // A join is its own reference. The leave repeats it as join_ref, which tells the server
        // which join it ends.
        QCOMPARE(join[QStringLiteral("join_ref")].toString(), join[QStringLiteral("ref")].toString());
        // No user is signed in, so the key the client was made with serves as its access token.
        QCOMPARE(join[QStringLiteral("payload")][QStringLiteral("access_token")].toString(), QStringLiteral("anon-key"));
        QCOMPARE(received[1][QStringLiteral("event")].toString(), QStringLiteral("phx_leave"));
        QCOMPARE(received[1][QStringLiteral("join_ref")].toString(), join[QStringLiteral("ref")].toString());
        QCOMPARE(channel->state(), RealtimeChannel::State::Closed);
    }
};

// The streams need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(RealtimeStreamTest)
#include "realtime_stream_test.moc"
