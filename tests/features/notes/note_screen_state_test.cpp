// The notes screen's state over the devserver, without any window (the
// binary runs a QGuiApplication: a widget made on the way would abort it):
// opening and saving, what deleting a folder and closing a tab leave open,
// notes and temporary saves whose content cannot be read, the link targets
// loaded list by list with the relation clean-up they allow, and the
// pictures a save uploads.

#include "common/rich_text/rich_text_controller.h"
#include "core/delta/note_embeds.h"
#include "core/state/provider_container.h"
#include "features/notes/view_models/note_screen/note_images.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "features/notes/view_models/note_live_content_provider.h"
#include "features/notes/view_models/note_screen_state.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "support/widgets/await.h"
#include "support/widgets/notes_world.h"
#include "support/widgets/widget_helpers.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;
using namespace std::chrono_literals;
namespace keys = platform::prefkeys;

namespace {

QString body(const QString& text)
{
    return QStringLiteral("[{\"insert\": \"%1\\n\"}]").arg(text);
}

void typeAtEnd(NoteScreenState& s, const QString& text)
{
    s.controller()->replaceText(s.controller()->length() - 1, 0, text);
}

} // namespace

class NoteScreenStateTest : public QObject, private NotesWorld {
    Q_OBJECT

    QString note(const TestUser& owner, const QString& title, const QString& content = QString(),
                 const QString& folder = QString(), const QString& sharing = QStringLiteral("private"))
    {
        return harness
            ->sql(QStringLiteral("insert into notes (title, content, creator_id, folder_id, is_shared, can_fork, "
                                 "sharing_type, created_at) values ($1, $2::jsonb, $3, nullif($4, '')::uuid, $5::boolean, "
                                 "$5::boolean, $6, clock_timestamp()) returning id"),
                  {title, content.isEmpty() ? body(title) : content, owner.id, folder,
                   sharing == QStringLiteral("private") ? QStringLiteral("false") : QStringLiteral("true"), sharing})
            .text(0, 0);
    }
    QString folder(const QString& name)
    {
        return harness
            ->sql(QStringLiteral("insert into folders (folder_name, creator_id, created_at) values ($1, $2, "
                                 "clock_timestamp()) returning id"),
                  {name, ann.id})
            .text(0, 0);
    }
    QString stored(const QString& id)
    {
        const auto r = harness->sql(QStringLiteral("select content::text from notes where id = $1"), {id});
        return r.rows() ? r.text(0, 0) : QString();
    }
    QStringList relationTargets(const QString& source)
    {
        const auto r = harness->sql(
            QStringLiteral("select target_note_id::text from note_relations where source_note_id = $1 order by 1"), {source});
        QStringList targets;
        for (int i = 0; i < r.rows(); ++i)
            targets << r.text(i, 0);
        return targets;
    }
    std::unique_ptr<NoteScreenState> started(NoteScreenOptions options = {})
    {
        auto state = std::make_unique<NoteScreenState>(*container, options);
        await(state->start());
        return state;
    }
    // Another account in the same container, as after signing out and in.
    void switchTo(const TestUser& user)
    {
        const auto repository = container->read(authentication::autRepo);
        await(repository->signOut());
        await(repository->signIn(user.email, Secret(password)));
    }
    static int indexOf(const NoteScreenState& s, const QString& id)
    {
        for (int i = 0; i < s.notes().size(); ++i)
            if (s.notes()[i].id == id)
                return i;
        return -1;
    }

private slots:
    void initTestCase() { QVERIFY(start()); }
    void cleanupTestCase() { stop(); }
    void init() { clear(QStringLiteral("notes, folders, note_relations")); }

