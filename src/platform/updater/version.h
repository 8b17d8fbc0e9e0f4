#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vantorel::platform {

// A release's version as numbers: "1.10.2" is {1, 10, 2}. Nothing for text
// that is not dot-separated decimal numbers.
std::optional<QList<qint64>> parseVersion(const QString& text);

// Numerically, part by part, missing parts as 0: 1.10 > 1.9, 1.2 == 1.2.0.
// Negative, zero or positive as a is older than, the same as or newer than b.
int compareVersions(const QList<qint64>& a, const QList<qint64>& b);

} // namespace vantorel::platform
