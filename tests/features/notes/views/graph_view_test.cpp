// The graph view screen in a host of its own, offscreen, over the signed-in
// user's relations from the in-process devserver: the camera's limits and the
// labels, the hover card, tag vertices as a filter, opening items, the node-type
// switches and their refresh, the filter panel's slide, and the tag toggle.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/utils/tag_utils.h"
#include "core/state/provider_container.h"
#include "features/notes/views/graph/force_graph_view.h"
#include "features/notes/views/graph/graph_view_screen.h"
#include "features/notes/views/graph/tag_toggle_button.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

// A note whose content is a single insert operation. The line break at its end is there because a
// Delta document ends with one.
NoteModel note(const QString& id, const QString& title, const QString& text, const QString& creator)
{
    NoteModel n;
    n.id = id;
    n.title = title;
    n.content = QJsonArray{QJsonObject{{QStringLiteral("insert"), text + QStringLiteral("\n")}}};
    n.creatorId = creator;
    n.createdAt = QDateTime::currentDateTime();
    return n;
}

// Delivers the event at once, so its handlers have run when this returns. Qt's list of held
// buttons describes the state after the event: a press includes its button, while a release or a
// plain move has none.
void send(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press and release at the same point, so the pair reads as a click and not as a drag.
void clickAt(QWidget* widget, QPointF at)
{
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

} // namespace

// initTestCase starts the backend, stores three notes and one relation, builds matching inputs and
// signs in; the screens then receive relations from the server and everything else from those
// inputs. Tests make their own container and screen, and reach into the graph through vertex keys
// of the form "type:id". The inputs are shared and must stay unchanged: a test that needs others
// works on a copy.
class GraphViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    // Creator of the stored notes and of the relation, and the user the app is signed in as.
    TestUser ann;
    // The note ids as the database returned them, so they differ from run to run.
    QString alpha, beta, plain;
    GraphInputs inputs;
    // The same items as inputs but without tags, for the screen that must not offer a tag toggle.
    GraphInputs untagged;

    // A shown screen whose graph has arrived.
    std::unique_ptr<GraphViewScreen> screen(state::ProviderContainer& container, const GraphInputs& in,
                                            GraphViewScreen::OpenItem open = {})
    {
        auto s = std::make_unique<GraphViewScreen>(container, in, std::move(open));
        s->resize(1000, 700);
        s->show();
        // QVERIFY leaves the enclosing function with a bare return, which does not compile in a
        // function that returns a value. Inside the lambda it records the failure, and the screen
        // is still returned.
        [&] { QVERIFY(waitFor([&] { return !s->graphView()->vertices().isEmpty(); })); }();
        return s;
    }

    // Where a vertex stands in view coordinates, ready to be used as a mouse position. The key
    // must be in the current graph, since vertexIndex gives a negative index for an absent one.
    // The timer stays stopped afterwards, so positions taken one after another belong to the same
    // layout.
    QPointF at(GraphViewScreen& s, const QString& key)
    {
        ForceGraphView* view = s.graphView();
        view->frameTimer()->stop(); // hold the layout still while pointing
        return view->viewPosition(view->vertexIndex(key));
    }

private slots:
    void initTestCase()
    {
        // An exception from the harness would otherwise leave the slot and end the program; QFAIL
        // records it, and Qt Test then skips the tests.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        // The text goes unescaped into a JSON string, so it must not contain quotes or
        // backslashes. The doubled backslash leaves the two characters \n in the JSON, which reads
        // them as a line break. The result is the new row's id.
        const auto insert = [&](const char* title, const char* text) {
            return harness->sql(QStringLiteral("insert into notes (title, content, creator_id) values ($1, $2::jsonb, $3) returning id"),
                                {QString::fromUtf8(title),
                                 QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(QString::fromUtf8(text)), ann.id})
                .text(0, 0);
        };
        alpha = insert("Alpha", "#a #b");
        beta = insert("Beta", "#a");
        plain = insert("Plain", "nothing");
        // The only stored edge, Alpha to Beta. Plain stays without a relation or a tag.
        harness->sql(QStringLiteral("insert into note_relations (source_note_id, target_note_id, creator_id) values ($1, $2, $3)"),
                     {alpha, beta, ann.id});
        // The same ids as the stored rows: the relation arrives from the server with those ids and
        // finds its vertices through them.
        inputs.notes = {note(alpha, QStringLiteral("Alpha"), QStringLiteral("#a #b"), ann.id),
                        note(beta, QStringLiteral("Beta"), QStringLiteral("#a"), ann.id),
                        note(plain, QStringLiteral("Plain"), QStringLiteral("nothing"), ann.id)};
        // Tags are taken from the content by the extractor: Alpha gets #a and #b, Beta #a and
        // Plain an empty list.
        for (const NoteModel& n : inputs.notes)
            inputs.noteTags.insert(*n.id, tag_utils::extractTagsFromDelta(n.content));
        // The canvas and the PDF exist only in these inputs; no row is stored for them.
        inputs.canvases = {canvas::CanvasModel{QStringLiteral("c1"), QStringLiteral("Board"), QDateTime::currentDateTime()}};
        inputs.pdfs = {pdfviewer::PdfDocumentRow{{QStringLiteral("id"), QStringLiteral("p1")},
                                                 {QStringLiteral("file_name"), QStringLiteral("report.pdf")}}};
        // Copied once the inputs are complete, so the tags are the only difference.
        untagged = inputs;
        untagged.noteTags.clear();
        // The app has to be connected before appClient() is used to sign in. The relations are
        // then read as ann, with the rights of a signed-in user.
        QVERIFY(connectApp(*harness));
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }
    // Runs before the harness, a member of the test object, is destroyed, so the app lets go of
    // the backend while it still exists.
    void cleanupTestCase() { testing::disconnectApp(); }

    void zoomStaysInRangeAndLabelsHideBelowTheThreshold_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("labels");
        // A zoom out of range is moved to the nearest limit, 0.1 to 0.5 and, in the last row, 9.0
        // to 5.5, instead of being refused.
        QTest::newRow("far out") << 0.1 << 0.5 << false;
        QTest::newRow("just below the label threshold") << 0.64 << 0.64 << false;
        // The threshold itself still shows labels; 0.64 in the row above does not.
        QTest::newRow("at the label threshold") << 0.65 << 0.65 << true;
        QTest::newRow("far in") << 9.0 << 5.5 << true;
    }
    void zoomStaysInRangeAndLabelsHideBelowTheThreshold()
    {
        QFETCH(double, asked);
        QFETCH(double, zoom);
        QFETCH(bool, labels);
        testing::AppContainer container;
        auto s = screen(container, inputs);
        ForceGraphView* view = s->graphView();
        view->setZoom(asked, QPointF(100, 100));
        QCOMPARE(view->zoom(), zoom);
        QCOMPARE(view->labelsShown(), labels);
        // The wheel and the keys stop at the same limits.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(view, asked < 1 ? Qt::Key_Minus : Qt::Key_Plus);
        // Forty key presses are more than enough to reach the limit. The rows at 0.64 and 0.65 get
        // to 0.5 by keys alone, while the others start at a limit and must not pass it.
        QCOMPARE(view->zoom(), asked < 1 ? 0.5 : 5.5);
    }

    void hoverCardAppearsAfterTheDelay()
    {
        testing::AppContainer container;
        auto s = screen(container, inputs);
        ForceGraphView* view = s->graphView();
        send(view, QEvent::MouseMove, at(*s, graphVertexKey(QStringLiteral("tag"), QStringLiteral("#a"))));
        QCOMPARE(view->hoveredVertex(), view->vertexIndex(QStringLiteral("tag:#a")));
        // Checked before the test sets the interval to 0 below; the value seen here is the one the
        // view uses itself.
        QCOMPARE(view->hoverTimer()->interval(), 500);
        QVERIFY(view->hoverTimer()->isActive());
        QVERIFY(!view->hoverCard()->isVisible());
        view->hoverTimer()->setInterval(0); // the delay is the timer's; no need to wait it out
        view->hoverTimer()->start();
        // Even with an interval of 0 the timer fires only when the event loop runs, so the card
        // has to be waited for.
        QVERIFY(waitFor([&] { return view->hoverCard()->isVisible(); }));
        QCOMPARE(testing::findChild<QLabel>(view, QStringLiteral("graphHoverTitle"))->text(), QStringLiteral("#a (TAG)"));
        QCOMPARE(testing::findChild<QLabel>(view, QStringLiteral("graphHoverSubtitle"))->text(), QStringLiteral("생성날짜: Tag group"));
        // Moving away to the corner hides the card within the event itself, with no delay and no
        // waiting.
        send(view, QEvent::MouseMove, QPointF(2, 2));
        QVERIFY(!view->hoverCard()->isVisible());
        // Resting on an edge lights it and shows no card.
        const QPointF a = at(*s, graphVertexKey(QStringLiteral("note"), alpha));
        const QPointF b = at(*s, graphVertexKey(QStringLiteral("note"), beta));
        // Alpha and Beta are joined by the stored relation, so the point halfway between them lies
        // on that edge.
        const QPointF middle = (a + b) / 2;
        if (view->vertexAt(middle) < 0) { // unless the layout put a vertex right there
            send(view, QEvent::MouseMove, middle);
            QVERIFY(view->hoveredEdge() >= 0);
            // An edge and a vertex are not hovered together, and without a hovered vertex the
            // card's timer does not run.
            QCOMPARE(view->hoveredVertex(), -1);
            QVERIFY(!view->hoverTimer()->isActive());
        }
    }

    void tagVerticesSelectAndClearTheFilter()
    {
        testing::AppContainer container;
        auto s = screen(container, inputs);
        clickAt(s->graphView(), at(*s, QStringLiteral("tag:#a")));
        QCOMPARE(s->filters().selectedTag, std::optional<QString>(QStringLiteral("#a")));
        // The canvas carries no tag, so it leaves the graph while a tag is selected. The graph is
        // rebuilt within the click, as the check does not wait.
        QVERIFY(s->graphView()->vertexIndex(QStringLiteral("canvas:c1")) < 0);
        // Another tag moves the filter to it; the filtered graph still shows #b through Alpha.
        s->setSelectedTag(QStringLiteral("#b"));
        // A click on the tag that is already selected clears the filter.
        clickAt(s->graphView(), at(*s, QStringLiteral("tag:#b")));
        QCOMPARE(s->filters().selectedTag, std::nullopt);
        s->setSelectedTag(QStringLiteral("#b"));
        // Alpha carries both tags, yet with #b selected #a has no vertex of its own.
        QVERIFY(s->graphView()->vertexIndex(QStringLiteral("tag:#a")) < 0);
        // Back to the whole graph first, so that the click below selects #b with no filter set
        // before it.
        s->setSelectedTag(std::nullopt);
        clickAt(s->graphView(), at(*s, QStringLiteral("tag:#b")));
        QCOMPARE(s->filters().selectedTag, std::optional<QString>(QStringLiteral("#b")));
    }

    void itemVerticesAskTheHostToOpenThem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::newRow("note") << "note:" << "alpha" << "note";
        QTest::newRow("canvas") << "canvas:c1" << "c1" << "canvas";
        QTest::newRow("pdf") << "pdf:p1" << "p1" << "pdf";
    }
    void itemVerticesAskTheHostToOpenThem()
    {
        QFETCH(QString, key);
        QFETCH(QString, id);
        QFETCH(QString, type);
        // The row only marks the place: the real id is known from the database, and it also
        // completes the key, turning "note:" into "note:" followed by that id.
        if (id == QStringLiteral("alpha")) {
            id = alpha;
            key += alpha;
        }
        testing::AppContainer container;
        // Declared before the screen and so destroyed after it; the callback holds a reference to
        // this list for as long as the screen lives.
        QList<QPair<QString, QString>> opened;
        auto s = screen(container, inputs, [&](QString itemId, QString itemType) -> QCoro::Task<> {
            opened.append({itemId, itemType});
            co_return;
        });
        clickAt(s->graphView(), at(*s, key));
        // The callback is a coroutine, so the test waits for its effect instead of expecting it
        // inside the click.
        QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, (QList<QPair<QString, QString>>{{id, type}}));
        // Opening an item leaves the tag filter alone; only tag vertices set it.
        QCOMPARE(s->filters().selectedTag, std::nullopt);
    }

    void switchesPutVerticesBackAndRefreshKeepsTheTag()
    {
        testing::AppContainer container;
        auto s = screen(container, inputs);
        const QString key = graphVertexKey(QStringLiteral("note"), plain);
        // No event loop runs between this reading and the one after the switch is back on, so no
        // layout step can move the note and the two positions must be equal.
        const QPointF before = *s->layout().rememberedPosition(key);
        auto* notesSwitch = testing::findChild<QCheckBox>(s.get(), QStringLiteral("graphShowNotes"));
        QVERIFY(notesSwitch);
        notesSwitch->setChecked(false);
        // The vertex is gone, but the layout still remembers its position; that is how the note
        // returns to its old place instead of a new one.
        QVERIFY(s->graphView()->vertexIndex(key) < 0);
        notesSwitch->setChecked(true);
        QCOMPARE(*s->layout().rememberedPosition(key), before);

        // Sets a tag, a switch and a search text, so that the refresh has one of each to keep or
        // to reset.
        s->setSelectedTag(QStringLiteral("#a"));
        testing::findChild<QCheckBox>(s.get(), QStringLiteral("graphShowPdfs"))->setChecked(false);
        testing::findChild<QLineEdit>(s.get(), QStringLiteral("graphSearch"))->setText(QStringLiteral("alp"));
        QCOMPARE(s->filters().searchQuery, QStringLiteral("alp"));
        testing::findChild<QToolButton>(s.get(), QStringLiteral("graphFilterRefresh"))->click();
        // The refresh resets the search and the switches both in the filters and in the widgets
        // showing them; if the two parted, the panel would show a filter that is not applied. The
        // selected tag survives.
        QCOMPARE(s->filters().searchQuery, QString());
        QVERIFY(s->filters().showPdfs && s->filters().showNotes && s->filters().showCanvases);
        QVERIFY(testing::findChild<QCheckBox>(s.get(), QStringLiteral("graphShowPdfs"))->isChecked());
        QCOMPARE(testing::findChild<QLineEdit>(s.get(), QStringLiteral("graphSearch"))->text(), QString());
        QCOMPARE(s->filters().selectedTag, std::optional<QString>(QStringLiteral("#a")));
    }

    void panelSlidesInAndLeavesAtOnce()
    {
        testing::AppContainer container;
        auto s = screen(container, inputs);
        QWidget* panel = s->filterPanel();
        QVERIFY(!panel->isVisible());
        testing::findChild<QToolButton>(s.get(), QStringLiteral("graphFilterToggle"))->click();
        // Visible from the start of the slide, while it is still outside the right edge.
        QVERIFY(panel->isVisible());
        QPropertyAnimation* slide = s->slideAnimation();
        QCOMPARE(slide->duration(), 300);
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
        // Positions are relative to the panel's parent. In a parent 1000 wide the panel slides
        // from x = 1000 to x = 700, which leaves its 300 pixels inside. The 300 of the duration
        // above is milliseconds.
        const int body = panel->parentWidget()->width();
        QCOMPARE(slide->startValue().toPoint().x(), body);
        QCOMPARE(slide->endValue().toPoint().x(), body - 300);
        QVERIFY(waitFor([&] { return slide->state() == QAbstractAnimation::Stopped; }));
        QCOMPARE(panel->x(), body - 300);
        // Esc in the graph closes it, at once.
        QTest::keyClick(s->graphView(), Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        // Closing starts no slide back, so the animation is already stopped with no waiting.
        QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
    }

    void tagToggleOnlyWithTags()
    {
        testing::AppContainer container;
        auto tagged = screen(container, inputs);
        auto* toggle = testing::findChild<TagToggleButton>(tagged.get(), QStringLiteral("tagToggleButton"));
        QVERIFY(toggle);
        QCOMPARE(toggle->pos(), QPoint(16, 16));
        auto bare = screen(container, untagged);
        // Without tags the button is not created at all, rather than hidden. QObject's own
        // findChild is used here because it returns null when there is no such child.
        QVERIFY(!bare->findChild<TagToggleButton*>());
        // Choosing a tag in the toggle filters the graph.
        testing::findChild<QPushButton>(toggle, QStringLiteral("tagToggle"))->click();
        // Rows are found by object name, "tagRow:" followed by the tag with its "#". The list is
        // opened first, as a user would do.
        testing::findChild<QPushButton>(toggle, QStringLiteral("tagRow:#b"))->click();
        QCOMPARE(tagged->filters().selectedTag, std::optional<QString>(QStringLiteral("#b")));
    }

    void aFailedRelationStreamShowsTheError()
    {
        // Takes the right away on the server itself, so it affects whatever reads relations until
        // it is granted again.
        harness->sql(QStringLiteral("revoke select on table public.note_relations from authenticated"));
        testing::AppContainer container;
        // Built directly, because screen() waits for vertices, and none arrive when the relations
        // cannot be read.
        GraphViewScreen s(container, inputs, {});
        s.show();
        auto* error = testing::findChild<QLabel>(&s, QStringLiteral("graphError"));
        // Kept in a variable instead of checked at once: a failing QVERIFY would leave the test
        // before the grant below, and the following tests would fail for lack of the right.
        const bool shown = waitFor([&] { return error->isVisible(); });
        harness->sql(QStringLiteral("grant select on table public.note_relations to authenticated"));
        QVERIFY(shown);
        QVERIFY2(error->text().startsWith(QStringLiteral("Error: ")), qPrintable(error->text()));
        // The notes in the inputs are not drawn either: the graph stays empty until the relations
        // have arrived.
        QVERIFY(s.graphView()->vertices().isEmpty());
    }

    void aLargeGraphShowsThePanelAndACard()
    {
        // Three hundred notes over twelve tags beside the stored ones.
        GraphInputs large = inputs;
        // Note i gets topic i % 12, so the topics run from 0 to 11 with 25 notes each. These notes
        // are not in the database and have no relations.
        for (int i = 0; i < 300; ++i) {
            const QString id = QStringLiteral("local-%1").arg(i);
            const QString tag = QStringLiteral("#topic%1").arg(i % 12);
            large.notes.append(note(id, QStringLiteral("Note %1").arg(i), tag, ann.id));
            large.noteTags.insert(id, {tag});
        }
        testing::AppContainer container;
        auto s = screen(container, large);
        // Three stored notes, 300 local ones, a canvas, a PDF, the tags #a and #b and twelve
        // topics make 319 vertices.
        QCOMPARE(s->graphView()->vertices().size(), 3 + 300 + 1 + 1 + 2 + 12);
        // Steps the layout directly, so the spread does not depend on how fast the frame timer
        // runs.
        for (int i = 0; i < 240; ++i) // let the layout spread out
            s->layout().step();
        testing::findChild<QToolButton>(s.get(), QStringLiteral("graphFilterToggle"))->click();
        // The slide has to end before the pictures are taken, or the panel would be caught on its
        // way in.
        QVERIFY(waitFor([&] { return s->slideAnimation()->state() == QAbstractAnimation::Stopped; }));
        ForceGraphView* view = s->graphView();
        // Zooms around the middle of the view. 1.2 is above the 0.65 at which labels appear, so
        // the pictures include them.
        s->graphView()->setZoom(1.2, QPointF(view->width() / 2.0, view->height() / 2.0));
        send(view, QEvent::MouseMove, at(*s, QStringLiteral("tag:#topic3")));
        view->hoverTimer()->setInterval(0);
        view->hoverTimer()->start();
        QVERIFY(waitFor([&] { return view->hoverCard()->isVisible(); }));
        QCOMPARE(view->hoverCard()->width(), 220);
        testing::saveScreenshot(s.get(), QStringLiteral("graph_view_1000x700"));
        // The same screen is resized for the other pictures, which show how an open panel fits a
        // wider and a narrower window.
        s->resize(1280, 800);
        testing::saveScreenshot(s.get(), QStringLiteral("graph_view_1280x800"));
        s->resize(600, 600);
        testing::saveScreenshot(s.get(), QStringLiteral("graph_view_600x600"));
    }

    void tagToggleListsAndReports()
    {
        QMap<QString, QColor> tags;
        // Given out of order on purpose. QMap sorts its keys by code unit, which puts digits
        // before capitals, capitals before small letters and Hangul last: #1, #Z, #a, #b, #c, #가.
        for (const char* t : {"#b", "#가", "#a", "#c", "#1", "#Z"})
            tags.insert(QString::fromUtf8(t), tag_utils::colorForTag(QString::fromUtf8(t)));
        std::optional<QString> selected = QStringLiteral("#b");
        QList<std::optional<QString>> reported;
        // The callback appends each report, so both the order and the number of reports are
        // checked below.
        TagToggleButton toggle(tags, selected, [&](std::optional<QString> tag) { reported.append(tag); });
        toggle.show();
        QCOMPARE(toggle.listedTags(), (QStringList{"#1", "#Z", "#a", "#b", "#c", QStringLiteral("#가")}));
        QVERIFY(!toggle.isExpanded());
        testing::findChild<QPushButton>(&toggle, QStringLiteral("tagToggle"))->click();
        QVERIFY(toggle.isExpanded());
        // #b is the selected tag, so its row reports "no tag"; the row of #c, which is not
        // selected, reports #c.
        testing::findChild<QPushButton>(&toggle, QStringLiteral("tagRow:#b"))->click();
        testing::findChild<QPushButton>(&toggle, QStringLiteral("tagRow:#c"))->click();
        QCOMPARE(reported, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("#c")}));
        QVERIFY(toggle.isExpanded()); // the panel stays open
        auto* search = testing::findChild<QLineEdit>(&toggle, QStringLiteral("tagSearch"));
        // The query may contain the "#" itself.
        search->setText(QStringLiteral("#Z"));
        QCOMPARE(toggle.listedTags(), QStringList{QStringLiteral("#Z")});
        // Case is ignored and the match may be anywhere in the tag: "A" finds #a and nothing else
        // in this list.
        search->setText(QStringLiteral("A"));
        QCOMPARE(toggle.listedTags(), QStringList{QStringLiteral("#a")});
        search->setText(QStringLiteral("none"));
        QVERIFY(toggle.listedTags().isEmpty());
        // The new selection is "none", but the search text typed before stays in its field.
        toggle.setTags(tags, std::nullopt); // a rebuild keeps the query and the open panel
        QCOMPARE(search->text(), QStringLiteral("none"));
        QVERIFY(toggle.isExpanded());
    }
};

// These tests show widgets, so they need a full QApplication, unlike the tests that run without a
// GUI.
QTEST_MAIN(GraphViewTest)
#include "graph_view_test.moc"
