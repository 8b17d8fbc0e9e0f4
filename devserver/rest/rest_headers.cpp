/*
 * Turns request headers into choices for the reply and works out the status and Content-Range of a
 * page. The two parsers match header names without regard to case and merge repeated headers, so
 * callers see one Preferences and one AcceptChoice per request. The range functions take inclusive
 * row bounds, where an empty page has upper = lower - 1.
 */
#include "devserver/rest/rest_headers.h"

namespace vantorel::devserver::rest {

Preferences Preferences::parse(const QHttpServerRequest& request)
{
    Preferences p;
    for (const auto& [key, value] : request.headers()) {
        if (key.compare("prefer", Qt::CaseInsensitive) != 0)
            continue;
        // Items apply from left to right, so "return=minimal, return=representation" ends as
        // Representation, with both items listed in applied.
        for (const QByteArray& raw : value.split(',')) {
            const QString item = QString::fromUtf8(raw.trimmed());
            if (item == QLatin1String("return=representation"))
                p.returning = Return::Representation;
            else if (item == QLatin1String("return=minimal"))
                p.returning = Return::Minimal;
            else if (item == QLatin1String("return=headers-only"))
                p.returning = Return::HeadersOnly;
            else if (item == QLatin1String("count=exact") || item == QLatin1String("count=planned") ||
                     item == QLatin1String("count=estimated"))
                p.count = true;
            else if (item == QLatin1String("resolution=merge-duplicates"))
                p.resolution = Resolution::MergeDuplicates;
            else if (item == QLatin1String("resolution=ignore-duplicates"))
                p.resolution = Resolution::IgnoreDuplicates;
            else if (item == QLatin1String("missing=default"))
                p.missingDefault = true;
            else if (item == QLatin1String("missing=null"))
                p.missingDefault = false;
            else
                continue;
            if (!p.applied.contains(item))
                p.applied << item;
        }
    }
    return p;
}

AcceptChoice AcceptChoice::parse(const QHttpServerRequest& request)
{
    QByteArray header;
    for (const auto& [key, value] : request.headers())
        if (key.compare("accept", Qt::CaseInsensitive) == 0)
            header = header.isEmpty() ? value : header + ',' + value;
    AcceptChoice choice;
    if (header.trimmed().isEmpty())
        return choice;
    for (const QByteArray& range : header.split(',')) {
        // Parameters after ";" are dropped, q-values included, so the order in the header decides:
        // "text/html, application/json;q=0.1" gives Array.
        const QByteArray type = range.split(';').first().trimmed().toLower();
        if (type == "application/json" || type == "*/*" || type == "application/*" ||
            type == "application/vnd.pgrst.array+json")
            return choice;
        if (type == "application/vnd.pgrst.object+json") {
            choice.kind = Kind::Object;
            return choice;
        }
    }
    choice.kind = Kind::Unacceptable;
    choice.asked = QString::fromUtf8(header);
    return choice;
}

QByteArray contentRange(qint64 lower, qint64 upper, std::optional<qint64> total)
{
    const bool showRange = lower <= upper && total != std::optional<qint64>(0);
    const QByteArray range = showRange ? QByteArray::number(lower) + '-' + QByteArray::number(upper) : QByteArray("*");
    return range + '/' + (total ? QByteArray::number(*total) : QByteArray("*"));
}

int rangeStatus(qint64 lower, qint64 upper, std::optional<qint64> total)
{
    if (!total)
        return 200;
    // An offset equal to the total is not an error: 10 of 10 gives bounds 10 and 9, so 0 rows < 10
    // and the status is 206; offset 11 gives 416.
    if (lower > *total)
        return 416;
    if (1 + upper - lower < *total)
        return 206;
    return 200;
}

} // namespace vantorel::devserver::rest
