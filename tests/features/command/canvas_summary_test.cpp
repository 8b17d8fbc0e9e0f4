// The summary of a canvas's scene that the note chat panel gives the model:
// counts, sample texts, connection samples and shape labels, over scenes as
// the drawing editor writes them.

#include "features/command/services/canvas_scene_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vantorel;

namespace {

// Every box is 100 by 60, so one placed at (0, 0) has its centre at (50, 30). The label cases
// choose their text positions around that point.
QJsonObject box(const QString& id, double x, double y, const QString& type = QStringLiteral("rectangle"))
{
    return {{"type", type}, {"id", id}, {"x", x}, {"y", y}, {"width", 100}, {"height", 60}};
}

// Texts are 20 by 10, so one at (40, 25) is centred at (50, 30), exactly the centre of a box at
// the origin. Without a container the key is left out altogether, and the text can only be matched
// to a shape by position.
QJsonObject text(const QString& id, const QString& written, double x, double y, const QString& container = {})
{
    QJsonObject element{{"type", "text"}, {"id", id}, {"text", written}, {"x", x}, {"y", y}, {"width", 20}, {"height", 10}};
    if (!container.isEmpty())
        element.insert("containerId", container);
    return element;
}

// An empty end leaves its binding out, as for an arrow that hangs free. Arrows get no coordinates
// here, so the summary must not insist on them.
QJsonObject arrow(const QString& from, const QString& to)
{
    QJsonObject element{{"type", "arrow"}, {"id", "arrow-" + from + to}};
    if (!from.isEmpty())
        element.insert("startBinding", QJsonObject{{"elementId", from}});
    if (!to.isEmpty())
        element.insert("endBinding", QJsonObject{{"elementId", to}});
    return element;
}

canvas::CanvasModel canvasOf(const QByteArray& content)
{
    canvas::CanvasModel model;
    model.title = QStringLiteral("그림");
    model.content = QString::fromUtf8(content);
    return model;
}

QByteArray scene(const QJsonArray& elements)
{
    return QJsonDocument(QJsonObject{{"type", "excalidraw"}, {"elements", elements}}).toJson(QJsonDocument::Compact);
}

} // namespace

