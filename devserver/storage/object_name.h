#pragma once

#include <QString>

namespace vantorel::devserver {

// Names that reach storage from request paths. An object name is one or more
// segments joined by "/"; a segment is never empty (no leading, trailing or
// doubled "/"), "." or "..", nor a Windows device name (CON, NUL, COM1, … with
// or without an extension), and no name holds a backslash, a control character
// or a bidirectional mark or override. A bucket id is one such segment.
bool isSafeObjectName(const QString& name);
bool isSafeBucketId(const QString& bucket);

} // namespace vantorel::devserver
