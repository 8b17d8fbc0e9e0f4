// The application's live lists against realtime deletes, each as its screen
// reads it: every delete of a table reaches every listener of it with the
// key alone, whatever the list's filter. A list drops the row it holds when
// that row is deleted, and a delete of a row it does not hold (another user's,
// another post's) neither changes nor re-emits it.

#include "backend/backend_client.h"
#include "backend/realtime/realtime_channel.h"
#include "backend/realtime/realtime_client.h"
#include "core/state/provider_container.h"
#include "features/board/repositories/board_repository.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/repositories/project_repository.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_comment_notifier.h"
#include "features/notification/repositories/notification_repository.h"
#include "features/users/repositories/user_repository.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/widget_helpers.h"

#include <QScopeGuard>
#include <QTest>
#include <functional>

using namespace vantorel;
using namespace vantorel::testing;

namespace {

// Upper bound in milliseconds for each wait, so that an event that never comes fails the test
// instead of hanging it.
constexpr int kWaitMs = 15000;

// What a list shows at each emission: the sorted ids of its entries ("error"
// for an error, as a single-row stream reports a row that is gone).
struct Shown {
    // One entry per emission, errors included, so the size counts emissions and deletes() can tell
    // a repeated list from silence.
    QList<QStringList> seen;
    // The callbacks set up by listen() hold `this`, so a Shown has to stay where it is while it
    // listens.
    state::StreamSubscription subscription;

    // Callers name T, as in listen<int>, because it cannot be deduced from a lambda handed over as
    // a std::function.
    template <typename T>
    void listen(const state::Stream<T>& stream, std::function<QStringList(const T&)> idsOf)
    {
        subscription = stream.listen(
            [this, idsOf](const T& value) {
                QStringList ids = idsOf(value);
                // Order is left out of the comparison: the keys of a QHash come in no fixed order,
                // and deletes() sorts its expected ids the same way.
                ids.sort();
                seen.append(ids);
            },
            [this](const Error&) { seen.append({QStringLiteral("error")}); });
    }
};

// Serves models whose id is a QString as well as those whose id is optional; a missing id becomes
// an empty string, so the entry still counts.
template <typename M>
QStringList idsOf(const QList<M>& models)
{
    QStringList ids;
    for (const M& m : models) {
        // decltype of a plain member access gives the type as declared, without the const of m, so
        // the comparison with QString holds for a const reference too.
        if constexpr (std::is_same_v<decltype(m.id), QString>)
            ids.append(m.id);
        else
            ids.append(m.id.value_or(QString()));
    }
    return ids;
}

// Only the keys stand for what is liked. The bool is not looked at, so an entry kept with false
// would still count as shown.
QStringList keysOf(const QHash<QString, bool>& map) { return map.keys(); }

// Takes the list by value, so the caller's expected ids keep their order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The tests share one server, three users and ann's client, and nothing empties the tables between
// them. A test therefore has to expect rows left by earlier ones wherever its list is not bound to
// a post or note of its own, as boardCommentsAndPosts() does.
class RealtimeListsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    // The lists under test are ann's; bob and cy supply the rows that she shares, or that must not
    // touch her lists.
    TestUser ann, bob, cy;
    // Declared after the harness, so it is destroyed first, while the server it talks to still
    // exists.
    std::unique_ptr<backend::BackendClient> annClient;

    // Gives the first column of the first row, so the statement has to end in "returning id" for
    // the result to be the new row's id.
    QString insert(const QString& sql, const devserver::PgParams& params) { return harness->sql(sql, params).text(0, 0); }

    QStringList ids(const QString& sql, const devserver::PgParams& params)
    {
        const devserver::PgResult r = harness->sql(sql, params);
        QStringList out;
        for (int row = 0; row < r.rows(); ++row)
            out.append(r.text(row, 0));
        return out;
    }

