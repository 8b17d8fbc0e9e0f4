#pragma once

#include <QString>

namespace vantorel::backend::storage {

// "/a//b/" → "a/b": object paths lose leading and trailing "/" and repeated "/".
QString normalizedPath(const QString& path);

// Each "/"-separated segment percent-encoded as UTF-8 (Hangul, spaces, "+",
// "#", "?", "%" …), the "/" kept. A segment "." or ".." is written "%2E"/"%2E%2E".
QString encodedPath(const QString& path);

// Whether a segment of `path` is "." or "..". Such a path cannot be sent: the
// URL layer decodes "%2E" and resolves the dot segments into another object
// (or another route), so requests refuse it before they are made.
bool hasDotSegment(const QString& path);

} // namespace vantorel::backend::storage
