// The graph of relations: vertices, edges and colour maps for the filters,
// duplicate titles kept apart by item id, relations to unknown or hidden items,
// the cache; and the layout chain's numbers and its memory of positions.

#include "common/utils/tag_utils.h"
#include "core/time.h"
#include "features/notes/services/relation_graph.h"
#include "features/notes/views/graph/graph_layout.h"
#include "features/notes/views/graph/repulsion_tree.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>

using namespace vantorel;
using namespace vantorel::notes;

namespace {

const QDateTime created = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);

NoteModel note(const QString& id, const QString& title, const QString& text)
{
    NoteModel n;
    n.id = id;
    n.title = title;
    n.content = QJsonArray{QJsonObject{{QStringLiteral("insert"), text + QStringLiteral("\n")}}};
    n.creatorId = QStringLiteral("u1");
    n.createdAt = created;
    return n;
}

NoteRelationModel relation(const QString& from, const QString& to)
{
    return NoteRelationModel{std::nullopt, from, to, QStringLiteral("u1")};
}

// Alpha carries #a and #b, two notes are called Untitled (one with #a), a
// canvas, a dated PDF and one without a date.
GraphInputs fixture()
{
    GraphInputs in;
    in.notes = {note(QStringLiteral("n1"), QStringLiteral("Alpha"), QStringLiteral("hello #a #b")),
                note(QStringLiteral("n2"), QStringLiteral("Untitled"), QStringLiteral("#a")),
                note(QStringLiteral("n3"), QStringLiteral("Untitled"), QStringLiteral("plain"))};
    for (const NoteModel& n : in.notes)
        in.noteTags.insert(*n.id, tag_utils::extractTagsFromDelta(n.content));
    in.canvases = {canvas::CanvasModel{QStringLiteral("c1"), QStringLiteral("Board"), created}};
    in.pdfs = {pdfviewer::PdfDocumentRow{{QStringLiteral("id"), QStringLiteral("p1")},
                                         {QStringLiteral("file_name"), QStringLiteral("report.pdf")},
                                         {QStringLiteral("created_at"), QStringLiteral("2024-05-01T09:30:00Z")}},
               pdfviewer::PdfDocumentRow{{QStringLiteral("id"), QStringLiteral("p2")},
                                         {QStringLiteral("file_name"), QStringLiteral("nodate.pdf")}}};
    return in;
}

const QList<NoteRelationModel> relations{relation(QStringLiteral("n1"), QStringLiteral("n2")),
                                         relation(QStringLiteral("n1"), QStringLiteral("c1")),
                                         relation(QStringLiteral("n1"), QStringLiteral("p1")),
                                         relation(QStringLiteral("n2"), QStringLiteral("gone")),
                                         relation(QStringLiteral("c1"), QStringLiteral("n1"))};

QString keys(const GraphDescription& graph)
{
    QStringList out;
    for (const GraphVertex& v : graph.vertexes)
        out.append(v.key);
    return out.join(u' ');
}

QString edges(const GraphDescription& graph)
{
    QStringList out;
    for (const GraphEdge& e : graph.edges)
        out.append(e.srcKey + QStringLiteral(">") + e.dstKey + QStringLiteral("/") + e.edgeName);
    return out.join(u' ');
}

const GraphVertex* vertex(const GraphDescription& graph, const QString& key)
{
    for (const GraphVertex& v : graph.vertexes)
        if (v.key == key)
            return &v;
    return nullptr;
}

} // namespace