    QString post(const TestUser& by, const QString& title)
    {
        return insert(QStringLiteral("insert into public.boards (title, board_name, content, creator_id) "
                                     "values ($1, '🆓자유게시판', '[]', $2) returning id"), {title, by.id});
    }
    QString comment(const QString& postId, const TestUser& by)
    {
        return insert(QStringLiteral("insert into public.comments (board_id, creator_id, content) values ($1, $2, 'hi') returning id"),
                      {postId, by.id});
    }
    QString note(const TestUser& by, bool isPublic)
    {
        return insert(isPublic ? QStringLiteral("insert into public.notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                                "values ('n', '[]', $1, 'public', true, true) returning id")
                               : QStringLiteral("insert into public.notes (title, content, creator_id) values ('n', '[]', $1) returning id"),
                      {by.id});
    }

    // Waits until the list shows `before`; deletes `foreign` from `table` and
    // waits until every channel of `realtime` on that table heard of it; then
    // deletes `own`: the next emission, and the only one, shows `after`.
    void deletes(Shown& shown, backend::RealtimeClient& realtime, const QString& table, const QStringList& before,
                 const QString& foreign, const QString& own, const QStringList& after)
    {
        // The stream may emit on the way to the full list, so this waits for the content and not
        // for a first emission. On failure the message shows the last list seen.
        QVERIFY2(waitFor([&] { return !shown.seen.isEmpty() && shown.seen.last() == sorted(before); }, kWaitMs),
                 qPrintable(shown.seen.isEmpty() ? QStringLiteral("nothing shown") : shown.seen.last().join(u',')));
        int heard = 0;
        QList<QMetaObject::Connection> listeners;
        for (backend::RealtimeChannel* channel : realtime.findChildren<backend::RealtimeChannel*>()) {
            // Only channels that have joined can hear the delete; counting any other would make
            // the wait for `heard` run out. With two joined channels on the table, one foreign
            // delete has to bring `heard` to 2.
            if (channel->state() != backend::RealtimeChannel::State::Joined || channel->bindings().isEmpty() ||
                channel->bindings().first().table != table)
                continue;
            listeners.append(connect(channel, &backend::RealtimeChannel::changeReceived, this, [&heard](const backend::PostgresChange& change) {
                heard += change.eventType == QLatin1String("DELETE");
            }));
        }
        // The handlers write to the local `heard` but are tied to the test object, which lives
        // longer. They have to go on every way out, including the early return of a failed
        // QVERIFY.
        const auto stopListening = qScopeGuard([&] {
            for (const QMetaObject::Connection& c : std::as_const(listeners))
                disconnect(c);
        });
        // With no listener, `heard` and the size of the list would both be 0 and the wait below
        // would pass without any delete having arrived.
        QVERIFY(!listeners.isEmpty());
        // Taken before the foreign delete, so that an emission caused by it counts against the
        // list as well.
        const qsizetype emitted = shown.seen.size();
        if (!foreign.isEmpty()) {
            // A table name cannot be a bound parameter, so arg() puts it in the place of %1 and
            // leaves $1 for the id.
            harness->sql(QStringLiteral("delete from public.%1 where id = $1").arg(table), {foreign});
            // Both deletes must not be in flight together: only when the foreign one has arrived
            // everywhere does the own one follow.
            QVERIFY(waitFor([&] { return heard == listeners.size(); }, kWaitMs));
        }
        harness->sql(QStringLiteral("delete from public.%1 where id = $1").arg(table), {own});
        QVERIFY(waitFor([&] { return shown.seen.size() > emitted; }, kWaitMs));
        QCOMPARE(shown.seen.last(), sorted(after));
        // With 1 emission before, exactly 2 are allowed now. A list sent again for the foreign
        // delete would either still show the old ids above or make this 3.
        QCOMPARE(shown.seen.size(), emitted + 1);
    }

private slots:
    void initTestCase()
    {
        try {
            // The harness reports a failed start by throwing. QFAIL turns that into a failed
            // initTestCase(), after which QTest skips the tests.
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        cy = harness->createUser(QStringLiteral("cy@example.com"));
        // The ids are those of the accounts just created, so each row belongs to its user;
        // follows() expects them back as profile ids.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'A'), "
                                    "($3::uuid, $4, 'B'), ($5::uuid, $6, 'C')"),
                     {ann.id, ann.email, bob.id, bob.email, cy.id, cy.email});
        annClient = harness->signedInClient(ann);
    }

    void notifications()
    {
        const QString mine = post(ann, QStringLiteral("ann's")), theirs = post(bob, QStringLiteral("bob's"));
        // Writes a comment on the target post first, because related_id has to name one, and then
        // the notice about it.
        const auto notice = [&](const QString& target, const TestUser& from) {
            return insert(QStringLiteral("insert into public.notifications (type, title, body, related_id, target_type, target_id, from_user_id) "
                                         "values ('board_comment', 't', 'b', $1, 'board', $2, $3) returning id"),
                          {comment(target, from), target, from.id});
        };
        // `foreign` comes from ann herself but concerns bob's post, so being the sender must not
        // bring a notice into her list.
        const QString first = notice(mine, bob), second = notice(mine, cy), foreign = notice(theirs, ann);
        notification::NotificationRepository repository(*annClient);
        Shown shown;
        shown.listen<QList<notification::NotificationModel>>(repository.streamNotifications(ann.id), idsOf<notification::NotificationModel>);
        deletes(shown, annClient->realtime(), QStringLiteral("notifications"), {first, second}, foreign, first, {second});
    }

