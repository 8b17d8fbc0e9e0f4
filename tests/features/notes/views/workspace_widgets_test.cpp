// The notes workspace's smaller views, each in a host of its own: the tab bar's
// widths and close marks, the search panel (size, handles, previews, the
// ownership filter, author rows against the devserver, keys), the link picker,
// the member dialog over the devserver's users, and the welcome page.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/snack_bar_host.h"
#include "core/state/provider_container.h"
#include "features/notes/views/widgets/browser_style_tab_bar.h"
#include "features/notes/views/widgets/item_search_dropdown.h"
#include "features/notes/views/widgets/member_selection_dialog.h"
#include "features/notes/views/widgets/note_welcome_screen.h"
#include "features/notes/views/widgets/search_note_widget.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

// Drives the notes workspace's smaller views through their public methods, synthetic mouse and key
// events and children found by object name. Helpers at the top build tabs and notes in memory, so
// the tab bar, the picker and the panel's sizes and filter are checked on data made here. Author
// rows and the member dialog instead read the three users that initTestCase stores in the
// devserver, and must wait for the answers. Each test builds its own views, while the harness, the
// sign-in as ann and the users table are shared, so a test that changes the table has to restore
// it.
TabItem tab(int i, TabType type = TabType::Note)
{
    NoteModel note;
    note.id = QString::number(i);
    note.title = QStringLiteral("Tab %1").arg(i);
    return TabItem{*note.id, note.title, type, note};
}

// Types repeat in threes by index: tabs(4) gives types 0, 1, 2 and 0 again. Ids and titles carry
// the same index, so the tab at position 2 is titled "Tab 2".
QList<TabItem> tabs(int count)
{
    QList<TabItem> out;
    for (int i = 0; i < count; ++i)
        out.append(tab(i, TabType(i % 3)));
    return out;
}

// The creation time is fixed so that the date label can be compared as text. Noon keeps it well
// away from a change of day.
NoteModel note(const QString& id, const QString& title, const QString& creator, const QJsonArray& content = {})
{
    NoteModel n;
    n.id = id;
    n.title = title;
    n.creatorId = creator;
    n.content = content;
    n.createdAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
    return n;
}

// Wraps a string as a single insert operation, the content shape that previewText reads.
QJsonArray text(const QString& s) { return QJsonArray{QJsonObject{{QStringLiteral("insert"), s}}}; }

// Sends the enter or leave event straight to the widget, so the result doesn't depend on where the
// real pointer is.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// A window that keeps the snack bars shown in it.
class RecordingHost : public QWidget, public common::SnackBarHost {
public:
    QStringList messages;
    // The duration is ignored: messages stay in the list in the order shown, so a test can still
    // read them long after a real snack bar would have gone.
    void showSnackBar(const QString& message, std::chrono::milliseconds) override { messages.append(message); }
};

} // namespace

class WorkspaceWidgetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    // Ann is the signed-in user and the owner in the tests; bob and carol are the others she can
    // see or choose.
    TestUser ann, bob, carol;

