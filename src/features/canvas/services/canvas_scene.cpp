/*
 * Converts scenes between a canvas's stored text and the form the page works with. On the way in,
 * prepare parses the text, lays the stored editor state over the defaults and filters the image
 * files. On the way out, fromChange wraps the parts of a change in the full scene envelope, and
 * decodePageText parses scene text that came from the page. The functions keep no state between
 * calls, and the current time is passed in by the caller.
 */
#include "features/canvas/services/canvas_scene.h"

#include "core/error.h"
#include "core/json.h"
#include "core/log.h"

namespace vantorel::canvas::scene {

namespace {

const QString kElements = QStringLiteral("elements");
const QString kAppState = QStringLiteral("appState");
const QString kFiles = QStringLiteral("files");
// Colours the stored scene carries (data of the drawing, not the look of a view).
const QString kWhiteBackground = QStringLiteral("#ffffff");
const QString kDefaultStroke = QStringLiteral("#1e1e1e");

OrderedJson whiteBackground()
{
    return OrderedJson::object({{QStringLiteral("viewBackgroundColor"), kWhiteBackground}});
}

// A kept file, or none (logged) for one the page must not receive.
std::optional<QJsonObject> keptFile(const QString& key, const QJsonValue& value, qint64 nowMs)
{
    if (!value.isObject()) {
        vlog::warn("파일 ", key, ": 올바르지 않은 객체 형식으로 제외됨");
        return std::nullopt;
    }
    QJsonObject file = value.toObject();
    if (!file.contains(QStringLiteral("dataURL")) || !file.contains(QStringLiteral("mimeType"))) {
        vlog::warn("파일 ", key, ": 필수 필드(dataURL, mimeType) 누락으로 제외됨");
        return std::nullopt;
    }
    const QJsonValue dataUrl = file.value(QStringLiteral("dataURL"));
    const QJsonValue mimeType = file.value(QStringLiteral("mimeType"));
    // Only the form of the address is checked, and the payload is not decoded.
    // "data:image/png;base64,AAAA" passes, while a data address with plain text after the comma is
    // dropped.
    if (!dataUrl.isString() || !mimeType.isString() || !dataUrl.toString().startsWith(QLatin1String("data:"))
        || !dataUrl.toString().contains(QLatin1String("base64,"))) {
        vlog::warn("파일 ", key, ": 유효하지 않은 dataURL 또는 mimeType 제외됨");
        return std::nullopt;
    }
    // The map key replaces whatever id the file carried, so key and id agree.
    file.insert(QStringLiteral("id"), key);
    // A null creation time counts as missing, and any other stored value is kept. Milliseconds
    // since the epoch are far below 2^53, so the double holds them exactly.
    if (!file.contains(QStringLiteral("created")) || file.value(QStringLiteral("created")).isNull())
        file.insert(QStringLiteral("created"), double(nowMs));
    vlog::info("파일 ", key, " 정규화 완료");
    return file;
}

} // namespace

QString source() { return QStringLiteral("https://excalidraw.com"); }

QJsonObject defaultAppState()
{
    return QJsonObject{
        {QStringLiteral("viewBackgroundColor"), kWhiteBackground},
        {QStringLiteral("gridSize"), QJsonValue::Null},
        {QStringLiteral("currentItemStrokeColor"), kDefaultStroke},
        {QStringLiteral("currentItemBackgroundColor"), QStringLiteral("transparent")},
        {QStringLiteral("currentItemFillStyle"), QStringLiteral("solid")},
        {QStringLiteral("currentItemStrokeWidth"), 2},
        {QStringLiteral("currentItemRoughness"), 1},
        {QStringLiteral("currentItemOpacity"), 100},
        {QStringLiteral("theme"), QStringLiteral("light")},
    };
}

PreparedScene prepare(const QString& content, qint64 nowMs)
{
    const QJsonValue decoded = json::parse(content.toUtf8());
    if (!decoded.isObject())
        throw Error(QStringLiteral("the stored scene is not a JSON object"), QStringLiteral("json"));
    const QJsonObject stored = decoded.toObject();

    PreparedScene prepared;
    // Missing or null elements give an empty drawing, but any other non-array throws, so a damaged
    // scene is not opened as an empty one.
    if (stored.contains(kElements) && !stored.value(kElements).isNull()) {
        if (!stored.value(kElements).isArray())
            throw Error(QStringLiteral("the stored elements are not a list"), QStringLiteral("json"));
        prepared.elements = stored.value(kElements).toArray();
    }
    // Stored keys win over the defaults one by one: {"theme":"dark"} changes the theme and leaves
    // the other eight defaults in place. A stored null also overwrites its default, and a state
    // that is not an object is ignored as a whole.
    prepared.appState = defaultAppState();
    if (const QJsonValue state = stored.value(kAppState); state.isObject()) {
        const QJsonObject own = state.toObject();
        for (auto it = own.constBegin(); it != own.constEnd(); ++it)
            prepared.appState.insert(it.key(), *it);
    }
    // Must follow the overlay, which could bring the key back. The editor expects a Map there,
    // which JSON cannot carry.
    prepared.appState.remove(QStringLiteral("collaborators"));
    if (const QJsonValue files = stored.value(kFiles); files.isObject()) {
        const QJsonObject all = files.toObject();
        // A rejected file is left out on its own; the rest of the scene still loads.
        for (auto it = all.constBegin(); it != all.constEnd(); ++it)
            if (std::optional<QJsonObject> file = keptFile(it.key(), *it, nowMs))
                prepared.files.insert(it.key(), *file);
    }
    return prepared;
}

std::optional<OrderedJson> fromChange(const QJsonObject& parts)
{
    // Presence of the key is what counts, not its value: {"elements": null} still yields a scene,
    // with an empty element list.
    const bool any = parts.contains(kElements) || parts.contains(kAppState) || parts.contains(kFiles);
    if (!any)
        return std::nullopt;
    // Null and missing parts both take the fallback. Other values pass through without a type
    // check.
    const auto part = [&](const QString& key, OrderedJson fallback) {
        const QJsonValue value = parts.value(key);
        return value.isUndefined() || value.isNull() ? fallback : OrderedJson(value);
    };
    return OrderedJson::object({
        {QStringLiteral("type"), QStringLiteral("excalidraw")},
        {QStringLiteral("version"), 2},
        {QStringLiteral("source"), source()},
        {kElements, part(kElements, OrderedJson::array())},
        {kAppState, part(kAppState, whiteBackground())},
        {kFiles, part(kFiles, OrderedJson::emptyObject())},
    });
}

OrderedJson decodePageText(QString text, bool unwrapQuoted)
{
    // A bare JSON object starts with a brace and is left alone. The wrapped text "{\"version\":2}"
    // loses its outer quotes and then the backslashes before the inner ones, giving {"version":2}.
    // The length test keeps a lone quote, which both starts and ends the text, from being taken
    // for a pair.
    if (unwrapQuoted && text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = text.mid(1, text.size() - 2);
        text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    }
    return OrderedJson::fromJsonText(text);
}

} // namespace vantorel::canvas::scene
