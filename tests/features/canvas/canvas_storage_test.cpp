// Canvases stored in the devserver: the repository's inserts, updates that
// must match a row of the owner, listings newest first with an unreadable row
// left out, single reads and deletes, refused reads and deletes raised; the view model's saves with the signed-in
// user as creator, one at a time per canvas, the newest record winning.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/canvas/repositories/canvas_repository.h"
#include "features/canvas/view_models/canvas_view_model.h"
#include "platform/http/loopback_http_server.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using canvas::CanvasModel;
using canvas::CanvasRepository;
using testing::await;
using testing::errorOf;
using testing::waitFor;

namespace {
// Both users are created with this one password, so later sign-ins through the window's client can
// use it as well.
const QString password = QStringLiteral("password-123");

// Leaves the id unset, which is what makes a save insert a row; the tests set `id` afterwards to
// turn the same record into an update. The creator may be empty, for the cases where nothing may
// be sent or where the view model has to fill it in.
CanvasModel newCanvas(const QString& title, const QString& creator)
{
    CanvasModel c{std::nullopt, title, QDateTime::currentDateTime()};
    c.creatorId = creator;
    return c;
}

// The element count makes each saved scene different, so a stored row tells which save wrote it.
// sceneWith(2) gives {"elements":[{"id":"e0"},{"id":"e1"}]}; the tests compare this text with the
// column character by character.
QString sceneWith(int elements)
{
    QString list;
    for (int i = 0; i < elements; ++i)
        list += (i ? QStringLiteral(",") : QString()) + QStringLiteral("{\"id\":\"e%1\"}").arg(i);
    return QStringLiteral("{\"elements\":[%1]}").arg(list);
}
} // namespace

