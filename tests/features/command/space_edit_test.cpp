// Editing a space against the devserver and the services' loopback fakes:
// the save's writes, the membership diff, new contents registered and
// vectorised by file id, refused duplicates, removals down to the stored
// object, and the member search's debounce.

#include "backend/backend_client.h"
#include "backend/storage/storage_client.h"
#include "core/state/async_value.h"
#include "features/command/models/space_model.h"
#include "features/command/repo/spaces_repository.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/member_picker.h"
#include "features/command/views/widgets/space_edit_dialog.h"
#include "features/command/views/widgets/space_edit_session.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "space_ui_fixture.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/widget_helpers.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using command::SpaceEditSession;

// Spaces are set up by SQL and then edited in two ways: through a SpaceEditSession, whose pending
// lists are filled by hand and written by save(), and through SpaceEditDialog, where the picking
// and searching rules are tested. Results are read back from the tables, not from the session. The
// world is shared by the slots, so each test makes its own space and filters by its id.
class SpaceEditTest : public QObject {
    Q_OBJECT

    SpaceWorld world;
    TestUser ann, bob, cat;

    // Inserts the space and its members directly, so that a test doesn't depend on the creation
    // code. The model is read last, through the repository, once the member rows are in place. The
    // owner is ann and gets no member row unless a test lists her.
    command::SpaceModel makeSpace(const QString& visibility, const QStringList& members = {})
    {
        const QString storage = command::storageIdFor(ann.id, world.nextStamp());
        const QString id = world.one(QStringLiteral("insert into public.spaces (title, description, storage_id, owner_id, visibility, category) "
                                                    "values ('원래', '설명', $1, $2::uuid, $3, '재무') returning id"),
                                     {storage, ann.id, visibility});
        for (const QString& m : members)
            world.harness->sql(QStringLiteral("insert into public.space_members (space_id, user_id, role) values ($1::uuid, $2::uuid, 'member')"),
                               {id, m});
        return await(world.container->read(command::spacesRepositoryProvider)->getSpaceById(id));
    }
    QString file(const QString& name, const QByteArray& bytes) { return world.writeFile(name, bytes); }
    // One string per item, such as "pdf:보고서.pdf:processed:1". The last number counts the rows in
    // space_documents for that file id, so it proves that the chunks exist instead of trusting a
    // stored counter. Sorting by file id gives rows of one extension a fixed order.
    QStringList rows(const QString& space)
    {
        return world.column(QStringLiteral("select file_ext || ':' || file_name || ':' || status || ':' || (select count(*) from public.space_documents d "
                                           "where d.file_id = f.file_id)::text from public.space_files f where space_id = $1::uuid order by file_ext, file_id"),
                            {space});
    }

private slots:
    // No notes are made here. newContentsAreProcessedByFileId expects to find exactly its own two,
    // so a note created for ann in this slot or in an earlier test would break its count.
    void initTestCase()
    {
        QVERIFY(world.startWithAccounts());
        ann = world.ann;
        bob = world.bob;
        cat = world.cat;
        world.signIn(ann);
    }
    // Clears the recorded snack bars before each test, because duplicateFileNamesAreRefused
    // compares the whole list and looks at the first entry's colour.
    void init() { world.window->shown.clear(); }

    // A save without changes still sends all four fields (trimmed); leaving
    // members-only drops every member row.
    void saveWritesSettingsAndMembers()
    {
        const command::SpaceModel space = makeSpace(QStringLiteral("members_only"), {bob.id});
        auto session = std::make_shared<SpaceEditSession>(*world.container, space);
        SpaceEditSession::Settings same{QStringLiteral("  원래 "), QStringLiteral("설명 "), QStringLiteral("members_only"), QStringLiteral("재무"),
                                        {bob.id}};
        // Changes the row behind the session's back. A save that skipped fields equal to its
        // loaded model would leave x, y and 행정 in place, so the check below shows that the values
        // are really sent.
        world.harness->sql(QStringLiteral("update public.spaces set title = 'x', description = 'y', category = '행정' where id = $1::uuid"), {space.id});
        await(session->save(same));
        QCOMPARE(world.one("select title || '|' || description || '|' || visibility || '|' || category from public.spaces where id = $1::uuid", {space.id}),
                 QStringLiteral("원래|설명|members_only|재무"));
        // Saving the same member again neither removes the row nor adds a second one.
        QCOMPARE(world.column("select user_id::text from public.space_members where space_id = $1::uuid", {space.id}), QStringList{bob.id});

        SpaceEditSession::Settings added = same;
        // bob has a row already, cat gets one and ann is passed over, so three ids end as two
        // rows.
        added.memberIds = {bob.id, cat.id, ann.id}; // the owner is never added
        await(session->save(added));
        QCOMPARE(world.count("select count(*) from public.space_members where space_id = $1::uuid", {space.id}), 2);
        // The member ids are still in these settings. The visibility decides: with public they are
        // ignored, and both rows go.
        SpaceEditSession::Settings open = added;
        open.visibility = QStringLiteral("public");
        await(session->save(open));
        QCOMPARE(world.count("select count(*) from public.space_members where space_id = $1::uuid", {space.id}), 0);
    }

