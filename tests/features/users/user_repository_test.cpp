// The profile repository against the devserver: the own profile composed
// with its secrets and nobody else's, writes routed to the right table,
// follows, the live follow list, and account removal.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "devserver/functions/functions_service.h"
#include "features/users/repositories/user_repository.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using testing::await;
using testing::fails;
using testing::settle;
using users::UserProfileModel;
using users::UserRepository;

namespace {
// Accounts are created and signed in with this same value, so the two uses must not drift apart.
const QString password = QStringLiteral("password-123");

// deleteUser as a value task, for settle().
QCoro::Task<bool> deleted(UserRepository* repository, QString id)
{
    // A failure in deleteUser is rethrown by co_await, so the co_return is reached on success only
    // and settle() gets the error instead. The id is taken by value and lives in the coroutine
    // frame; the repository is a bare pointer and must outlive the task.
    co_await repository->deleteUser(std::move(id));
    co_return true;
}
} // namespace

// One harness and the accounts made in initTestCase serve the whole run, and QtTest calls the
// slots in declaration order, so rows left by one test are seen by the next. Tests act through a
// UserRepository built on a signed-in client, then mostly check the stored rows with SQL run by
// the harness, which does not depend on the repository under test. Seeded values are expected
// before updateRoutesAndRefusesOthers changes them, so moving tests around can break them.
class UserRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob, cy;
    // Declared after the harness, so the clients are destroyed before the server they talk to.
    std::unique_ptr<backend::BackendClient> annClient, bobClient;

    void addProfile(const testing::TestUser& user, const QString& name)
    {
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                     {user.id, user.email, name});
    }
    // Returns the first column of the first row, with id bound as $1. A missing row and an SQL
    // null both give "<null>", which keeps them apart from an empty string.
    QString sqlText(const QString& statement, const QString& id)
    {
        const devserver::PgResult r = harness->sql(statement, {id});
        // The row count is tested first so that isNull is not asked about a row that does not
        // exist.
        return r.rows() == 0 || r.isNull(0, 0) ? QStringLiteral("<null>") : r.text(0, 0);
    }
    // Counts instead of asking whether a row exists, so a duplicate follow would show up as 2.
    // count(*) gives one row even when nothing matches, so reading (0, 0) needs no check.
    int followRows(const QString& follower, const QString& following)
    {
        return harness
            ->sql(QStringLiteral("select count(*) from public.user_follows where follower_id = $1::uuid and "
                                 "following_id = $2::uuid"),
                  {follower, following})
            .text(0, 0)
            .toInt();
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        cy = harness->createUser(QStringLiteral("cy@example.com"), password); // no profile row
        addProfile(ann, QStringLiteral("아름"));
        addProfile(bob, QStringLiteral("보람"));
        // Only ann gets a real name and phone number. Bob's real_name stays null, which the
        // refused write in updateRoutesAndRefusesOthers relies on.
        harness->sql(QStringLiteral("update public.users set real_name = '앤 실명', phone_number = '010-1111-2222' where id = $1::uuid"), {ann.id});
        // An update, not an insert: the user_secrets rows must exist by now, or this would change
        // nothing without failing. The key and token end in the account's own id, so a value from
        // the wrong account would be told apart; the lock code is the same for both.
        for (const testing::TestUser* user : {&ann, &bob})
            harness->sql(QStringLiteral("update public.user_secrets set openai_api_key = 'sk-' || $1, "
                                        "message_lock_number = '0123', google_calendar_refresh_token = 'rt-' || $1 "
                                        "where user_id = $1::uuid"),
                         {user->id});
        annClient = harness->signedInClient(ann, password);
        bobClient = harness->signedInClient(bob, password);
    }

    // The own profile has all 24 columns with its secrets (the lock code as
    // text); another account's has the public ones only, and no request of
    // that account reaches the other's secrets.
    void ownProfileOnlyCarriesSecrets()
    {
        UserRepository repository(*annClient);
        const std::optional<QJsonObject> own = await(repository.findProfile(ann.id));
        QVERIFY(own);
        QCOMPARE(own->size(), 24);
        QCOMPARE(own->value(QStringLiteral("openai_api_key")).toString(), QStringLiteral("sk-") + ann.id);
        QCOMPARE(own->value(QStringLiteral("message_lock_number")).toString(), QStringLiteral("0123"));
        // The composed row must also be one that fromJson accepts, not just one with the right
        // number of keys.
        QCOMPARE(UserProfileModel::fromJson(*own).userName, QStringLiteral("아름"));
        QCOMPARE(own->value(QStringLiteral("real_name")).toString(), QStringLiteral("앤 실명"));
        QCOMPARE(own->value(QStringLiteral("phone_number")).toString(), QStringLiteral("010-1111-2222"));

        // Read by bob, ann's profile has neither her real name nor her phone number.
        const std::optional<QJsonObject> seenByBob = await(UserRepository(*bobClient).findProfile(ann.id));
        QVERIFY(seenByBob && !seenByBob->contains(QStringLiteral("real_name")) && !seenByBob->contains(QStringLiteral("phone_number")));
        const std::optional<QJsonObject> other = await(repository.findProfile(bob.id));
        QVERIFY(other);
        QCOMPARE(other->value(QStringLiteral("user_name")).toString(), QStringLiteral("보람"));
        QCOMPARE(other->value(QStringLiteral("email")).toString(), bob.email);
        // real_name and phone_number are stored in users, not user_secrets, so they are added to
        // the secret columns by hand.
        for (const QString& column : UserProfileModel::secretColumns() + QStringList{QStringLiteral("real_name"), QStringLiteral("phone_number")})
            QVERIFY2(!other->contains(column), qPrintable(column));

        // Straight at the table: bob's secrets row is not there for ann, by
        // filter or without one.
        const QJsonArray filtered =
            await(annClient->from(QStringLiteral("user_secrets")).select().eq(QStringLiteral("user_id"), bob.id).execute());
        QCOMPARE(filtered.size(), 0);
        // Both ann and bob have a secrets row, yet a select without a filter gives one. The limit
        // is therefore set by the server and not by the query the client happens to send.
        const QJsonArray all = await(annClient->from(QStringLiteral("user_secrets")).select().execute());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().toObject().value(QStringLiteral("user_id")).toString(), ann.id);
        // An update that matches no visible row is not an error: it succeeds and returns an empty
        // list. Success alone proves nothing, so the returned rows are checked here and the stored
        // key is read again below.
        const testing::Settled<QJsonArray> write = settle(annClient->from(QStringLiteral("user_secrets"))
                                                              .update(QJsonObject{{QStringLiteral("openai_api_key"), "x"}})
                                                              .eq(QStringLiteral("user_id"), bob.id)
                                                              .select(QStringLiteral("user_id"))
                                                              .execute());
        QVERIFY(write.ok() && write.value->isEmpty());
        QCOMPARE(sqlText(QStringLiteral("select openai_api_key from public.user_secrets where user_id = $1::uuid"), bob.id),
                 QStringLiteral("sk-") + bob.id);
    }

    void absentProfile()
    {
        UserRepository repository(*annClient);
        // No row gives an empty optional, neither an exception nor an empty object.
        QCOMPARE(await(repository.findProfile(cy.id)), std::optional<QJsonObject>());
        QCOMPARE(await(repository.userExists(cy.id)), false);
        QCOMPARE(await(repository.userExists(bob.id)), true);
        const QList<UserProfileModel> everyone = await(repository.fetchAllUser());
        // Ann and bob; cy has an account but no profile row, and dan is created by a later test.
        QCOMPARE(everyone.size(), 2);
        // Ann's own entry is in this list too, and her real name is set in the table. The list
        // still comes without it, unlike findProfile for the same account.
        for (const UserProfileModel& p : everyone)
            QVERIFY(!p.openaiApiKey && !p.messageLockNumber && !p.realName && !p.phoneNumber && !p.email.isEmpty());
    }

    // Secret columns go to user_secrets, the rest to users; a write to
    // another account's row fails and changes nothing.
    void updateRoutesAndRefusesOthers()
    {
        UserRepository repository(*annClient);
        // One call mixes columns of both tables: the lock code belongs to user_secrets, the other
        // two to users.
        const QJsonObject values{{QStringLiteral("has_message_lock"), true},
                                 {QStringLiteral("message_lock_number"), QStringLiteral("0042")},
                                 {QStringLiteral("real_name"), QStringLiteral("김아름")}};
        await(repository.updateUser(values, ann.id));
        QCOMPARE(sqlText(QStringLiteral("select message_lock_number from public.user_secrets where user_id = $1::uuid"),
                         ann.id),
                 QStringLiteral("0042"));
        // The two columns are joined into one text, true and 김아름 giving "true김아름". In SQL a null
        // on either side makes the whole result null, so a missing value would read "<null>".
        QCOMPARE(sqlText(QStringLiteral("select has_message_lock::text || real_name from public.users where id = $1::uuid"),
                         ann.id),
                 QStringLiteral("true김아름"));

        const QJsonObject onBob{{QStringLiteral("real_name"), QStringLiteral("침입")}};
        QVERIFY(fails(repository.updateUser(onBob, bob.id)));
        // A separate call for the secrets table, since a refusal by users says nothing about
        // user_secrets.
        const QJsonObject secretOnBob{{QStringLiteral("message_lock_number"), QStringLiteral("9999")}};
        QVERIFY(fails(repository.updateUser(secretOnBob, bob.id)));
        // Bob's real_name is null, which coalesce turns into an empty string; without it sqlText
        // would return "<null>" and the comparison would fail.
        QCOMPARE(sqlText(QStringLiteral("select coalesce(real_name, '') from public.users where id = $1::uuid"), bob.id),
                 QString());
        QCOMPARE(sqlText(QStringLiteral("select message_lock_number from public.user_secrets where user_id = $1::uuid"),
                         bob.id),
                 QStringLiteral("0123"));
    }

    // Following twice leaves one row; unfollowing removes it.
    void followAndUnfollow()
    {
        UserRepository repository(*annClient);
        QCOMPARE(await(repository.isFollowing(bob.id)), false);
        await(repository.followUser(bob.id));
        // The second follow must finish normally as well: an error about the existing row would
        // fail the test at this await.
        await(repository.followUser(bob.id));
        QCOMPARE(followRows(ann.id, bob.id), 1);
        QCOMPARE(await(repository.isFollowing(bob.id)), true);
        // Bob does not follow ann because ann follows bob.
        QCOMPARE(await(UserRepository(*bobClient).isFollowing(ann.id)), false);
        await(repository.unFollowUser(bob.id));
        QCOMPARE(followRows(ann.id, bob.id), 0);
        QCOMPARE(await(repository.isFollowing(bob.id)), false);

        // Signed out: no failure, just not following.
        auto anon = harness->anonClient();
        // The temporary repository lives until the end of the full expression, so it outlasts the
        // await around its task.
        QCOMPARE(await(UserRepository(*anon).isFollowing(bob.id)), false);
        await(UserRepository(*anon).followUser(bob.id));
        QCOMPARE(followRows(ann.id, bob.id), 0);
    }

    // The follow list follows the rows live; a followed account without a
    // profile row is left out.
    void followListIsLive()
    {
        UserRepository repository(*annClient);
        // The listener writes to this variable by reference, so it is declared before the
        // subscription and destroyed after it.
        std::optional<QList<UserProfileModel>> latest;
        const state::StreamSubscription subscription =
            repository.fetchFollowUser(ann.id).listen([&latest](const QList<UserProfileModel>& list) { latest = list; });
        const auto ids = [&latest] {
            QStringList out;
            for (const UserProfileModel& p : latest.value_or(QList<UserProfileModel>()))
                out.append(p.id);
            return out;
        };
        // ids() gives an empty list both before the first delivery and for a delivered empty list.
        // Waiting for a value first makes the next check speak about a real delivery.
        QVERIFY(testing::waitFor([&] { return latest.has_value(); }));
        QCOMPARE(ids(), QStringList());

        await(repository.followUser(bob.id));
        await(repository.followUser(cy.id));
        QVERIFY(testing::waitFor([&] { return ids() == QStringList{bob.id}; }));
        // The follow row for cy was stored, so cy is missing from the list for want of a profile
        // and not because the follow failed.
        QCOMPARE(followRows(ann.id, cy.id), 1);

        await(repository.unFollowUser(bob.id));
        // Cy's follow row is still there at this point, and the list must be empty all the same.
        QVERIFY(testing::waitFor([&] { return ids().isEmpty(); }));
        await(repository.unFollowUser(cy.id));
    }

    // "deleteUser" removes the caller only; asking for another account fails.
    void deleteUserRemovesOnlyTheCaller()
    {
        // An account made for this test alone, since deleting ann or bob would break the tests
        // that follow or share them.
        const testing::TestUser dan = harness->createUser(QStringLiteral("dan@example.com"), password);
        addProfile(dan, QStringLiteral("단비"));
        auto danClient = harness->signedInClient(dan, password);
        UserRepository repository(*danClient);

        // settle() keeps the failure as a value, so its status can be compared; the count after it
        // shows that bob's account is still there.
        const testing::Settled<bool> other = settle(deleted(&repository, bob.id));
        QCOMPARE(other.status(), 403);
        QCOMPARE(sqlText(QStringLiteral("select count(*) from auth.users where id = $1::uuid"), bob.id), QStringLiteral("1"));

        await(repository.deleteUser(dan.id));
        QCOMPARE(sqlText(QStringLiteral("select count(*) from auth.users where id = $1::uuid"), dan.id), QStringLiteral("0"));
        // Removal has to reach the profile row as well as the account in auth.users; ann's row is
        // then checked to show that the delete was limited to one id.
        QCOMPARE(sqlText(QStringLiteral("select count(*) from public.users where id = $1::uuid"), dan.id), QStringLiteral("0"));
        QCOMPARE(sqlText(QStringLiteral("select count(*) from public.users where id = $1::uuid"), ann.id), QStringLiteral("1"));
    }

    // Every 2xx answer is success; others fail with the function's error.
    // Runs last: it replaces the server's function.
    void deleteUserStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("204") << 204 << true;
        QTest::newRow("202") << 202 << true;
        QTest::newRow("500") << 500 << false;
    }
    void deleteUserStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, succeeds);
        // The replacement only answers with a status and deletes nothing, so ann's id can be used
        // again for each of the four rows. The status is captured by value because the handler is
        // kept by the service beyond this statement.
        harness->server().service<devserver::FunctionsService>()->registerFunction(
            QStringLiteral("deleteUser"), [status](const devserver::FunctionRequest&) {
                // 204 has no body. The other statuses carry the same error object, even 200 and
                // 202, so the outcome has to follow from the status and not from what the body
                // says.
                return status == 204 ? devserver::HttpReply::empty(204)
                                     : devserver::HttpReply::json(status, QJsonObject{{QStringLiteral("error"), "e"}});
            });
        UserRepository repository(*annClient);
        const testing::Settled<bool> outcome = settle(deleted(&repository, ann.id));
        QCOMPARE(outcome.ok(), succeeds);
        if (!succeeds)
            QCOMPARE(outcome.status(), status);
    }
};

QTEST_GUILESS_MAIN(UserRepositoryTest)
#include "user_repository_test.moc"
