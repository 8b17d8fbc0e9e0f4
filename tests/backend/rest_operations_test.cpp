// Reads and writes through the client against the devserver: singular answers,
// returned rows, upserts, error codes, and row policies between two users.

#include "backend/backend_error.h"
#include "backend/rest/query_builder.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;

// Runs queries built by the client against a live devserver and checks the value or error that
// comes back, often with a second look at the tables by direct SQL. One harness, its schema and
// two users serve the whole run, while init() resets four tables before a test or data row starts.
// Tests choose a client by role: service for table mechanics, ann and bob for row policies, anon
// for a missing grant. settle() captures failures so that status and code can be compared. The
// metatype declaration lets a query be a test-data column.
Q_DECLARE_METATYPE(vantorel::backend::QueryBuilder)

namespace {

// The constraints are there to be broken: a negative grp, a missing name and a repeated name give
// different PostgreSQL codes. In diary, the using clause decides which existing rows a user can
// touch, and with check decides which new rows are accepted. The revoke makes an anonymous read
// fail outright instead of returning no rows.
const char* kFixture = R"SQL(
create table public.things (id serial primary key, grp int not null check (grp >= 0), name text not null unique);
create table public.owners (id serial primary key, label text);
create table public.pets (id serial primary key, owner_id int references public.owners (id) on delete cascade, name text);
create table public.pairs (a int, b int, note text, primary key (a, b));
create table public.diary (
  id serial primary key,
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  body text not null
);
alter table public.diary enable row level security;
revoke all on public.diary from anon;
create policy diary_select on public.diary for select to authenticated using (owner_id = auth.uid());
create policy diary_insert on public.diary for insert to authenticated with check (owner_id = auth.uid());
create policy diary_update on public.diary for update to authenticated using (owner_id = auth.uid()) with check (owner_id = auth.uid());
create policy diary_delete on public.diary for delete to authenticated using (owner_id = auth.uid());
)SQL";

QJsonObject thing(int grp, const QString& name) { return {{QStringLiteral("grp"), grp}, {QStringLiteral("name"), name}}; }

QStringList strings(const QJsonArray& rows, const QString& key)
{
    // Rows come back in no promised order, so the values are sorted and expected lists must be
    // written sorted.
    QStringList out;
    for (const QJsonValue& r : rows)
        out << r[key].toString();
    out.sort();
    return out;
}

} // namespace

class RestOperationsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // The clients are declared after the harness, so they are destroyed before it, while the
    // server they talk to still exists.
    std::unique_ptr<BackendClient> service;
    std::unique_ptr<BackendClient> anon;
    std::unique_ptr<BackendClient> ann;
    std::unique_ptr<BackendClient> bob;
    TestUser annUser;
    TestUser bobUser;

    QueryBuilder things() const { return service->from(QStringLiteral("things")); }

    // The names in `things`, read as the owner: the state a refused write must not change.
    QStringList names()
    {
        // string_agg yields null for an empty table; coalesce makes that an empty text and
        // SkipEmptyParts makes it an empty list. After init() the text is one-a,one-b,two, which
        // splits into three. A stored name must not contain a comma.
        const devserver::PgResult r = harness->sql(QStringLiteral("select coalesce(string_agg(name, ',' order by name), '') from things"));
        return r.text(0, 0).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // A server or schema that fails to start becomes a failed initTestCase carrying the
        // reason, and Qt Test then skips the test functions. QFAIL returns, so the clients below
        // are not built without a harness.
        try {
            harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = QString::fromUtf8(kFixture), .secrets = {}});
            annUser = harness->createUser(QStringLiteral("ann@example.com"));
            bobUser = harness->createUser(QStringLiteral("bob@example.com"));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        service = harness->serviceClient();
        anon = harness->anonClient();
        ann = harness->userClient(annUser);
        bob = harness->userClient(bobUser);
    }

    // Qt Test calls this before each test function and again before each data row, so a row may
    // change things freely. diary is not in the list: what policiesSeparateUsers stores there
    // stays, and its exact counts rely on no other test storing diary rows.
    void init()
    {
        harness->sql(QStringLiteral("truncate things, pets, owners, pairs restart identity cascade"));
        // singular() depends on these group sizes: grp 1 has two rows, grp 2 has one and grp 3 has
        // none.
        harness->sql(QStringLiteral("insert into things (grp, name) values (1, 'one-a'), (1, 'one-b'), (2, 'two')"));
    }

    // 0, 1 and 2 matching rows × read and write: single() wants exactly one (a
    // write with another count is rolled back); maybeSingle() takes 0 or 1.
    void singular_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("rows");
        for (const char* op : {"select", "update", "delete", "insert"})
            for (int rows : {0, 1, 2})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 rows").arg(QLatin1String(op)).arg(rows)))
                    << QString::fromLatin1(op) << rows;
    }

    void singular()
    {
        QFETCH(QString, operation);
        QFETCH(int, rows);
        const int grp = rows == 0 ? 3 : rows == 1 ? 2 : 1; // groups holding 0, 1 and 2 rows
        QueryBuilder q = things();
        if (operation == QLatin1String("select")) {
            q = q.select().eq(QStringLiteral("grp"), grp);
        } else if (operation == QLatin1String("update")) {
            q = q.update(QJsonObject{{QStringLiteral("grp"), 7}}).eq(QStringLiteral("grp"), grp).select();
        } else if (operation == QLatin1String("delete")) {
            q = q.remove().eq(QStringLiteral("grp"), grp).select();
        } else {
            QJsonArray body;
            // For an insert the count comes from the body: 0 sends an empty array, and 2 sends
            // new-0 and new-1, distinct because name is unique.
            for (int i = 0; i < rows; ++i)
                body.append(thing(5, QStringLiteral("new-%1").arg(i)));
            q = q.insert(body).select();
        }
        const QStringList before = names();
        // settle() gives either a value or an error to inspect, so a refused call can be compared
        // rather than ending the test.
        const auto single = settle(q.single());
        if (rows == 1) {
            QVERIFY2(single.ok(), qPrintable(single.code()));
            QVERIFY(single.value->contains(QStringLiteral("name")));
        } else {
            QCOMPARE(single.status(), 406);
            QCOMPARE(single.code(), QStringLiteral("PGRST116"));
            QCOMPARE(single.error->details().toString(), QStringLiteral("The result contains %1 rows").arg(rows));
            QCOMPARE(names(), before); // rolled back
        }
        if (operation != QLatin1String("select"))
            return; // a write has happened once: maybeSingle is checked on reads
        const auto maybe = settle(q.maybeSingle());
        if (rows == 2) {
            QCOMPARE(maybe.status(), 406);
            QCOMPARE(maybe.code(), QStringLiteral("PGRST116"));
        } else {
            QVERIFY(maybe.ok());
            // There are two layers: the outer value says the call succeeded, the inner optional
            // says whether a row was found. With 0 rows the call is ok and the inner one is empty.
            QCOMPARE(maybe.value->has_value(), rows == 1);
        }
    }

    // The steps feed one another: quiet, x and y are put into grp 4, moved to grp 9, then removed
    // by that number, so changing one step shifts the later counts.
    void writesReturnRows()
    {
        // Minimal writes return nothing; select() returns the changed rows.
        QCOMPARE(QCoro::waitFor(things().insert(thing(4, QStringLiteral("quiet"))).execute()), QJsonArray());
        const QJsonArray inserted = QCoro::waitFor(things().insert(QJsonArray{thing(4, QStringLiteral("x")), thing(4, QStringLiteral("y"))})
                                                       .select(QStringLiteral("name, grp")).execute());
        QCOMPARE(strings(inserted, QStringLiteral("name")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        // keys() is sorted, hence grp before name although the select asks for name first. The
        // absent id shows that unrequested columns are left out.
        QCOMPARE(inserted[0].toObject().keys(), (QStringList{QStringLiteral("grp"), QStringLiteral("name")}));
        QCOMPARE(QCoro::waitFor(things().insert(QJsonArray()).execute()), QJsonArray());

        const QJsonArray updated = QCoro::waitFor(things().update(QJsonObject{{QStringLiteral("grp"), 9}}).eq(QStringLiteral("grp"), 4).select(QStringLiteral("id")).execute());
        QCOMPARE(updated.size(), 3);
        // A filter that matches nothing is a success with an empty array, whereas single() would
        // turn the same result into an error.
        QCOMPARE(QCoro::waitFor(things().update(QJsonObject{{QStringLiteral("grp"), 9}}).eq(QStringLiteral("grp"), 99).select(QStringLiteral("id")).execute()), QJsonArray());

        const QJsonArray removed = QCoro::waitFor(things().remove().eq(QStringLiteral("grp"), 9).select(QStringLiteral("name")).execute());
        QCOMPARE(strings(removed, QStringLiteral("name")), (QStringList{QStringLiteral("quiet"), QStringLiteral("x"), QStringLiteral("y")}));
        QCOMPARE(names(), (QStringList{QStringLiteral("one-a"), QStringLiteral("one-b"), QStringLiteral("two")}));

        // Embeds shape the returned rows of a write too.
        const QJsonObject owner = QCoro::waitFor(service->from(QStringLiteral("owners")).insert(QJsonObject{{QStringLiteral("label"), QStringLiteral("o")}}).select().single());
        // The pet needs the id the database gave the owner, so the owner goes in first. In
        // owner:owners(label) the part before the colon becomes the key in the answer.
        const QJsonObject pet = QCoro::waitFor(service->from(QStringLiteral("pets"))
                                                   .insert(QJsonObject{{QStringLiteral("owner_id"), owner[QStringLiteral("id")]}, {QStringLiteral("name"), QStringLiteral("rex")}})
                                                   .select(QStringLiteral("name,owner:owners(label)")).single());
        QCOMPARE(pet[QStringLiteral("owner")].toObject(), (QJsonObject{{QStringLiteral("label"), QStringLiteral("o")}}));
    }

    void upserts()
    {
        auto pairs = service->from(QStringLiteral("pairs"));
        const QJsonObject first{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("note"), QStringLiteral("first")}};
        const QJsonObject second{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("note"), QStringLiteral("second")}};
        QCoro::waitFor(pairs.insert(first).execute());
        QCOMPARE(settle(pairs.insert(second).execute()).code(), QStringLiteral("23505"));

        // A skipped duplicate is not an error, but it is not returned either, so the array is
        // empty and the stored note is still first.
        const auto ignored = settle(pairs.upsert(second, {.onConflict = QStringLiteral("a,b"), .ignoreDuplicates = true}).select().execute());
        QVERIFY(ignored.ok());
        QCOMPARE(*ignored.value, QJsonArray());
        QCOMPARE(harness->sql(QStringLiteral("select note from pairs")).text(0, 0), QStringLiteral("first"));

        // No onConflict is given, and the merge still lands on the primary key (a, b). The second
        // object has no note, so (3, 4) is stored with a null there.
        const QJsonArray merged = QCoro::waitFor(pairs.upsert(QJsonArray{second, QJsonObject{{QStringLiteral("a"), 3}, {QStringLiteral("b"), 4}}}).select(QStringLiteral("a,note")).execute());
        QCOMPARE(merged.size(), 2);
        // string_agg skips nulls, so without coalesce the text would be second alone instead of
        // second,-.
        QCOMPARE(harness->sql(QStringLiteral("select string_agg(coalesce(note, '-'), ',' order by a) from pairs")).text(0, 0), QStringLiteral("second,-"));
    }

    // Names the schema does not hold are refused before any SQL runs; values that
    // break a rule come back with PostgreSQL's code.
    void errors_data()
    {
        // Qt Test calls this before init(), so the queries are built here and sent later by
        // errors(). The clients from initTestCase already exist.
        QTest::addColumn<QueryBuilder>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // False means the refusal must come without a transaction being started; true means the
        // request got as far as PostgreSQL.
        QTest::addColumn<bool>("reachesSql");

        const auto t = things();
        QTest::newRow("unknown table") << service->from(QStringLiteral("nope")).select() << 404 << QStringLiteral("PGRST205") << false;
        QTest::newRow("unknown select column") << t.select(QStringLiteral("id,nope")) << 400 << QStringLiteral("42703") << false;
        QTest::newRow("unknown filter column") << t.select().eq(QStringLiteral("nope"), 1) << 400 << QStringLiteral("42703") << false;
        QTest::newRow("unknown order column") << t.select().order(QStringLiteral("nope")) << 400 << QStringLiteral("42703") << false;
        QTest::newRow("unknown column in or-tree") << t.select().orFilter({Condition::eq(QStringLiteral("nope"), 1)}) << 400 << QStringLiteral("42703") << false;
        QTest::newRow("unknown body column") << t.insert(QJsonObject{{QStringLiteral("nope"), 1}}) << 400 << QStringLiteral("PGRST204") << false;
        QTest::newRow("unknown embed") << t.select(QStringLiteral("*,nope(*)")) << 400 << QStringLiteral("PGRST200") << false;
        QTest::newRow("filter on unselected embed") << service->from(QStringLiteral("owners")).select().eq(QStringLiteral("pets.name"), QStringLiteral("x"))
                                                    << 400 << QStringLiteral("PGRST108") << false;
        // Unescaped, the text is one quoted name with an escaped quote inside, so the whole of it
        // is looked up as a single column and not found.
        QTest::newRow("quotes in a column name") << t.select(QStringLiteral("\"id\\\"; drop table things; --\"")) << 400 << QStringLiteral("42703") << false;
        QTest::newRow("quote in a json key") << t.select(QStringLiteral("name->>a'b")) << 400 << QStringLiteral("PGRST100") << false;
        QTest::newRow("duplicate key") << t.insert(thing(1, QStringLiteral("one-a"))) << 409 << QStringLiteral("23505") << true;
        QTest::newRow("missing foreign row") << service->from(QStringLiteral("pets")).insert(QJsonObject{{QStringLiteral("owner_id"), 999}}) << 409 << QStringLiteral("23503") << true;
        QTest::newRow("not null") << t.insert(QJsonObject{{QStringLiteral("grp"), 1}}) << 400 << QStringLiteral("23502") << true;
        QTest::newRow("check") << t.insert(thing(-1, QStringLiteral("neg"))) << 400 << QStringLiteral("23514") << true;
        // The column exists, so the name check passes; that abc is not an integer is found out by
        // PostgreSQL.
        QTest::newRow("invalid integer text") << t.select().eq(QStringLiteral("id"), QStringLiteral("abc")) << 400 << QStringLiteral("22P02") << true;
        // ann may insert into diary, but with check compares owner_id with her own id, so a row in
        // bob's name is refused.
        QTest::newRow("policy refuses the row (user)")
            << ann->from(QStringLiteral("diary")).insert(QJsonObject{{QStringLiteral("owner_id"), bobUser.id}, {QStringLiteral("body"), QStringLiteral("forged")}})
            << 403 << QStringLiteral("42501") << true;
        // The SQL code equals the one in the row above, but a caller who is not signed in gets 401
        // where a signed-in user gets 403.
        QTest::newRow("no grant (anonymous)") << anon->from(QStringLiteral("diary")).select() << 401 << QStringLiteral("42501") << true;
    }

    void errors()
    {
        QFETCH(QueryBuilder, query);
        QFETCH(bool, reachesSql);
        // The counter is compared before names() is called, so the SQL of that helper cannot be
        // mistaken for the query's.
        const quint64 before = harness->server().database().transactionsBegun();
        const auto r = settle(query.execute());
        QVERIFY(r.error);
        QTEST(r.status(), "status");
        QTEST(r.code(), "code");
        QVERIFY(!r.error->message().isEmpty());
        QCOMPARE(harness->server().database().transactionsBegun() > before, reachesSql);
        QCOMPARE(names(), (QStringList{QStringLiteral("one-a"), QStringLiteral("one-b"), QStringLiteral("two")}));
    }

    void errorCarriesDetails()
    {
        const auto r = settle(things().insert(thing(1, QStringLiteral("two"))).execute());
        QCOMPARE(r.error->details().toString(), QStringLiteral("Key (name)=(two) already exists."));
        QVERIFY(r.error->message().contains(QStringLiteral("things_name_key")));
        QVERIFY(r.error->hint().isNull());
    }

    void valuesNeverBecomeSql()
    {
        // Pasted into a statement, this text would close the quote and the bracket and start a
        // drop. Sent as a value it is a name that no row has, so the answers are empty.
        const QString attack = QStringLiteral("x'); drop table things; --");
        QCOMPARE(QCoro::waitFor(things().select().eq(QStringLiteral("name"), attack).execute()), QJsonArray());
        QCOMPARE(QCoro::waitFor(things().select().in(QStringLiteral("name"), {attack}).execute()), QJsonArray());
        QCOMPARE(QCoro::waitFor(things().select().orFilter({Condition::eq(QStringLiteral("name"), attack)}).execute()), QJsonArray());
        QCOMPARE(names().size(), 3);
    }

    void policiesSeparateUsers()
    {
        const QJsonObject annRow = QCoro::waitFor(ann->from(QStringLiteral("diary")).insert(QJsonObject{{QStringLiteral("body"), QStringLiteral("ann's")}}).select().single());
        QCOMPARE(annRow[QStringLiteral("owner_id")].toString(), annUser.id); // auth.uid() filled the default
        QCoro::waitFor(bob->from(QStringLiteral("diary")).insert(QJsonObject{{QStringLiteral("body"), QStringLiteral("bob's")}}).execute());

        QCOMPARE(strings(QCoro::waitFor(ann->from(QStringLiteral("diary")).select().execute()), QStringLiteral("body")), QStringList{QStringLiteral("ann's")});
        QCOMPARE(strings(QCoro::waitFor(bob->from(QStringLiteral("diary")).select().execute()), QStringLiteral("body")), QStringList{QStringLiteral("bob's")});
        // The service client sees both rows, so the single rows above come from the policies and
        // not from missing data.
        QCOMPARE(QCoro::waitFor(service->from(QStringLiteral("diary")).select().execute()).size(), 2);

        // Another user's row is simply not matched: 0 rows, nothing changed.
        const QJsonValue annId = annRow[QStringLiteral("id")];
        // This differs from the forged insert in errors_data: the using clause hides the row from
        // bob, so there is no 42501, just an empty result.
        QCOMPARE(QCoro::waitFor(bob->from(QStringLiteral("diary")).update(QJsonObject{{QStringLiteral("body"), QStringLiteral("hacked")}}).eq(QStringLiteral("id"), annId.toInt()).select().execute()), QJsonArray());
        QCOMPARE(QCoro::waitFor(bob->from(QStringLiteral("diary")).remove().eq(QStringLiteral("id"), annId.toInt()).select().execute()), QJsonArray());
        QCOMPARE(harness->sql(QStringLiteral("select body from diary where id = $1::int"), {QString::number(annId.toInt())}).text(0, 0), QStringLiteral("ann's"));

        // An expired token is refused, not treated as anonymous.
        BackendClient expired(QUrl(harness->baseUrl()), harness->anonKey());
        expired.setAccessToken(harness->mintToken(annUser, -120));
        const auto refused = settle(expired.from(QStringLiteral("diary")).select().execute());
        QCOMPARE(refused.status(), 401);
        // The code tells the two cases apart: an anonymous read of diary is also answered with
        // 401, but with 42501.
        QCOMPARE(refused.code(), QStringLiteral("PGRST303"));
    }
};

// Builds a main() with a QCoreApplication and no GUI. The .moc file has to be included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(RestOperationsTest)
#include "rest_operations_test.moc"