    void postLikes()
    {
        const QString p = post(bob, QStringLiteral("liked")), q = post(bob, QStringLiteral("also liked"));
        const auto like = [&](const QString& postId, const TestUser& by) {
            return insert(QStringLiteral("insert into public.like_boards (user_id, board_id) values ($1, $2) returning id"), {by.id, postId});
        };
        const QString mine = like(p, ann);
        like(q, ann);
        // Bob likes the same post p as ann. A list that matched the deleted row by post instead of
        // by the like's own id would lose p too early.
        const QString foreign = like(p, bob);
        board::BoardRepository repository(*annClient);
        Shown liked;
        liked.listen<board::LikedMap>(repository.fetchLikedData(ann.id), keysOf);
        // The list shows post ids while the deletes name like ids: removing the like `mine` has to
        // take post p out and leave q.
        deletes(liked, annClient->realtime(), QStringLiteral("like_boards"), {p, q}, foreign, mine, {q});

        // The count of one post: a like of another post going changes nothing.
        const QString other = like(q, cy), elsewhere = like(p, cy);
        Shown count;
        // The number is shown as a list of one string, so deletes() can compare it like ids. Post
        // q is liked by ann and cy, which gives 2, and 1 once cy's like is gone.
        count.listen<int>(repository.watchLikeCount(q), [](const int& n) { return QStringList{QString::number(n)}; });
        deletes(count, annClient->realtime(), QStringLiteral("like_boards"), {QStringLiteral("2")}, elsewhere, other, {QStringLiteral("1")});
    }

    void commentLikes()
    {
        const QString p = post(bob, QStringLiteral("comments liked"));
        const QString c1 = comment(p, bob), c2 = comment(p, cy);
        const auto like = [&](const QString& commentId, const TestUser& by) {
            return insert(QStringLiteral("insert into public.like_comments (comment_id, user_id, board_id) values ($1, $2, $3) returning id"),
                          {commentId, by.id, p});
        };
        const QString mine = like(c1, ann);
        like(c2, ann);
        const QString foreign = like(c1, bob); // a like ann cannot see
        board::CommentRepository repository(*annClient);
        Shown liked;
        liked.listen<board::LikedMap>(repository.fetchLikedData(p, ann.id), keysOf);
        // As with posts, the deleted like has to be traced to its comment: `mine` takes out c1,
        // and bob's like of that same c1 must not.
        deletes(liked, annClient->realtime(), QStringLiteral("like_comments"), {c1, c2}, foreign, mine, {c2});
    }

