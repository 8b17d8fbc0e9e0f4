// Creating a space through its two dialogs against the devserver and the
// services' loopback fakes: the run's lines in order, one row per item
// ending "processed" or "error", the final settings and members, the
// failures that leave nothing behind, and the dialogs' own rules.

#include "features/command/views/widgets/member_picker.h"
#include "features/command/views/widgets/space_dialog.h"
#include "features/command/views/widgets/space_file_dialog.h"
#include "features/command/views/widgets/space_file_run.h"
#include "space_ui_fixture.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/widget_helpers.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;
using command::SpaceFileRun;

namespace {

// The one real video link of these tests. contentDialogRules also builds its near-duplicates from
// it, so the added and refused entries there differ in a known way.
const QString kVideo = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

// Wraps text as a note body, a JSON list with one insert: "a" becomes [{"insert": "a\n"}]. The
// doubled backslash leaves a JSON escape in the string, not a raw line break. text goes in
// unescaped, so it must hold no quote or backslash.
QString noteContent(const QString& text)
{
    return QStringLiteral("[{\"insert\": \"%1\\n\"}]").arg(text);
}

} // namespace

// One world serves every slot, and rows written by one test are still in the database for the
// next. Checks therefore go by the run's own space id or storage id, or compare a count taken
// before with one taken after. Two layers are driven: SpaceFileRun directly, where the report and
// rows matter, and the two dialogs by clicks, where the queue, the snack bars and closing matter.
class SpaceCreationTest : public QObject {
    Q_OBJECT

    SpaceWorld world;
    TestUser ann, bob;
    // Fetched once and then used by index. The first test expects 회의록 as note 1 of 3 and 세무 일정 as
    // note 3 of 3, so it depends on the fetch giving the notes in the order initTestCase made
    // them.
    QList<notes::NoteModel> annNotes;

    // Writes real bytes first and picks them by path, so the result has a path to read.
    // confirmedCancelLeavesNothing needs that path for the answer of the file dialog.
    platform::PickedFile fileOnDisk(const QString& name, const QByteArray& bytes)
    {
        return platform::PickedFile::fromPath(world.writeFile(name, bytes));
    }
    // Builds what the first dialog would hand to the second, so a run can start without it. The
    // storage id is derived from ann, who must already be filled in by initTestCase. A fresh stamp
    // is taken on each call, which lets the cancel test look for its own space by storage id.
    command::SpaceInfo info(const QString& title, const QString& visibility = QStringLiteral("private"), QStringList members = {})
    {
        command::SpaceInfo i;
        i.title = title;
        i.description = QStringLiteral("설명");
        i.storageId = command::storageIdFor(ann.id, world.nextStamp());
        i.visibility = visibility;
        i.category = QStringLiteral("법률");
        i.members = members;
        return i;
    }
    // One string per stored item, such as "pdf:processed:true". The last part says whether
    // chunks_count is above zero, not how many chunks there are, so the expectations don't depend
    // on how a text is split. Sorting by extension first makes the list independent of the order
    // of processing.
    QStringList rowsOf(const QString& spaceId)
    {
        return world.column(QStringLiteral("select file_ext || ':' || status || ':' || (chunks_count > 0)::text from public.space_files "
                                           "where space_id = $1::uuid order by file_ext, file_name"),
                            {spaceId});
    }

private slots:
    // The order matters: the accounts must exist before they are copied, and the notes before they
    // are fetched. The fetch goes through the app's own repository, so ann has to be signed in by
    // then.
    void initTestCase()
    {
        QVERIFY(world.startWithAccounts());
        ann = world.ann;
        bob = world.bob;
        for (const QString& t : {QStringLiteral("회의록"), QStringLiteral("계약 검토"), QStringLiteral("세무 일정")})
            world.note(ann, t, noteContent(t + QStringLiteral(" 내용입니다")));
        world.signIn(ann);
        annNotes = await(world.container->read(notes::noteRepository)->fetchMyNotes(ann.id));
        QCOMPARE(annNotes.size(), 3);
    }
    // Qt Test calls this before each test slot. Clearing the model's reply undoes the status 500
    // that itemsThatFailOrRepeat leaves set, and resetting the transcripts lets that same test
    // demand an empty request list although the test before it fetched a video.
    void init()
    {
        world.openai->setReply({});
        world.parser->reset();
        world.transcripts->reset();
        world.window->shown.clear();
    }

