/*
 * Reads web page lists and progress steps from JSON and writes pages back out. The fromJson
 * functions insist on an object and throw Error for anything else; text fields and page lists
 * without a value become empty. ChatResponse builds its two lists through UrlInfo::fromJson, so
 * one page that is not an object fails the whole response.
 */
#include "common/ai_services/chat_response.h"

#include "core/error.h"
#include "core/json.h"
#include "core/row_fields.h"

#include <QJsonArray>

namespace vantorel::common::ai {

namespace {

// `what` names the value in the error text, as in "a page is not an object".
QJsonObject objectOf(const QJsonValue& value, const char* what)
{
    if (!value.isObject())
        throw Error(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return value.toObject();
}

QString textOf(const QJsonObject& o, const QString& key) { return json::optString(o, key).value_or(QString()); }

QList<UrlInfo> pagesOf(const QJsonObject& o, const QString& key)
{
    QList<UrlInfo> pages;
    for (const QJsonValue& page : json::optArray(o, key).value_or(QJsonArray()))
        pages.append(UrlInfo::fromJson(page));
    return pages;
}

} // namespace

UrlInfo UrlInfo::fromJson(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value, "a page");
    return {textOf(o, QStringLiteral("title")), textOf(o, QStringLiteral("url")), textOf(o, QStringLiteral("snippet"))};
}

OrderedJson UrlInfo::toJson() const
{
    return OrderedJson::object(
        {{QStringLiteral("title"), title}, {QStringLiteral("url"), url}, {QStringLiteral("snippet"), snippet}});
}

ChatResponse ChatResponse::fromJson(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value, "the pages");
    return {pagesOf(o, QStringLiteral("referenced_urls")), pagesOf(o, QStringLiteral("search_result_urls"))};
}

ProgressInfo ProgressInfo::fromJson(const QJsonValue& value)
{
    const QJsonObject o = objectOf(value, "the step");
    json::optInt(o, QStringLiteral("step"));
    return {textOf(o, QStringLiteral("action")), textOf(o, QStringLiteral("description")),
            json::optObject(o, QStringLiteral("details"))};
}

// Makes one line out of the details. A "queries" list wins over "urls"; with neither, or without
// details, the text is empty.
QString ProgressInfo::detailsDisplay() const
{
    if (!details)
        return {};
    const QJsonValue queries = details->value(QStringLiteral("queries"));
    if (queries.isArray()) {
        const QJsonArray list = queries.toArray();
        QStringList shown;
        // At most two queries are shown and the rest are counted: five give the first two and then
        // "외 3개". An empty list leaves just the label.
        for (qsizetype i = 0; i < std::min<qsizetype>(2, list.size()); ++i)
            shown.append(fields::textForm(list.at(i)));
        QString line = QStringLiteral("검색어: ") + shown.join(QStringLiteral(", "));
        if (list.size() > 2)
            line += QStringLiteral(" 외 %1개").arg(list.size() - 2);
        return line;
    }
    const QJsonValue urls = details->value(QStringLiteral("urls"));
    // Only the number of sites is shown, not their addresses.
    if (urls.isArray())
        return QStringLiteral("추출 대상: %1개 사이트").arg(urls.toArray().size());
    return {};
}

} // namespace vantorel::common::ai