    // A file, a link and an own note end "processed" with chunks; two notes of
    // one title both get theirs, each found by its file id.
    void newContentsAreProcessedByFileId()
    {
        const command::SpaceModel space = makeSpace(QStringLiteral("private"));
        auto session = std::make_shared<SpaceEditSession>(*world.container, space);
        const QString first = world.note(ann, QStringLiteral("같은 제목"), QStringLiteral("[{\"insert\": \"첫째 노트\\n\"}]"));
        // The text is split around an image insert, to see what an image turns into when the note
        // is embedded.
        const QString second = world.note(ann, QStringLiteral("같은 제목"),
                                          QStringLiteral("[{\"insert\": \"둘째 \"}, {\"insert\": {\"image\": \"https://a.test/p.png\"}}, {\"insert\": \"\\n\"}]"));
        const QList<notes::NoteModel> mine = await(world.container->read(notes::noteRepository)->fetchMyNotes(ann.id));
        QCOMPARE(mine.size(), 2);
        // One file, one link and two notes make the 4 in the status lines. The file is 1, the link
        // 2 and the notes 3 and 4.
        session->pendingFiles.append({QStringLiteral("보고서.pdf"), platform::PickedFile::fromPath(file(QStringLiteral("보고서.pdf"), "%PDF-1.7"))});
        session->pendingYouTubeUrls = {QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")};
        session->pendingNotes = mine;
        QStringList lines;
        session->onStatus = [&](const QString& s) { lines.append(s); };
        await(session->save({QStringLiteral("원래"), QString(), QStringLiteral("private"), QStringLiteral("재무"), {}}));
        // A video added by editing is stored with the extension youtube, whereas a creation run
        // stores it as txt.
        QCOMPARE(rows(space.id), (QStringList{"note:같은 제목:processed:1", "note:같은 제목:processed:1", "pdf:보고서.pdf:processed:1",
                                              "youtube:노래 영상:processed:1"}));
        QVERIFY(lines.contains(QStringLiteral("파일 업로드 중 (1/4): 보고서.pdf")));
        // Both notes have the same title, so this line holds whichever of them comes last.
        QVERIFY(lines.contains(QStringLiteral("노트 처리 중 (4/4): 같은 제목")));
        // The name in this line has a youtube_ prefix that the stored file name lacks.
        QVERIFY(lines.contains(QStringLiteral("벡터 임베딩 생성 중 (2/4): youtube_노래 영상")));
        // A note's file id starts with note_ and the note's own id. That picks out the second
        // note's chunk, which the shared title could not do.
        const QString embedText = world.one("select content from public.space_documents d join public.space_files f using (file_id) "
                                            "where f.file_id like $1", {QStringLiteral("note_") + second + "_%"});
        // The image must survive as readable text inside the chunk rather than vanish or stop the
        // note from being processed.
        QVERIFY2(embedText.contains(QStringLiteral("{image: https://a.test/p.png}")), qPrintable(embedText));
        // save() empties its queues on success, so another save in the same session would not add
        // these contents twice.
        QVERIFY(session->newlyAdded().isEmpty() && session->pendingNotes.isEmpty());
        Q_UNUSED(first);
    }

    // Picking a name the space or the queue holds is refused in orange; the others are queued.
    void duplicateFileNamesAreRefused()
    {
        const command::SpaceModel space = makeSpace(QStringLiteral("private"));
        // A bare row is enough for a name clash. It has to exist before the dialog is opened on
        // the space.
        world.harness->sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext, status) values ('f1', $1::uuid, '있음.pdf', 'pdf', 'processed')"),
                           {space.id});
        auto* dialog = new command::SpaceEditDialog(*world.container, world.window.get(), space);
        dialog->show();
        FakeFileDialogs dialogs;
        // The first pick mixes a name the space holds with a new one: just the clash is dropped
        // and 새것.txt is queued. The second pick then clashes with the queue, which leaves one
        // pending file and two messages.
        dialogs.openAnswer = {file(QStringLiteral("있음.pdf"), "a"), file(QStringLiteral("새것.txt"), "b")};
        await(dialog->addFiles());
        dialogs.openAnswer = {file(QStringLiteral("새것.txt"), "b")};
        await(dialog->addFiles());
        QCOMPARE(dialog->session()->pendingFiles.size(), 1);
        // The choice offered to the user is itself limited to these types, checked through the
        // call the fake recorded.
        QCOMPARE(dialogs.calls[0].filters[0].extensions, (QStringList{"pdf", "doc", "docx", "hwp", "hwpx", "txt"}));
        QCOMPARE(world.snackBars(), (QStringList{"파일 \"있음.pdf\"은 이미 존재합니다.", "파일 \"새것.txt\"은 이미 존재합니다."}));
        QCOMPARE(world.window->shown[0].color, common::SnackBarColor::orange);
        testing::findChild<QTabWidget>(dialog, "spaceEditTabs")->setCurrentIndex(1);
        saveScreenshot(world.window.get(), QStringLiteral("space_edit_contents"));
        dialog->close();
    }

    // Removing a file deletes its chunks, its row and the object named by its
    // file id; removing a video leaves storage alone.
    void removalsReachTheStoredObject()
    {
        const command::SpaceModel space = makeSpace(QStringLiteral("private"));
        auto session = std::make_shared<SpaceEditSession>(*world.container, space);
        // Built from bytes, without a file on disk, so this upload can't rely on a path.
        session->pendingFiles.append({QStringLiteral("지울.txt"), platform::PickedFile::fromBytes(QStringLiteral("지울.txt"), "지울 내용")});
        session->pendingYouTubeUrls = {QStringLiteral("https://youtu.be/dQw4w9WgXcQ")};
        await(session->save({QStringLiteral("원래"), QString(), QStringLiteral("private"), QStringLiteral("재무"), {}}));
        const QString fileId = world.one("select file_id from public.space_files where space_id = $1::uuid and file_ext = 'txt'", {space.id});
        const QString videoId = world.one("select file_id from public.space_files where space_id = $1::uuid and file_ext = 'youtube'", {space.id});
        // A lambda, so the count is taken anew at each call. The object's name is the storage id,
        // a slash and the file id, without the file's visible name.
        const auto objects = [&] { return world.count("select count(*) from storage.objects where name = $1", {space.storageId + "/" + fileId}); };
        QCOMPARE(objects(), 1);
        // The video goes first, while the text file's object is still there. If removing the video
        // touched storage, this total would change; after the file's removal there would be
        // nothing left to notice it by.
        const int stored = world.count("select count(*) from storage.objects where name like $1 || '/%'", {space.storageId});
        await(session->deleteYouTubeFile(videoId));
        QCOMPARE(world.count("select count(*) from storage.objects where name like $1 || '/%'", {space.storageId}), stored);
        await(session->deleteFile(fileId, false));
        QCOMPARE(objects(), 0);
        QCOMPARE(rows(space.id), QStringList());
        // Checked by space as well, because chunks left behind by either removal would not show in
        // rows(), which starts from the file rows.
        QCOMPARE(world.count("select count(*) from public.space_documents where space_id = $1::uuid", {space.id}), 0);
    }

    // Three quick letters search once, with all three, and never list the
    // owner or a chosen member; choosing empties the field without a search.
    void memberSearchIsDebounced()
    {
        const command::SpaceModel space = makeSpace(QStringLiteral("members_only"), {cat.id});
        auto* dialog = new command::SpaceEditDialog(*world.container, world.window.get(), space);
        dialog->show();
        command::MemberPicker* picker = dialog->memberPicker();
        // The dialog loads in the background. The chosen members are read, and typing starts, once
        // it has settled.
        QVERIFY(waitFor([&] { return !dialog->isBusy(); }));
        QCOMPARE(picker->selectedIds(), QStringList{cat.id});
        QList<std::function<void()>> checks;
        // Replaces the picker's timer: the delayed checks are collected and run by hand, so the
        // test doesn't depend on real time.
        picker->scheduleCheck = [&](std::function<void()> check) { checks.append(std::move(check)); };
        int searches = 0;
        connect(picker, &command::MemberPicker::searched, this, [&] { ++searches; });
        typeText(picker->field(), QStringLiteral("EXA"));
        QCOMPARE(checks.size(), 3);
        // All three checks run after the last key, as if the delay had passed. The first two
        // belong to outdated text and must do nothing, which leaves one search.
        for (const auto& check : checks)
            check();
        QVERIFY(waitFor([&] { return searches == 1; }));
        // The wait above ends at the first search. This pause gives an unwanted second one time to
        // show up before the count is checked again.
        QTest::qWait(20);
        QCOMPARE(searches, 1);
        QStringList names;
        for (const auto& u : picker->searchResults())
            names.append(u.userName);
        QCOMPARE(names, QStringList{"bob"}); // not the owner, not the chosen cathy
        picker->toggleUserSelection(picker->searchResults().first());
        QCOMPARE(picker->field()->text(), QString());
        // Still the three from typing, so clearing the field in code schedules no check.
        QCOMPARE(checks.size(), 3); // emptying the field searched nothing
        // A new choice is added after the members who were already there.
        QCOMPARE(picker->selectedIds(), (QStringList{cat.id, bob.id}));
        saveScreenshot(world.window.get(), QStringLiteral("space_edit_details"));
        dialog->close();
    }
};

// The main() made here runs the slots in the order they are declared, with initTestCase first and
// init before each test. As the Q_OBJECT class sits in this .cpp, the moc include must follow it.
QTEST_MAIN(SpaceEditTest)
#include "space_edit_test.moc"