    void opensAndSavesWithoutAWindow()
    {
        const QString id = note(ann, QStringLiteral("상태"));
        auto s = started();
        QVERIFY(s->isStarted());
        QCOMPARE(s->notes().size(), 1);
        QSignalSpy replaced(s.get(), &NoteScreenState::controllerReplaced);
        await(s->selectNote(indexOf(*s, id)));
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(s->openNote()->id, id);
        QCOMPARE(s->tabManager().tabs().size(), 1);
        typeAtEnd(*s, QStringLiteral(" 저장"));
        await(s->saveNote());
        QVERIFY(stored(id).contains(QStringLiteral("상태 저장")));
        // The last tab closed: nothing is open, the empty document is a fresh one.
        s->closeTab(0);
        QVERIFY(!s->openNote());
        QCOMPARE(s->controller()->plainText(), QStringLiteral("\n"));
    }

    // The live content (what the chat panel answers over) and the tags (what
    // the graph shows) follow every edit of the open note, and keep what a
    // note held when it was left; neither is serialised on each keystroke.
    void liveContentAndTagsFollowEditsAndStayWithTheNoteLeft()
    {
        const QString first = note(ann, QStringLiteral("첫 노트"));
        const QString second = note(ann, QStringLiteral("둘째 노트"));
        auto s = started();
        const auto live = [&](const QString& id) {
            const std::optional<QJsonArray> ops = container->read(noteLiveContentProvider(id));
            return ops ? QString::fromUtf8(Delta::fromJson(*ops).toJsonText()) : QStringLiteral("none");
        };
        await(s->selectNote(indexOf(*s, first)));
        QCOMPARE(live(first), QStringLiteral("none")); // opened, not edited
        typeAtEnd(*s, QStringLiteral(" #하나"));
        QCOMPARE(live(first), QString::fromUtf8(s->controller()->toDelta().toJsonText()));
        QCOMPARE(s->noteTags(first), QStringList{QStringLiteral("#하나")});
        typeAtEnd(*s, QStringLiteral(" #둘"));
        QVERIFY(live(first).contains(QStringLiteral("#둘")));
        QCOMPARE(s->noteTags(first), (QStringList{QStringLiteral("#하나"), QStringLiteral("#둘")}));
        typeAtEnd(*s, QStringLiteral(" #셋"));
        const QString left = QString::fromUtf8(s->controller()->toDelta().toJsonText());
        await(s->selectNote(indexOf(*s, second)));
        QCOMPARE(live(first), left);
        QCOMPARE(s->noteTags(first), (QStringList{QStringLiteral("#하나"), QStringLiteral("#둘"), QStringLiteral("#셋")}));
        typeAtEnd(*s, QStringLiteral(" 더"));
        QVERIFY(live(second).contains(QStringLiteral("둘째 노트 더")));
        QCOMPARE(live(first), left);
        QCOMPARE(s->graphInputs().noteTags.value(first).size(), 3);
    }

    // A folder's note listed before the open note goes: the open note stays
    // open, and its text is written into it, never into the note after it.
    void deletingAFolderAboveTheOpenNoteKeepsItOpen()
    {
        const QString box = folder(QStringLiteral("상자"));
        const QString inside = note(ann, QStringLiteral("안쪽"), QString(), box);
        const QString open = note(ann, QStringLiteral("열린 노트"));
        const QString after = note(ann, QStringLiteral("다음 노트"));
        auto s = started();
        QCOMPARE(indexOf(*s, inside), 0); // listed first
        await(s->selectNote(indexOf(*s, open)));
        typeAtEnd(*s, QStringLiteral(" 지우기 전"));
        await(s->deleteFolder(box));
        QCOMPARE(stored(inside), QString());
        QVERIFY(s->openNote());
        QCOMPARE(s->openNote()->id, open);
        QCOMPARE(s->selectedNoteIndex(), indexOf(*s, open));
        await(s->saveNote());
        QVERIFY(stored(open).contains(QStringLiteral("지우기 전")));
        QVERIFY(!stored(after).contains(QStringLiteral("지우기 전")));
    }