// The slots run in declaration order on one database and share its rows. A slot that lists
// canvases exactly depends on earlier ones removing theirs, while the others count by a title of
// their own. Members are destroyed in reverse order: the repositories before the clients they were
// built on, and the harness last.
class CanvasStorageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob;
    std::unique_ptr<backend::BackendClient> annClient, bobClient;
    std::unique_ptr<CanvasRepository> annRepo, bobRepo;

    // Counts through the harness's SQL rather than a repository, so the rows of both owners are
    // seen and a repository that misreports a save or delete is caught.
    int rowsTitled(const QString& title)
    {
        return harness->sql(QStringLiteral("select count(*) from public.canvases where title = $1"), {title}).text(0, 0).toInt();
    }
    // A column name can't be a bound parameter, so it is put into the statement text through %1,
    // while the id stays bound as $1. Pass only literal column names.
    QString column(const QString& id, const QString& name)
    {
        return harness->sql(QStringLiteral("select %1 from public.canvases where id = $1::uuid").arg(name), {id}).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        // The order matters: a client signs in as a user that must already exist, and each
        // repository is built on its client.
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        annClient = harness->signedInClient(ann, password);
        bobClient = harness->signedInClient(bob, password);
        annRepo = std::make_unique<CanvasRepository>(*annClient);
        bobRepo = std::make_unique<CanvasRepository>(*bobClient);
    }

    void emptyCreatorSendsNothing()
    {
        // A local server stands in for the backend and counts whatever reaches it, so the test can
        // tell a save that was never sent from one that was sent and failed.
        platform::LoopbackHttpServer counter;
        int requests = 0;
        counter.fallback([&](const QHttpServerRequest&, QHttpServerResponder& r) {
            ++requests;
            r.write(QHttpServerResponder::StatusCode::InternalServerError);
        });
        // The server has to be running before the client below is built from its base URL.
        QVERIFY(counter.start() != 0);
        backend::BackendClient client(QUrl(counter.baseUrl()), Secret(QStringLiteral("anon")));
        CanvasRepository repository(client);
        QVERIFY(!await(repository.saveCanvas(newCanvas(QStringLiteral("x"), QString()))));
        // Keeps the event loop running a little longer, so a request sent after the save had
        // already returned would still be counted.
        QTest::qWait(50);
        QCOMPARE(requests, 0);
    }

    // A new canvas gets the backend's id; saving it again updates that row.
    // A row of another owner, or one that is gone, is not stored and says so.
    void insertThenUpdateOnlyOwnRows()
    {
        CanvasModel c = newCanvas(QStringLiteral("first"), ann.id);
        c.content = sceneWith(1);
        const std::optional<QString> id = await(annRepo->saveCanvas(c));
        QVERIFY(id && !id->isEmpty());
        QCOMPARE(column(*id, QStringLiteral("content")), sceneWith(1));
        // The test never sets a type, so this checks the value a plain new canvas ends up with.
        QCOMPARE(column(*id, QStringLiteral("canvas_type")), QStringLiteral("excalidraw"));

        // With an id the save becomes an update, and it returns the same id instead of a new one.
        c.id = id;
        c.content = sceneWith(2);
        QCOMPARE(await(annRepo->saveCanvas(c)), id);
        QCOMPARE(column(*id, QStringLiteral("content")), sceneWith(2));

        // The copy keeps the id of ann's row but names bob as creator and goes through bob's
        // client. No row has both that id and that owner, so the save returns nothing and ann's
        // second scene stays.
        CanvasModel stolen = c;
        stolen.creatorId = bob.id;
        stolen.content = sceneWith(3);
        QVERIFY(!await(bobRepo->saveCanvas(stolen)));
        QCOMPARE(column(*id, QStringLiteral("content")), sceneWith(2));

        // The row is removed behind the repository's back while `c` still carries its id. The save
        // must come back empty and must not insert the canvas again, hence the count of 0.
        harness->sql(QStringLiteral("delete from public.canvases where id = $1::uuid"), {*id});
        QVERIFY(!await(annRepo->saveCanvas(c)));
        QCOMPARE(rowsTitled(QStringLiteral("first")), 0);
    }

    void listingsReadsAndDeletes()
    {
        // Inserts by SQL because the test has to choose created_at, which decides the order of the
        // listings, and has to write rows for either owner.
        const auto add = [&](const testing::TestUser& owner, const QString& title, const QString& at, bool shared) {
            return harness
                ->sql(QStringLiteral("insert into public.canvases (title, creator_id, created_at, is_shared) "
                                     "values ($1, $2::uuid, $3::timestamptz, $4::boolean) returning id"),
                      {title, owner.id, at, shared ? QStringLiteral("true") : QStringLiteral("false")})
                .text(0, 0);
        };
        const QString older = add(ann, QStringLiteral("older"), QStringLiteral("2025-01-01T00:00:00Z"), false);
        const QString newer = add(ann, QStringLiteral("newer"), QStringLiteral("2025-02-01T00:00:00Z"), false);
        const QString bobShared = add(bob, QStringLiteral("bob shared"), QStringLiteral("2025-03-01T00:00:00Z"), true);
        add(bob, QStringLiteral("bob private"), QStringLiteral("2025-04-01T00:00:00Z"), false);
        // A row that does not read as a canvas (no title) is left out, not the whole list.
        harness->sql(QStringLiteral("alter table public.canvases alter column title drop not null"));
        // Dated after all the other rows, this one would head ann's lists if it were kept, so its
        // absence can't be missed. The update below turns an empty title into NULL, which the
        // dropped constraint now allows.
        add(ann, QString(), QStringLiteral("2025-05-01T00:00:00Z"), false);
        harness->sql(QStringLiteral("update public.canvases set title = null where title = ''"));

        const auto titles = [](const QList<CanvasModel>& list) {
            QStringList out;
            for (const CanvasModel& c : list)
                out << c.title;
            return out;
        };
        QCOMPARE(titles(await(annRepo->fetchMyCanvases(ann.id))), (QStringList{"newer", "older"}));
        // Bob's shared canvas comes first as the newest readable one. His private canvas is newer
        // still, yet it must not appear for ann.
        QCOMPARE(titles(await(annRepo->fetchAllAccessibleCanvases())), (QStringList{"bob shared", "newer", "older"}));

        const std::optional<CanvasModel> read = await(annRepo->getCanvas(newer));
        QVERIFY(read);
        QCOMPARE(read->title, QStringLiteral("newer"));
        QCOMPARE(read->creatorId, ann.id);
        // A well-formed id that matches no row gives an empty result, not an error.
        QVERIFY(!await(annRepo->getCanvas(QStringLiteral("00000000-0000-0000-0000-000000000000"))));

        // A delete that matches no row ends without an error, so only the row count shows that
        // ann's canvas survived.
        await(bobRepo->deleteCanvas(older, bob.id)); // not his: nothing happens
        QCOMPARE(rowsTitled(QStringLiteral("older")), 1);
        await(annRepo->deleteCanvas(older, ann.id));
        QCOMPARE(rowsTitled(QStringLiteral("older")), 0);
        // Ann can open bob's canvas by id as well, since it is shared.
        QVERIFY(await(annRepo->getCanvas(bobShared)));
        // The untitled row has to go first: Postgres refuses to set NOT NULL while a row still
        // holds a NULL.
        harness->sql(QStringLiteral("delete from public.canvases where title is null"));
        harness->sql(QStringLiteral("alter table public.canvases alter column title set not null"));
    }

    // A list the backend refuses is an error, not an empty list; a refused
    // delete is an error too, through the view model as well, and the row stays.
    void refusedReadsAndDeletesRaise()
    {
        const QString id = harness
                               ->sql(QStringLiteral("insert into public.canvases (title, creator_id) values ('guarded', $1::uuid) "
                                                    "returning id"),
                                     {ann.id})
                               .text(0, 0);
        // The exception raised in the trigger aborts the delete, and its text is what the checks
        // below look for in the error. A row trigger fires only for rows the delete matches, so
        // the calls must come from the owner.
        harness->sql(QStringLiteral("create function public.refuse_canvas_delete() returns trigger language plpgsql as $$ "
                                    "begin raise exception 'canvas delete refused'; end $$"));
        harness->sql(QStringLiteral("create trigger refuse_canvas_delete before delete on public.canvases for each row "
                                    "execute function public.refuse_canvas_delete()"));
        QVERIFY(errorOf(annRepo->deleteCanvas(id, ann.id)).contains(QStringLiteral("canvas delete refused")));
        QCOMPARE(rowsTitled(QStringLiteral("guarded")), 1);
        {
            QVERIFY(connectApp(*harness));
            auto container = std::make_unique<testing::AppContainer>();
            // Lets the provider finish its first load before the sign-in, so the two don't
            // overlap.
            QVERIFY(waitFor([&] { return !container->read(canvas::canvasProvider).isLoading(); }));
            await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
            canvas::CanvasViewModel& model = container->notifier(canvas::canvasProvider);
            // The view model is given only the canvas id, unlike the repository, which also takes
            // the owner's.
            QVERIFY(errorOf(model.deleteCanvas(id)).contains(QStringLiteral("canvas delete refused")));
            QCOMPARE(rowsTitled(QStringLiteral("guarded")), 1);
            // The container goes before the app is disconnected, and `model`, which came from it,
            // must not be used after this.
            container.reset();
            testing::disconnectApp();
        }
        // The trigger goes first, because Postgres won't drop a function that a trigger still
        // depends on.
        harness->sql(QStringLiteral("drop trigger refuse_canvas_delete on public.canvases"));
        harness->sql(QStringLiteral("drop function public.refuse_canvas_delete()"));

        harness->sql(QStringLiteral("revoke select on public.canvases from authenticated"));
        // Both errors are only collected here and checked after the grant. A failing check returns
        // from the slot at once, and would otherwise leave the table unreadable for the slots that
        // follow.
        const QString mine = errorOf(annRepo->fetchMyCanvases(ann.id));
        const QString readable = errorOf(annRepo->fetchAllAccessibleCanvases());
        harness->sql(QStringLiteral("grant select on public.canvases to authenticated"));
        QVERIFY2(mine.contains(QStringLiteral("permission denied")), qPrintable(mine));
        QVERIFY2(readable.contains(QStringLiteral("permission denied")), qPrintable(readable));
        const QList<CanvasModel> again = await(annRepo->fetchMyCanvases(ann.id));
        // Looks for the one row instead of comparing the list, since ann still owns "newer" from
        // an earlier slot.
        QVERIFY(std::any_of(again.begin(), again.end(), [&](const CanvasModel& c) { return c.id == id; }));

        await(annRepo->deleteCanvas(id, ann.id));
        QCOMPARE(rowsTitled(QStringLiteral("guarded")), 0);
    }

    // The view model through the window's client: creates need a signed-in
    // user; three quick saves of a new canvas give one row with the newest scene.
    void viewModelSavesOneAtATime()
    {
        QVERIFY(connectApp(*harness));
        auto container = std::make_unique<testing::AppContainer>();
        QVERIFY(waitFor([&] { return !container->read(canvas::canvasProvider).isLoading(); }));
        canvas::CanvasViewModel& model = container->notifier(canvas::canvasProvider);

        // Nobody is signed in on this client yet, so the create and the delete must both throw.
        QVERIFY_THROWS_EXCEPTION(Error, await(model.createCanvas(newCanvas(QStringLiteral("quick"), QString()))));
        QVERIFY_THROWS_EXCEPTION(Error, await(model.deleteCanvas(QStringLiteral("x"))));

        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
        // The creator stays empty on purpose; the creator_id check further down shows that the
        // view model filled in the signed-in user.
        CanvasModel quick = newCanvas(QStringLiteral("quick"), QString());
        // All three saves are started before any is awaited, because QCoro tasks begin running
        // when called. Awaiting inside the first loop would run them one after another and test
        // nothing about overlap.
        std::vector<QCoro::Task<std::optional<QString>>> saves;
        for (int i = 1; i <= 3; ++i) {
            CanvasModel record = quick;
            record.content = sceneWith(i);
            saves.push_back(model.createCanvas(record));
        }
        // A save without an id is recorded as an empty string. The first must therefore be
        // non-empty and the other two equal to it, which proves all three callers got the id of
        // the one row.
        QStringList ids;
        for (auto& save : saves)
            ids << await(std::move(save)).value_or(QString());
        QCOMPARE(rowsTitled(QStringLiteral("quick")), 1);
        QVERIFY(!ids.first().isEmpty());
        QCOMPARE(ids, (QStringList{ids.first(), ids.first(), ids.first()}));
        QCOMPARE(column(ids.first(), QStringLiteral("content")), sceneWith(3));
        QCOMPARE(column(ids.first(), QStringLiteral("creator_id")), ann.id);

        // A later record without the id still updates the same row.
        CanvasModel later = quick;
        // `quick` never received an id, so the view model itself has to remember which row this
        // canvas became. A second insert would show up as a count of 2.
        later.content = sceneWith(4);
        QCOMPARE(await(model.updateCanvas(later.copyWith({.creatorId = ann.id}))), std::optional<QString>(ids.first()));
        QCOMPARE(rowsTitled(QStringLiteral("quick")), 1);
        QCOMPARE(column(ids.first(), QStringLiteral("content")), sceneWith(4));
        QVERIFY(!column(ids.first(), QStringLiteral("updated_at")).isEmpty());

        await(model.deleteCanvas(ids.first()));
        QCOMPARE(rowsTitled(QStringLiteral("quick")), 0);
        container.reset();
        testing::disconnectApp();
    }
};

QTEST_GUILESS_MAIN(CanvasStorageTest)
#include "canvas_storage_test.moc"
