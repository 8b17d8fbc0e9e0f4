/*
 * Decodes Markdown entities by letting md4c's own HTML renderer process them, and rebuilds
 * attribute text by sending just the pieces md4c marked as entities through that decoder.
 */
#include "common/utils/markdown_parse.h"

#include <md4c-html.h>

namespace vantorel {

QString decodeMarkdownEntity(const QString& entity)
{
    // md4c's HTML renderer holds the full entity table: the entity alone
    // renders as "<p>" + the character (HTML-escaped) + "</p>\n".
    const QByteArray in = entity.toUtf8();
    QByteArray out;
    const auto sink = [](const MD_CHAR* text, MD_SIZE size, void* target) {
        static_cast<QByteArray*>(target)->append(text, qsizetype(size));
    };
    if (md_html(in.constData(), MD_SIZE(in.size()), sink, &out, MD_DIALECT_COMMONMARK, 0) != 0)
        return entity;
    if (!out.startsWith("<p>") || !out.endsWith("</p>\n"))
        return entity;
    // The wrapper takes 3 bytes in front and 5 behind, 8 in all: the 12 bytes of "<p>&lt;</p>\n"
    // leave the 4 of "&lt;".
    QString text = QString::fromUtf8(out.mid(3, out.size() - 8));
    // The ampersand comes last: replaced first, "&amp;lt;" would turn into "<" instead of "&lt;".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString markdownAttributeText(const MD_ATTRIBUTE& attribute)
{
    QString out;
    // md4c closes the offsets with one equal to `size`, which ends the loop and lets the last
    // piece read offset i + 1.
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const QString part = QString::fromUtf8(attribute.text + attribute.substr_offsets[i],
                                               qsizetype(attribute.substr_offsets[i + 1] - attribute.substr_offsets[i]));
        out += attribute.substr_types[i] == MD_TEXT_ENTITY ? decodeMarkdownEntity(part) : part;
    }
    return out;
}

} // namespace vantorel
