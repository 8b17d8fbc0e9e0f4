/*
 * Turns the hosted search's JSON objects into hits, and exceptions into printable text. fromJson
 * checks the flags first, then reads each field through textOf, trying a second key when the first
 * is absent or null.
 */
#include "common/web_search/web_search_types.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace vantorel::common::web {

namespace {

// A member counts when present and not null; any JSON value becomes text.
std::optional<QString> textOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers print without a fraction or exponent, so 3.0 gives "3"; others take
        // QString::number's default of six significant digits, so 2.5 gives "2.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    // Only arrays and objects are left here, the two kinds a QJsonDocument can hold.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

} // namespace

WebSearchResult WebSearchResult::fromJson(const QJsonObject& object)
{
    // The flags are checked but not stored in the result; absent and null both pass.
    for (const QString& flag : {QStringLiteral("is_wiki"), QStringLiteral("is_news")}) {
        const QJsonValue value = object.value(flag);
        if (!value.isUndefined() && !value.isNull() && !value.isBool())
            throw Error(QStringLiteral("\"%1\" is not a boolean").arg(flag), QStringLiteral("format"));
    }
    WebSearchResult result;
    // An object with only "name": "A" gets the title "A", and one with neither key "Untitled". An
    // empty "title" counts as present and stays empty.
    result.title = textOf(object, QStringLiteral("title")).value_or(textOf(object, QStringLiteral("name")).value_or(QStringLiteral("Untitled")));
    result.url = textOf(object, QStringLiteral("url")).value_or(textOf(object, QStringLiteral("link")).value_or(QString()));
    result.snippet = textOf(object, QStringLiteral("snippet")).value_or(textOf(object, QStringLiteral("description")).value_or(QString()));
    return result;
}

WebSearchException::WebSearchException(QString message) : Error(std::move(message), QStringLiteral("web_search")) {}

QString printedError(const std::exception& error)
{
    // Tested before Error, its base class, which would match as well and lose the
    // "WebSearchException: " prefix.
    if (const auto* web = dynamic_cast<const WebSearchException*>(&error))
        return web->printed();
    if (const auto* plain = dynamic_cast<const Error*>(&error))
        return plain->message();
    return QString::fromUtf8(error.what());
}

} // namespace vantorel::common::web
