// Keys of the note editor's tools: the slash menu keeps the keyboard's choice
// while the pointer rests (rows sliding under it select nothing; a moving
// pointer does), and Tab and Shift+Tab in a table cell go to the next and the
// previous cell instead of typing a tab.

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/models/table_embed_data.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"
#include "features/notes/views/widgets/note_editor_embeds.h"
#include "features/notes/views/widgets/slash_command_menu.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/mounted_note_screen.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

const QString password = QStringLiteral("password-123");

void press(QWidget* w, Qt::Key k)
{
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// The row of the menu under a point of the menu, and its index.
std::pair<QWidget*, int> rowAt(SlashCommandMenu* menu, QPoint at)
{
    for (QWidget* w = menu->childAt(at); w && w != menu; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.startsWith(QLatin1String("slashCommand_")))
            continue;
        for (int i = 0; i < int(slashCommands().size()); ++i)
            if (name == QLatin1String("slashCommand_") + slashCommands()[i].command)
                return {w, i};
    }
    return {nullptr, -1};
}

// What the window system sends when a row slides under a pointer that did not move.
void slideUnderPointer(QWidget* row)
{
    const QPointF global = QCursor::pos();
    const QPointF local = row->mapFromGlobal(global);
    QEnterEvent enter(local, row->window()->mapFromGlobal(global), global);
    QApplication::sendEvent(row, &enter);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
}

} // namespace

class NoteEditorKeysMendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann;
    std::unique_ptr<testing::AppContainer> container;
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        container->setState(notePreferencesProvider,
                            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    void slashMenuKeepsTheKeyboardChoiceUnderARestingPointer()
    {
        QWidget window;
        window.resize(500, 500);
        auto* menu = new SlashCommandMenu(&window);
        menu->move(40, 40);
        menu->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy chosen(menu, &SlashCommandMenu::commandChosen);

        // The pointer rests where the menu opens, over its upper part.
        const QPoint resting(120, 100);
        QTest::mouseMove(&window, menu->pos() + resting);
        menu->show();
        menu->setFocus();
        QCOMPARE(menu->selectedIndex(), 0);

        // Down seven times: "Insert Web Link", the list scrolled under the pointer.
        for (int i = 0; i < 7; ++i)
            press(menu, Qt::Key_Down);
        QCOMPARE(menu->selectedIndex(), 7);
        QVERIFY(waitFor([&] { return menu->scrollOffset() == menu->scrollTarget(); }));
        const auto [under, underIndex] = rowAt(menu, resting);
        QVERIFY(under);
        QVERIFY(underIndex != 7);
        slideUnderPointer(under);
        QCOMPARE(menu->selectedIndex(), 7);
        press(menu, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("link"));

        // Once the mouse moves, the row under it is the choice.
        const QPoint moved = resting + QPoint(0, SlashCommandMenu::rowHeight);
        QTest::mouseMove(&window, menu->pos() + moved);
        const auto [row, rowIndex] = rowAt(menu, moved);
        QVERIFY(row);
        QCOMPARE(menu->selectedIndex(), rowIndex);
        press(menu, Qt::Key_Return);
        QCOMPARE(chosen.takeFirst().at(0).toString(), slashCommands()[rowIndex].command);
    }

    void tabMovesBetweenTableCells()
    {
        const QString table = QStringLiteral(R"({"id":"1","rows":2,"columns":2,"cells":[["a","b"],["c","d"]]})");
        const QString content = QStringLiteral(R"([{"insert":"t\n"},{"insert":{"table":%1}},{"insert":"\n"}])")
                                    .arg(QString::fromUtf8(OrderedJson(table).toJsonText()));
        const QString id = harness
                               ->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, shared_with, "
                                                    "created_at) values ('표', $1::jsonb, $2, 'private', '{}', "
                                                    "clock_timestamp()) returning id"),
                                     {content, ann.id})
                               .text(0, 0);
        NoteScreenOptions options;
        options.selectionSettleDelay = std::chrono::milliseconds(5);
        MountedNoteScreen m = mountNoteScreen(*container, QSize(1280, 800), options);
        await(m.screen->navigateToNote(id));
        NoteEditorTools& tools = m.screen->editorTools();
        tools.startCellEditing(QStringLiteral("1"), 0, 0);
        QPlainTextEdit* cell = tools.cellEditor();
        QVERIFY(cell);
        const auto at = [&] { return std::pair{tools.tableView()->editing()->row, tools.tableView()->editing()->column}; };

        // Tab: the next cell, the row's end wrapping to the next row; Shift+Tab back.
        QTest::keyClick(cell, Qt::Key_Tab);
        QCOMPARE(at(), (std::pair{0, 1}));
        QCOMPARE(cell->toPlainText(), QStringLiteral("b"));
        QTest::keyClick(cell, Qt::Key_Tab);
        QCOMPARE(at(), (std::pair{1, 0}));
        QTest::keyClick(cell, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(at(), (std::pair{0, 1}));
        QTest::keyClick(cell, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(at(), (std::pair{0, 0}));
        QTest::keyClick(cell, Qt::Key_Backtab, Qt::ShiftModifier); // the first cell: nothing
        QCOMPARE(at(), (std::pair{0, 0}));
        QCOMPARE(cell->toPlainText(), QStringLiteral("a"));

        // Nothing typed a tab into any cell.
        QTest::mouseClick(m.screen->editor()->viewport(), Qt::LeftButton, {}, QPoint(150, 15));
        QVERIFY(!tools.isTableEditing());
        const Delta d = m.screen->controller()->toDelta();
        QCOMPARE(TableEmbedData::fromRaw(d.ops()[1].embedValue()).cells(),
                 (QList<QStringList>{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}));
    }
};

QTEST_MAIN(NoteEditorKeysMendTest)
#include "note_editor_keys_mend_test.moc"