private slots:
    void initTestCase()
    {
        // QFAIL returns from the function, so the lines below never use a harness that failed to
        // start.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        carol = harness->createUser(QStringLiteral("carol@example.com"));
        // Adds the users row that belongs to an account, under the account's own id. An empty
        // realName is stored as null, which is carol's case.
        const auto profile = [&](const TestUser& user, const char* name, const std::optional<QString>& realName) {
            harness->sql(QStringLiteral("insert into users (id, email, user_name, real_name) values ($1, $2, $3, $4)"),
                         {user.id, user.email, QString::fromUtf8(name), realName});
        };
        profile(ann, "ann", QStringLiteral("Ann Lee"));
        profile(bob, "bobby", QStringLiteral("Robert Kim"));
        profile(carol, "carol", std::nullopt);
        // The sign-in below goes through appClient(), so the connection has to be made first.
        QVERIFY(connectApp(*harness));
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }
    // Runs while the harness is still alive; it is destroyed afterwards, with the test object.
    void cleanupTestCase() { testing::disconnectApp(); }

    // The tab bar.

    void tabWidthsInAThousandPixelBar_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrolls");
        // The bar's width is shared out and then held between 100 and 240. One tab would get 1000
        // and is cut to 240; five get 200 each; ten get exactly 100 and still fit. Eleven would
        // get about 90, are raised to 100 and need 1100, so the bar scrolls.
        QTest::newRow("one") << 1 << 240 << false;
        QTest::newRow("five") << 5 << 200 << false;
        QTest::newRow("ten fit") << 10 << 100 << false;
        QTest::newRow("eleven scroll") << 11 << 100 << true;
    }
    void tabWidthsInAThousandPixelBar()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, scrolls);
        BrowserStyleTabBar bar(tabs(count), 0, {}, {});
        bar.resize(1000, 40);
        bar.show();
        QCOMPARE(bar.tabWidgets().size(), count);
        for (TabWidget* t : bar.tabWidgets())
            QCOMPARE(t->width(), width);
        QCOMPARE(bar.overflows(), scrolls);
        QScrollBar* sideways = bar.scrollArea()->horizontalScrollBar();
        // A scroll bar whose maximum is 0 has nowhere to go, so this checks the real layout
        // against what overflows() claims.
        QCOMPARE(sideways->maximum() > 0, scrolls);
        testing::saveScreenshot(&bar, QStringLiteral("tab_bar_light_%1").arg(count));
    }

    void emptyBarIsAStrip()
    {
        BrowserStyleTabBar bar({}, 0, {}, {});
        bar.resize(1000, 100);
        bar.show();
        // The bar keeps its strip height of 40 although 100 was asked for.
        QCOMPARE(bar.height(), 40);
        QVERIFY(bar.tabWidgets().isEmpty());
        // Zero tabs is a valid count for the width calculation: it answers 100 and must not divide
        // by zero.
        QCOMPARE(BrowserStyleTabBar::tabWidth(1000, 0), 100);
    }

    void closeMarkOnCurrentOrHoveredTabs()
    {
        QList<int> taps, closes;
        // Tab 1 is the current one, so its close mark shows without the pointer, while tab 0 needs
        // a hover. The tap callback is a coroutine and the close callback a plain function.
        BrowserStyleTabBar bar(
            tabs(3), 1,
            [&](int i) -> QCoro::Task<> {
                taps.append(i);
                co_return;
            },
            [&](int i) { closes.append(i); });
        bar.resize(1000, 40);
        bar.show();
        const QList<TabWidget*> shown = bar.tabWidgets();
        QVERIFY(!shown[0]->closeMarkShown());
        QVERIFY(shown[1]->closeMarkShown());
        hover(shown[0], true);
        QVERIFY(shown[0]->closeMarkShown());
        hover(shown[0], false);
        QVERIFY(!shown[0]->closeMarkShown());
        // The close mark reports a close and no tap; the tab itself a tap.
        click(shown[1]->closeMark());
        click(shown[2]);
        // Waits for a tap to arrive before comparing. The close click came first, so a tap wrongly
        // sent by it would show up as a 1 in taps.
        QVERIFY(waitFor([&] { return !taps.isEmpty(); }));
        QCOMPARE(closes, QList<int>{1});
        QCOMPARE(taps, QList<int>{2});
        QCOMPARE(shown[2]->title(), QStringLiteral("Tab 2"));
    }

    void darkPaletteGivesTheDarkBar()
    {
        QWidget host;
        // The bar has no theme argument. It is made as a child of the host after the host's
        // palette is set, and takes its dark colours from there.
        QPalette dark = host.palette();
        dark.setColor(QPalette::Window, QColor(0x12, 0x12, 0x12));
        host.setPalette(dark);
        auto* bar = new BrowserStyleTabBar(tabs(4), 2, {}, {}, &host);
        host.resize(1000, 40);
        bar->resize(1000, 40);
        host.show();
        const QImage shot = bar->grab().toImage();
        // The current tab's background, away from its text.
        const QColor current = shot.pixelColor(bar->tabWidgets()[2]->geometry().topLeft() + QPoint(3, 3));
        QCOMPARE(current, QColor(0x1E, 0x1E, 0x1E));
        testing::saveScreenshot(bar, QStringLiteral("tab_bar_dark"));
    }

    // The search panel.

    void searchPanelSizesAndClampsItsDrags()
    {
        // The container is declared before the host, so it is destroyed after it. The panel is the
        // host's child and goes with the host, while the container it was given still exists.
        testing::AppContainer container;
        QWidget host;
        host.resize(1000, 800);
        host.show();
        auto* panel = new SearchNoteWidget(container, {}, {}, {}, ann.id, &host);
        panel->show();
        // The first size is 60% of the window's width and 70% of its height: 600 of 1000 and 560
        // of 800.
        QCOMPARE(panel->size(), QSize(600, 560));
        // Drags are held between 30% and 90% of the window. In width that is 300 to 900, in height
        // 240 to 720, however far the pointer goes.
        panel->dragRightEdge(-5000);
        QCOMPARE(panel->width(), 300);
        panel->dragRightEdge(5000);
        QCOMPARE(panel->width(), 900);
        panel->dragBottomEdge(-5000);
        QCOMPARE(panel->height(), 240);
        panel->dragCorner(QPoint(5000, 5000));
        QCOMPARE(panel->size(), QSize(900, 720));

        const auto handle = [&](const char* name) { return testing::findChild<QWidget>(panel, QString::fromLatin1(name)); };
        QCOMPARE(handle("searchResizeRight")->cursor().shape(), Qt::SizeHorCursor);
        QCOMPARE(handle("searchResizeBottom")->cursor().shape(), Qt::SizeVerCursor);
        QCOMPARE(handle("searchResizeCorner")->cursor().shape(), Qt::SizeFDiagCursor);
        // The handles follow the panel, now 900 by 720. The corner takes the last 60 pixels both
        // ways, from 840 and 660. The edge handles are 5 thick and stop 20 short of each end, so
        // the right one is 720 - 40 = 680 high and the bottom one 900 - 40 = 860 wide.
        QCOMPARE(handle("searchResizeCorner")->geometry(), QRect(840, 660, 60, 60));
        QCOMPARE(handle("searchResizeRight")->geometry(), QRect(895, 20, 5, 680));
        QCOMPARE(handle("searchResizeBottom")->geometry(), QRect(20, 715, 860, 5));
        // A real drag on the corner handle moves by the pointer's travel.
        QWidget* corner = handle("searchResizeCorner");
        // Pressing at (30, 30) and moving to (10, 20) is a travel of -20 and -10, which takes 900
        // by 720 to 880 by 710.
        QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(30, 30));
        // The move is built by hand so that it carries the left button as held, as it is during a
        // drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 20), corner->mapToGlobal(QPointF(10, 20)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(corner, &move);
        QCOMPARE(panel->size(), QSize(880, 710));
        // A later window change leaves the size alone; drags then clamp to the new window.
        host.resize(500, 500);
        // Hiding and showing again must not bring back the starting size or fit the panel to the
        // smaller window.
        panel->hide();
        panel->show();
        QCOMPARE(panel->size(), QSize(880, 710));
        // One pixel on the right edge is enough to clamp both directions: 881 and 710 both come
        // down to 450, 90% of 500.
        panel->dragRightEdge(1);
        QCOMPARE(panel->size(), QSize(450, 450));
    }

    void previewText_data()
    {
        QTest::addColumn<QJsonArray>("content");
        QTest::addColumn<QString>("preview");
        const QString eighty(80, QLatin1Char('a'));
        QTest::newRow("80 characters whole") << text(eighty) << eighty;
        // The limit of 80 counts the text alone. The 81st character is dropped and the three dots
        // come on top, giving 83 characters.
        QTest::newRow("81 characters cut") << text(eighty + QStringLiteral("b")) << eighty + QStringLiteral("...");
        // A run of breaks becomes one space, also where two operations meet, and the break at the
        // end leaves no space behind.
        QTest::newRow("line breaks as one space")
            << QJsonArray{QJsonObject{{"insert", "one\n\n\ntwo"}}, QJsonObject{{"insert", "\nthree\n"}}}
            << QStringLiteral("one two three");
        // An insert that holds an object has no text to give, and an array entry that is no object
        // is skipped, so both previews are empty.
        QTest::newRow("only embeds") << QJsonArray{QJsonObject{{"insert", QJsonObject{{"image", "x.png"}}}}} << QString();
        QTest::newRow("not operations") << QJsonArray{QStringLiteral("text")} << QString();
    }
    void previewText()
    {
        QFETCH(QJsonArray, content);
        QFETCH(QString, preview);
        QCOMPARE(SearchNoteWidget::previewText(content), preview);
    }

    void ownershipFilterNeedsNoNewSearch()
    {
        testing::AppContainer container;
        QWidget host;
        host.resize(1000, 800);
        host.show();
        int searches = 0;
        SearchNoteWidget::Callbacks callbacks;
        // Counts the requests for new results; the panel itself never gets an answer here except
        // through setNotes.
        callbacks.onSearch = [&](const QString&) { ++searches; };
        auto* panel = new SearchNoteWidget(container, QStringLiteral("plan"), callbacks,
                                           {note(QStringLiteral("b1"), QStringLiteral("Bob's plan"), bob.id),
                                            note(QStringLiteral("b2"), QStringLiteral("Bob's other plan"), bob.id)},
                                           ann.id, &host);
        panel->show();
        auto* filter = testing::findChild<QComboBox>(panel, QStringLiteral("searchNoteFilter"));
        auto* empty = testing::findChild<QLabel>(panel, QStringLiteral("searchNoteEmpty"));
        QVERIFY(filter && empty);
        QCOMPARE(testing::findChild<QLineEdit>(panel, QStringLiteral("searchNoteField"))->text(), QStringLiteral("plan"));
        // Both notes are bob's and the panel's user is ann, so "My Notes" is empty and "Shared
        // Notes" keeps the two.
        filter->setCurrentIndex(filter->findData(QStringLiteral("My Notes")));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No Notes Found"));
        filter->setCurrentIndex(filter->findData(QStringLiteral("Shared Notes")));
        QCOMPARE(panel->filteredNotes().size(), 2);
        // This entry is looked up by its label because label and value differ: it reads "All
        // Notes" but the filter's value is "All".
        filter->setCurrentIndex(filter->findText(QStringLiteral("All Notes")));
        QCOMPARE(panel->ownershipFilter(), QStringLiteral("All"));
        QVERIFY(!empty->isVisible());
        // Neither the starting query nor the three filter changes asked for a search; the notes
        // already held were enough.
        QCOMPARE(searches, 0);
        // The host's empty answer to an empty query.
        testing::findChild<QLineEdit>(panel, QStringLiteral("searchNoteField"))->clear();
        // Clearing the field asks for a search at once, even though the query is now empty. The
        // results are the host's to deliver, as the next line does.
        QCOMPARE(searches, 1);
        panel->setNotes({});
        QVERIFY(empty->isVisible());
    }

    void rowsShowAuthorsAndOpenNotes()
    {
        testing::AppContainer container;
        QWidget host;
        host.resize(1000, 800);
        host.show();
        QStringList calls;
        SearchNoteWidget::Callbacks callbacks;
        callbacks.onNoteSelected = [&](const QString& id) { calls.append(QStringLiteral("open ") + id); };
        callbacks.onClose = [&] { calls.append(QStringLiteral("close")); };
        // The first note's author is a stored user. The second one's id belongs to nobody, so that
        // row must end with an error label and leave the other row alone.
        auto* panel = new SearchNoteWidget(
            container, QStringLiteral("n"), callbacks,
            {note(QStringLiteral("n1"), QStringLiteral("Mine"), ann.id, text(QStringLiteral("hello\nworld"))),
             note(QStringLiteral("n2"), QStringLiteral("Broken author"), QStringLiteral("not-a-user-id"))},
            ann.id, &host);
        panel->show();
        auto* list = testing::findChild<QListWidget>(panel, QStringLiteral("searchNoteList"));
        QVERIFY(list);
        // Author names come from the devserver after the rows are up, so both the name and the
        // error label have to be waited for.
        QVERIFY(waitFor([&] { return panel->findChild<QLabel*>(QStringLiteral("noteAuthorName")) != nullptr; }));
        // The row shows the user name "ann", not the real name "Ann Lee".
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("noteAuthorName"))->text(), QStringLiteral("ann"));
        QVERIFY(waitFor([&] { return panel->findChild<QLabel*>(QStringLiteral("noteAuthorError")) != nullptr; }));
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("noteAuthorError"))->text(), QStringLiteral("Error loading user data"));
        QCOMPARE(panel->findChildren<QLabel*>(QStringLiteral("noteDate")).first()->text(), QStringLiteral("2024-05-01"));
        QCOMPARE(panel->findChildren<QLabel*>(QStringLiteral("searchNotePreview")).first()->text(),
                 QStringLiteral("hello world"));
        testing::saveScreenshot(&host, QStringLiteral("search_panel_1000x800"));
        // The broken author's row still opens, then the panel asks to close.
        emit list->itemClicked(list->item(1));
        QCOMPARE(calls, (QStringList{QStringLiteral("open n2"), QStringLiteral("close")}));
        // Down enters the results, Enter opens the chosen one, Esc closes.
        calls.clear();
        auto* field = testing::findChild<QLineEdit>(panel, QStringLiteral("searchNoteField"));
        // Down in the field selects row 0, which is n1. Enter in the list then gives "open n1" and
        // "close", and Esc in the field gives the second "close".
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(calls, (QStringList{QStringLiteral("open n1"), QStringLiteral("close"), QStringLiteral("close")}));
    }

    // The link picker.

    void pickerFiltersByName_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown"); // type:id
        // An empty query filters nothing out. The groups keep a fixed order, and inside a group
        // the order is the one the picker was given.
        QTest::newRow("empty: notes, canvases, PDFs in order")
            << "" << QStringList{"note:n1", "note:n2", "canvas:c1", "canvas:c2", "pdf:p1"};
        // The match ignores case and may sit anywhere in the name: it finds "Monthly report" and
        // also "report.pdf", since a PDF goes by its file_name.
        QTest::newRow("mixed case") << "RePoRt" << QStringList{"note:n1", "pdf:p1"};
        QTest::newRow("same title, two badges") << "ideas" << QStringList{"note:n2", "canvas:c1"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void pickerFiltersByName()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        ItemSearchDropdown picker({note(QStringLiteral("n1"), QStringLiteral("Monthly report"), ann.id),
                                   note(QStringLiteral("n2"), QStringLiteral("Ideas"), ann.id)},
                                  {canvas::CanvasModel{QStringLiteral("c1"), QStringLiteral("Ideas"), {}},
                                   canvas::CanvasModel{QStringLiteral("c2"), QStringLiteral("Sketch"), {}}},
                                  {pdfviewer::PdfDocumentRow{{QStringLiteral("id"), QStringLiteral("p1")},
                                                             {QStringLiteral("file_name"), QStringLiteral("report.pdf")}}},
                                  {});
        picker.searchField()->setText(query);
        // Type and id are joined because a title can't tell entries apart: "Ideas" is both note n2
        // and canvas c1.
        QStringList got;
        for (const SearchableItem& item : picker.shownItems())
            got.append(item.type + QLatin1Char(':') + item.id);
        QCOMPARE(got, shown);
        auto* list = testing::findChild<QListWidget>(&picker, QStringLiteral("itemList"));
        QStringList badgeTexts;
        // Reads the badge from each row's widget, so a row without one fails here whatever the
        // query; the texts are compared for the one query whose titles are equal.
        for (int i = 0; i < list->count(); ++i)
            badgeTexts.append(list->itemWidget(list->item(i))->findChild<QLabel*>(QStringLiteral("itemBadge"))->text());
        if (query == QStringLiteral("ideas"))
            QCOMPARE(badgeTexts, (QStringList{QStringLiteral("NOTE"), QStringLiteral("CANVAS")}));
    }

    void pickerKeysPickAnEntry()
    {
        QList<SearchableItem> picked;
        ItemSearchDropdown picker({note(QStringLiteral("n1"), QStringLiteral("One"), ann.id),
                                   note(QStringLiteral("n2"), QStringLiteral("Two"), ann.id)},
                                  {}, {}, [&](SearchableItem item) { picked.append(item); });
        picker.show();
        // The keys go to the search field, which has to pass them on to the list, so the user can
        // type and choose without changing focus.
        QTest::keyClick(picker.searchField(), Qt::Key_Down);
        QTest::keyClick(picker.searchField(), Qt::Key_Down); // stays on the last
        QTest::keyClick(picker.searchField(), Qt::Key_Up);
        // After Up has moved back to n1, this Down returns to n2. A list that stepped past the end
        // on the second Down would not finish there.
        QTest::keyClick(picker.searchField(), Qt::Key_Down);
        QTest::keyClick(picker.searchField(), Qt::Key_Return);
        // Compares id, title and type together, and expects a single pick from a single Enter.
        QCOMPARE(picked, (QList<SearchableItem>{{QStringLiteral("n2"), QStringLiteral("Two"), QStringLiteral("note")}}));
    }

    // The member dialog.

    void memberDialogListsAndSearchesUsers_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("listed"); // user names
        QTest::newRow("everyone but the owner") << "" << QStringList{"bobby", "carol"};
        // The owner is left out before the search, so even her exact user name gives an empty
        // list.
        QTest::newRow("the owner's name finds nobody") << "ann" << QStringList{};
        // Part of a name is enough: "bob" finds "bobby".
        QTest::newRow("a user name") << "bob" << QStringList{"bobby"};
        QTest::newRow("capitals match an e-mail") << "CAROL@" << QStringList{"carol"};
        // Bob's stored real name is "Robert Kim", yet the query must not find him.
        QTest::newRow("another user's real name is theirs: not matched") << "robert" << QStringList{};
    }
    void memberDialogListsAndSearchesUsers()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, listed);
        testing::AppContainer container;
        QWidget host;
        host.resize(900, 800);
        host.show();
        auto* dialog = new MemberSelectionDialog(container, {}, ann.id, &host);
        dialog->show();
        // The users are read asynchronously, so right after show() the dialog must still say it is
        // loading.
        QVERIFY(dialog->isLoading());
        QVERIFY(waitFor([&] { return !dialog->isLoading(); }));
        testing::findChild<QLineEdit>(dialog, QStringLiteral("memberSearch"))->setText(query);
        QStringList names;
        for (const users::UserProfileModel& user : dialog->filteredUsers())
            names.append(user.userName);
        // Sorted here because the order of the users is not part of what this test pins.
        names.sort();
        QCOMPARE(names, listed);
        // The "no users" label must show exactly when the list is empty, so it is checked in both
        // directions.
        QCOMPARE(testing::findChild<QLabel>(dialog, QStringLiteral("memberNoUsers"))->isVisible(), listed.isEmpty());
        dialog->reject();
    }

    void memberDialogReturnsTheChoice()
    {
        testing::AppContainer container;
        QWidget host;
        host.resize(1280, 800);
        host.show();
        const QString deleted = QStringLiteral("00000000-0000-0000-0000-00000000dead");
        // Deleted is an id with no users row, and it is passed twice. The title then counts 2, so
        // repeated ids are merged.
        auto* dialog = new MemberSelectionDialog(container, {deleted, bob.id, deleted}, ann.id, &host);
        // Two levels are needed: the outer one is empty until the signal comes, the inner one is
        // empty when the dialog ended without a choice.
        std::optional<std::optional<QStringList>> ended;
        connect(dialog, &MemberSelectionDialog::membersChosen, this, [&](const auto& ids) { ended = ids; });
        dialog->show();
        QVERIFY(waitFor([&] { return !dialog->isLoading(); }));
        auto* title = testing::findChild<QLabel>(dialog, QStringLiteral("memberChipsTitle"));
        QCOMPARE(title->text(), QStringLiteral("Selected Members (2)"));
        // The deleted member is counted but has no chip; bob has one.
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("memberChip:") + bob.id));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("memberChip:") + deleted));
        // Ticks by id, as a click on carol's row would, and the count in the title has to follow
        // at once.
        dialog->setTicked(carol.id, true);
        QCOMPARE(title->text(), QStringLiteral("Selected Members (3)"));
        testing::saveScreenshot(dialog, QStringLiteral("member_dialog_1280x800"));
        auto* confirm = testing::findChild<QPushButton>(dialog, QStringLiteral("memberConfirm"));
        QVERIFY(confirm->isEnabled());
        confirm->click();
        QVERIFY(ended.has_value());
        // The order is that of first appearance, with the new tick at the end. The id without a
        // user is handed back too, so confirming doesn't silently drop a member.
        QCOMPARE(*ended, std::optional<QStringList>(QStringList{deleted, bob.id, carol.id}));
    }

    void memberDialogConfirmNeedsSomeone()
    {
        testing::AppContainer container;
        QWidget host;
        host.resize(600, 600);
        host.show();
        auto* dialog = new MemberSelectionDialog(container, {bob.id}, ann.id, &host);
        std::optional<std::optional<QStringList>> ended;
        connect(dialog, &MemberSelectionDialog::membersChosen, this, [&](const auto& ids) { ended = ids; });
        dialog->show();
        // Bob's chip needs his loaded profile, so its remove button can't be looked up before
        // loading is done.
        QVERIFY(waitFor([&] { return !dialog->isLoading(); }));
        testing::saveScreenshot(dialog, QStringLiteral("member_dialog_600x600"));
        // Removing the only chip empties the choice: Confirm is off, Enter does nothing.
        testing::findChild<QToolButton>(dialog, QStringLiteral("memberChipRemove"))->click();
        QVERIFY(dialog->selectedIds().isEmpty());
        auto* confirm = testing::findChild<QPushButton>(dialog, QStringLiteral("memberConfirm"));
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!testing::findChild<QWidget>(dialog, QStringLiteral("memberChipsBox"))->isVisible());
        QTest::keyClick(dialog, Qt::Key_Return);
        // A signal sent by Enter would have set ended by now, even one that carried no choice.
        QVERIFY(!ended);
        // Cancel ends with nothing.
        testing::findChild<QPushButton>(dialog, QStringLiteral("memberCancel"))->click();
        // Cancel does send the signal, with an empty inner value. Checking both levels tells this
        // from a dialog that never answered.
        QVERIFY(ended.has_value());
        QCOMPARE(*ended, std::nullopt);
    }

    void memberDialogSurvivesAFailedLoad()
    {
        // The users table refuses the signed-in role for this test only.
        harness->sql(QStringLiteral("revoke select on table public.users from authenticated"));
        testing::AppContainer container;
        // The dialog's window is a snack bar host here, so the failure message lands in a list the
        // test can read.
        RecordingHost host;
        host.resize(900, 800);
        host.show();
        auto* dialog = new MemberSelectionDialog(container, {bob.id}, ann.id, &host);
        std::optional<std::optional<QStringList>> ended;
        connect(dialog, &MemberSelectionDialog::membersChosen, this, [&](const auto& ids) { ended = ids; });
        dialog->show();
        const bool loaded = waitFor([&] { return !dialog->isLoading(); });
        // Access is given back before the result is checked. A failed QVERIFY returns at once, and
        // the table would stay closed to the tests that follow.
        harness->sql(QStringLiteral("grant select on table public.users to authenticated"));
        QVERIFY(loaded);
        QCOMPARE(host.messages.size(), 1);
        // Compares the fixed beginning alone, since what follows it depends on the error.
        QVERIFY2(host.messages.first().startsWith(QStringLiteral("사용자 목록을 불러오는데 실패했습니다: ")),
                 qPrintable(host.messages.first()));
        QVERIFY(testing::findChild<QLabel>(dialog, QStringLiteral("memberNoUsers"))->isVisible());
        // The choice outlives the failed load: bob is still counted, has no chip because his
        // profile never came, and is returned by Confirm.
        QCOMPARE(testing::findChild<QLabel>(dialog, QStringLiteral("memberChipsTitle"))->text(),
                 QStringLiteral("Selected Members (1)"));
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("memberChip:") + bob.id));
        testing::findChild<QPushButton>(dialog, QStringLiteral("memberConfirm"))->click();
        QCOMPARE(*ended, std::optional<QStringList>(QStringList{bob.id}));
    }

    // The welcome page.

    void welcomeStartsNothingWhenGoneEarly()
    {
        QWidget host;
        host.resize(800, 600);
        auto* page = new NoteWelcomeScreen([] {}, &host);
        page->resize(800, 600);
        host.show();
        page->hide(); // gone within the first half second
        // Waits until the third line's start would have passed, one first delay and two next
        // delays, plus 100 ms to spare. A step still running after the hide would have shown
        // itself by then.
        QTest::qWait(NoteWelcomeScreen::firstDelayMs + 2 * NoteWelcomeScreen::nextDelayMs + 100);
        for (int i = 0; i < 3; ++i) {
            // Progress has to be 0 as well as the animation stopped, since a fade that had already
            // finished would also be stopped.
            QCOMPARE(page->animation(i)->state(), QAbstractAnimation::Stopped);
            QCOMPARE(page->line(i)->progress(), 0.0);
        }
        delete page; // and a page deleted before its first step leaves no timer behind
        auto* brief = new NoteWelcomeScreen([] {}, &host);
        brief->show();
        delete brief;
        // The wait runs past the first delay, so a timer that outlived the page would fire now, on
        // a deleted object.
        QTest::qWait(NoteWelcomeScreen::firstDelayMs + 100);
    }

    void welcomeLinkAnswersWhileFadingIn()
    {
        int created = 0;
        NoteWelcomeScreen page([&] { ++created; });
        page.resize(1280, 800);
        page.show();
        // The third line is the link. Waiting for its animation to run, with progress still below
        // 1, makes sure the click falls inside the fade.
        QVERIFY(waitFor([&] { return page.animation(2)->state() == QAbstractAnimation::Running; }));
        QVERIFY(page.line(2)->progress() < 1.0);
        click(page.line(2));
        QCOMPARE(created, 1);
        // The handwriting font has to be registered with the application by now; otherwise Qt
        // would quietly draw the text in another family.
        QVERIFY(QFontDatabase::families().contains(NoteWelcomeScreen::handwritingFamily()));
        // The link is the last line to fade in, so once it stops the page is complete and the
        // first line must stand at 1.0 for the screenshots.
        QVERIFY(waitFor([&] { return page.animation(2)->state() == QAbstractAnimation::Stopped; }));
        QCOMPARE(page.line(0)->progress(), 1.0);
        testing::saveScreenshot(&page, QStringLiteral("welcome_1280x800"));
        // The same page is made narrower after its fades, to picture the small layout; the sizes
        // are not compared.
        page.resize(600, 600);
        testing::saveScreenshot(&page, QStringLiteral("welcome_600x600"));
    }
};

// The test class is declared in this .cpp, so its moc output has to be included after it, or its
// slots and meta-object would be missing at link time.
QTEST_MAIN(WorkspaceWidgetsTest)
#include "workspace_widgets_test.moc"
