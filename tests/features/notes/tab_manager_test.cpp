// The open tabs of the notes screen: the limit of fifteen, reselection,
// note and PDF tabs with one id, the close rules, calls out of range, and the
// copy handed out by tabs().

#include "features/notes/services/tab_manager.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantorel;
using namespace vantorel::notes;

namespace {

// Without a title the id stands in for it, so noteTab("a") is a tab with id and title "a". The
// title goes into both the tab and its NoteModel, which lets a test check that neither copy is
// replaced.
TabItem noteTab(const QString& id, const QString& title = {})
{
    NoteModel note;
    note.id = id;
    note.title = title.isEmpty() ? id : title;
    return TabItem{id, note.title, TabType::Note, note};
}

// The row carries nothing but an id. pdfTab("x") has the same id as noteTab("x") and differs in
// type, title and item.
TabItem pdfTab(const QString& id)
{
    return TabItem{id, id + QStringLiteral(".pdf"), TabType::Pdf, pdfviewer::PdfDocumentRow{{QStringLiteral("id"), id}}};
}

// The ids in tab order, from position 0 up. tabs() returns by value; the range-for keeps that
// temporary alive for the whole loop.
QStringList ids(const TabManager& tabs)
{
    QStringList out;
    for (const TabItem& tab : tabs.tabs())
        out.append(tab.id);
    return out;
}

// A manager holding tabs a, b, c, d with `current` current.
void fill(TabManager& tabs, int current)
{
    // Opening makes the new tab current, so after the loop d at position 3 is current, and
    // switchTab then moves to the wanted one. The manager must be empty beforehand for a to d to
    // land on 0 to 3.
    for (const char* id : {"a", "b", "c", "d"})
        tabs.openTab(noteTab(QString::fromLatin1(id)));
    tabs.switchTab(current);
}

} // namespace

// Each test builds its own TabManager, so no tabs carry over from one test to the next. Lists are
// compared by id in order; the tests that count notifications create their spy after the setup, so
// only the calls under test are counted.
class TabManagerTest : public QObject {
    Q_OBJECT

private slots:
    void sixteenthTabDropsTheOldest()
    {
        TabManager tabs;
        // Ids "0" to "14" fill the manager exactly to its limit, with nothing dropped yet.
        for (int i = 0; i < 15; ++i)
            tabs.openTab(noteTab(QString::number(i)));
        // Moves away from the last opened tab, so that the reselection of "0" has to move the
        // current index from 4 to 0.
        tabs.switchTab(4);
        // Reselecting keeps the order, so position 0 is still the first opened.
        tabs.openTab(noteTab(QStringLiteral("0")));
        QCOMPARE(tabs.currentIndex(), 0);
        // The sixteenth tab. "0" is dropped although it is the current tab and was just
        // reselected: age is counted by position, not by last use. What remains is "1" to "15",
        // with the new tab at index 14.
        tabs.openTab(noteTab(QStringLiteral("15")));
        QCOMPARE(tabs.tabs().size(), 15);
        QCOMPARE(ids(tabs).first(), QStringLiteral("1"));
        QCOMPARE(ids(tabs).last(), QStringLiteral("15"));
        QCOMPARE(tabs.currentIndex(), 14);
    }