    // Two files, a link and three notes: the lines of the run in order with
    // their progress, one processed row with chunks per item, then the
    // space's own title, category, visibility and members.
    void creationRunsEveryItemIntoTheSpace()
    {
        const command::SpaceInfo settings = info(QStringLiteral("법률 자료"), QStringLiteral("members_only"), {bob.id});
        auto run = std::make_shared<SpaceFileRun>(*world.container, settings);
        QList<std::pair<QString, double>> lines;
        // Keeps the first report of each stretch with the same status text, so the progress
        // compared below is the value at which a line first appeared.
        run->onProgress = [&](const command::SpaceFileProgress& p) {
            if (lines.isEmpty() || lines.last().first != p.uploadStatus)
                lines.append({p.uploadStatus, p.uploadProgress});
        };
        SpaceFileRun::Items items;
        // Two files, one link and three notes make the 6 in the expected lines. Files and the link
        // share that count, the link being 3/6, while the notes have a count of their own out of
        // 3.
        items.files = {fileOnDisk(QStringLiteral("계약서.pdf"), "%PDF-1.7 one"), fileOnDisk(QStringLiteral("메모.docx"), "PK docx")};
        items.youtubeUrls = {kVideo};
        items.notes = annNotes;
        const SpaceFileRun::Report report = await(run->run(items));
        QCOMPARE(int(report.outcome), int(SpaceFileRun::Outcome::Done));
        QVERIFY(!report.result->hasErrors);
        // Two, not six: fileIds covers the picked files, while the link and the notes show up as
        // rows further down.
        QCOMPARE(report.result->fileIds.size(), 2);

        QStringList wanted{QStringLiteral("파일 처리 중... (1/6) - 계약서.pdf"), QStringLiteral("파일 처리 중... (2/6) - 메모.docx"),
                           QStringLiteral("YouTube 자막 처리 중... (3/6)"), QStringLiteral("노트 처리 중..."),
                           QStringLiteral("노트 처리 중... (1/3) - 회의록"), QStringLiteral("노트 처리 중... (3/3) - 세무 일정"),
                           QStringLiteral("공간 정보 업데이트 중..."), QStringLiteral("공간 생성 완료!"), QStringLiteral("모든 콘텐츠 처리 완료!")};
        // Each file or link moves the bar by 0.8 / 6 and a line shows the share finished before
        // it: 0, then about 0.133, then 0.267 for the link. The three note lines wanted here stay
        // at 2.4 / 6 = 0.4, and the bar then jumps to 0.9 for the final update.
        const QList<double> progress{0, 0.8 / 6, 1.6 / 6, 2.4 / 6, 2.4 / 6, 2.4 / 6, 0.9, 0.9, 1.0};
        int at = 0;
        // Matches wanted as a subsequence: lines in between, such as the second note's, are passed
        // over, but the wanted ones must come in this order. If one is missing, at stops there and
        // the check below names it.
        for (const auto& [status, value] : lines) {
            if (at < wanted.size() && status == wanted[at]) {
                // qFuzzyCompare is unreliable when a value is 0, as the first progress is, so both
                // sides are shifted by 1.
                QVERIFY2(qFuzzyCompare(1 + value, 1 + progress[at]), qPrintable(status));
                ++at;
            }
        }
        QVERIFY2(at == wanted.size(), qPrintable(QStringLiteral("stopped before: ") + wanted.value(at)));

        // The temporary space isn't replaced at the end. The same id now carries the requested
        // title, category and visibility, which is why the checks below can use it.
        const QString space = *run->tempSpaceId();
        QCOMPARE(rowsOf(space), (QStringList{"docx:processed:true", "note:processed:true", "note:processed:true", "note:processed:true",
                                             "pdf:processed:true", "txt:processed:true"}));
        QCOMPARE(world.one("select title || '|' || category || '|' || visibility from public.spaces where id = $1::uuid", {space}),
                 QStringLiteral("법률 자료|법률|members_only"));
        QCOMPARE(world.column("select user_id::text from public.space_members where space_id = $1::uuid", {space}), QStringList{bob.id});
        // The video's row has the extension txt, as a plain text file would. Its title and author
        // can't come from the test's input, which was just the URL.
        QCOMPARE(world.one("select title || ' by ' || author from public.space_files where space_id = $1::uuid and file_ext = 'txt'", {space}),
                 QStringLiteral("노래 영상 by 채널 하나"));
    }