    // Closing another tab leaves the open note's document and its unsaved
    // text alone; the temporary save then keeps that text.
    void closingAnotherTabLeavesTheOpenDocument()
    {
        const QString first = note(ann, QStringLiteral("첫째"));
        const QString second = note(ann, QStringLiteral("둘째"));
        NoteScreenOptions options;
        options.tempSaveDelay = 30ms;
        auto s = started(options);
        await(s->selectNote(indexOf(*s, first)));
        await(s->selectNote(indexOf(*s, second)));
        QCOMPARE(s->tabManager().currentIndex(), 1);
        typeAtEnd(*s, QStringLiteral(" 저장 전"));
        rich_text::RichTextController* document = s->controller();
        s->closeTab(0);
        QCOMPARE(s->controller(), document);
        QCOMPARE(s->openNote()->id, second);
        QVERIFY(s->controller()->plainText().contains(QStringLiteral("저장 전")));
        QVERIFY(waitFor([&] {
            return prefs->getString(keys::tempNote(ann.id, second)).value_or(QString()).contains(QStringLiteral("저장 전"));
        }));
    }

    void aNoteWhoseStoredContentCannotBeReadIsSaved()
    {
        const QString id = note(ann, QStringLiteral("깨진 노트"), QStringLiteral(R"([{"bogus": true}])"));
        auto s = started();
        await(s->selectNote(indexOf(*s, id)));
        QCOMPARE(s->controller()->plainText(), QStringLiteral("\n")); // shown empty
        typeAtEnd(*s, QStringLiteral("새 내용"));
        await(s->saveNote());
        QVERIFY2(stored(id).contains(QStringLiteral("새 내용")), qPrintable(stored(id)));
    }

    // An undecodable temporary save is skipped, reported and removed; the
    // other notes' saves are offered all the same, on this scan and the next.
    void anUnreadableTemporarySaveLeavesTheOthersOffered()
    {
        const QString broken = note(ann, QStringLiteral("깨진 임시"));
        const QString fine = note(ann, QStringLiteral("멀쩡한 임시"));
        const QString later = note(ann, QStringLiteral("나중 임시"));
        TempNoteStore store(prefs, ann.id);
        store.write(broken, "not json {", QStringLiteral("깨진 임시"), 1000);
        store.write(fine, R"([{"insert":"멀쩡한 임시 복구할 글\n"}])", QStringLiteral("멀쩡한 임시"), 2000);
        auto s = std::make_unique<NoteScreenState>(*container);
        QStringList asked;
        s->askRecovery = [&asked](QString title, QDateTime) -> QCoro::Task<std::optional<bool>> {
            asked << title;
            co_return true;
        };
        QSignalSpy messages(s.get(), &NoteScreenState::message);
        await(s->start());
        QCOMPARE(asked, QStringList{QStringLiteral("멀쩡한 임시")});
        QVERIFY(s->controller()->plainText().contains(QStringLiteral("복구할 글")));
        QVERIFY(!prefs->contains(keys::tempNote(ann.id, broken)));
        QVERIFY(!prefs->contains(keys::tempNote(ann.id, fine)));
        QStringList texts;
        for (const auto& m : messages)
            texts << m.first().toString();
        QVERIFY2(texts.contains(QStringLiteral("\"깨진 임시\" 노트의 임시 저장 내용을 읽을 수 없어 삭제했습니다.")),
                 qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("노트가 복구되었습니다: 멀쩡한 임시")));

