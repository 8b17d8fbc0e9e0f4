// The space view model and providers over the window's backend client: empty
// while signed out, live title changes through both streams, a refused delete
// that brings the space back, and a change of account that rebuilds every
// space provider.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/spaces_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using command::SpaceModel;
using testing::await;
using testing::waitFor;

namespace {
// Both accounts are created with this and sign in with it later.
const QString password = QStringLiteral("password-123");

// A value with nothing to show yet gives an empty list, just like a loaded list without spaces, so
// callers that must tell the two apart check isLoading() or valueOrNull() themselves. Titles come
// back sorted, so expected lists have to be written in sorted order as well.
QStringList titlesOf(const state::AsyncValue<QList<SpaceModel>>& value)
{
    QStringList titles;
    if (const QList<SpaceModel>* list = value.valueOrNull())
        for (const SpaceModel& s : *list)
            titles.append(s.title);
    titles.sort();
    return titles;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and here they build on one another: ann's
// space goes from "ann-1" to "ann-renamed" to "ann-2", and each slot expects the title and the
// signed-in account the earlier ones left. A slot moved or run alone meets other data.
class SpacesViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob;
    QString annSpace, bobPublic;
    std::unique_ptr<testing::AppContainer> container;

    // Inserts the row by SQL, past the view model, and returns the new id from the first cell of
    // the result. n is the tail of storage_id, "user_<owner id>_2" for bob's public space, which
    // keeps his two rows apart.
    QString addSpace(const testing::TestUser& owner, const QString& title, const QString& visibility, int n)
    {
        return harness
            ->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id, visibility) "
                                 "values ($1, $2, $3::uuid, $4) returning id"),
                  {title, QStringLiteral("user_%1_%2").arg(owner.id).arg(n), owner.id, visibility})
            .text(0, 0);
    }
    // Changes the row behind the view model's back, so a new title can only reach the providers
    // from the database.
    void rename(const QString& id, const QString& title)
    {
        harness->sql(QStringLiteral("update public.spaces set title = $2 where id = $1::uuid"), {id, title});
    }
    command::SpacesViewModel& model() { return container->notifier(command::spacesProvider); }
    // The isLoading() check matters most for an empty expectation: titlesOf() gives an empty list
    // for a missing value too, so without it signedOutIsEmpty could pass before anything was
    // loaded.
    bool settledTitles(const QStringList& expected)
    {
        return waitFor([&] {
            const auto value = container->read(command::spacesProvider);
            return !value.isLoading() && titlesOf(value) == expected;
        });
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        // The three rows give each account a different list: ann sees her own and bob's public
        // one, while "bob-private" shows up only once bob signs in.
        annSpace = addSpace(ann, "ann-1", "private", 1);
        bobPublic = addSpace(bob, "bob-public", "public", 2);
        addSpace(bob, "bob-private", "private", 3);
        // The app is connected before the container exists, as the providers read through its
        // client; cleanupTestCase undoes the two in reverse.
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
    }
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    void signedOutIsEmpty()
    {
        QVERIFY(settledTitles({}));
        // Waits for a list that is there, then checks that it is empty; titlesOf() could not tell
        // that from a stream that has delivered nothing.
        QVERIFY(waitFor([&] { return container->read(command::spacesStreamProvider).valueOrNull() != nullptr; }));
        QVERIFY(container->read(command::spacesStreamProvider).valueOrNull()->isEmpty());
    }

    // Signing in rebuilds the providers for the new account; a title change
    // reaches the list stream and the detail stream.
    void liveTitles()
    {
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
        QVERIFY(settledTitles({"ann-1", "bob-public"}));
        // Both streams must show the old title before the rename. Otherwise their first load could
        // already carry the new one, and the test would pass without any live change.
        QVERIFY(waitFor([&] {
            return titlesOf(container->read(command::spacesStreamProvider)) == QStringList{"ann-1", "bob-public"};
        }));
        QVERIFY(waitFor([&] {
            const auto detail = container->read(command::spaceDetailStreamProvider(annSpace));
            const SpaceModel* s = detail.valueOrNull();
            return s && s->title == QLatin1String("ann-1");
        }));
        rename(annSpace, "ann-renamed");
        QVERIFY(waitFor([&] {
            return titlesOf(container->read(command::spacesStreamProvider)) == QStringList{"ann-renamed", "bob-public"};
        }));
        QVERIFY(waitFor([&] {
            const auto detail = container->read(command::spaceDetailStreamProvider(annSpace));
            const SpaceModel* s = detail.valueOrNull();
            return s && s->title == QLatin1String("ann-renamed");
        }));
    }

    void updateWritesAllFourFields()
    {
        // Making the space public also prepares changeOfAccountRebuilds, where bob sees "ann-2" in
        // his list.
        await(model().updateSpace(annSpace, {.category = "재무", .description = "d", .title = "ann-2", .visibility = "public"}));
        QVERIFY(settledTitles({"ann-2", "bob-public"}));
        // The list shows only the title, so the other three fields are read back from the row
        // itself.
        const devserver::PgResult row =
            harness->sql(QStringLiteral("select category, description, visibility from public.spaces where id = $1::uuid"), {annSpace});
        QCOMPARE(row.text(0, 0), QStringLiteral("재무"));
        QCOMPARE(row.text(0, 1), QStringLiteral("d"));
        QCOMPARE(row.text(0, 2), QStringLiteral("public"));
    }

    // The space leaves the list at once, the refusal brings it back and reaches the caller.
    void refusedDeleteComesBack()
    {
        auto task = model().deleteSpace(bobPublic);
        // Read between the call and the await: the list must already be shorter while the refusal
        // is still to come. The space is bob's and ann is signed in, hence the refusal.
        QCOMPARE(titlesOf(container->read(command::spacesProvider)), QStringList{"ann-2"});
        bool failed = false;
        try {
            await(std::move(task));
        } catch (const std::exception&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(settledTitles({"ann-2", "bob-public"}));
    }

    void fileInfosNeverFail()
    {
        harness->sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext, url) "
                                    "values ('v1', $1::uuid, 'clip', 'youtube', 'https://v.test/x')"),
                     {annSpace});
        QVERIFY(waitFor([&] { return container->read(command::spaceFileInfosProvider(annSpace)).valueOrNull(); }));
        const QList<command::SpaceFileInfo> infos = *container->read(command::spaceFileInfosProvider(annSpace)).valueOrNull();
        QCOMPARE(infos.size(), 1);
        QVERIFY(infos[0].hasUrl);
        // The row was inserted without a title, and its file_name 'clip' must not be passed off as
        // one.
        QVERIFY(!infos[0].title.has_value());
        // Called directly, the method turns a malformed id into an empty list; the provider given
        // the same id reports an error, as fileInfosReadErrorShows checks.
        QVERIFY(await(model().getSpaceFileInfos("not-a-uuid")).isEmpty());
    }

    // A failed read reaches the screens as an error, not as an empty list.
    void fileInfosReadErrorShows()
    {
        QVERIFY(waitFor([&] { return container->read(command::spaceFileInfosProvider("not-a-uuid")).error() != nullptr; }));
    }

    // Another account on the same window sees only its own spaces.
    void changeOfAccountRebuilds()
    {
        await(testing::appClient().auth().signOut());
        // No isLoading() check here: a list still loading counts as empty too, so this shows only
        // that ann's titles are gone before bob signs in.
        QVERIFY(waitFor([&] { return titlesOf(container->read(command::spacesProvider)).isEmpty(); }));
        await(testing::appClient().auth().signInWithPassword(bob.email, Secret(password)));
        QVERIFY(settledTitles({"ann-2", "bob-private", "bob-public"}));
        QVERIFY(waitFor([&] {
            return titlesOf(container->read(command::spacesStreamProvider)) == QStringList{"ann-2", "bob-private", "bob-public"};
        }));
        QVERIFY(waitFor([&] { return container->read(command::spaceFileInfosProvider(annSpace)).valueOrNull(); }));
    }
};

// No widgets are used, so a core application is enough; it still runs the event loop.
QTEST_GUILESS_MAIN(SpacesViewModelTest)
#include "spaces_view_model_test.moc"