    // A link that is no video link counts as done and leaves no row; one file
    // picked twice is stored twice; a failing note leaves its one "error" row.
    void itemsThatFailOrRepeat()
    {
        auto run = std::make_shared<SpaceFileRun>(*world.container, info(QStringLiteral("반복")));
        SpaceFileRun::Items items;
        const platform::PickedFile same = fileOnDisk(QStringLiteral("같은.txt"), "같은 파일");
        items.files = {same, same};
        items.youtubeUrls = {QStringLiteral("https://example.com/not-a-video")};
        QList<double> values;
        run->onProgress = [&](const command::SpaceFileProgress& p) { values.append(p.uploadProgress); };
        const SpaceFileRun::Report report = await(run->run(items));
        QCOMPARE(int(report.outcome), int(SpaceFileRun::Outcome::Done));
        QCOMPARE(report.result->fileIds.size(), 2);
        // Identical name and bytes still give two ids, so nothing merges the items by name or
        // content.
        QVERIFY(report.result->fileIds[0] != report.result->fileIds[1]);
        QCOMPARE(rowsOf(*run->tempSpaceId()), (QStringList{"txt:processed:true", "txt:processed:true"}));
        // The bad link is dropped before the transcripts service is asked. It still counts towards
        // progress, which must end at 1.0.
        QVERIFY(world.transcripts->requests().isEmpty());
        QCOMPARE(values.last(), 1.0);

        ModelScript failing;
        // Set after the first run has finished, so the two text files were processed with the
        // normal reply and just the note meets the failure.
        failing.failStatus = 500;
        world.openai->setReply(failing);
        auto noteRun = std::make_shared<SpaceFileRun>(*world.container, info(QStringLiteral("실패")));
        SpaceFileRun::Items one;
        one.notes = {annNotes[0]};
        const SpaceFileRun::Report failed = await(noteRun->run(one));
        // Done means that the run reached its end, not that each item succeeded. A failed item is
        // reported through hasErrors and its row.
        QCOMPARE(int(failed.outcome), int(SpaceFileRun::Outcome::Done));
        QVERIFY(failed.result->hasErrors);
        QCOMPARE(rowsOf(*noteRun->tempSpaceId()), QStringList{"note:error:false"});
    }

