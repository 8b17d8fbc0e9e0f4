// The space screens that show and open what spaces hold, against the
// devserver: the read-only note view, file kinds and opening (fake system
// openers), the details screen, the selector and the files panel.

#include "backend/backend_client.h"
#include "backend/storage/storage_client.h"
#include "common/rich_text/delta_viewer.h"
#include "common/web_search/web_content_providers.h"
#include "core/state/async_value.h"
#include "features/command/repo/spaces_repository.h"
#include "features/command/view_models/spaces_view_model.h"
#include "features/command/views/widgets/note_content_dialog.h"
#include "features/command/views/widgets/space_card_screen.h"
#include "features/command/views/widgets/space_file_kinds.h"
#include "features/command/views/widgets/space_files_panel.h"
#include "features/command/views/widgets/space_screen_dialog.h"
#include "common/widgets/read_only_image_loader.h"
#include "platform/url_launcher/url_opener.h"
#include "space_ui_fixture.h"
#include "support/fakes/fake_page_server.h"
#include "support/widgets/widget_helpers.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::testing;
namespace files = command::space_files;

namespace {

// Files reach the system as local-file addresses: recorded as paths, apart from the web addresses.
struct RecordingOpeners : platform::UrlOpener {
    // Registration lasts as long as the object: when a failed QVERIFY returns early from a test,
    // the destructor still takes the opener out, so no pointer to a dead stack object stays
    // registered.
    RecordingOpeners() { platform::setSystemUrlOpener(this); }
    ~RecordingOpeners() override { platform::setSystemUrlOpener(nullptr); }
    bool open(const QUrl& url) override
    {
        // toLocalFile drops the file scheme, which lets a test hand a recorded entry straight to
        // QFileInfo or QFile.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else
            urls.append(url.toString());
        // Reporting success keeps the callers on their normal path, so an error message seen in a
        // test comes from the code that decides what to open and not from this fake.
        return true;
    }
    QStringList paths;
    QStringList urls;
};

} // namespace

// One backend, one window and one signed-in user (ann) serve the whole run, and QtTest calls the
// slots in the order they are declared. Rows written by one test stay for the next: filesPanel
// waits for a video in annSpace, and the row behind it is inserted by detailsScreen. Keep that
// order, or insert the row again, when moving or running tests alone.
class SpaceViewsTest : public QObject {
    Q_OBJECT

    SpaceWorld world;
    TestUser ann, bob, cat;
    // Ids of the four spaces made in initTestCase, named after the owner and who may see them;
    // annStorage is the storage folder of annSpace and the first part of its object paths.
    QString annSpace, annStorage, bobPublic, bobMembers, bobHidden;

    // Writes the space straight into the table and returns the id the database gave it, so the
    // views under test find it as existing data.
    QString space(const TestUser& owner, const QString& title, const QString& visibility, const QString& category)
    {
        // The storage id combines the owner with the world's next stamp, because bob owns three
        // spaces and the owner alone would not tell their folders apart.
        return world.one(QStringLiteral("insert into public.spaces (title, storage_id, owner_id, visibility, category) values ($1, $2, $3::uuid, $4, $5) returning id"),
                         {title, command::storageIdFor(owner.id, world.nextStamp()), owner.id, visibility, category});
    }
    void row(const QString& spaceId, const QString& fileId, const QString& name, const QString& ext, const QString& url = {})
    {
        // The one url argument fills title, author and url. nullif turns an empty one into SQL
        // NULL, so a plain document has none of the three, while the video row carries its address
        // in each.
        world.harness->sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext, status, title, author, url) "
                                          "values ($1, $2::uuid, $3, $4, 'processed', nullif($5, ''), nullif($5, ''), nullif($5, ''))"),
                           {fileId, spaceId, name, ext, url});
    }