    void follows()
    {
        const auto follow = [&](const TestUser& follower, const TestUser& followed) {
            return insert(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2) returning id"),
                          {follower.id, followed.id});
        };
        const QString mine = follow(ann, bob);
        follow(ann, cy);
        // Bob follows cy, whom ann follows too; ending his follow must leave cy in ann's list.
        const QString foreign = follow(bob, cy);
        users::UserRepository repository(*annClient);
        Shown followed;
        followed.listen<QList<users::UserProfileModel>>(repository.fetchFollowUser(ann.id), [](const QList<users::UserProfileModel>& list) {
            QStringList ids;
            for (const users::UserProfileModel& p : list)
                ids.append(p.id);
            return ids;
        });
        deletes(followed, annClient->realtime(), QStringLiteral("user_follows"), {bob.id, cy.id}, foreign, mine, {cy.id});
    }

    void boardCommentsAndPosts()
    {
        const QString p = post(bob, QStringLiteral("discussed")), elsewhere = post(cy, QStringLiteral("elsewhere"));
        const QString mine = comment(p, ann), kept = comment(p, bob), foreign = comment(elsewhere, bob);
        board::CommentRepository comments(*annClient);
        Shown thread;
        thread.listen<board::Comments>(comments.fetchComments(p), idsOf<board::CommentModel>);
        deletes(thread, annClient->realtime(), QStringLiteral("comments"), {mine, kept}, foreign, mine, {kept});

        const QString first = post(ann, QStringLiteral("ann 1")), second = post(ann, QStringLiteral("ann 2"));
        // Posts that earlier tests made for ann are still there, so the expected ids are read from
        // the table and not listed by hand.
        const QStringList annsPosts = ids(QStringLiteral("select id from public.boards where creator_id = $1"), {ann.id});
        QStringList afterwards = annsPosts;
        afterwards.removeOne(first);
        board::BoardRepository posts(*annClient);
        Shown own;
        own.listen<board::Posts>(posts.fetchBoardDataCurrentUser(ann.id), idsOf<board::BoardModel>);
        deletes(own, annClient->realtime(), QStringLiteral("boards"), annsPosts, elsewhere, first, afterwards);
        // Makes sure the expected ids held the second new post, so the list after the delete was
        // not compared with an incomplete one.
        QVERIFY(annsPosts.contains(second));
    }

    void noteComments()
    {
        // This list is read through a provider on the application's own client, not annClient, so
        // the app is connected to the harness and given ann's token.
        QVERIFY(connectApp(*harness));
        testing::appClient().setAccessToken(ann.accessToken);
        const QString n = note(ann, true), hidden = note(bob, false);
        const auto noteComment = [&](const QString& noteId, const TestUser& by) {
            return insert(QStringLiteral("insert into public.note_comments (note_id, creator_id, content) values ($1, $2, 'c') returning id"),
                          {noteId, by.id});
        };
        const QString mine = noteComment(n, ann), kept = noteComment(n, bob), foreign = noteComment(hidden, bob);
        testing::AppContainer container;
        Shown thread;
        // A value that is still loading is skipped; recorded, it would add an emission and break
        // the exact count in deletes().
        auto listening = container.listen(notes::noteCommentStreamProvider(n), [&thread](const state::AsyncValue<notes::NoteComments>& v) {
            if (v.hasValue() && !v.isLoading())
                thread.seen.append(sorted(idsOf(v.value())));
        });
        deletes(thread, testing::appClient().realtime(), QStringLiteral("note_comments"), {mine, kept}, foreign, mine, {kept});
        testing::disconnectApp();
    }

    void notesAndRelations()
    {
        const QString mine = note(ann, false), other = note(ann, false), foreign = note(bob, false);
        notes::NoteRepository repository(*annClient);
        Shown opened;
        opened.listen<notes::NoteModel>(repository.streamNote(mine), [](const notes::NoteModel& m) { return QStringList{m.id.value_or(QString())}; });
        // Once its note is deleted a single-row stream has no list to show, so the expected
        // emission is the error, which Shown records as "error".
        deletes(opened, annClient->realtime(), QStringLiteral("notes"), {mine}, foreign, mine, {QStringLiteral("error")});

        // The target is a random id, so no second note is needed, and two relations from one
        // source still differ.
        const auto relation = [&](const QString& source, const TestUser& by) {
            return insert(QStringLiteral("insert into public.note_relations (source_note_id, target_note_id, creator_id) "
                                         "values ($1, gen_random_uuid(), $2) returning id"),
                          {source, by.id});
        };
        // The relations start from `other` because `mine` was deleted in the step before.
        const QString link = relation(other, ann), kept = relation(other, ann), hidden = relation(note(bob, false), bob);
        Shown links;
        links.listen<QList<notes::NoteRelationModel>>(repository.fetchNoteRelations(ann.id), idsOf<notes::NoteRelationModel>);
        deletes(links, annClient->realtime(), QStringLiteral("note_relations"), {link, kept}, hidden, link, {kept});
    }

    void calendar()
    {
        const auto project = [&](const TestUser& by, const QList<TestUser>& with) {
            QStringList ids;
            for (const TestUser& u : with)
                ids.append(u.id);
            // Collaborators are passed as a Postgres array literal: two ids give {a,b}, and an
            // empty list gives {}.
            return insert(QStringLiteral("insert into public.projects (title, creator_id, collaborators) values ('p', $1, $2::uuid[]) returning id"),
                          {by.id, QLatin1Char('{') + ids.join(u',') + QLatin1Char('}')});
        };
        // Ann's list is to hold the project she created and the two shared with her; only bob's
        // project without collaborators stays out.
        const QString own = project(ann, {}), shared = project(bob, {ann}), sharedToo = project(cy, {ann}), foreign = project(bob, {});
        calendar::ProjectRepository projects(*annClient);
        Shown list;
        list.listen<QList<calendar::ProjectModel>>(projects.getProjectsStream(ann.id), idsOf<calendar::ProjectModel>);
        deletes(list, annClient->realtime(), QStringLiteral("projects"), {own, shared, sharedToo}, foreign, own, {shared, sharedToo});
        // A project shared with the user goes when it is deleted (the view's list reads again).
        deletes(list, annClient->realtime(), QStringLiteral("projects"), {shared, sharedToo}, project(cy, {}), shared, {sharedToo});

        const auto appointment = [&](const TestUser& by) {
            return insert(QStringLiteral("insert into public.appointments (creator_id, title, color, start_time, end_time) "
                                         "values ($1, 'a', '#112233', now(), now() + interval '1 hour') returning id"),
                          {by.id});
        };
        const QString meeting = appointment(ann), call = appointment(ann), hidden = appointment(bob);
        calendar::AppointmentRepository appointments(*annClient);
        Shown shown;
        // No user id is passed here, yet the list has to hold ann's two appointments and not
        // bob's.
        shown.listen<QList<calendar::AppointmentModel>>(appointments.getAppointments(), idsOf<calendar::AppointmentModel>);
        deletes(shown, annClient->realtime(), QStringLiteral("appointments"), {meeting, call}, hidden, meeting, {call});
    }
};

QTEST_MAIN(RealtimeListsTest)
#include "realtime_lists_test.moc"