    // Signed out, nothing is created; the dialog says "처리 실패: …" and keeps its items.
    void runWithoutUserCreatesNothing()
    {
        await(world.client().auth().signOut());
        // Earlier tests have left spaces behind, so the check is that this number doesn't change,
        // not that it is zero.
        const int before = world.count("select count(*) from public.spaces");
        auto* dialog = new command::SpaceFileDialog(*world.container, world.window.get(), info(QStringLiteral("없음")));
        // Queued so that the add button has something to process. The same note must still be
        // selected after the failure, letting the user try again.
        dialog->toggleNoteSelection(annNotes[0]);
        dialog->show();
        click(testing::findChild<QPushButton>(dialog, "spaceFileAdd"));
        QVERIFY(waitFor([&] { return !world.snackBars().isEmpty(); }));
        QVERIFY2(world.snackBars().first().startsWith(QStringLiteral("처리 실패: ")), qPrintable(world.snackBars().first()));
        QCOMPARE(world.count("select count(*) from public.spaces"), before);
        QCOMPARE(dialog->selectedNotes().size(), 1);
        QVERIFY(dialog->isVisible() && !dialog->isUploading());
        dialog->close();
        // The session belongs to the shared world, and the tests that follow expect ann to be
        // signed in.
        world.signIn(ann);
    }

    // Closing during a run asks first; a confirmed cancel stops the run at its
    // next check and deletes the temporary space with its objects.
    void confirmedCancelLeavesNothing()
    {
        const command::SpaceInfo settings = info(QStringLiteral("취소될 공간"));
        auto* dialog = new command::SpaceFileDialog(*world.container, world.window.get(), settings);
        // Turns null once the dialog is destroyed. That makes it possible to wait for the end of
        // the dialog without touching a dead pointer.
        QPointer<command::SpaceFileDialog> guard(dialog);
        dialog->show();
        QVERIFY(waitFor([&] { return !dialog->isLoadingNotes(); }));
        dialog->toggleNoteSelection(annNotes[0]);
        dialog->toggleNoteSelection(annNotes[1]);
        // A file first, so the space holds a stored object when the cancel comes.
        auto* dialogs = new FakeFileDialogs;
        dialogs->openAnswer = {fileOnDisk(QStringLiteral("취소.pdf"), "%PDF cancel").path.value()};
        click(testing::findChild<QWidget>(dialog, "spaceFileFilesCard"));
        QVERIFY(waitFor([&] { return dialog->selectedFiles().size() == 1; }));
        // Deleted once the pick has reached selectedFiles. Until then the fake must live, since it
        // supplies the answer to the click on the card.
        delete dialogs;
        bool asked = false;
        bool confirmed = false;
        connect(dialog, &command::SpaceFileDialog::progressChanged, this, [&](const command::SpaceFileProgress& p) {
            if (p.uploadStatus.startsWith(QStringLiteral("문서 임베딩 생성 중")))
                saveScreenshot(world.window.get(), QStringLiteral("space_file_dialog_running"));
            // Two notes are queued, so the first note line reads (1/2). Files come before notes in
            // a run, so the PDF has been handled by this point and the cancel has an object to
            // clear away.
            if (asked || !p.uploadStatus.startsWith(QStringLiteral("노트 처리 중... (1/2)")))
                return;
            // Set before reject() and the click, so that a progress report arriving during either
            // of them returns early instead of asking a second time.
            asked = true;
            guard->reject(); // asks first: the dialog stays open
            if (auto* yes = world.window->findChild<QPushButton*>("spaceFileExitConfirm")) {
                // True just when the question has appeared and the dialog is still alive behind
                // it. Had reject() closed the dialog at once, the check after the run was started
                // would fail.
                confirmed = guard != nullptr;
                yes->click();
            }
        });
        click(testing::findChild<QPushButton>(dialog, "spaceFileAdd"));
        QVERIFY(waitFor([&] { return asked; }));
        QVERIFY(confirmed);
        QVERIFY(waitFor([&] { return !guard; }));
        // The dialog may be gone before the clean-up has finished, so the database is polled, here
        // with a longer limit. The storage id identifies this space, whatever title it has at the
        // time.
        QVERIFY(waitFor([&] { return world.count("select count(*) from public.spaces where storage_id = $1", {settings.storageId}) == 0; }, 10000));
        QVERIFY(waitFor([&] { return world.count("select count(*) from storage.objects where name like $1 || '/%'", {settings.storageId}) == 0; }));
        // The left join finds file rows whose space no longer exists. It looks at the whole table,
        // so it also covers the spaces of earlier tests.
        QCOMPARE(world.count("select count(*) from public.space_files f left join public.spaces s on s.id = f.space_id where s.id is null"), 0);
        QCOMPARE(world.count("select count(*) from public.spaces where title = '임시 공간'"), 0);
    }

