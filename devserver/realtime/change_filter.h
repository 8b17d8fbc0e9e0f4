#pragma once

#include "core/error.h"

#include <QString>

namespace vantorel::devserver {

// The filter of one postgres_changes binding: "<column>=<op>.<value>" with op
// one of eq, neq, lt, lte, gt, gte, in. A value in double quotes is unquoted
// (backslash escapes); in.(a,b) becomes the array literal {a,b}. The value is
// compared after a cast to the column's type, in SQL (see ChangeDelivery).
struct ChangeFilter {
    QString column;
    QString op;    // eq | neq | lt | lte | gt | gte | in
    QString value; // text to cast: a scalar, or an array literal for in

    // The SQL comparison of `left` (a quoted column reference) with parameter `param` ("$2").
    QString sqlCondition(const QString& left, const QString& param) const;
};

// Throws Error with the reason; the caller reports it as "Error parsing `filter` params: …".
ChangeFilter parseChangeFilter(const QString& text);

} // namespace vantorel::devserver
