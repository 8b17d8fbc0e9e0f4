#pragma once

#include "devserver/http_message.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

namespace vantorel::devserver {

// Whether a value may stand in a header line: no control character (CR, LF,
// TAB, the other C0 codes, DEL, C1), so that no stored value can end a line
// or start another header. Uploads refuse anything else.
bool isHeaderSafe(QStringView value);

// Types that cannot run script when a browser opens them: raster images, PDF,
// plain text, JSON, audio and video. Every other type (markup, style sheets,
// scripts, XSL, multipart, octet-stream, …) is served as a download.
bool servedInline(const QString& mimetype);

// What every storage answer carries: no type sniffing, and a sandbox for
// anything a browser might still render as a page of this origin.
HeaderPairs storageHeaders();

// The headers an object is served with, from its stored metadata and update
// time: Content-Type (application/octet-stream for a missing or unsafe one),
// Content-Disposition: attachment unless servedInline, Cache-Control, ETag
// and Last-Modified. A stored value that is not header-safe (rows written
// before uploads were checked) is left out, never written.
HeaderPairs objectHeaders(const QJsonObject& metadata, const QString& updatedAt);

} // namespace vantorel::devserver