    // The first dialog: a blank title is refused, the defaults, members only
    // for a members-only space (never oneself), and a second step left
    // without a result keeps everything for a new storage id.
    void newSpaceDialogRules()
    {
        auto* dialog = new command::SpaceDialog(*world.container, world.window.get());
        dialog->show();
        QCOMPARE(dialog->selectedCategory(), QStringLiteral("기타"));
        QCOMPARE(dialog->selectedVisibility(), QStringLiteral("private"));
        QList<command::SpaceFileDialog*> opened;
        connect(dialog, &command::SpaceDialog::fileDialogOpened, this, [&](command::SpaceFileDialog* d) { opened.append(d); });
        auto* title = testing::findChild<QLineEdit>(dialog, "spaceTitleField");
        // Spaces alone must count as blank, so the title is trimmed before it is tested. No second
        // dialog may open in that case.
        title->setText(QStringLiteral("   "));
        click(testing::findChild<QPushButton>(dialog, "spaceDialogContinue"));
        QVERIFY(waitFor([&] { return world.snackBars().contains(QStringLiteral("제목을 입력해주세요.")); }));
        QVERIFY(opened.isEmpty());

        auto* visibility = testing::findChild<QComboBox>(dialog, "spaceVisibilityField");
        // Chosen by the stored value, not the label or position, so the test survives a change of
        // wording or order in the box.
        visibility->setCurrentIndex(visibility->findData(QStringLiteral("members_only")));
        command::MemberPicker* picker = dialog->memberPicker();
        // The term is part of neither user name found, so the search must match on something
        // besides the name.
        await(picker->searchUsers(QStringLiteral("EXAMPLE.COM")));
        QStringList found;
        for (const auto& u : picker->searchResults())
            found.append(u.userName);
        QCOMPARE(found, (QStringList{"bob", "cathy"})); // never oneself
        picker->toggleUserSelection(picker->searchResults().first());
        QCOMPARE(picker->selectedIds(), QStringList{bob.id});
        // Leaving members_only drops the chosen members at once, and coming back doesn't restore
        // them. Otherwise a space could keep members its visibility has no use for. bob has to be
        // picked again for the steps below.
        visibility->setCurrentIndex(visibility->findData(QStringLiteral("public")));
        QVERIFY(picker->selectedIds().isEmpty());
        visibility->setCurrentIndex(visibility->findData(QStringLiteral("members_only")));
        QVERIFY(picker->selectedIds().isEmpty());
        await(picker->searchUsers(QStringLiteral("bo")));
        picker->toggleUserSelection(picker->searchResults().first());

        title->setText(QStringLiteral("  팀 공간  "));
        saveScreenshot(world.window.get(), QStringLiteral("space_dialog"));
        click(testing::findChild<QPushButton>(dialog, "spaceDialogContinue"));
        QVERIFY(waitFor([&] { return opened.size() == 1; }));
        // A copy, because the second click on continue replaces lastInfo and the two storage ids
        // are compared afterwards. The title is trimmed in the info, while the field keeps its
        // spaces.
        const command::SpaceInfo first = *dialog->lastInfo();
        QCOMPARE(first.title, QStringLiteral("팀 공간"));
        QCOMPARE(first.members, QStringList{bob.id});
        QVERIFY(first.storageId.startsWith(QStringLiteral("user_") + ann.id + QStringLiteral("_")));
        // The second step's empty state: only "취소".
        QVERIFY(testing::findChild<QWidget>(opened[0], "spaceFileEmpty")->isVisible());
        QVERIFY(!testing::findChild<QPushButton>(opened[0], "spaceFileAdd")->isVisible());
        click(testing::findChild<QPushButton>(opened[0], "spaceFileCancel"));
        // Lets the event loop run, so that the first dialog can react to the second one closing
        // before its state is checked.
        QTest::qWait(5);
        QVERIFY(dialog->isVisible());
        QCOMPARE(title->text(), QStringLiteral("  팀 공간  "));
        click(testing::findChild<QPushButton>(dialog, "spaceDialogContinue"));
        QVERIFY(waitFor([&] { return opened.size() == 2; }));
        QVERIFY(dialog->lastInfo()->storageId != first.storageId);
        QCOMPARE(dialog->lastInfo()->members, QStringList{bob.id});
        opened[1]->close();
        dialog->close();
    }