// The expected strings fix the whole format: counts in a set order with absent kinds left out,
// then sample texts, then connection samples, with a blank line between the sections that are
// present.
class CanvasSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void summary_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two boxes, their texts and an arrow")
            << scene({box("b1", 0, 0), box("b2", 300, 0), text("t1", "시작", 40, 25, "b1"), text("t2", "끝", 340, 25, "b2"),
                      arrow("b1", "b2")})
            << QStringLiteral("텍스트:2, 사각형:2, 화살표:1, 연결:1\n\n예시 텍스트: \"시작\" · \"끝\"\n\n연결 샘플: 시작 -> 끝");
        // A readable scene with nothing to count gets a different message from content that isn't
        // a JSON object at all, which the cases further down cover.
        QTest::newRow("empty elements") << scene({}) << QStringLiteral("요약 불가");
        QTest::newRow("only free-hand drawings and images")
            << scene({QJsonObject{{"type", "freedraw"}}, QJsonObject{{"type", "image"}}}) << QStringLiteral("요약 불가");
        QTest::newRow("no content") << QByteArray() << QStringLiteral("내용 없음");
        QTest::newRow("content that is no JSON") << QByteArray("{not json") << QStringLiteral("내용 없음");
        QTest::newRow("a scene that is a list") << QByteArray("[1,2]") << QStringLiteral("내용 없음");
        // Blank texts still count towards the five but are passed over as samples, and the third
        // is quoted without its spaces.
        QTest::newRow("five texts, the first two blank")
            << scene({text("a", " ", 0, 0), text("b", "", 0, 0), text("c", " 셋 ", 0, 0), text("d", "넷", 0, 0), text("e", "다섯", 0, 0)})
            << QStringLiteral("텍스트:5\n\n예시 텍스트: \"셋\" · \"넷\" · \"다섯\"");
        // These texts name no container, so the labels come from position: "P" is centred at (50,
        // 30) inside the ellipse, "Q" at (550, 30) inside the diamond that starts at x = 500.
        QJsonArray seven{box("p", 0, 0, "ellipse"), box("q", 500, 0, "diamond"), text("tp", "P", 40, 25), text("tq", "Q", 540, 25)};
        for (int i = 0; i < 7; ++i)
            seven.append(arrow("p", "q"));
        QTest::newRow("seven connections, five samples")
            << scene(seven)
            << QStringLiteral("텍스트:2, 타원:1, 다이아몬드:1, 화살표:7, 연결:7\n\n예시 텍스트: \"P\" · \"Q\"\n\n연결 샘플: "
                              "P -> Q, P -> Q, P -> Q, P -> Q, P -> Q");
        // The arrow still counts as an arrow, but without a second end it adds neither a
        // connection nor a sample.
        QTest::newRow("an arrow with one end bound: no connection")
            << scene({box("b1", 0, 0), arrow("b1", ""), QJsonObject{{"type", "line"}}})
            << QStringLiteral("사각형:1, 화살표:1, 선:1");
        // The text is not one of the shapes that get a label, so the sample falls back to its id,
        // with "textelement9" cut to "textel".
        QTest::newRow("an end bound to a text: its id's first six characters")
            << scene({box("b1", 0, 0), text("textelement9", "메모", 40, 25, "b1"), arrow("b1", "textelement9")})
            << QStringLiteral("텍스트:1, 사각형:1, 화살표:1, 연결:1\n\n예시 텍스트: \"메모\"\n\n연결 샘플: 메모 -> textel");
        // Malformed elements don't throw out of the summary; the message becomes the returned
        // text.
        QTest::newRow("a coordinate that is no number")
            << scene({QJsonObject{{"type", "rectangle"}, {"id", "b"}, {"x", "left"}}})
            << QStringLiteral("요약 중 오류: \"x\" is not a number");
        // The first arrow shows that missing bindings are accepted. The second has strings where
        // maps belong, and the error names the start because it is read first.
        QTest::newRow("a binding that is no map")
            << scene({arrow("", ""), QJsonObject{{"type", "arrow"}, {"startBinding", "b1"}, {"endBinding", "b2"}}})
            << QStringLiteral("요약 중 오류: \"startBinding\" is not a map");
    }
    void summary()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QCOMPARE(command::summarizeExcalidraw(canvasOf(content)), expected);
    }

    // The bound text names a shape before a closer one; then the nearest text
    // inside it, then the nearest anywhere, then its type.
    void shapeLabels()
    {
        const QJsonObject shape = box("s", 0, 0);
        const QJsonObject bound = text("bound", " 묶인 글 ", 500, 500, "s");
        const QJsonObject centred = text("c", "가운데", 40, 25);
        const QJsonObject corner = text("k", "모서리", 0, 0);
        const QJsonObject far = text("f", "멀리", 2000, 2000);
        const QJsonObject blank = text("x", "  ", 40, 25);
        // The bound text lies far outside the shape and the other sits at its very centre, yet the
        // container id decides. The label also loses its outer spaces.
        QCOMPARE(command::inferShapeLabel(shape, {centred, bound}), QStringLiteral("묶인 글"));
        // All three lack a container. The corner text is inside too, but its centre (10, 5) is
        // about 47 from the shape's, against 0 for the winner, which comes last in the list.
        QCOMPARE(command::inferShapeLabel(shape, {far, corner, centred}), QStringLiteral("가운데"));
        // A blank text is no candidate even at the exact centre, so the distant one is used.
        QCOMPARE(command::inferShapeLabel(shape, {blank, far}), QStringLiteral("멀리"));
        QCOMPARE(command::inferShapeLabel(box("e", 0, 0, "ellipse"), {blank}), QStringLiteral("ellipse"));
        // Equal distances: the first in scene order.
        QCOMPARE(command::inferShapeLabel(shape, {text("l", "왼쪽", 30, 25), text("r", "오른쪽", 50, 25)}), QStringLiteral("왼쪽"));
    }
};

QTEST_GUILESS_MAIN(CanvasSummaryTest)
#include "canvas_summary_test.moc"
