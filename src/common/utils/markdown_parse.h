#pragma once

#include <QByteArray>
#include <QString>
#include <md4c.h>

namespace vantorel {

// The character an HTML entity of Markdown text stands for ("&amp;",
// "&#44;", "&#x1F600;", "&copy;"); the entity as written when unknown.
QString decodeMarkdownEntity(const QString& entity);

// The text of an md4c attribute (a link's address, an image's source, a
// code block's language) with its entities decoded.
QString markdownAttributeText(const MD_ATTRIBUTE& attribute);

// Runs md4c over `utf8` with `flags` (MD_FLAG_…), handing its events to
// handler.enterBlock, leaveBlock, enterSpan, leaveSpan (type, detail) and
// text (type, text); md4c's result (0 when it read everything).
template <typename Handler>
int parseMarkdown(const QByteArray& utf8, unsigned flags, Handler& handler)
{
    MD_PARSER parser{};
    parser.flags = flags;
    parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* h) { return static_cast<Handler*>(h)->enterBlock(t, d); };
    parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* h) { return static_cast<Handler*>(h)->leaveBlock(t, d); };
    parser.enter_span = [](MD_SPANTYPE t, void* d, void* h) { return static_cast<Handler*>(h)->enterSpan(t, d); };
    parser.leave_span = [](MD_SPANTYPE t, void* d, void* h) { return static_cast<Handler*>(h)->leaveSpan(t, d); };
    parser.text = [](MD_TEXTTYPE t, const MD_CHAR* text, MD_SIZE size, void* h) {
        return static_cast<Handler*>(h)->text(t, QString::fromUtf8(text, qsizetype(size)));
    };
    return md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &handler);
}

} // namespace vantorel