    // The content dialog: a repeated link is refused, notes toggle by id, sizes read as people write them.
    void contentDialogRules()
    {
        auto* dialog = new command::SpaceFileDialog(*world.container, world.window.get(), info(QStringLiteral("규칙")));
        dialog->show();
        QVERIFY(waitFor([&] { return !dialog->isLoadingNotes(); }));
        QCOMPARE(dialog->availableNotes().size(), 3);
        // Four rounds: the padded link is trimmed and added, the bare one then equals it and is
        // refused, the one with a slash differs as text and is added, and the empty entry adds
        // nothing without a message. That leaves two links and one snack bar.
        for (const QString& typed : {QStringLiteral("  ") + kVideo + QStringLiteral(" "), kVideo, kVideo + QStringLiteral("/"), QString()}) {
            click(testing::findChild<QWidget>(dialog, "spaceFileYouTubeCard"));
            QLineEdit* field = nullptr;
            QVERIFY(waitFor([&] { return (field = world.window->findChild<QLineEdit*>("youtubeUrlField")) != nullptr; }));
            field->setText(typed);
            click(world.window->findChild<QPushButton*>("youtubeUrlAdd"));
            // The old input must be gone before the next round, or findChild could return the
            // previous field.
            QVERIFY(waitFor([&] { return !world.window->findChild<QLineEdit*>("youtubeUrlField"); }));
        }
        QCOMPARE(dialog->youtubeUrls(), (QStringList{kVideo, kVideo + "/"}));
        QCOMPARE(world.snackBars(), QStringList{"이미 추가된 URL입니다."});

        // Notes 0, 1 and 2 are switched on, then 0 off again, which leaves 1 and 2 in the order
        // they were chosen.
        for (int i : {0, 1, 2, 0})
            dialog->toggleNoteSelection(annNotes[i]);
        QCOMPARE(dialog->selectedNotes().size(), 2);
        QCOMPARE(dialog->selectedNotes()[0].title, annNotes[1].title);
        // Widgets given to deleteLater stay children until this event is handled. Flushing it
        // keeps outdated ones out of the screenshot and the lookup of the count label.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saveScreenshot(world.window.get(), QStringLiteral("space_file_dialog"));
        // Two links and two notes; no file was picked.
        QCOMPARE(testing::findChild<QLabel>(dialog, "spaceFileCount")->text(), QStringLiteral("4개"));

        // The unit changes exactly at each power of 1024: 1023 stays in bytes without a decimal,
        // 1536 / 1024 gives 1.5, and 1048576 reads 1.0 MB, not 1024.0 KB.
        const QList<std::pair<qint64, QString>> sizes{{1023, "1023 B"}, {1536, "1.5 KB"}, {5242880, "5.0 MB"}, {1048576, "1.0 MB"},
                                                      {1073741824, "1.0 GB"}};
        for (const auto& [bytes, text] : sizes)
            QCOMPARE(command::SpaceFileDialog::formatFileSize(bytes), text);
        dialog->close();
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(SpaceCreationTest)
#include "space_creation_test.moc"
