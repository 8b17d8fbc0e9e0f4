/*
 * Prepares an answer's text for rendering in two passes, citations first and table line breaks
 * second. The table pass copies the text between runs unchanged and rewrites only the runs.
 */
#include "features/command/views/command_screen/message_source_text.h"

#include "features/command/view_models/chat/chat_citations.h"

#include <QRegularExpression>

namespace vantorel::command {

QString replaceTableLineBreaks(const QString& text)
{
    // Runs of lines that begin and end with "|" (blanks may follow), each ending in a line break.
    static const QRegularExpression tableRun(QStringLiteral("(\\|[^\\n]*\\|[\\s]*\\n(?:\\|[^\\n]*\\|[\\s]*\\n)*)"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression lineBreakTag(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = tableRun.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // A row holding a, a break tag and b between its bars comes out as "|a  // b|".
        out += m.captured(1).replace(lineBreakTag, QStringLiteral("  // "));
        from = m.capturedEnd();
    }
    // A run is at least "||" and a line break, so `from` is still 0 only when nothing matched.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

QString processSourceText(const QString& text)
{
    return replaceTableLineBreaks(rewriteArticleCitations(text));
}

} // namespace vantorel::command
