// Collaboration on the notes screen over the devserver: Ann owns notes, Bob
// reads them. Bob's edits of a public note become a merge request from the
// floating buttons (two sanitised forks, an open request, a notice, the
// editor reset) and Ann sees its badge and merges it through the list;
// failures keep fork editing; the sharing selector writes its columns and
// the member strip its members; the header counts contributors and likes.

#include "backend/auth/auth_client.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/widgets/donation_dialog.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/views/merge/merge_request_list_screen.h"
#include "features/notes/views/merge/merge_screen.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_floating_actions.h"
#include "features/notes/views/note_screen/note_header.h"
#include "features/notes/views/note_screen/note_member_strip.h"
#include "features/notes/views/note_screen/note_sharing_pill.h"
#include "features/notes/views/widgets/member_selection_dialog.h"
#include "platform/preferences/preference_keys.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "router/routes.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/notes_world.h"
#include "support/widgets/routed_window.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

// Kept in the form in which PostgreSQL prints jsonb, with one space after the colon, because tests
// compare content::text with this exact text. The first line of the body repeats the title that
// note() stores, and the backslash pairs are JSON escapes for line breaks inside the string.
const QString kBody = QStringLiteral("[{\"insert\": \"원래 제목\\n원래 본문\\n\"}]");

// Forks whose content holds "refuse-fork" are refused, as a failing insert would be.
const QString kExtraSql = QStringLiteral(R"(
create function public.test_refuse_fork() returns trigger language plpgsql as $$
begin
  if new.content::text like '%refuse-fork%' then raise exception 'fork refused by the test'; end if;
  return new;
end $$;
create trigger test_refuse_fork before insert on public.note_forks
  for each row execute function public.test_refuse_fork();
)");

QToolButton* button(QWidget* root, const char* tag) { return testing::findChild<QToolButton>(root, tag); }

} // namespace

// All tests share one devserver and one set of accounts; init() empties the note tables and signs
// Ann in, so a test builds its own notes and switches to Bob itself. The screen talks to the same
// database that the harness queries, which lets a test check what is shown and what is stored side
// by side.
class NoteCollabScreenTest : public QObject, private NotesWorld {
    Q_OBJECT

    QList<TestUser> others; // profiles for contributors and members

