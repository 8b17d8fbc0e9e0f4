#pragma once

#include "core/ordered_json.h"

#include <QString>
#include <optional>

// The embed values and image attributes that notes store, read and written
// in one place so every reader and writer agrees on them.
namespace vantorel::note_embeds {

// Embed type keys.
inline const QString kNoteLink = QStringLiteral("noteLink");
inline const QString kCanvasLink = QStringLiteral("canvasLink");
inline const QString kPdfLink = QStringLiteral("pdfLink");
inline const QString kImage = QStringLiteral("image");
inline const QString kRule = QStringLiteral("hr");
inline const QString kTable = QStringLiteral("table");

// A "noteLink" or "canvasLink" value: compact {"id","title"} JSON text, or
// (legacy) the item's plain title. Text that is not JSON, or JSON that is
// not an object (a title of digits decodes to a number), is a legacy title.
struct LinkValue {
    std::optional<QString> id; // absent: no link target
    QString title;
    bool legacy = false;
};
QString encodeLinkValue(const QString& id, const QString& title);
LinkValue decodeLinkValue(const QString& value);

// An image source is remote when it is an http:// or https:// address;
// anything else is a local path the picker or a drop handed over.
bool isRemoteImage(const QString& source);
// The storage object name of a local image: the milliseconds, then the
// lower-cased extension of the path's last "/"-part (".png" when it has none).
QString imageObjectName(const QString& localPath, qint64 millisSinceEpoch);

// The size an image op is shown at: "width" and "height" (a number, or the
// first decimal number of a text such as "320px"); a missing one from the
// "style" text ("width: 350.00;"); otherwise 300 by 200.
struct ImageSize {
    double width = 300;
    double height = 200;
};
ImageSize imageSize(const OrderedJson& attributes);

// The attributes after a resize: "width" and "height" as floating-point
// numbers (350 is written 350.0) and "style" with two decimals. Keys already
// present keep their place; new ones follow as width, height, style; other
// keys stay as they are.
OrderedJson resizedImageAttributes(const OrderedJson& attributes, double width, double height);

} // namespace vantorel::note_embeds