        // A later scan still runs.
        store.write(broken, "still not json", QStringLiteral("깨진 임시"), 3000);
        store.write(later, R"([{"insert":"두 번째 복구\n"}])", QStringLiteral("나중 임시"), 4000);
        await(s->checkAndRecoverTempSave());
        QCOMPARE(asked, (QStringList{QStringLiteral("멀쩡한 임시"), QStringLiteral("나중 임시")}));
        QCOMPARE(s->openNote()->id, later);
        QVERIFY(s->controller()->plainText().contains(QStringLiteral("두 번째 복구")));
        QVERIFY(!prefs->contains(keys::tempNote(ann.id, broken)));
    }

    // A temporary save stays with the account that left it: Bob's unsaved
    // edits (of Ann's public note and of his own) are never offered to Ann
    // after an account switch, and are offered to Bob when he is back. An
    // entry of an earlier version names no account: it is offered to nobody
    // and removed.
    void temporarySavesStayWithTheirAccount()
    {
        const QString shared = note(ann, QStringLiteral("함께 보는 노트"), QString(), QString(), QStringLiteral("public"));
        const QString unowned = note(ann, QStringLiteral("예전 노트"));
        const QString bobs = note(bob, QStringLiteral("밥의 노트"));
        const QString legacy = keys::tempNotePrefix + unowned;
        prefs->setString(legacy, QStringLiteral(R"([{"insert":"누구의 글인지 모름\n"}])"));
        prefs->setInt(legacy + keys::tempNoteTimestampSuffix, 1000);
        prefs->setString(legacy + keys::tempNoteTitleSuffix, QStringLiteral("예전 노트"));

        switchTo(bob);
        {
            auto s = started();
            await(s->navigateToNote(shared));
            await(s->selectNote(indexOf(*s, shared)));
            typeAtEnd(*s, QStringLiteral(" 밥이 고친 글"));
            s->saveTempNoteImmediately();
            await(s->selectNote(indexOf(*s, bobs)));
            typeAtEnd(*s, QStringLiteral(" 밥의 저장 전 글"));
            s->saveTempNoteImmediately();
        }
        QVERIFY(prefs->contains(keys::tempNote(bob.id, shared)));
        QVERIFY(prefs->contains(keys::tempNote(bob.id, bobs)));

        const auto visit = [this](const TestUser& user, QStringList& asked) {
            switchTo(user);
            auto s = std::make_unique<NoteScreenState>(*container);
            s->askRecovery = [&asked](QString title, QDateTime) -> QCoro::Task<std::optional<bool>> {
                asked << title;
                co_return true;
            };
            await(s->start());
            return s;
        };
        QStringList askedAnn;
        auto annScreen = visit(ann, askedAnn);
        QCOMPARE(askedAnn, QStringList());
        QCOMPARE(annScreen->controller()->plainText(), QStringLiteral("\n")); // nothing of Bob's restored
        for (const QString& suffix : {QString(), keys::tempNoteTimestampSuffix, keys::tempNoteTitleSuffix})
            QVERIFY2(!prefs->contains(legacy + suffix), qPrintable(legacy + suffix));
        QVERIFY(prefs->contains(keys::tempNote(bob.id, shared)));
        annScreen.reset();

        QStringList askedBob;
        auto bobScreen = visit(bob, askedBob);
        QCOMPARE(askedBob, QStringList{QStringLiteral("밥의 노트")});
        QCOMPARE(bobScreen->openNote()->id, bobs);
        QVERIFY(bobScreen->controller()->plainText().contains(QStringLiteral("밥의 저장 전 글")));
        bobScreen.reset();
        switchTo(ann);
    }

    // A list of link targets that cannot be read leaves the others; the
    // failure is told (the view offers a retry), and relations are cleaned up
    // on a save unless the document's links need the missing list.
    void linkTargetsLoadListByList()
    {
        const QString bobs = note(bob, QStringLiteral("밥의 노트"), QString(), QString(), QStringLiteral("public"));
        const QString other = note(ann, QStringLiteral("다른"));
        const QString byTitle = note(ann, QStringLiteral("링크"),
                                     QStringLiteral(R"([{"insert":"링크 "},{"insert":{"noteLink":"밥의 노트"}},{"insert":"\n"}])"));
        const QString byPdf = note(ann, QStringLiteral("PDF 링크"),
                                   QStringLiteral(R"([{"insert":"PDF "},{"insert":{"pdfLink":"report.pdf"}},{"insert":"\n"}])"));
        for (const auto& [source, target] : {std::pair{byTitle, bobs}, std::pair{byTitle, other}, std::pair{byPdf, other}})
            harness->sql(QStringLiteral("insert into note_relations (source_note_id, target_note_id, creator_id) "
                                        "values ($1, $2, $3)"),
                         {source, target, ann.id});
        harness->sql(QStringLiteral("revoke select on public.pdf_documents from authenticated"));
        auto s = std::make_unique<NoteScreenState>(*container);
        QSignalSpy failed(s.get(), &NoteScreenState::linkListsFailed);
        await(s->start());
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("링크 대상을 불러오지 못했습니다: ")));
        QVERIFY(std::any_of(s->linkLists().allAccessibleNotes.begin(), s->linkLists().allAccessibleNotes.end(),
                            [&](const NoteModel& n) { return n.id == bobs; }));

        // The legacy link by title still finds its note: only the unlinked relation goes.
        await(s->selectNote(indexOf(*s, byTitle)));
        typeAtEnd(*s, QStringLiteral(" 수정"));
        await(s->saveNote());
        QVERIFY(waitFor([&] { return relationTargets(byTitle) == QStringList{bobs}; }));

        // A PDF link cannot be told from a removed one without the PDF list: its note's relations stay.
        await(s->selectNote(indexOf(*s, byPdf)));
        typeAtEnd(*s, QStringLiteral(" 수정"));
        await(s->saveNote());
        QVERIFY(waitFor([&] { return failed.size() == 2; })); // read again, failed again
        QCOMPARE(relationTargets(byPdf), QStringList{other});

        // The retry reads the missing list; then the clean-up runs.
        harness->sql(QStringLiteral("grant select on public.pdf_documents to authenticated"));
        await(s->loadLinkLists());
        QCOMPARE(failed.size(), 2);
        typeAtEnd(*s, QStringLiteral(" 다시"));
        await(s->saveNote());
        QVERIFY(waitFor([&] { return relationTargets(byPdf).isEmpty(); }));
    }

    void everyAcceptedPictureIsUploaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("tif") << QStringLiteral("scan.TIF") << QStringLiteral(".tif");
        QTest::newRow("heic") << QStringLiteral("photo.heic") << QStringLiteral(".heic");
        QTest::newRow("png") << QStringLiteral("plain.png") << QStringLiteral(".png");
    }

    void everyAcceptedPictureIsUploaded()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QVERIFY(NoteImages::pictureExtensions().contains(extension)); // offered by the picker
        const QString path = dir.filePath(name);
        if (extension == QStringLiteral(".heic")) {
            // The signature of a HEIC file (no decoder is installed for it here).
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromHex("00000018667479706865696300000000") + "mif1heic" + QByteArray(64, '\0'));
        } else {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::green);
            QVERIFY(picture.save(path, extension == QStringLiteral(".tif") ? "TIFF" : "PNG"));
        }
        const QString id = note(ann, QStringLiteral("그림 ") + extension);
        auto s = started();
        await(s->selectNote(indexOf(*s, id)));
        s->registerInsertedImage(path);
        s->controller()->insertEmbed(0, note_embeds::kImage, OrderedJson(path));
        await(s->saveNote());
        const auto objects = harness->sql(QStringLiteral("select name from storage.objects where bucket_id = 'note-images'"));
        QCOMPARE(objects.rows(), 1);
        QVERIFY(objects.text(0, 0).startsWith(ann.id + QLatin1Char('/')));
        QVERIFY(objects.text(0, 0).endsWith(extension));
        QVERIFY2(!stored(id).contains(path), qPrintable(stored(id)));
        QVERIFY(stored(id).contains(QStringLiteral("/storage/v1/object/public/note-images/") + objects.text(0, 0)));
    }
};

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    NoteScreenStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "note_screen_state_test.moc"
