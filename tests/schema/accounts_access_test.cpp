// Profiles, secrets, the user-name check, follows and account deletion.
#include "schema_world.h"

#include "backend/backend_error.h"
#include "backend/functions/functions_client.h"
#include "support/widgets/await.h"

#include <QJsonDocument>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Checks who can read and write accounts by sending requests as the users A, B and C and as the
// signed-out caller "anon". One world is built at the start and shared by all the tests, so rows
// written by one test are there for the next; Qt Test runs them in the order they are declared,
// and several rely on that. Requests under test go through a caller's own client, while direct SQL
// plants values beforehand and reads the tables afterwards. The result of a request is an Outcome,
// in which a refusal and a successful but empty answer are different things.
const QStringList kSecretColumns = {
    QStringLiteral("openai_api_key"), QStringLiteral("anthropic_api_key"), QStringLiteral("gemini_api_key"),
    QStringLiteral("grok_api_key"), QStringLiteral("openrouter_api_key"),
    QStringLiteral("google_calendar_refresh_token"), QStringLiteral("message_lock_number")};

// The columns of a profile that every signed-in user reads: all but real_name and phone_number.
const QString kSharedColumns = QStringLiteral(
    "id,email,user_name,has_avatar,avatar_url,has_message_lock,has_openai_key,has_anthropic_key,has_gemini_key,"
    "has_grok_key,has_openrouter_key,is_online,has_google_calendar_enabled,has_buy_me_a_coffee,buy_me_a_coffee_name");

} // namespace

// The world lives as long as the test object, so its state carries over from test to test. A new
// test that adds or removes profiles, spaces, follows or stored objects has to fit the exact
// counts checked by the tests after it.
class AccountsAccessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;