private slots:
    void initTestCase()
    {
        // When this fails, QtTest skips the test functions, so none of them runs against a
        // half-started backend.
        QVERIFY(world.startWithAccounts());
        ann = world.ann;
        bob = world.bob;
        cat = world.cat;
        annSpace = space(ann, QStringLiteral("앤의 공간"), QStringLiteral("members_only"), QStringLiteral("재무"));
        annStorage = world.one("select storage_id from public.spaces where id = $1::uuid", {annSpace});
        // $1 is shared by both value rows. Bob and cat become members and ann, the owner, gets no
        // row, which is why detailsScreen expects a count of 2 and not 3.
        world.harness->sql(QStringLiteral("insert into public.space_members (space_id, user_id, role) values ($1::uuid, $2::uuid, 'member'), ($1::uuid, $3::uuid, 'member')"),
                           {annSpace, bob.id, cat.id});
        bobPublic = space(bob, QStringLiteral("법률 모음"), QStringLiteral("public"), QStringLiteral("법률"));
        bobMembers = space(bob, QStringLiteral("함께 보는 금융"), QStringLiteral("members_only"), QStringLiteral("금융"));
        // Ann's membership is what lets the selector show her this space under 금융.
        world.harness->sql(QStringLiteral("insert into public.space_members (space_id, user_id, role) values ($1::uuid, $2::uuid, 'member')"), {bobMembers, ann.id});
        // Same owner and visibility as bobMembers but no membership for ann, so the selector's
        // empty 행정 tab can be put down to the missing row.
        bobHidden = space(bob, QStringLiteral("밥만 보는 행정"), QStringLiteral("members_only"), QStringLiteral("행정"));
        // Signing in comes last, so the spaces and memberships are in place before ann's session
        // reads anything.
        world.signIn(ann);
    }
    // QtTest calls this before each test function and each data row, so what the window showed in
    // one test does not leak into the lists compared in the next.
    void init() { world.window->shown.clear(); }

    void noteIdsFromFileIds_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("noteId");
        // The rows below vary the text around this one lower-case id; an empty noteId column means
        // that no id may be found.
        const QString id = QStringLiteral("0f8e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b");
        QTest::newRow("note") << "note_" + id + "_1712345678901" << id;
        // The id is searched for anywhere in the text: a prefix before note_ does no harm.
        QTest::newRow("inside other text") << "x_note_" + id + "_5" << id;
        // Matching is case-sensitive, so the same id with A to F in capitals yields nothing.
        QTest::newRow("upper-case hex") << "note_" + id.toUpper() + "_1" << QString();
        QTest::newRow("video") << "youtube_dQw4w9WgXcQ_1712345678901" << QString();
        QTest::newRow("upload") << "1712345678901_604020122" << QString();
    }
    void noteIdsFromFileIds()
    {
        QFETCH(QString, fileId);
        QFETCH(QString, noteId);
        QCOMPARE(command::noteIdFromFileId(fileId).value_or(QString()), noteId);
    }

    // The current note, read-only: its footer, its chips as stored, and a
    // local picture never read from disk.
    void readOnlyNoteView()
    {
        // The value of noteLink is itself a JSON text inside the JSON, hence the doubled escaping.
        // In a delta, the list attribute on the newline applies to the whole line before it, so
        // the link, the picture and the text together form one checked line.
        const QString id = world.note(ann, QStringLiteral("지금 제목"),
                                      QStringLiteral("[{\"insert\": {\"noteLink\": \"{\\\"id\\\":\\\"n1\\\",\\\"title\\\":\\\"다른 노트\\\"}\"}}, "
                                                     "{\"insert\": {\"image\": \"/home/ann/secret.png\"}}, {\"insert\": \"할 일\"}, "
                                                     "{\"insert\": \"\\n\", \"attributes\": {\"list\": \"checked\"}}]"));
        // Three users like the note once each, which gives the 3 in the footer.
        world.harness->sql(QStringLiteral("insert into public.note_likes (note_id, user_id) values ($1::uuid, $2::uuid), ($1::uuid, $3::uuid), ($1::uuid, $4::uuid)"),
                           {id, ann.id, bob.id, cat.id});
        // The file id wraps the note id as note_<id>_1, and the dialog has to extract the id
        // before it can load the note.
        auto* dialog = new command::NoteContentDialog(*world.container, world.window.get(), QStringLiteral("note_") + id + QStringLiteral("_1"), QStringLiteral("가져올 때 제목"));
        dialog->show();
        // The note arrives asynchronously; the labels and the viewer are looked up once loading
        // has ended.
        QVERIFY(waitFor([&] { return !dialog->isLoading(); }));
        QVERIFY2(!dialog->errorText(), qPrintable(dialog->errorText().value_or(QString())));
        QCOMPARE(testing::findChild<QLabel>(dialog, "noteContentTitle")->text().isEmpty(), false);
        QCOMPARE(testing::findChild<QLabel>(dialog, "noteContentShared")->text(), QStringLiteral("비공개"));
        QCOMPARE(testing::findChild<QLabel>(dialog, "noteContentLikes")->text(), QStringLiteral("3"));
        auto* viewer = testing::findChild<rich_text::DeltaViewer>(dialog, "noteContentViewer");
        // Parsing the delta removes one level of escaping, and the remaining JSON text must appear
        // unchanged in the viewer instead of being reduced to the linked note's title.
        QVERIFY(viewer->plainText().contains(QStringLiteral("{\"id\":\"n1\",\"title\":\"다른 노트\"}")));
        // The whole delta ends in a single newline, so its one line is block 0.
        const QTextBlock checked = viewer->document()->findBlockByNumber(0);
        bool struck = false;
        // A block is split into fragments by format, and the embeds need not share the text's
        // format; one struck fragment is enough.
        for (auto it = checked.begin(); !it.atEnd(); ++it)
            struck = struck || it.fragment().charFormat().fontStrikeOut();
        QVERIFY(struck);
        // Running the event loop for 50 ms lets the dialog paint before the screenshot, and also
        // gives a late image request time to show up before the loader is checked.
        QTest::qWait(50);
        saveScreenshot(world.window.get(), QStringLiteral("note_content_dialog"));
        // Two separate guarantees: the loader was never asked for the path, and asking for its
        // state answers Blocked.
        QVERIFY(!common::readOnlyImageLoader()->requested().contains(QStringLiteral("/home/ann/secret.png")));
        QCOMPARE(common::readOnlyImageLoader()->state(QStringLiteral("/home/ann/secret.png")), rich_text::ViewerImageLoader::State::Blocked);
        // A context without any size information falls back to a box of 300 by 200.
        rich_text::EmbedContext bare;
        QCOMPARE(command::ReadOnlyImageEmbedBuilder::boxSize(bare), QSizeF(300, 200));
        dialog->close();

        // An id without a note part must end loading with an error rather than wait forever. The
        // dialog is not shown here, so loading does not depend on show().
        auto* broken = new command::NoteContentDialog(*world.container, world.window.get(), QStringLiteral("youtube_x_1"), QStringLiteral("영상"));
        QVERIFY(waitFor([&] { return !broken->isLoading(); }));
        QCOMPARE(*broken->errorText(), QStringLiteral("Exception: 파일 ID에서 노트 ID를 추출할 수 없습니다: youtube_x_1"));
        broken->close();
    }

    void fileKinds_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("text");
        // Letter case does not matter for known kinds, hwpx shares the HWP label, and an extension
        // without a label of its own, such as zip, is written in capitals.
        QTest::newRow("Pdf") << "Pdf" << "PDF 파일";
        QTest::newRow("hwpx") << "hwpx" << "HWP 파일";
        QTest::newRow("TXT") << "TXT" << "Text 파일";
        QTest::newRow("zip") << "zip" << "ZIP 파일";
        // With no extension the kind is empty, and the label keeps its leading space.
        QTest::newRow("none") << "" << " 파일";
    }
    void fileKinds()
    {
        QFETCH(QString, ext);
        QFETCH(QString, text);
        QCOMPARE(files::fileTypeText(ext), text);
    }

    // A document lands in a fresh folder under its last name part; programs
    // and other schemes are refused.
    void openingFilesAndAddresses()
    {
        // It has to exist before the first opening call, otherwise documents and addresses would
        // go to the desktop's real programs.
        RecordingOpeners openers;
        const QStringList parts{annStorage + "/f-pdf"};
        // The object is stored under the file id, not under a file name; the name of the opened
        // copy comes from the caller.
        await(world.client().storage().from("space_files").upload(parts[0], "%PDF-1.7 stored"));
        // Both separators are cut: "..\..\보고서.pdf" and "folder/보고서.pdf" each leave 보고서.pdf, so a
        // stored name cannot choose the folder it is written to.
        await(files::openSpaceFile(*world.container, world.window.get(), annStorage, "f-pdf", "..\\..\\보고서.pdf", "pdf"));
        await(files::openSpaceFile(*world.container, world.window.get(), annStorage, "f-pdf", "folder/보고서.pdf", "pdf"));
        QCOMPARE(openers.paths.size(), 2);
        QCOMPARE(QFileInfo(openers.paths[0]).fileName(), QStringLiteral("보고서.pdf"));
        // The same document opened twice gets two folders, so the second copy cannot overwrite one
        // that a program may still have open.
        QVERIFY(QFileInfo(openers.paths[0]).absolutePath() != QFileInfo(openers.paths[1]).absolutePath());
        QFile written(openers.paths[1]);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("%PDF-1.7 stored"));

        // Three ways to stop before the opener: a program's extension, a name whose last part is
        // not a file name even though the extension says pdf, and an acceptable name with no
        // stored object behind it. The count of paths therefore stays at 2.
        await(files::openSpaceFile(*world.container, world.window.get(), annStorage, "f-pdf", "run.sh", "sh"));
        await(files::openSpaceFile(*world.container, world.window.get(), annStorage, "f-pdf", "..", "pdf"));
        await(files::openSpaceFile(*world.container, world.window.get(), annStorage, "missing", "없는.pdf", "pdf"));
        QCOMPARE(openers.paths.size(), 2);
        files::openSpaceUrl(world.window.get(), QStringLiteral("javascript:alert(1)"));
        files::openSpaceUrl(world.window.get(), QStringLiteral("file:///etc/passwd"));
        files::openSpaceUrl(world.window.get(), std::nullopt);
        files::openSpaceUrl(world.window.get(), QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));
        QCOMPARE(openers.urls, QStringList{"https://www.youtube.com/watch?v=dQw4w9WgXcQ"});
        // Messages are compared as a whole list in call order, which also shows that the two
        // opened documents and the https address produced none.
        QCOMPARE(world.snackBars(), (QStringList{"열 수 없는 파일 형식입니다: run.sh", "열 수 없는 파일 형식입니다: ..", "파일을 다운로드할 수 없습니다.",
                                                 "URL을 열 수 없습니다: javascript:alert(1)", "URL을 열 수 없습니다: file:///etc/passwd",
                                                 "유효하지 않은 URL입니다"}));
    }

    // The owner edits, others close; the members badge counts and lists them.
    void detailsScreen()
    {
        row(annSpace, "f-doc", "계획.docx", "docx");
        row(annSpace, "youtube_v_1", "영상", "youtube", "https://youtu.be/dQw4w9WgXcQ");
        // The rows were inserted behind the application's back; without this, file infos cached
        // earlier could be shown without them.
        world.container->invalidate(command::spaceFileInfosProvider(annSpace));
        auto* mine = new command::SpaceCardScreen(*world.container, world.window.get(), annSpace);
        mine->show();
        // Title and video are both awaited, because the checks and the screenshot below need the
        // space and its files on screen.
        QVERIFY(waitFor([&] { return mine->findChild<QLabel*>("spaceCardTitle") && mine->findChild<QWidget*>("spaceCardVideo"); }));
        // Ownership decides which button is created; the other one must not exist, not merely be
        // hidden, since findChild finds hidden widgets too.
        QVERIFY(mine->findChild<QToolButton*>("spaceCardEdit") && !mine->findChild<QToolButton*>("spaceCardClose"));
        QCOMPARE(testing::findChild<QLabel>(mine, "spaceCardMemberCount")->text(), QStringLiteral(" (2)"));
        saveScreenshot(world.window.get(), QStringLiteral("space_card_screen"));
        mine->showMembersDialog();
        // The members dialog is looked up from the window, as it need not be a child of the screen
        // that opened it.
        auto* members = world.window->findChild<common::AppDialog*>("spaceMembersDialog");
        QVERIFY(members);
        QCOMPARE(members->titleLabel()->text(), QStringLiteral("멤버 목록 (2명)"));
        members->close();
        mine->close();

        // Bob's public space has no membership rows, so besides the close button in place of edit,
        // the count label must be missing.
        auto* theirs = new command::SpaceCardScreen(*world.container, world.window.get(), bobPublic);
        theirs->show();
        QVERIFY(waitFor([&] { return theirs->findChild<QLabel*>("spaceCardTitle") != nullptr; }));
        QVERIFY(theirs->findChild<QToolButton*>("spaceCardClose") && !theirs->findChild<QToolButton*>("spaceCardEdit"));
        QVERIFY(!theirs->findChild<QLabel*>("spaceCardMemberCount"));
        theirs->close();
    }

    // Tabs by owner, category, visibility and membership; the selection in
    // order, handed back as a copy a later selector does not touch.
    void selector()
    {
        // Collects the titles of visible cards in child order. The comparisons are exact, so an
        // extra card fails as well as a missing one; isVisible needs the dialog to be shown first.
        const auto titles = [](QWidget* root) {
            QStringList out;
            for (QWidget* card : root->findChildren<QWidget*>("spaceCard"))
                if (card->isVisible())
                    out.append(card->findChild<QLabel*>("spaceCardTitle")->text());
            return out;
        };
        auto* first = new command::SpaceScreenDialog(*world.container, world.window.get());
        first->show();
        // The dialog opens on ann's own spaces, the tab that offers creating and deleting.
        QVERIFY(waitFor([&] { return titles(first) == QStringList{"앤의 공간"}; }));
        QVERIFY(first->findChild<QWidget*>("spaceCreateCard"));
        QVERIFY(first->findChild<QToolButton*>("spaceCardDelete"));
        first->toggleSelection(annSpace);
        QTest::qWait(20);
        saveScreenshot(world.window.get(), QStringLiteral("space_selector"));
        first->setCurrentTab(2); // 법률
        QVERIFY(waitFor([&] { return titles(first) == QStringList{"법률 모음"}; }));
        // findChild also sees hidden widgets, so the cards of ann's own spaces must be gone after
        // the switch and not just out of sight.
        QVERIFY(!first->findChild<QToolButton*>("spaceCardDelete"));
        first->toggleSelection(bobPublic);
        first->setCurrentTab(3); // 금융: a members-only space of which ann is a member
        QVERIFY(waitFor([&] { return titles(first) == QStringList{"함께 보는 금융"}; }));
        first->setCurrentTab(4); // 행정: bob's members-only space without ann
        QVERIFY(waitFor([&] { return first->findChild<QLabel*>("spaceEmptyCategory") != nullptr; }));
        // One space was chosen on the first tab and one on the 법률 tab; a count of 2 on a third,
        // empty category shows that switching tabs keeps the selection.
        QVERIFY(waitFor([&] { return testing::findChild<QLabel>(first, "spaceSelectedCount")->text() == QStringLiteral("2개 선택됨"); }));
        click(testing::findChild<QPushButton>(first, "spaceUseButton"));
        QVERIFY(first->result());
        // Taken before the second selector exists, because constructing that one empties the
        // shared selection that selectedSpaceIds reads.
        const QStringList chosen = *first->result();
        QCOMPARE(chosen, (QStringList{annSpace, bobPublic}));
        auto* second = new command::SpaceScreenDialog(*world.container, world.window.get());
        QVERIFY(command::selectedSpaceIds().isEmpty());
        QCOMPARE(chosen, (QStringList{annSpace, bobPublic}));
        // The sizes depend on the width passed in: 599 gives the small card and 1000 the large
        // one, with no dialog needed.
        QCOMPARE(command::SpaceScreenDialog::cardSize(599), QSize(160, 130));
        QCOMPARE(command::SpaceScreenDialog::cardSize(1000), QSize(250, 160));
        QCOMPARE(command::SpaceScreenDialog::widthShare(801), 0.85);
        second->close();
    }

    // The panel shows its contents 450 ms after it opens; web results add
    // their pages, deleting them removes the pages, and an emptied page list
    // clears the results after a frame.
    void filesPanel()
    {
        FakePageServer pages;
        // Forty repeats of one sentence give the page a real body of text for the extraction to
        // find.
        const QByteArray article = "<html><head><title>기사</title></head><body><article><p>" + QByteArray("본문 문장입니다. ").repeated(40) +
                                   "</p></article></body></html>";
        pages.page("/a", article);
        pages.page("/b", article);
        auto& container = *world.container;
        command::SpaceFilesPanel::Inputs inputs;
        inputs.spaceIds = {annSpace, QStringLiteral("00000000-0000-0000-0000-000000000000")};
        auto* panel = new command::SpaceFilesPanel(container, inputs, world.window.get());
        panel->show();
        // Checked at once and again after 200 ms, both short of the delay; the wait that follows
        // then needs no exact timing.
        QVERIFY(!panel->showsContent());
        QTest::qWait(200);
        QVERIFY(!panel->showsContent());
        QVERIFY(waitFor([&] { return panel->showsContent(); }));
        QVERIFY(waitFor([&] { return panel->findChild<QWidget*>("spacePanelVideo") != nullptr; }));

        // The same shared pointers are used for adding, extracting and checking, so the three
        // steps speak of the same results.
        QList<common::web::WebResultEntry> entries{
            std::make_shared<const common::web::WebSearchResult>(common::web::WebSearchResult{"A", pages.baseUrl() + "/a", ""}),
            std::make_shared<const common::web::WebSearchResult>(common::web::WebSearchResult{"B", pages.baseUrl() + "/b", ""})};
        // The selected results and their extracted pages live in separate providers; this fills
        // the first and the extraction below fills the second.
        container.notifier(common::web::spaceSelectedWebResultsProvider).addResults(entries);
        await(panel->extractAndAddWebContents(entries));
        QCOMPARE(container.read(common::web::webContentProvider)->size(), 2);
        // Checking A alone means that deletion has to take one result and its page and leave B in
        // both providers.
        container.notifier(common::web::spaceCheckedWebResultsProvider).toggle(entries[0]);
        // Docks the panel 360 pixels wide at the window's right edge for the screenshot.
        panel->setGeometry(world.window->width() - 360, 0, 360, world.window->height());
        QTest::qWait(20);
        saveScreenshot(world.window.get(), QStringLiteral("space_files_panel"));
        panel->deleteSelectedWebResults();
        QCOMPARE(container.read(common::web::spaceSelectedWebResultsProvider)->size(), 1);
        QCOMPARE(container.read(common::web::webContentProvider)->size(), 1);
        // The reverse direction: the pages are emptied directly, and the one remaining result must
        // follow. It does so later, hence the wait instead of an immediate comparison.
        container.notifier(common::web::webContentProvider).clearWebContents();
        QVERIFY(waitFor([&] { return container.read(common::web::spaceSelectedWebResultsProvider)->isEmpty(); }));

        inputs.isCollapsed = true;
        // New inputs reach a panel that is already open, and collapsing hides the contents at
        // once, without the opening delay.
        panel->setInputs(inputs);
        QVERIFY(!panel->showsContent());
        QVERIFY(panel->findChild<QToolButton*>("spacePanelExpand"));
        panel->close();
    }
};

// The views are widgets and need a full application object. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SpaceViewsTest)
#include "space_views_test.moc"
