#pragma once

#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The scene of a canvas as the editor screen moves it between a canvas's
// content and the page: {type "excalidraw", version 2, source, elements,
// appState, files}, written in that order.
namespace vantorel::canvas::scene {

// The drawing tool's public address, the "source" of every scene written here.
QString source();

// A stored scene made ready for the page.
struct PreparedScene {
    QJsonArray elements;
    QJsonObject appState; // the editor defaults overlaid with the stored state, without collaborators
    QJsonObject files;    // only well-formed image files, each with its id and creation time
};

// The editor state a loaded scene starts from.
QJsonObject defaultAppState();

// Reads a canvas's content: it must be a JSON object whose elements, when
// present, is an array. Files whose value is not an object, lacks dataURL
// or mimeType, or whose dataURL is no base64 data address are left out
// (each logged); a kept file without `created` gets `nowMs`. Throws
// vantorel::Error on content it cannot read.
PreparedScene prepare(const QString& content, qint64 nowMs);

// A scene from the parts of a change: elements (default []), appState
// (default {viewBackgroundColor "#ffffff"}), files (default {}). None when
// the object has none of the three.
std::optional<OrderedJson> fromChange(const QJsonObject& parts);

// The scene text the page kept or answered, decoded. A text the page wrapped
// once more in quotes (with escaped inner quotes) is unwrapped first.
// Throws vantorel::Error on text that is no JSON.
OrderedJson decodePageText(QString text, bool unwrapQuoted);

} // namespace vantorel::canvas::scene
