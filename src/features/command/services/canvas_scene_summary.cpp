/*
 * Turns a canvas scene into a short text: counts per element kind, a few sample texts and a few
 * connections between shapes. One pass over the elements collects texts, shapes and arrows; labels
 * are then inferred for the shapes, and the arrows are written with those labels. Fields of an
 * unexpected type throw in the small readers at the top, and the public entry point turns that
 * into an error text, so one malformed field replaces the whole summary.
 */
#include "features/command/services/canvas_scene_summary.h"

#include "core/error.h"
#include "core/error_text.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <limits>
#include <optional>

namespace vantorel::command {

namespace {

// These limits apply only to the samples listed; the counts cover all elements.
constexpr int kSampleTexts = 3;
constexpr int kSampleConnections = 5;
constexpr int kShortIdLength = 6;

// A text field: absent or null is "", a number or flag its written form.
QString textOf(const QJsonObject& element, const QString& key)
{
    const QJsonValue value = element.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Uses the default six significant digits: 12 gives "12", 1234567 gives "1.23457e+06".
        return QString::number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    default:
        throw Error(QStringLiteral("\"%1\" is not a text").arg(key));
    }
}

// A coordinate: absent or null counts as 0.
double numberOf(const QJsonObject& element, const QString& key)
{
    const QJsonValue value = element.value(key);
    if (value.isNull() || value.isUndefined())
        return 0;
    if (!value.isDouble())
        throw Error(QStringLiteral("\"%1\" is not a number").arg(key));
    return value.toDouble();
}

struct Point {
    double x;
    double y;
};

Point centreOf(const QJsonObject& element)
{
    return {numberOf(element, QStringLiteral("x")) + numberOf(element, QStringLiteral("width")) / 2,
            numberOf(element, QStringLiteral("y")) + numberOf(element, QStringLiteral("height")) / 2};
}

// Distances are only compared with each other, so the square root is not needed.
double squaredDistance(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The "elementId" of a binding; none for an absent binding or id.
std::optional<QString> boundId(const QJsonObject& arrow, const QString& key)
{
    const QJsonValue binding = arrow.value(key);
    if (binding.isNull() || binding.isUndefined())
        return std::nullopt;
    if (!binding.isObject())
        throw Error(QStringLiteral("\"%1\" is not a map").arg(key));
    const QJsonObject map = binding.toObject();
    const QJsonValue id = map.value(QStringLiteral("elementId"));
    if (id.isNull() || id.isUndefined())
        return std::nullopt;
    // An id that is present but empty still counts as bound, unlike an absent or null one.
    return textOf(map, QStringLiteral("elementId"));
}

// Shapes by id in the order first put in; a later shape of the same id takes the earlier one's place.
struct ShapeMap {
    QStringList order;
    QHash<QString, QJsonObject> byId;

    void put(const QString& id, const QJsonObject& shape)
    {
        if (!byId.contains(id))
            order.append(id);
        byId.insert(id, shape);
    }
};

QString summarize(const QJsonValue& scene)
{
    if (!scene.isObject())
        return QStringLiteral("내용 없음");
    QList<QJsonObject> texts;
    QStringList samples;
    ShapeMap shapes;
    QList<QJsonObject> arrows;
    int textCount = 0, rectangles = 0, ellipses = 0, diamonds = 0, arrowCount = 0, lines = 0, connections = 0;
    const QJsonValue elements = scene.toObject().value(QStringLiteral("elements"));
    // A missing or null list passes and is read as empty, which ends in "요약 불가"; any other type
    // that is not a list throws.
    if (!elements.isArray() && !elements.isNull() && !elements.isUndefined())
        throw Error(QStringLiteral("\"elements\" is not a list"));
    for (const QJsonValue& entry : elements.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject element = entry.toObject();
        const QString type = textOf(element, QStringLiteral("type"));
        if (type == QLatin1String("text")) {
            const QString text = textOf(element, QStringLiteral("text")).trimmed();
            if (!text.isEmpty() && samples.size() < kSampleTexts)
                samples.append(text);
            // Blank texts are kept and counted too; inferShapeLabel skips them itself.
            texts.append(element);
            ++textCount;
        } else if (type == QLatin1String("rectangle") || type == QLatin1String("ellipse") || type == QLatin1String("diamond")) {
            shapes.put(textOf(element, QStringLiteral("id")), element);
            // Counts elements, not distinct ids, so two rectangles sharing an id add 2 here but
            // leave one entry in shapes.
            ++(type == QLatin1String("rectangle") ? rectangles : type == QLatin1String("ellipse") ? ellipses : diamonds);
        } else if (type == QLatin1String("arrow")) {
            arrows.append(element);
            ++arrowCount;
        } else if (type == QLatin1String("line")) {
            ++lines;
        }
    }

    // Labels wait until all elements are read, because the text belonging to a shape may come
    // after it in the list.
    QHash<QString, QString> labels;
    for (const QString& id : shapes.order)
        labels.insert(id, inferShapeLabel(shapes.byId.value(id), texts));
    // An arrow may be bound to something that is not a collected shape; its id is then cut to six
    // characters, "abcdefgh" becoming "abcdef".
    const auto labelOf = [&labels](const QString& id) { return labels.contains(id) ? labels.value(id) : id.left(kShortIdLength); };
    QStringList links;
    for (const QJsonObject& arrow : arrows) {
        const std::optional<QString> start = boundId(arrow, QStringLiteral("startBinding"));
        const std::optional<QString> end = boundId(arrow, QStringLiteral("endBinding"));
        // An arrow bound at one end only stays in the arrow count but is not a connection.
        if (!start || !end)
            continue;
        // Seven connected arrows give five samples, while the count still says 7.
        if (links.size() < kSampleConnections)
            links.append(labelOf(*start) + QStringLiteral(" -> ") + labelOf(*end));
        ++connections;
    }

    QStringList counts;
    const std::pair<const char*, int> tally[] = {{"텍스트:", textCount}, {"사각형:", rectangles}, {"타원:", ellipses},
                                                 {"다이아몬드:", diamonds}, {"화살표:", arrowCount}, {"선:", lines},
                                                 {"연결:", connections}};
    // Zero counts are left out: two texts and one arrow give "텍스트:2, 화살표:1".
    for (const auto& [name, count] : tally)
        if (count > 0)
            counts.append(QString::fromUtf8(name) + QString::number(count));
    QStringList parts;
    if (!counts.isEmpty())
        parts.append(counts.join(QStringLiteral(", ")));
    // The leading line break adds to the one from the final join, leaving a blank line between the
    // sections. Samples and links exist only when some count is above zero, so the counts always
    // come first.
    if (!samples.isEmpty())
        parts.append(QStringLiteral("\n예시 텍스트: \"") + samples.join(QStringLiteral("\" \u00B7 \"")) + QLatin1Char('"'));
    if (!links.isEmpty())
        parts.append(QStringLiteral("\n연결 샘플: ") + links.join(QStringLiteral(", ")));
    return parts.isEmpty() ? QStringLiteral("요약 불가") : parts.join(QLatin1Char('\n'));
}

} // namespace

// Picks a label in order of certainty: the first non-blank text whose containerId names the shape,
// then the text centred inside its bounds, then the nearest text at any distance, and last the
// shape's type.
QString inferShapeLabel(const QJsonObject& shape, const QList<QJsonObject>& texts)
{
    const QString id = textOf(shape, QStringLiteral("id"));
    for (const QJsonObject& text : texts) {
        const QString written = textOf(text, QStringLiteral("text")).trimmed();
        if (!written.isEmpty() && textOf(text, QStringLiteral("containerId")) == id)
            return written;
    }
    const double left = numberOf(shape, QStringLiteral("x"));
    const double top = numberOf(shape, QStringLiteral("y"));
    const double right = left + numberOf(shape, QStringLiteral("width"));
    const double bottom = top + numberOf(shape, QStringLiteral("height"));
    const Point centre = centreOf(shape);
    const QJsonObject* inside = nullptr;
    const QJsonObject* nearest = nullptr;
    double insideDistance = std::numeric_limits<double>::infinity();
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const QJsonObject& text : texts) {
        if (textOf(text, QStringLiteral("text")).trimmed().isEmpty())
            continue;
        const Point at = centreOf(text);
        const double distance = squaredDistance(at, centre);
        // Bounds include the edges, and the strict comparison lets the earlier text win a tie. For
        // a 200 by 20 shape at the origin, a text centred at (190, 10) has squared distance 8100
        // and one at (100, -20) only 900, yet the first is chosen because it lies inside.
        if (at.x >= left && at.x <= right && at.y >= top && at.y <= bottom && distance < insideDistance) {
            inside = &text;
            insideDistance = distance;
        }
        if (distance < nearestDistance) {
            nearest = &text;
            nearestDistance = distance;
        }
    }
    if (const QJsonObject* chosen = inside ? inside : nearest)
        return textOf(*chosen, QStringLiteral("text")).trimmed();
    return textOf(shape, QStringLiteral("type"));
}

QString summarizeExcalidraw(const canvas::CanvasModel& canvas)
{
    const std::optional<QJsonValue> scene = canvas.getExcalidrawContent();
    // No stored scene gives the same text as a scene that is not an object.
    if (!scene)
        return QStringLiteral("내용 없음");
    try {
        return summarize(*scene);
    } catch (...) {
        // Errors thrown while summarising become part of the returned text; one thrown by
        // getExcalidrawContent, called before the try, would still reach the caller.
        return QStringLiteral("요약 중 오류: ") + messageOf(std::current_exception());
    }
}

} // namespace vantorel::command