class RelationGraphTest : public QObject {
    Q_OBJECT

private slots:
    void filtersShapeTheGraph_data()
    {
        QTest::addColumn<QString>("tag");    // selected tag, empty for none
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("showNotes");
        QTest::addColumn<QString>("vertices");
        QTest::addColumn<QString>("edges");
        QTest::addColumn<QStringList>("shownTags");
        QTest::addColumn<QStringList>("allTags");
        QTest::newRow("everything")
            << "" << "" << true
            << "note:n1 note:n2 note:n3 canvas:c1 pdf:p1 pdf:p2 tag:#a tag:#b"
            << "tag:#a>note:n1/tag_to_note tag:#b>note:n1/tag_to_note tag:#a>note:n2/tag_to_note "
               "note:n1>note:n2/note_to_note note:n1>canvas:c1/note_to_canvas note:n1>pdf:p1/note_to_pdf"
            << QStringList{"#a", "#b"} << QStringList{"#a", "#b"};
        QTest::newRow("tag #b: its notes and its vertex only, no canvas or PDF")
            << "#b" << "" << true << "note:n1 tag:#b" << "tag:#b>note:n1/tag_to_note"
            << QStringList{"#b"} << QStringList{"#a", "#b"};
        QTest::newRow("a tag nobody carries: nothing") << "#zzz" << "" << true << "" << "" << QStringList{} << QStringList{};
        QTest::newRow("notes off: canvases and PDFs unconnected")
            << "" << "" << false << "canvas:c1 pdf:p1 pdf:p2" << "" << QStringList{} << QStringList{};
        QTest::newRow("search in content and titles, any case")
            << "" << "HELLO" << true << "note:n1 tag:#a tag:#b"
            << "tag:#a>note:n1/tag_to_note tag:#b>note:n1/tag_to_note" << QStringList{"#a", "#b"} << QStringList{"#a", "#b"};
        QTest::newRow("search matching a canvas title") << "" << "bOARD" << true << "canvas:c1" << "" << QStringList{}
                                                        << QStringList{};
        QTest::newRow("search matching a file name") << "" << "REPORT" << true << "pdf:p1" << "" << QStringList{}
                                                     << QStringList{};
    }
    void filtersShapeTheGraph()
    {
        QFETCH(QString, tag);
        QFETCH(QString, search);
        QFETCH(bool, showNotes);
        QFETCH(QString, vertices);
        QFETCH(QString, edges);
        QFETCH(QStringList, shownTags);
        QFETCH(QStringList, allTags);
        GraphFilters filters;
        filters.selectedTag = tag.isEmpty() ? std::nullopt : std::optional<QString>(tag);
        filters.searchQuery = search;
        filters.showNotes = showNotes;
        RelationGraph graph;
        const GraphDescription& g = graph.generate(fixture(), filters, relations);
        QCOMPARE(keys(g), vertices);
        QCOMPARE(::edges(g), edges);
        QCOMPARE(g.tagColorMap.keys(), shownTags);
        QCOMPARE(g.allTagColorMap.keys(), allTags);
        for (const QString& t : allTags)
            QCOMPARE(g.allTagColorMap.value(t), tag_utils::colorForTag(t));
        if (tag == QStringLiteral("#b"))
            QCOMPARE(vertex(g, QStringLiteral("note:n1"))->tags, QStringList{QStringLiteral("#b")});
    }

