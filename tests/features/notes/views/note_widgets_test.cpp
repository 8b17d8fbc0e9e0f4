// The statistic chip, the editor's help panel and the check-list box, the
// chip's counts against the in-process devserver.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/notes/views/widgets/note_notifi.h"
#include "features/notes/views/widgets/note_stat_item.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

// Checks three small note widgets: the statistic chip, the help panel and the check-list box.
// initTestCase starts the devserver, stores two notes with one like and two quotes, then connects
// the app and signs in as ann. The chip's value cases look those rows up through the ids kept in
// liked and quoted, so they depend on that setup having run. The panel and the box use no stored
// rows. The harness, the user and the ids are shared by the tests and not changed after setup.
class NoteWidgetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann;
    QString liked, quoted;

private slots:
    void initTestCase()
    {
        // An exception from the harness becomes a plain test failure. QFAIL also returns, so
        // nothing below runs with a null harness.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        const auto note = [&](const char* title) {
            return harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                               "values ($1, '[]', $2, 'public', true, true) returning id"),
                                {QString::fromUtf8(title), ann.id}).text(0, 0);
        };
        liked = note("liked");
        quoted = note("quoted");
        harness->sql(QStringLiteral("insert into note_likes (note_id, user_id) values ($1, $2)"), {liked, ann.id});
        // The same source and target go in twice, and the quoted case expects 2: relation rows are
        // counted, not distinct source notes.
        for (int i = 0; i < 2; ++i)
            harness->sql(QStringLiteral("insert into note_relations (source_note_id, target_note_id, creator_id) values ($1, $2, $3)"),
                         {liked, quoted, ann.id});
        QVERIFY(connectApp(*harness));
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }
    // Disconnects the app while the harness still exists; the harness itself goes later, with the
    // test object.
    void cleanupTestCase() { testing::disconnectApp(); }

    void chipShowsItsKindsValue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("note"); // "liked", "quoted", "bad" or none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("filledThumb");
        QTest::newRow("likes without a note") << "LIKES" << QString() << "7" << false;
        QTest::newRow("likes, liked") << "LIKES" << "liked" << "7" << true;
        QTest::newRow("likes, not liked") << "LIKES" << "quoted" << "7" << false;
        QTest::newRow("quoted") << "QUOTED" << "quoted" << "2" << false;
        QTest::newRow("quoted, unreadable") << "QUOTED" << "bad" << "0" << false;
        // For a kind that is neither likes nor quotes the number handed in is shown as it is: 7
        // in, 7 out.
        QTest::newRow("other") << "VIEWS" << "quoted" << "7" << false;
    }
    void chipShowsItsKindsValue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, note);
        QFETCH(QString, text);
        QFETCH(bool, filledThumb);
        testing::AppContainer container;
        std::optional<QString> noteId;
        // An empty word matches no branch and leaves noteId without a value, which is the case of
        // a chip with no note to ask about.
        if (note == QStringLiteral("liked"))
            noteId = liked;
        else if (note == QStringLiteral("quoted"))
            noteId = quoted;
        else if (note == QStringLiteral("bad"))
            noteId = QStringLiteral("not-a-note");
        notes::NoteStatItem chip(container, QStringLiteral("7"), kind, QIcon(), {}, noteId);
        // The chip was given 7 but must not show it for quotes. The test runs no event loop
        // between construction and this check, so the placeholder is still there to see.
        if (kind == QStringLiteral("QUOTED"))
            QCOMPARE(chip.text(), QStringLiteral("...")); // until the count arrives
        QVERIFY(waitFor([&] { return chip.text() == text; }));
        // An unfilled thumb is also what a chip shows before its answer, so comparing at once
        // would prove nothing. The filled case can poll; the unfilled one has to wait a fixed
        // time.
        if (kind == QStringLiteral("LIKES")) {
            if (filledThumb)
                QVERIFY(waitFor([&] { return chip.likedIconShown(); }));
            else
                QTest::qWait(300); // an answer that would fill the thumb has had its time
            QCOMPARE(chip.likedIconShown(), filledThumb);
        }
    }

    void chipScalesAndCallsItsCallback()
    {
        testing::AppContainer container;
        int taps = 0;
        notes::NoteStatItem chip(container, QStringLiteral("3"), QStringLiteral("VIEWS"), QIcon(), [&] { ++taps; }, std::nullopt, 1.5);
        // Scale 1.5 turns a base icon of 20 into 30 and a base text of 16 into 24.
        QCOMPARE(chip.iconSize(), 30);
        QCOMPARE(chip.textPixelSize(), 24);
        chip.show();
        click(&chip);
        QCOMPARE(taps, 1);
        notes::NoteStatItem silent(container, QStringLiteral("3"), QStringLiteral("VIEWS"), QIcon());
        silent.show();
        click(&silent); // nothing to call: nothing happens
    }

    void helpPanelListsTheCommands()
    {
        notes::NoteNotifi panel;
        // The count and both end lines are pinned, so adding a command or changing the first or
        // last one means changing this test too.
        const auto lines = panel.findChildren<QLabel*>(QStringLiteral("noteNotifiLine"));
        QCOMPARE(lines.size(), 19);
        QCOMPARE(lines.first()->text(), QStringLiteral("✅  /  = 슬래시 명령어"));
        QCOMPARE(lines.last()->text(), QStringLiteral("✅ 블록선택 후 Ctrl(command) + shift + S = 취소선"));
        QCOMPARE(testing::findChild<QLabel>(&panel, QStringLiteral("noteNotifiTitle"))->text(), QStringLiteral("노트편집 명령어 소개"));
    }

    void checkboxReportsTheNewState()
    {
        QList<bool> seen;
        // The box is built without a parent, so the test has to own it.
        std::unique_ptr<QWidget> box(notes::CheckboxBuilder::build(false, [&](bool v) { seen << v; }));
        auto* check = qobject_cast<QCheckBox*>(box.get());
        QVERIFY(check);
        check->setChecked(true);
        check->setCheckState(Qt::PartiallyChecked); // no state: ignored
        check->setChecked(false);
        // Three changes give two reports. Had the partial state been reported, a third entry would
        // stand between true and false.
        QCOMPARE(seen, (QList<bool>{true, false}));
    }
};

QTEST_MAIN(NoteWidgetsTest)
#include "note_widgets_test.moc"