    void reselectingKeepsTitleAndPlace()
    {
        TabManager tabs;
        tabs.openTab(noteTab(QStringLiteral("a"), QStringLiteral("Old")));
        tabs.openTab(noteTab(QStringLiteral("b")));
        // Created after the two opens, so the single signal expected below comes from the
        // reselection alone.
        QSignalSpy changed(&tabs, &TabManager::changed);
        tabs.openTab(noteTab(QStringLiteral("a"), QStringLiteral("New")));
        QCOMPARE(changed.size(), 1); // a reselection notifies too
        QCOMPARE(tabs.currentIndex(), 0);
        QCOMPARE(tabs.currentTab()->title, QStringLiteral("Old"));
        // The note inside the tab keeps the old title as well: the item passed to a reselection
        // replaces neither the tab's title nor its content.
        QCOMPARE(std::get<NoteModel>(tabs.currentTab()->item).title, QStringLiteral("Old"));
        QCOMPARE(ids(tabs), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void noteAndPdfWithOneIdAreTwoTabs()
    {
        TabManager tabs;
        tabs.openTab(noteTab(QStringLiteral("x")));
        // A tab is told apart by id and type together. Matching on the id alone would reselect the
        // note here and leave one tab.
        tabs.openTab(pdfTab(QStringLiteral("x")));
        QCOMPARE(tabs.tabs().size(), 2);
        QCOMPARE(tabs.currentTab()->type, TabType::Pdf);
    }

    // Starting from a, b, c, d: the current position, the position to close, the remaining ids
    // joined into one string, and the id that must be current afterwards.
    void closeRules_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("close");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("currentAfter");
        // c is current at 2. Removing a moves c to 1, so the index has to go down by one for c to
        // stay current.
        QTest::newRow("left of current: same tab stays current") << 2 << 0 << "bcd" << "c";
        QTest::newRow("right of current: only the list changes") << 1 << 3 << "abc" << "b";
        QTest::newRow("current: the next one moves into its place") << 1 << 1 << "acd" << "c";
        // Position 3 no longer exists after d is closed, so the index falls back to 2, which is c.
        QTest::newRow("current and last: the new last") << 3 << 3 << "abc" << "c";
    }
    void closeRules()
    {
        QFETCH(int, current);
        QFETCH(int, close);
        QFETCH(QString, left);
        QFETCH(QString, currentAfter);
        TabManager tabs;
        fill(tabs, current);
        tabs.closeTab(close);
        QCOMPARE(ids(tabs).join(QString()), left);
        // Compared by id, since the index alone would not tell whether the same tab stayed
        // current: in the first row it changes while the tab does not.
        QCOMPARE(tabs.currentTab()->id, currentAfter);
    }

    void closingTheOnlyTabLeavesNone()
    {
        TabManager tabs;
        tabs.openTab(noteTab(QStringLiteral("a")));
        tabs.closeTab(0);
        QVERIFY(tabs.tabs().isEmpty());
        QVERIFY(!tabs.currentTab());
        // The index is 0 with no tabs as well as with the first tab current. Only a null
        // currentTab() tells the two apart.
        QCOMPARE(tabs.currentIndex(), 0);
    }

    void outOfRangeCallsNotifyNobody_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("index");
        // Four tabs give the valid positions 0 to 3, so -1 and 4 lie just outside at either end.
        QTest::newRow("close -1") << true << -1;
        QTest::newRow("close 4") << true << 4;
        QTest::newRow("switch -1") << false << -1;
        QTest::newRow("switch 4") << false << 4;
    }
    void outOfRangeCallsNotifyNobody()
    {
        QFETCH(bool, close);
        QFETCH(int, index);
        TabManager tabs;
        fill(tabs, 2);
        // Created after fill(), whose opens and switch would otherwise be counted.
        QSignalSpy changed(&tabs, &TabManager::changed);
        close ? tabs.closeTab(index) : tabs.switchTab(index);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(ids(tabs).join(QString()), QStringLiteral("abcd"));
        QCOMPARE(tabs.currentIndex(), 2);
    }

    void tabsIsAFrozenCopy()
    {
        TabManager tabs;
        fill(tabs, 0);
        // After the close and the open below, the manager holds b, c, d, e, which is again four
        // tabs. The size alone would therefore not show a shared list; the first id does.
        const QList<TabItem> before = tabs.tabs();
        tabs.closeTab(0);
        tabs.openTab(noteTab(QStringLiteral("e")));
        QCOMPARE(before.size(), 4);
        QCOMPARE(before.first().id, QStringLiteral("a"));
        // The returned list is const: it cannot be used to change the manager.
        static_assert(std::is_const_v<decltype(tabs.tabs())>);
    }
};

// No widgets are involved, so a core application without a display is enough. The moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TabManagerTest)
#include "tab_manager_test.moc"