    void recordsCarryLabelsIdsAndTimes()
    {
        RelationGraph graph;
        const GraphDescription& g = graph.generate(fixture(), {}, relations);
        // Two notes titled Untitled are two vertices with one label.
        const GraphVertex* n2 = vertex(g, QStringLiteral("note:n2"));
        const GraphVertex* n3 = vertex(g, QStringLiteral("note:n3"));
        QVERIFY(n2 && n3);
        QCOMPARE(n2->id, QStringLiteral("Untitled"));
        QCOMPARE(n3->id, QStringLiteral("Untitled"));
        QCOMPARE(n2->tag, QStringLiteral("n2"));
        QVERIFY(n3->tags.isEmpty()); // no tags, no list
        QCOMPARE(n2->createdAt, created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QCOMPARE(n2->createdAt.size(), 16);
        QCOMPARE(vertex(g, QStringLiteral("pdf:p2"))->createdAt, QStringLiteral("Unknown"));
        QCOMPARE(vertex(g, QStringLiteral("pdf:p1"))->createdAt, created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        const GraphVertex* tag = vertex(g, QStringLiteral("tag:#a"));
        QCOMPARE(tag->createdAt, QStringLiteral("Tag group"));
        QCOMPARE(tag->tags, QStringList{QStringLiteral("#a")});
        QCOMPARE(tag->type, QStringLiteral("tag"));
        // Edges carry labels beside keys.
        QCOMPARE(g.edges.first().srcId, QStringLiteral("#a"));
        QCOMPARE(g.edges.first().dstId, QStringLiteral("Alpha"));
    }

    void aTagTextEqualToATitleIsAnotherVertex()
    {
        GraphInputs in = fixture();
        in.notes[2].title = QStringLiteral("#a");
        RelationGraph graph;
        const GraphDescription& g = graph.generate(in, {}, {});
        QVERIFY(vertex(g, QStringLiteral("note:n3")));
        QVERIFY(vertex(g, QStringLiteral("tag:#a")));
        QCOMPARE(g.vertexes.size(), 8);
    }

    void relationsAreNotDeduplicatedAndBadRowsSkipped()
    {
        GraphInputs in = fixture();
        in.pdfs[0].insert(QStringLiteral("file_name"), 7); // not a text: the relation adds nothing
        RelationGraph graph;
        const GraphDescription& g = graph.generate(
            in, {}, {relation(QStringLiteral("n1"), QStringLiteral("n3")), relation(QStringLiteral("n1"), QStringLiteral("n3")),
                     relation(QStringLiteral("n1"), QStringLiteral("p1"))});
        QCOMPARE(::edges(g).count(QStringLiteral("note_to_note")), 2);
        QVERIFY(!::edges(g).contains(QStringLiteral("note_to_pdf")));
    }

    void equalInputsReuseTheDescription()
    {
        RelationGraph graph;
        GraphInputs in = fixture();
        const GraphDescription* first = &graph.generate(in, {}, relations);
        QCOMPARE(graph.computations(), 1);
        in.notes[0].content = QJsonArray(); // notes are compared by id and title only
        QCOMPARE(&graph.generate(in, {}, relations), first);
        QCOMPARE(graph.computations(), 1);
        in.notes[0].title = QStringLiteral("Beta");
        graph.generate(in, {}, relations);
        QCOMPARE(graph.computations(), 2);
        GraphFilters filters;
        filters.showPdfs = false;
        graph.generate(in, filters, relations);
        QCOMPARE(graph.computations(), 3);
        graph.generate(in, filters, relations.mid(1));
        QCOMPARE(graph.computations(), 4);
    }

    // The layout chain.

    void springRestLength_data()
    {
        QTest::addColumn<int>("neighbourEdges");
        QTest::addColumn<double>("length");
        QTest::newRow("one edge") << 1 << 71.5;
        QTest::newRow("four edges") << 4 << 124.0;
        QTest::newRow("two edges") << 2 << 117.0;
    }
    void springRestLength()
    {
        QFETCH(int, neighbourEdges);
        QFETCH(double, length);
        QCOMPARE(double(EdgeSpringStep::restLength(neighbourEdges)), length);
    }

    void decoratorsReplaceTheForce_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QPointF>("position"); // area 400 x 400, centre (200, 200)
        QTest::addColumn<QPointF>("force");
        QTest::addColumn<QPointF>("after");
        QTest::newRow("damping: below 0.02 is zero") << "damping" << QPointF(0, 0) << QPointF(0.019, 0) << QPointF(0, 0);
        QTest::newRow("damping: above is scaled by 0.65") << "damping" << QPointF(0, 0) << QPointF(1, -2) << QPointF(0.65, -1.3);
        QTest::newRow("stabiliser: weak force inside the radius stops")
            << "stabiliser" << QPointF(300, 200) << QPointF(0.01, 0.01) << QPointF(0, 0);
        QTest::newRow("stabiliser: strong force inside the radius stays")
            << "stabiliser" << QPointF(300, 200) << QPointF(0.5, 0) << QPointF(0.5, 0);
        QTest::newRow("stabiliser: weak force outside the radius stays")
            << "stabiliser" << QPointF(351, 200) << QPointF(0.01, 0) << QPointF(0.01, 0);
        QTest::newRow("stabiliser: on the radius stops") << "stabiliser" << QPointF(350, 200) << QPointF(0.01, 0) << QPointF(0, 0);
    }
    void decoratorsReplaceTheForce()
    {
        QFETCH(QString, step);
        QFETCH(QPointF, position);
        QFETCH(QPointF, force);
        QFETCH(QPointF, after);
        LayoutState state;
        state.area = QSizeF(400, 400);
        state.setTopology(1, {}, {QStringList()});
        state.x[0] = float(position.x());
        state.y[0] = float(position.y());
        state.fx[0] = float(force.x());
        state.fy[0] = float(force.y());
        std::unique_ptr<LayoutStep> decorator;
        if (step == QStringLiteral("damping"))
            decorator = std::make_unique<ForceDampingDecorator>(0.65f, 0.02f);
        else
            decorator = std::make_unique<ClusterStabilizerDecorator>(150.0f, 0.02f);
        decorator->run(state);
        QVERIFY(std::abs(state.fx[0] - after.x()) < 1e-6);
        QVERIFY(std::abs(state.fy[0] - after.y()) < 1e-6);
    }

    void pairFactorsComeFromNeighboursAndTags()
    {
        // 0 and 1 share the neighbours 2, 3 and 4; 2 and 3 share a tag.
        LayoutState state;
        state.setTopology(5, {{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}},
                          {{}, {}, {QStringLiteral("#t")}, {QStringLiteral("#t")}, {}});
        const auto factor = [&](int a, int b) {
            for (const auto& [pair, f] : state.pairFactors)
                if (pair == std::pair{a, b})
                    return double(f);
            return 1.0;
        };
        QVERIFY(std::abs(factor(0, 1) - 0.85 * 0.85) < 1e-6);
        // 2 and 3 have the two neighbours 0 and 1 and a tag.
        QVERIFY(std::abs(factor(2, 3) - 0.85 * 0.8) < 1e-6);
        QVERIFY(std::abs(factor(2, 4) - 0.85) < 1e-6);
        QCOMPARE(factor(0, 2), 1.0);
    }

    void positionsComeBackByKey()
    {
        GraphLayout layout;
        layout.setArea(QSizeF(800, 600));
        const QStringList all{QStringLiteral("note:a"), QStringLiteral("note:b"), QStringLiteral("canvas:c")};
        layout.setGraph(all, {{0, 1}}, {{}, {}, {}});
        for (int i = 0; i < 30; ++i)
            layout.step();
        const QPointF b = *layout.rememberedPosition(QStringLiteral("note:b"));
        const QPointF c = *layout.rememberedPosition(QStringLiteral("canvas:c"));
        layout.setGraph({QStringLiteral("canvas:c")}, {}, {{}});
        layout.setGraph(all, {{0, 1}}, {{}, {}, {}});
        QCOMPARE(*layout.rememberedPosition(QStringLiteral("note:b")), b);
        QCOMPARE(*layout.rememberedPosition(QStringLiteral("canvas:c")), c);
        QVERIFY(!layout.rememberedPosition(QStringLiteral("note:never")));
    }

    void theRepulsionTreeFollowsTheExactSum_data()
    {
        QTest::addColumn<int>("clusters"); // 0: one spread-out cloud
        QTest::addColumn<bool>("stacked"); // a tenth of the vertices on one spot
        QTest::newRow("spread out") << 0 << false;
        QTest::newRow("clusters") << 12 << false;
        QTest::newRow("clusters and a stack on one spot") << 12 << true;
    }
    void theRepulsionTreeFollowsTheExactSum()
    {
        QFETCH(int, clusters);
        QFETCH(bool, stacked);
        constexpr int n = 1500;
        QRandomGenerator rng(11);
        std::vector<float> x(n), y(n);
        for (int v = 0; v < n; ++v) {
            const int c = clusters ? v % clusters : 0;
            const double spread = clusters ? 60 : 800;
            x[v] = float((clusters ? 100 + 97 * c : 0) + rng.generateDouble() * spread);
            y[v] = float((clusters ? 50 * (c % 4) : 0) + rng.generateDouble() * spread);
            if (stacked && v % 10 == 0) {
                x[v] = 333;
                y[v] = 222;
            }
        }
        std::vector<double> ex(n, 0), ey(n, 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double dx = x[i] - x[j], dy = y[i] - y[j];
                const double d2 = std::max(dx * dx + dy * dy, 1.0);
                ex[i] += 1200 * dx / (d2 * std::sqrt(d2));
                ey[i] += 1200 * dy / (d2 * std::sqrt(d2));
            }
        std::vector<float> fx(n, 0), fy(n, 0);
        RepulsionTree tree;
        tree.apply(x.data(), y.data(), n, 1200, fx.data(), fy.data());
        // Against the largest exact force, so vertices where the pushes cancel do not count as large errors.
        double largest = 0;
        for (int v = 0; v < n; ++v)
            largest = std::max(largest, std::hypot(ex[v], ey[v]));
        double worst = 0;
        for (int v = 0; v < n; ++v) {
            QVERIFY(std::isfinite(fx[v]) && std::isfinite(fy[v]));
            worst = std::max(worst, std::hypot(fx[v] - ex[v], fy[v] - ey[v]) / largest);
        }
        QVERIFY2(worst < 0.01, qPrintable(QString::number(worst)));
    }

    void theLayoutSpreadsVerticesApart()
    {
        // Forty vertices dropped into one small corner end up apart and near the area.
        GraphLayout layout;
        layout.setArea(QSizeF(20, 20));
        QStringList keys;
        std::vector<std::pair<int, int>> edges;
        for (int i = 0; i < 40; ++i) {
            keys.append(QStringLiteral("note:%1").arg(i));
            if (i > 0)
                edges.push_back({i, i / 3});
        }
        layout.setGraph(keys, edges, std::vector<QStringList>(40));
        layout.setArea(QSizeF(800, 600));
        for (int i = 0; i < 1500; ++i)
            layout.step();
        const LayoutState& s = layout.state();
        float closest = 1e9f;
        for (int a = 0; a < s.count; ++a) {
            QVERIFY(std::isfinite(s.x[a]) && std::isfinite(s.y[a]));
            QVERIFY(std::hypot(s.x[a] - 400, s.y[a] - 300) < 1000);
            for (int b = a + 1; b < s.count; ++b)
                closest = std::min(closest, std::hypot(s.x[a] - s.x[b], s.y[a] - s.y[b]));
        }
        QVERIFY2(closest > 10, qPrintable(QString::number(closest)));
    }
};

QTEST_GUILESS_MAIN(RelationGraphTest)
#include "relation_graph_test.moc"
