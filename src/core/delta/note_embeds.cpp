/*
 * Reads and writes the values that note embeds keep as text or attributes: links, image names and
 * image sizes. Decoding a link falls back to a plain title instead of failing, and reading a size
 * falls back from the attribute to the style text to a default. A resize writes the attributes and
 * the style together, so both places that imageSize looks in agree.
 */
#include "core/delta/note_embeds.h"

#include <QRegularExpression>

namespace vantorel::note_embeds {

QString encodeLinkValue(const QString& id, const QString& title)
{
    const OrderedJson value(OrderedJson::Object{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}});
    return QString::fromUtf8(value.toJsonText());
}

LinkValue decodeLinkValue(const QString& value)
{
    OrderedJson parsed;
    try {
        parsed = OrderedJson::fromJsonText(value);
    } catch (...) {
        // The whole text becomes the title, so a link stored as a bare title still shows its name.
        return {std::nullopt, value, true};
    }
    if (!parsed.isObject())
        return {std::nullopt, value, true};
    LinkValue link;
    // An object whose "id" is absent or not a string yields no id, yet it is not marked legacy.
    if (const OrderedJson* id = parsed.find(u"id"); id && id->isString())
        link.id = id->stringRef();
    link.title = parsed.value(u"title").toString();
    return link;
}

bool isRemoteImage(const QString& source)
{
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString imageObjectName(const QString& localPath, qint64 millisSinceEpoch)
{
    // The directory is cut off first, so a dot in a folder name is not taken for an extension:
    // "/a.b/c" gives ".png", while "/a/IMG.JPG" gives ".jpg".
    const QString last = localPath.mid(localPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QStringLiteral(".png") : last.mid(dot).toLower();
    return QString::number(millisSinceEpoch) + extension;
}

namespace {

std::optional<double> numberIn(const OrderedJson& value)
{
    if (value.isNumber())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    // The match is not anchored, so units after the number are passed over: "320px" reads as 320.
    static const QRegularExpression decimal(QStringLiteral("\\d+(?:\\.\\d+)?"));
    const QRegularExpressionMatch m = decimal.match(value.stringRef());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).toDouble();
}

std::optional<double> fromStyle(const OrderedJson& style, const QString& word)
{
    if (!style.isString())
        return std::nullopt;
    const QRegularExpression pattern(word + QStringLiteral("\\s*:\\s*(\\d+(?:\\.\\d+)?)"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(style.stringRef());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toDouble();
}

} // namespace

ImageSize imageSize(const OrderedJson& attributes)
{
    const OrderedJson style = attributes.value(u"style");
    ImageSize size;
    // Width and height are settled separately: a "width" of 400 with the style "width: 350.00;
    // height: 120.00;" gives 400 by 120.
    size.width = numberIn(attributes.value(u"width")).value_or(fromStyle(style, QStringLiteral("width")).value_or(300));
    size.height =
        numberIn(attributes.value(u"height")).value_or(fromStyle(style, QStringLiteral("height")).value_or(200));
    return size;
}

OrderedJson resizedImageAttributes(const OrderedJson& attributes, double width, double height)
{
    // Null attributes, the form for none, start from an empty object so that the keys have
    // somewhere to go.
    OrderedJson out = attributes.isObject() ? attributes : OrderedJson::emptyObject();
    out.insert(QStringLiteral("width"), OrderedJson(width));
    out.insert(QStringLiteral("height"), OrderedJson(height));
    // The style text is replaced as a whole; 350 by 120.456 becomes "width: 350.00; height:
    // 120.46;".
    out.insert(QStringLiteral("style"), QStringLiteral("width: %1; height: %2;")
                                            .arg(QString::number(width, 'f', 2), QString::number(height, 'f', 2)));
    return out;
}

} // namespace vantorel::note_embeds