    // Goes through the app's own repository instead of the harness, so that the container's
    // session is what changes. Tests that switch accounts with a screen open reset that window
    // first.
    void signIn(const TestUser& user)
    {
        auto repo = container->read(authentication::autRepo);
        await(repo->signOut());
        await(repo->signIn(user.email, Secret(password)));
    }
    // Derives both flags from the sharing type: "private" gives is_shared and can_fork false,
    // "only_members" gives true and false, "public" gives true and true. The members become a
    // PostgreSQL array literal, {a,b} or {} when there are none. The creation time is fixed
    // because the header test checks the date.
    QString note(const TestUser& owner, const QString& sharing, const QStringList& members = {})
    {
        const bool shared = sharing != QStringLiteral("private");
        return harness
            ->sql(QStringLiteral("insert into notes (title, content, creator_id, is_shared, can_fork, sharing_type, "
                                 "shared_with, created_at) values ('원래 제목', $1::jsonb, $2, $3::boolean, $4::boolean, $5, "
                                 "$6::uuid[], '2025-03-04T10:00:00Z') returning id"),
                  {kBody, owner.id, shared ? "true" : "false", sharing == "public" ? "true" : "false", sharing,
                   "{" + members.join(',') + "}"})
            .text(0, 0);
    }
    // A column name cannot be a bound parameter, so it is spliced into the query; pass only
    // literal names. The id is bound. The cast to text makes booleans read "true" or "false" and
    // arrays "{...}", which is how the tests spell what they expect.
    QString column(const QString& id, const QString& name)
    {
        return harness->sql(QStringLiteral("select %1::text from notes where id = $1").arg(name), {id}).text(0, 0);
    }
    // For queries that yield one number and take exactly one parameter, $1.
    int count(const QString& sql, const QString& param)
    {
        return harness->sql(sql, {param}).text(0, 0).toInt();
    }
    // The position in the list the screen holds right now, which is what selectNote() takes. Look
    // it up again after each load or navigation instead of keeping it, and only for notes already
    // in the list, since the callers use the result without testing for -1.
    static int indexOf(NoteScreen* s, const QString& id)
    {
        for (int i = 0; i < s->notes().size(); ++i)
            if (s->notes()[i].id == id)
                return i;
        return -1;
    }
    // A merge request on `noteId` by `by` with the given status.
    void request(const QString& noteId, const TestUser& by, const QString& status, const QString& forkBody = kBody)
    {
        // The fork row comes first because the request refers to its id.
        const QString fork = harness->sql(QStringLiteral("insert into note_forks (title, content, creator_id, original_note_id) "
                                                         "values ('제안', $1::jsonb, $2, $3) returning id"),
                                          {forkBody, by.id, noteId}).text(0, 0);
        // $2 fills both the fork and the previous version. That is enough here, since these
        // requests are only counted by the header and never opened or merged.
        harness->sql(QStringLiteral("insert into merge_requests (original_note_id, forked_note_id, previous_version_note_id, "
                                    "title, description, creator_id, status) values ($1, $2, $2, '요청', '', $3, $4)"),
                     {noteId, fork, by.id, status});
    }
    // Polls until a visible widget of type T, and of the given name if there is one, exists
    // anywhere in the application, because a dialog may be a window of its own or a child of one.
    // Yields null when the wait runs out, so callers check the result before using it.
    template <typename T>
    T* waitForWidget(const char* name = nullptr)
    {
        T* found = nullptr;
        waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The window itself needs its own test, as findChildren() looks only at
                // descendants.
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && (!name || t->objectName() == name))
                    return (found = t) != nullptr;
                for (T* c : w->findChildren<T*>())
                    if (c->isVisible() && (!name || c->objectName() == QLatin1String(name)))
                        return (found = c) != nullptr;
            }
            return false;
        });
        return found;
    }
    // Bob opens Ann's note the way a reader does: by a link, then from the sidebar.
    void openAsReader(NoteScreen* s, const QString& id)
    {
        await(s->navigateToNote(id));
        // The index is taken after the link has been followed, when the note has its place in the
        // screen's list.
        await(s->selectNote(indexOf(s, id)));
    }
    // Presses the merge-request button and answers the dialog (nothing: cancel).
    void requestMerge(NoteScreen* s, std::optional<QString> title)
    {
        QTest::mouseClick(button(s, "mergeRequestButton"), Qt::LeftButton);
        auto* dialog = waitForWidget<QDialog>("createMergeRequestDialog");
        // A failing QVERIFY returns from this helper only; the calling test carries on and stops
        // at its own next check.
        QVERIFY(dialog);
        if (!title) {
            QTest::mouseClick(testing::findChild<QPushButton>(dialog, "mergeRequestCancel"), Qt::LeftButton);
            return;
        }
        // Title and description are found by type alone, so this relies on the title being the
        // first QLineEdit in the dialog and the description the first QPlainTextEdit.
        dialog->findChild<QLineEdit*>()->setText(*title);
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("설명"));
        QTest::mouseClick(testing::findChild<QPushButton>(dialog, "mergeRequestSave"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        HarnessOptions options;
        options.extraSql = kExtraSql;
        QVERIFY(start(options));
        // Seven users: the header test needs six with merged requests and a seventh whose requests
        // are only open or rejected; the member strip uses the first six.
        for (int i = 0; i < 7; ++i)
            others.append(harness->createUser(QStringLiteral("user%1@example.com").arg(i), password));
        QList<std::pair<TestUser, QString>> profiles{{ann, QStringLiteral("앤")}, {bob, QStringLiteral("밥")}};
        // The first of them gets an empty name, which is what the "?" avatar in the member strip
        // test depends on.
        for (int i = 0; i < others.size(); ++i)
            profiles.append({others[i], i == 0 ? QString() : QStringLiteral("user%1").arg(i)});
        for (const auto& [user, name] : profiles)
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user.id, user.email.toLower(), name});
    }
    void cleanupTestCase() { stop(); }
    void init()
    {
        // Accounts and profiles stay; only the rows that tests write go. Exact counts, such as one
        // merge_request notice for Ann, hold only from empty tables.
        clear(QStringLiteral("notes, merge_requests, note_forks, notifications, note_likes"));
        signIn(ann);
    }

    // Bob's edit raises the bar; the request writes the stored and the edited
    // version (placeholders out, his picture uploaded), the open request and
    // Ann's notice, and his editor shows the note as stored again. Ann sees
    // the badge, merges through the list and gets the merged note.
    void aReadersEditBecomesAMergeRequestAnnMerges()
    {
        const QString id = note(ann, QStringLiteral("public"));
        const QString picture = dir.filePath(QStringLiteral("photo.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(picture, "PNG"));

        signIn(bob);
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        openAsReader(s, id);
        // A public note is open for writing to a reader as well; without that there would be no
        // edit to turn into a request.
        QVERIFY(!s->controller()->isReadOnly());
        for (const char* tag : {"mergeRequestButton", "commentButton", "historyButton", "donationButton", "startAIChatButton"})
            QVERIFY2(button(s, tag)->isVisible(), tag);
        QVERIFY(!button(s, "mergeButton")->isVisible()); // not Bob's note
        QCOMPARE(button(s, "mergeRequestButton")->toolTip(), QStringLiteral("Merge Request"));
        // The author's donation dialog opens from its button.
        QTest::mouseClick(button(s, "donationButton"), Qt::LeftButton);
        auto* donation = waitForWidget<common::DonationDialog>();
        QVERIFY(donation);
        donation->reject();

        rich_text::RichTextController* c = s->controller();
        // length() - 1 is the place before the closing line break: the stored text has 12
        // characters, so the insert goes in at 11 and the break stays last.
        c->replaceText(c->length() - 1, 0, QStringLiteral(" 제안/명령"));
        QVERIFY(s->isMergeRequestBarVisible());
        const qsizetype slash = c->plainText().indexOf(QStringLiteral("/명령"));
        // Marks the three characters of "/명령" as a placeholder. The request has to drop this run,
        // text and attribute, and keep the " 제안" before it.
        c->formatText(slash, 3, QStringLiteral("placeholder"), OrderedJson(true));
        // The picture is both registered with the screen and embedded by its local path. In the
        // fork this path has to be replaced by the address of the uploaded copy.
        s->registerInsertedImage(picture);
        c->insertEmbed(c->length() - 1, QStringLiteral("image"), OrderedJson(picture));
        // Writes the draft to the preferences at once, so that its disappearance after the request
        // proves a removal and not that there never was one.
        s->state().saveTempNoteImmediately();
        QVERIFY(prefs->contains(platform::prefkeys::tempNote(bob.id, id)));

        requestMerge(s, QStringLiteral("고쳐 주세요"));
        QVERIFY(waitFor([&] { return m.messages().contains(QStringLiteral("Merge Request가 생성되었습니다.")); }));

        const auto forks = harness->sql(QStringLiteral("select title, content::text, creator_id::text from note_forks "
                                                       "where original_note_id = $1 order by created_at, title"), {id});
        // One fork for the version as stored and one for the edited version.
        QCOMPARE(forks.rows(), 2);
        QStringList contents{forks.text(0, 1), forks.text(1, 1)};
        // The two forks are told apart by their text and not by row, since the order by time and
        // title does not say which version comes first. value(0) is an empty string when no fork
        // holds the edit, and the next check catches that.
        const QString edited = contents.filter(QStringLiteral("제안")).value(0);
        QVERIFY2(!edited.isEmpty() && !edited.contains(QStringLiteral("명령")) && !edited.contains(QStringLiteral("placeholder")),
                 qPrintable(edited));
        QVERIFY2(edited.contains(QStringLiteral("/storage/v1/object/public/note-images/")) && !edited.contains(picture),
                 qPrintable(edited));
        // Exactly one fork carries the edit, so the other one is the version before it.
        QCOMPARE(contents.filter(QStringLiteral("제안")).size(), 1);
        QCOMPARE(forks.text(0, 2), bob.id);
        const auto mr = harness->sql(QStringLiteral("select status, title, description from merge_requests "
                                                    "where original_note_id = $1"), {id});
        QCOMPARE(mr.rows(), 1);
        QCOMPARE(mr.text(0, 0), QStringLiteral("open"));
        QCOMPARE(mr.text(0, 1), QStringLiteral("고쳐 주세요"));
        QCOMPARE(count(QStringLiteral("select count(*) from notifications where user_id = $1 and type = 'merge_request'"),
                       ann.id), 1);
        // The editor is back to the stored note, editable, and typing still reaches the handler.
        QCOMPARE(s->controller()->plainText(), QStringLiteral("원래 제목\n원래 본문\n"));
        QVERIFY(!s->controller()->isReadOnly());
        QVERIFY(!s->noteForkStates().get(id).isForkEditing);
        QVERIFY(!prefs->contains(platform::prefkeys::tempNote(bob.id, id))); // nothing left to offer back
        // The note itself is still untouched: asking for a merge writes forks and a request, and
        // only Ann's approval changes this row.
        QCOMPARE(column(id, "content"), QStringLiteral("[{\"insert\": \"원래 제목\\n원래 본문\\n\"}]"));
        // Bob's screen has to go before the account changes, because it works on the same
        // container that Ann's window uses next.
        m.window.reset();

        // Ann: the badge counts the open request; the list's approval reopens the merged note.
        signIn(ann);
        SnackBarRecorder window;
        window.resize(1280, 800);
        // Ann's half runs under the router, because the request list and the merge screen open as
        // pushed routes and approval has to lead back through them to the notes.
        auto* router = testing::showRoutes(window, *container, dir.filePath(QStringLiteral("router.ini")), QStringLiteral("/notes"));
        NoteScreen* a = nullptr;
        // The assignment inside the condition keeps the screen that was found; it counts only once
        // it has started. The limit is raised to 15 seconds for this start.
        QVERIFY(waitFor([&] { return (a = window.findChild<NoteScreen*>()) && a->isStarted(); }, 15000));
        await(a->selectNote(indexOf(a, id)));
        // The button depends on the open requests of the selected note, which arrive after the
        // selection, hence the wait before the badge is read.
        QVERIFY(waitFor([&] { return button(a, "mergeButton")->isVisible(); }));
        QCOMPARE(testing::findChild<QLabel>(a, "mergeRequestBadge")->text(), QStringLiteral("1"));
        // The column grew by the new button and still ends 24 px above the bottom.
        QCOMPARE(a->floatingActions()->geometry().bottom() + 1, a->height() - 24);
        // Six buttons of 40 px and five gaps of 8 px: 240 + 40 = 280. In the check above, 1 is
        // added because QRect::bottom() is the last row inside the rectangle.
        QCOMPARE(a->floatingActions()->height(), 6 * 40 + 5 * 8);
        QTest::mouseClick(button(a, "mergeButton"), Qt::LeftButton);
        MergeRequestListScreen* list = nullptr;
        QVERIFY(waitFor([&] { return (list = window.findChild<MergeRequestListScreen*>()) && list->isVisible(); }));
        QWidget* card = nullptr;
        // The cards carry a suffix after the colon in their object names, so the first one is
        // found by prefix. There is a single request, hence no doubt which card it is.
        QVERIFY(waitFor([&] {
            const auto cards = list->findChildren<QWidget*>();
            for (QWidget* w : cards)
                if (w->objectName().startsWith(QStringLiteral("mergeRequestCard:")))
                    return (card = w) != nullptr;
            return false;
        }));
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        MergeScreen* merge = nullptr;
        // approveButton() is part of the condition because it can still be null when the screen is
        // already visible, and the pointer goes straight into the click.
        QVERIFY(waitFor([&] { return (merge = window.findChild<MergeScreen*>()) && merge->isVisible() && merge->approveButton(); }));
        QTest::mouseClick(merge->approveButton(), Qt::LeftButton);
        // Approval is complete only when all three hold: no pushed route is left above the notes,
        // a note is open again, and its document contains Bob's text.
        QVERIFY(waitFor([&] { return router->pushedCount() == 0 && a->openNote() &&
                                     a->controller()->plainText().contains(QStringLiteral("제안")); }));
        QCOMPARE(a->openNote()->id, id);
        QVERIFY(column(id, "content").contains(QStringLiteral("제안")));
        QVERIFY(waitFor([&] { return !button(a, "mergeButton")->isVisible(); })); // none open now
    }

    // Dismissing the dialog keeps fork editing with the document kept; a
    // refused second fork says so, leaves the first and writes no request.
    void aFailedRequestKeepsForkEditing()
    {
        const QString id = note(ann, QStringLiteral("public"));
        signIn(bob);
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        openAsReader(s, id);
        // The marker goes into the document itself, so it reaches only the fork of the edited
        // version. The fork of the stored version does not contain it and passes the trigger,
        // which makes the second insert the one that fails.
        s->controller()->replaceText(0, 0, QStringLiteral("refuse-fork "));
        requestMerge(s, std::nullopt);
        QVERIFY(waitFor([&] { return s->noteForkStates().get(id).isForkEditing; }));
        // tempContent is an optional and may be dereferenced here because the wait above has seen
        // fork editing begin.
        QVERIFY(QJsonDocument(*s->noteForkStates().get(id).tempContent).toJson().contains("refuse-fork"));
        QVERIFY(!s->controller()->isReadOnly());

        // The second attempt starts from fork editing, which the cancelled dialog left on.
        requestMerge(s, QStringLiteral("안 됨"));
        const QString expected = QStringLiteral("Merge Request 생성 중 오류가 발생했습니다: ");
        // Only the start of the message is compared, since the error's own text follows the colon.
        // The emptiness test has to come first, as last() needs an element.
        QVERIFY(waitFor([&] {
            return !m.window->shown.isEmpty() && m.window->shown.last().message.startsWith(expected);
        }));
        QCOMPARE(m.window->shown.last().color, common::SnackBarColor::red);
        // The one fork left is the stored version, written before the refusal; no request may
        // point at it.
        QCOMPARE(count(QStringLiteral("select count(*) from note_forks where original_note_id = $1"), id), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from merge_requests where original_note_id = $1"), id), 0);
        QVERIFY(s->noteForkStates().get(id).isForkEditing);
        QVERIFY(s->controller()->plainText().startsWith(QStringLiteral("refuse-fork")));
        // A save in fork editing changes nothing of another user's note, nor what the screen holds of it.
        await(s->saveNote());
        QCOMPARE(column(id, "content"), QStringLiteral("[{\"insert\": \"원래 제목\\n원래 본문\\n\"}]"));
        // The list entry has to keep the stored content as well, not just the database row.
        QVERIFY(!QJsonDocument(s->notes()[indexOf(s, id)].content).toJson().contains("refuse-fork"));
    }

    // Each way of opening another user's shared note raises the bar on its
    // first edit, also after an edit of the note opened before.
    void everyOpeningRaisesTheBarOnTheFirstEdit()
    {
        const QString first = note(ann, QStringLiteral("public"));
        const QString second = note(ann, QStringLiteral("public"));
        signIn(bob);
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        // Checks that the bar is down after an opening before it types, so a bar left over from
        // the previous note fails here and is not taken for a new one. The name in `how` tells
        // which way of opening failed; a failure leaves the lambda only, and the later ways still
        // run.
        const auto typeAndCheck = [&](const char* how) {
            QVERIFY2(!s->isMergeRequestBarVisible(), how);
            rich_text::RichTextController* c = s->controller();
            c->replaceText(c->length() - 1, 0, QStringLiteral(" 제안"));
            QVERIFY2(s->isMergeRequestBarVisible(), how);
        };
        await(s->navigateToNote(first));
        typeAndCheck("link");
        await(s->navigateToNote(second));
        typeAndCheck("link after an edit");
        // The openings alternate between the two notes, so each one leaves a note that was just
        // edited.
        await(s->selectNote(indexOf(s, first)));
        typeAndCheck("sidebar");
        await(s->selectNote(indexOf(s, second)));
        typeAndCheck("sidebar after an edit");
        TabManager& tabs = s->state().tabManager();
        // The two notes have a tab each and the second one is current, so the switch lands on the
        // first. The switch alone changes only the tab manager; syncStateFromTab() then carries it
        // over to the open note.
        tabs.switchTab(tabs.currentIndex() == 0 ? 1 : 0);
        s->state().syncStateFromTab();
        QCOMPARE(s->openNote()->id, std::optional<QString>(first));
        typeAndCheck("tab");
    }

    // Each choice of the selector writes the four columns (or nothing) and says so.
    void sharingWritesItsColumns()
    {
        const QString id = note(ann, QStringLiteral("private"));
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        // On her own private note Ann has nobody to send a request to, while the chat button does
        // not depend on sharing.
        QVERIFY(!button(s, "mergeRequestButton")->isVisible());
        QVERIFY(button(s, "startAIChatButton")->isVisible());

        struct Case {
            const char* choice;
            std::optional<QStringList> members; // the member dialog's answer (nothing: cancel)
            QString sharing, shared, fork, with;
            QString snack; // empty: none
        };
        // PostgreSQL prints a uuid array without quotes or spaces, so one member reads as {id}.
        const QString bobs = QStringLiteral("{%1}").arg(bob.id);
        // The cases run in turn on the same note, and each starts from what the one before left
        // behind. The second "public" is a repeat only because of the first, and the cancelled
        // dialog has to leave "public" in place. Reordering or removing a case changes what the
        // next ones expect.
        const QList<Case> cases{
            {"public", {}, "public", "true", "true", "{}", "노트가 공개모드로 변경되었습니다."},
            {"public", {}, "public", "true", "true", "{}", ""}, // the same type: nothing
            {"only_members", std::nullopt, "public", "true", "true", "{}", ""}, // cancelled: nothing changes
            {"only_members", QStringList{bob.id}, "only_members", "true", "false", bobs, "선택한 멤버들과 노트를 공유합니다."},
            {"private", {}, "private", "false", "false", "{}", "노트가 비공개로 변경되었습니다."},
        };
        for (const Case& c : cases) {
            const int shownBefore = int(m.window->shown.size());
            // Asked for anew in each round, so the test does not depend on the header keeping the
            // same pill after a change.
            NoteSharingPill* pill = s->noteHeader()->sharingPill();
            QVERIFY(pill);
            pill->openMenu();
            QAction* action = pill->menu()->findChild<QAction*>(QStringLiteral("sharingType:") + c.choice);
            QVERIFY(action);
            action->trigger();
            if (QString(c.choice) == "only_members") {
                auto* dialog = waitForWidget<MemberSelectionDialog>();
                QVERIFY(dialog);
                // The member list loads after the dialog opens, and ticks are set only once it is
                // there.
                QVERIFY(waitFor([&] { return !dialog->isLoading(); }));
                // nullopt cancels the dialog. An empty list would be something else: confirming
                // with nobody ticked.
                if (c.members) {
                    for (const QString& member : *c.members)
                        dialog->setTicked(member, true);
                    QTest::mouseClick(testing::findChild<QPushButton>(dialog, "memberConfirm"), Qt::LeftButton);
                } else {
                    QTest::mouseClick(testing::findChild<QPushButton>(dialog, "memberCancel"), Qt::LeftButton);
                }
            }
            const QString what = QString(c.choice) + " → " + c.sharing;
            // The columns are read directly after the message without another wait, so this also
            // requires the write to be finished by the time the screen announces it.
            if (!c.snack.isEmpty())
                QVERIFY2(waitFor([&] { return m.window->shown.size() > shownBefore; }), qPrintable(what));
            else
                QTest::qWait(300); // a write or a message would have come by now
            // Exactly one new message where one is expected, and none otherwise.
            QCOMPARE(m.window->shown.size(), c.snack.isEmpty() ? shownBefore : shownBefore + 1);
            if (!c.snack.isEmpty())
                QCOMPARE(m.window->shown.last().message, c.snack);
            QCOMPARE(column(id, "sharing_type"), c.sharing);
            QCOMPARE(column(id, "is_shared"), c.shared);
            QCOMPARE(column(id, "can_fork"), c.fork);
            QCOMPARE(column(id, "shared_with"), c.with);
            // The screen's own copy of the note has to follow the row, also in the cases where
            // nothing was written.
            QCOMPARE(s->openNote()->sharingType, sharingTypeFromJson(c.sharing));
            QVERIFY(!s->controller()->isReadOnly());
        }
    }

    // Five avatars and "..." for six members, none for five; a tap replaces
    // only the members; a nameless member shows "?". Bob sees no controls.
    void memberStripShowsAndChangesMembers()
    {
        // others[0] has no name and others[5] is the one unticked later; both choices are used
        // below.
        QStringList six;
        for (int i = 0; i < 6; ++i)
            six << others[i].id;
        const QString id = note(ann, QStringLiteral("only_members"), six);
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        await(s->selectNote(indexOf(s, id)));
        NoteMemberStrip* strip = s->noteHeader()->memberStrip();
        QVERIFY(strip);
        // Five avatars are drawn at most. The sixth member is represented by "moreMembers" alone.
        QCOMPARE(strip->findChildren<QWidget*>(QRegularExpression("^memberAvatar:")).size(), 5);
        QVERIFY(strip->findChild<QWidget*>("moreMembers"));
        const QString first = QStringLiteral("memberAvatar:") + others[0].id;
        // Waited for because the profiles arrive after the strip is built.
        QVERIFY(waitFor([&] { return visibleLabelTexts(strip->findChild<QWidget*>(first), "userAvatar") == QStringList{"?"}; }));

        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(5, 5));
        auto* dialog = waitForWidget<MemberSelectionDialog>();
        QVERIFY(dialog);
        QVERIFY(waitFor([&] { return !dialog->isLoading(); }));
        dialog->setTicked(others[5].id, false);
        QTest::mouseClick(testing::findChild<QPushButton>(dialog, "memberConfirm"), Qt::LeftButton);
        // Five ids left in the array means four commas.
        QVERIFY(waitFor([&] { return column(id, "shared_with").count(',') == 4; }));
        QCOMPARE(column(id, "sharing_type"), QStringLiteral("only_members"));
        // The strip is fetched again after the change, as the header may have replaced the old
        // one.
        strip = s->noteHeader()->memberStrip();
        QCOMPARE(strip->findChildren<QWidget*>(QRegularExpression("^memberAvatar:")).size(), 5);
        QVERIFY(!strip->findChild<QWidget*>("moreMembers"));
        // Closed before Bob signs in, since both screens use the same container.
        m.window.reset();

        signIn(bob);
        MountedNoteScreen b = mountNoteScreen(*container);
        openAsReader(b.screen, id);
        // For a reader the whole section must be missing, not merely hidden, as the lookup would
        // find a hidden one too.
        QVERIFY(!b.screen->noteHeader()->findChild<QWidget*>("visibilitySection"));
    }

    void headerSizesByWidth()
    {
        struct Case {
            qreal width, scale, caption, name, avatar;
        };
        // The scale is width / 1200 held between 0.85 and 1: 800 would give 0.67 and gets 0.85,
        // 1020 gives exactly 0.85, 1100 gives 0.917. At 0.85 the caption would be 14 × 0.85 = 11.9
        // and the avatar 32 × 0.85 = 27.2, but they stop at 12 and 28, while the name goes down to
        // 13 × 0.85 = 11.05. QCOMPARE allows for rounding in these products.
        for (const Case& c : {Case{800, 0.85, 12, 11.05, 28}, Case{1020, 0.85, 12, 11.05, 28},
                              Case{1100, 1100 / 1200.0, 14 * 1100 / 1200.0, 13 * 1100 / 1200.0, 32 * 1100 / 1200.0},
                              Case{1200, 1, 14, 13, 32}, Case{1600, 1, 14, 13, 32}}) {
            const NoteHeaderMetrics m = NoteHeaderMetrics::forWidth(c.width);
            QCOMPARE(m.scale, c.scale);
            QCOMPARE(m.caption, c.caption);
            QCOMPARE(m.name, c.name);
            QCOMPARE(m.avatar, c.avatar);
        }
        // The publisher's width does not simply follow the window: from 2400 to 300 the window
        // shrinks to an eighth, this width only to a third.
        QCOMPARE(NoteHeaderMetrics::forWidth(2400).publisherWidth, 180.0);
        QCOMPARE(NoteHeaderMetrics::forWidth(300).publisherWidth, 60.0);
    }

    // Seven merged requests by six users (and others open or rejected) show
    // 6 and five avatars; the like lands on the liked note though another is open.
    void headerCountsContributorsAndLikes()
    {
        const QString id = note(ann, QStringLiteral("public"));
        const QString plain = note(ann, QStringLiteral("private"));
        for (int i = 0; i < 6; ++i)
            request(id, others[i], QStringLiteral("merged"));
        // A second merged request by the same user: seven merged requests, six people. The count
        // has to be by user.
        request(id, others[0], QStringLiteral("merged"));
        request(id, others[6], QStringLiteral("open"));
        request(id, others[6], QStringLiteral("rejected"));
        MountedNoteScreen m = mountNoteScreen(*container);
        NoteScreen* s = m.screen;
        // The private note is opened first, so the same header then has to change from hiding this
        // part to showing it.
        await(s->selectNote(indexOf(s, plain)));
        NoteHeader* header = s->noteHeader();
        QVERIFY(!header->findChild<QWidget*>("noteHeaderAbout")->isVisible());
        QVERIFY(header->sharingPill()); // its creator still shares it
        await(s->selectNote(indexOf(s, id)));
        QVERIFY(waitFor([&] { return visibleLabelTexts(header, "contributorCount") == QStringList{"6"}; }));
        QCOMPARE(header->findChildren<QWidget*>(QRegularExpression("^contributorAvatar:")).size(), 5);
        // The expected day is converted to local time as well, because 10:00 UTC is not the same
        // date everywhere; at UTC+14 it is already March 5.
        QCOMPARE(visibleLabelTexts(header, "noteHeaderDate"),
                 QStringList{QDateTime::fromString("2025-03-04T10:00:00Z", Qt::ISODate).toLocalTime().toString("yyyy-MM-dd")});
        QVERIFY(waitFor([&] { return visibleLabelTexts(header, "publisherName") == QStringList{QStringLiteral("앤")}; }));

        QWidget* likes = header->findChild<QWidget*>("likesStat");
        // The click only starts the like. Nothing waits for it here, so the list is reloaded and
        // another note opened while it may still be under way.
        QTest::mouseClick(likes, Qt::LeftButton);
        const QString other = note(ann, QStringLiteral("public"));
        await(s->loadNotes());
        await(s->selectNote(indexOf(s, other)));
        // The index is looked up on each poll, since the list was reloaded after the click.
        QVERIFY(waitFor([&] { return s->notes()[indexOf(s, id)].likesCount == 1; }));
        QCOMPARE(s->notes()[indexOf(s, other)].likesCount, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from note_likes where note_id = $1"), id), 1);
        // The other note has no requests, so the six contributors of the liked note must not
        // remain in the header.
        QVERIFY(waitFor([&] { return visibleLabelTexts(header, "noContributors").size() == 1; }));
    }
};

QTEST_MAIN(NoteCollabScreenTest)
#include "note_collab_screen_test.moc"