private slots:
    void initTestCase()
    {
        // Building the world can throw. QFAIL records the message and returns, and Qt Test then
        // skips the test functions after a failed initTestCase, so none of them meets the null
        // pointer.
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        // A's secrets hold values that must never reach anyone else.
        world->harness().sql(QStringLiteral("update public.user_secrets set openai_api_key = 'sk-a-secret', "
                                            "message_lock_number = '0123' where user_id = $1"),
                             {world->id(QStringLiteral("A"))});
    }

    // Reads of profile and secret rows: rows seen, or the refusal's HTTP status.
    void reads_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("rows");   // -1: refused
        QTest::addColumn<int>("status"); // of the refusal
        QTest::newRow("B reads A's profile") << "B" << "users" << "A" << 1 << 0;
        // The secrets of someone else are filtered out rather than refused: the request succeeds
        // with no rows. The next row reads the same record as its owner and finds one, which shows
        // that the zero does not come from an empty table.
        QTest::newRow("B reads A's secrets") << "B" << "user_secrets" << "A" << 0 << 0;
        QTest::newRow("A reads own secrets") << "A" << "user_secrets" << "A" << 1 << 0;
        // A signed-out caller gets no empty answer but a 401, for profiles as well as for secrets.
        QTest::newRow("anon reads A's profile") << "anon" << "users" << "A" << -1 << 401;
        QTest::newRow("anon reads A's secrets") << "anon" << "user_secrets" << "A" << -1 << 401;
    }
    void reads()
    {
        QFETCH(QString, reader);
        QFETCH(QString, table);
        QFETCH(QString, owner);
        QFETCH(int, rows);
        QFETCH(int, status);
        // A profile is keyed by its own id, a secrets row by the user it belongs to.
        const QString key = table == QStringLiteral("users") ? QStringLiteral("id") : QStringLiteral("user_id");
        // Profiles need the explicit column list, because asking for every column of users is
        // refused; see realNameAndPhoneAreTheOwners(). Secrets can be asked for whole.
        const QString columns = table == QStringLiteral("users") ? kSharedColumns : QStringLiteral("*");
        const Outcome o = SchemaWorld::run(world->from(reader, table).select(columns).eq(key, world->id(owner)));
        // A refused read is judged by its status alone and ends here, so the row checks below see
        // successful answers only.
        if (rows < 0) {
            QVERIFY(!o.ok);
            QCOMPARE(o.status, status);
            return;
        }
        QVERIFY2(o.ok, qPrintable(o.code));
        QCOMPARE(o.rows.size(), rows);
        if (table == QStringLiteral("users") && rows == 1) {
            const QJsonObject row = o.rows.first().toObject();
            // The number of names in kSharedColumns; a column added to or taken from that list
            // changes this count too.
            QCOMPARE(row.size(), 15);
            for (const QString& secret : kSecretColumns)
                QVERIFY2(!row.contains(secret), qPrintable(secret));
        }
    }

    void secretsNeverInAnotherUsersAnswer()
    {
        // No filter is set, so the answer covers the profiles of A, B and C, which makes three
        // rows.
        const Outcome all = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("users")).select(kSharedColumns));
        QVERIFY(all.ok);
        QCOMPARE(all.rows.size(), 3);
        // Searching the serialised answer for the planted value finds it under whatever column it
        // might appear, where reads() looks for column names only.
        const QByteArray body = QJsonDocument(all.rows).toJson();
        QVERIFY(!body.contains("sk-a-secret"));
        // Again without a filter: the one row that comes back is chosen by the access rules, not
        // by the query.
        const Outcome secrets = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("user_secrets")).select());
        QVERIFY(secrets.ok);
        QCOMPARE(secrets.rows.size(), 1); // B's own row only
        QCOMPARE(secrets.rows.first().toObject().value(QStringLiteral("user_id")).toString(), world->id(QStringLiteral("B")));
    }

    // A real name and a phone number are their owner's: another user can neither
    // select them nor filter or order by them (each would read them); the owner
    // reads them through own_profile, which holds the caller's row alone.
    void realNameAndPhoneAreTheOwners()
    {
        const QString a = world->id(QStringLiteral("A"));
        world->harness().sql(QStringLiteral("update public.users set real_name = '김에이', phone_number = '010-1234-5678' where id = $1"), {a});
        // Gives each query a fresh builder, so the filters and columns of one do not end up in
        // another.
        const auto asB = [&] { return world->from(QStringLiteral("B"), QStringLiteral("users")); };
        // The filter and the order select nothing but id, yet their answers would still depend on
        // the hidden columns. A filter on 010-1234-5678 that returned A's id would confirm A's
        // number without ever showing it.
        const QList<std::pair<const char*, backend::QueryBuilder>> refused{
            {"every column", asB().select().eq(QStringLiteral("id"), a)},
            {"the real name", asB().select(QStringLiteral("id,real_name")).eq(QStringLiteral("id"), a)},
            {"the phone number", asB().select(QStringLiteral("phone_number")).eq(QStringLiteral("id"), a)},
            {"a filter on the phone number", asB().select(QStringLiteral("id")).eq(QStringLiteral("phone_number"), QStringLiteral("010-1234-5678"))},
            {"an order by the real name", asB().select(QStringLiteral("id")).order(QStringLiteral("real_name"))},
        };
        for (const auto& [what, query] : refused) {
            const Outcome o = SchemaWorld::run(query);
            // 42501 is PostgreSQL's code for insufficient privilege. Asking for the code as well
            // as the failure keeps an unrelated error, such as a misspelt column, from passing as
            // a refusal.
            QVERIFY2(!o.ok && o.code == QLatin1String("42501"), what);
        }
        // The e-mail address stays readable: the pickers and the search show it.
        const Outcome shared = SchemaWorld::run(asB().select(QStringLiteral("email")).eq(QStringLiteral("id"), a));
        QVERIFY(shared.ok);
        QCOMPARE(shared.rows.first()[QStringLiteral("email")].toString(), world->user(QStringLiteral("A")).email);

        // A sends no filter and still gets a single row, since own_profile narrows itself to the
        // caller.
        const Outcome own = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("own_profile")).select());
        QVERIFY2(own.ok, qPrintable(own.code));
        QCOMPARE(own.rows.size(), 1);
        // Whole objects are compared, so an extra column in own_profile fails here just as a wrong
        // value does.
        QCOMPARE(own.rows.first().toObject(), (QJsonObject{{QStringLiteral("id"), a}, {QStringLiteral("real_name"), QStringLiteral("김에이")},
                                                           {QStringLiteral("phone_number"), QStringLiteral("010-1234-5678")}}));
        // Naming A's id does not widen the view for B: the request succeeds and finds nothing. The
        // signed-out caller, by contrast, is refused.
        const Outcome other = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("own_profile")).select().eq(QStringLiteral("id"), a));
        QVERIFY(other.ok);
        QCOMPARE(other.rows.size(), 0);
        QVERIFY(!SchemaWorld::run(world->from(QStringLiteral("anon"), QStringLiteral("own_profile")).select()).ok);

        // The owner still changes them.
        const Outcome changed = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("users"))
                                                     .update(QJsonObject{{QStringLiteral("phone_number"), QStringLiteral("010-0000-0000")}})
                                                     .eq(QStringLiteral("id"), a).select(QStringLiteral("id")));
        // An update that matches no row can still succeed, so the returned row is counted too. The
        // next check reads the new number from the table itself.
        QVERIFY2(changed.ok && changed.rows.size() == 1, qPrintable(changed.code));
        QCOMPARE(world->scalar(QStringLiteral("select phone_number from public.users where id = $1"), {a}), QStringLiteral("010-0000-0000"));
    }

    // Writes of another user's profile or secrets change nothing; the owner's do.
    void writes_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("changes");
        // The rows cover update, insert and delete on secrets and update on a profile. Just the
        // last row, where A writes its own secrets, is expected to change anything.
        QTest::newRow("B updates A's secrets") << "B" << "update_secrets" << false;
        QTest::newRow("B inserts secrets for A") << "B" << "insert_secrets" << false;
        QTest::newRow("B deletes A's secrets") << "B" << "delete_secrets" << false;
        QTest::newRow("B updates A's profile") << "B" << "update_profile" << false;
        QTest::newRow("anon updates A's secrets") << "anon" << "update_secrets" << false;
        QTest::newRow("A updates own secrets") << "A" << "update_secrets" << true;
    }
    void writes()
    {
        QFETCH(QString, writer);
        QFETCH(QString, kind);
        QFETCH(bool, changes);
        const QString a = world->id(QStringLiteral("A"));
        // Both rows are turned to text as a whole, so a change in any column of A's profile or
        // secrets shows up, not only in the column being written. The snapshot is taken anew for
        // each table row, so an earlier write does not disturb the comparison.
        const QString before = world->scalar(QStringLiteral("select s::text || u::text from public.user_secrets s "
                                                            "join public.users u on u.id = s.user_id where s.user_id = $1"),
                                             {a});
        Outcome o;
        // The updates ask for the key of the changed row back, so an update that reached nothing
        // shows as an empty list.
        if (kind == QStringLiteral("update_secrets"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("user_secrets"))
                                     .update({{QStringLiteral("message_lock_number"), QStringLiteral("04567")}})
                                     .eq(QStringLiteral("user_id"), a)
                                     .select(QStringLiteral("user_id")));
        else if (kind == QStringLiteral("insert_secrets"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("user_secrets"))
                                     .insert(QJsonObject{{QStringLiteral("user_id"), a}}));
        else if (kind == QStringLiteral("delete_secrets"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("user_secrets")).remove().eq(QStringLiteral("user_id"), a));
        else
            o = SchemaWorld::run(world->from(writer, QStringLiteral("users"))
                                     .update({{QStringLiteral("user_name"), QStringLiteral("taken-over")}})
                                     .eq(QStringLiteral("id"), a)
                                     .select(QStringLiteral("id")));
        const QString after = world->scalar(QStringLiteral("select s::text || u::text from public.user_secrets s "
                                                           "join public.users u on u.id = s.user_id where s.user_id = $1"),
                                            {a});
        // The stored data decides, not the answer to the request. When A updates its own secrets,
        // message_lock_number goes from 0123 to 04567, the two texts differ and the comparison
        // yields true; for the other writers both texts must be equal.
        QCOMPARE(after != before, changes);
        if (changes) {
            QVERIFY(o.ok);
            QCOMPARE(o.rows.size(), 1);
            // The leading zero has to survive, so the number is compared as text.
            QCOMPARE(world->scalar(QStringLiteral("select message_lock_number from public.user_secrets where user_id = $1"), {a}),
                     QStringLiteral("04567"));
        } else {
            // A blocked write may end in two ways, as an error or as a success that touched no
            // row, and both are accepted.
            QVERIFY(!o.ok || o.rows.isEmpty());
        }
    }

    void userNameAvailable_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("available");
        QTest::newRow("signed out, taken") << "anon" << "alice" << false;
        QTest::newRow("signed out, free") << "anon" << "dave" << true;
        // Names are compared exactly: with "alice" taken, "Alice" and "alice " with a trailing
        // space both count as free.
        QTest::newRow("signed out, other case") << "anon" << "Alice" << true;
        QTest::newRow("signed out, trailing space") << "anon" << "alice " << true;
        QTest::newRow("signed in, taken") << "C" << "bob" << false;
    }
    void userNameAvailable()
    {
        QFETCH(QString, caller);
        QFETCH(QString, name);
        QFETCH(bool, available);
        const Outcome o = world->rpc(caller, QStringLiteral("user_name_available"), {{QStringLiteral("name"), name}});
        QVERIFY2(o.ok, qPrintable(o.code));
        // toBool() gives false for a value that is not a boolean, so without this check a null
        // answer would pass as "taken".
        QVERIFY(o.value.isBool());
        QCOMPARE(o.value.toBool(), available);
    }

    // The signed-out caller may ask whether a user name is free, but calling delete_space_complete
    // is answered with 401, the same status as its refused table reads.
    void anonCallsNoOtherProcedure()
    {
        const Outcome o = world->rpc(QStringLiteral("anon"), QStringLiteral("delete_space_complete"),
                                     {{QStringLiteral("space_id_param"), world->id(QStringLiteral("A"))}});
        QVERIFY(!o.ok);
        QCOMPARE(o.status, 401);
    }

    void takenUserNameIsAConflict()
    {
        // A fresh account, since A, B and C already have profiles. With its own new id, the name
        // "alice" is the one thing in the row that collides.
        const TestUser d = world->harness().createUser(QStringLiteral("d@example.test"));
        auto client = world->harness().userClient(d);
        const Outcome o = SchemaWorld::run(client->from(QStringLiteral("users")).insert(QJsonObject{
            {QStringLiteral("id"), d.id}, {QStringLiteral("email"), d.email}, {QStringLiteral("user_name"), QStringLiteral("alice")}}));
        QVERIFY(!o.ok);
        QCOMPARE(o.status, 409);
        // 23505 is PostgreSQL's unique violation, which reaches the client as HTTP status 409.
        QCOMPARE(o.code, QStringLiteral("23505"));
        // A profile for another account is refused outright.
        const Outcome forged = SchemaWorld::run(client->from(QStringLiteral("users")).insert(QJsonObject{
            {QStringLiteral("id"), world->id(QStringLiteral("C"))}, {QStringLiteral("user_name"), QStringLiteral("x")}}));
        QVERIFY(!forged.ok);
        // C already has a profile, so this row would collide as well; the 403 instead of a 409
        // shows that the access rule answers first. Neither insert is stored, so D never gets a
        // profile, and the count at the end of deleteUserRemovesOnlyTheCaller() relies on that.
        QCOMPARE(forged.status, 403);
    }

    void follows_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("follower");
        QTest::addColumn<QString>("following");
        QTest::addColumn<bool>("ignoreDuplicates");
        QTest::addColumn<int>("status"); // 0: stored
        // The order of these rows matters. This one stores the follow from A to B, and the next
        // two repeat it: ignoring duplicates it succeeds quietly, as a plain insert it is a
        // conflict. Run alone, the plain repeat would find nothing to collide with.
        QTest::newRow("A follows B") << "A" << "A" << "B" << false << 0;
        QTest::newRow("again, ignoring duplicates") << "A" << "A" << "B" << true << 0;
        QTest::newRow("again, plain insert") << "A" << "A" << "B" << false << 409;
        // A is signed in but names B as the follower, so the refusal is 403. The following row
        // names A on both sides and is turned down as a bad request, 400.
        QTest::newRow("A writes a follow of B's") << "A" << "B" << "C" << false << 403;
        QTest::newRow("A follows A") << "A" << "A" << "A" << false << 400;
    }
    void follows()
    {
        QFETCH(QString, writer);
        QFETCH(QString, follower);
        QFETCH(QString, following);
        QFETCH(bool, ignoreDuplicates);
        QFETCH(int, status);
        const QJsonObject row{{QStringLiteral("follower_id"), world->id(follower)},
                              {QStringLiteral("following_id"), world->id(following)}};
        auto query = world->from(writer, QStringLiteral("user_follows"));
        // The upsert names the pair of columns that makes a follow unique; a row that meets an
        // existing pair is dropped instead of raising the conflict.
        const Outcome o = SchemaWorld::run(
            ignoreDuplicates ? query.upsert(row, {.onConflict = QStringLiteral("follower_id,following_id"), .ignoreDuplicates = true})
                             : query.insert(row));
        QCOMPARE(o.ok ? 0 : o.status, status);
        // Counts the follow from A to B whichever row is being run: the first row stores it, and
        // after that neither a repeat nor a refused write may add to it or remove it.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.user_follows where follower_id = $1 and following_id = $2"),
                              {world->id(QStringLiteral("A")), world->id(QStringLiteral("B"))}),
                 qint64(1));
    }

    // Reads the follow from A to B that follows() left behind, so it has to run after that test.
    // No filter is set; the stranger C gets a successful answer with no rows.
    void followsVisibleToBothEndsOnly_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("rows");
        QTest::newRow("follower") << "A" << 1;
        QTest::newRow("followed") << "B" << 1;
        QTest::newRow("stranger") << "C" << 0;
    }
    void followsVisibleToBothEndsOnly()
    {
        QFETCH(QString, reader);
        QFETCH(int, rows);
        const Outcome o = SchemaWorld::run(world->from(reader, QStringLiteral("user_follows")).select());
        QVERIFY(o.ok);
        QCOMPARE(o.rows.size(), rows);
    }

    // Last: it removes B. Only the caller's own account can go, with everything it owns.
    void deleteUserRemovesOnlyTheCaller()
    {
        const QString a = world->id(QStringLiteral("A"));
        const QString b = world->id(QStringLiteral("B"));
        // Stored objects: B's folder, the folder of B's space, B's board picture and A's folder.
        world->harness().sql(QStringLiteral("insert into public.spaces (storage_id, owner_id) values ('user_' || $1 || '_1', $1::uuid)"), {b});
        // The third name matches the storage_id of the space just inserted, "user_", B's id and
        // "_1", so it belongs to B through that space. The fourth object is A's and is the one
        // that has to survive.
        for (const auto& [bucket, name] : QList<std::pair<QString, QString>>{
                 {QStringLiteral("pdf-documents"), b + QStringLiteral("/") + b + QStringLiteral("_x.pdf")},
                 {QStringLiteral("avatars"), b + QStringLiteral("/avatar_") + b},
                 {QStringLiteral("space_files"), QStringLiteral("user_%1_1/f1").arg(b)},
                 {QStringLiteral("pdf-documents"), a + QStringLiteral("/") + a + QStringLiteral("_x.pdf")}})
            world->harness().sql(QStringLiteral("insert into storage.objects (bucket_id, name) values ($1, $2)"), {bucket, name});
        // B's board picture, under a plain name: it goes by its owner.
        world->harness().sql(QStringLiteral("insert into storage.objects (bucket_id, name, owner) values ('board_images', '1715000000000-x', $1)"), {b});

        // Both calls below are made as B; the first names A as the account to delete, the second
        // names B.
        auto& functions = world->as(QStringLiteral("B")).functions();
        try {
            await(functions.invoke(QStringLiteral("deleteUser"), QJsonObject{{QStringLiteral("userId"), world->id(QStringLiteral("A"))}}));
            // Reached only when the call did not throw. QFAIL returns from the test, so the
            // deletion of B is not tried after such a result.
            QFAIL("deleting another account succeeded");
        } catch (const backend::BackendError& e) {
            QCOMPARE(e.status(), 403);
        }
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.users where id = $1"), {a}), qint64(1));
        // Four objects from the loop and the board picture make five, so the refused call has
        // removed nothing.
        QCOMPARE(world->count(QStringLiteral("select count(*) from storage.objects")), qint64(5));

        const backend::FunctionResponse r = await(
            functions.invoke(QStringLiteral("deleteUser"), QJsonObject{{QStringLiteral("userId"), world->id(QStringLiteral("B"))}}));
        QCOMPARE(r.status, 200);
        // The sign-in account and the profile are separate rows in separate schemas, and both must
        // be gone.
        QCOMPARE(world->count(QStringLiteral("select count(*) from auth.users where id = $1"), {b}), qint64(0));
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.users where id = $1"), {b}), qint64(0));
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.user_secrets where user_id = $1"), {b}), qint64(0));
        // This is A's follow of B, stored by follows(). B is only its target, yet the row has to
        // go with B's account.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.user_follows where following_id = $1"), {b}), qint64(0));
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.users")), qint64(2)); // A and C stay
        // B's space, inserted above, was the only one in the table, so none is left.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.spaces")), qint64(0));
        // All remaining names are joined into one string, so equality with A's single path proves
        // both that A's file is still there and that B's four objects are gone, including the
        // board picture whose name does not mention B.
        QCOMPARE(world->scalar(QStringLiteral("select string_agg(name, ',') from storage.objects")), a + QStringLiteral("/") + a + QStringLiteral("_x.pdf"));
    }
};

QTEST_GUILESS_MAIN(AccountsAccessTest)
#include "accounts_access_test.moc"
