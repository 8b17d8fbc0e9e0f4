/*
 * Flattens an array of JSON operations into one line of preview text: string inserts are joined,
 * other inserts are skipped, and an entry that is not an object empties the whole result.
 */
#include "common/utils/delta_text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

namespace vantorel::common {

QString deltaPreviewText(const QJsonArray& content)
{
    QString text;
    for (const QJsonValue& op : content) {
        if (!op.isObject())
            return {};
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (insert.isString())
            text += insert.toString();
    }
    // A run of line breaks becomes one space: "a\n\nb\n" gives "a b" after trimming.
    static const QRegularExpression breaks(QStringLiteral("\n+"));
    return text.replace(breaks, QStringLiteral(" ")).trimmed();
}

} // namespace vantorel::common
