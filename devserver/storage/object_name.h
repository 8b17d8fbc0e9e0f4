#pragma once

#include <QString>

namespace vantorel::devserver {

// Names that reach storage from request paths. An object name is one or more
// segments joined by "/"; a segment is never empty (no leading, trailing or
// doubled "/"), "." or "..", and no name holds a backslash or NUL. A bucket id
// is one such segment.
bool isSafeObjectName(const QString& name);
bool isSafeBucketId(const QString& bucket);

} // namespace vantorel::devserver
