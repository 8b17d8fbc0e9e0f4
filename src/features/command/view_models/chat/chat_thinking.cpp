/*
 * Splits an answer in two passes: tagged sections are collected and cut out first, then the
 * remaining text is sorted paragraph by paragraph. For example, "<think>a</think>Hi", a blank line
 * and "Function x" give the thinking texts "a" and "Function x" and the answer "Hi".
 */
#include "features/command/view_models/chat/chat_thinking.h"

#include <QRegularExpression>
#include <QStringList>

namespace vantorel::command {

ThinkingSplit parseThinkingContent(const QString& text)
{
    // The lazy match ends at the nearest closing tag, so two sections stay separate, and the
    // option lets a section span lines.
    static const QRegularExpression section(QStringLiteral("<think>(.*?)</think>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QStringList thinking;
    for (auto it = section.globalMatch(text); it.hasNext();) {
        const QString inner = it.next().captured(1).trimmed();
        if (!inner.isEmpty())
            thinking << inner;
    }
    QString rest = text;
    rest.remove(section);
    QStringList normal;
    for (const QString& raw : rest.split(QStringLiteral("\n\n"))) {
        const QString paragraph = raw.trimmed();
        if (paragraph.contains(QStringLiteral("Function")) || paragraph.startsWith(QStringLiteral("Extracted content")))
            thinking << paragraph;
        else if (!paragraph.isEmpty())
            normal << paragraph;
    }
    const QString thought = thinking.join(QStringLiteral("\n\n"));
    if (thought.isEmpty())
        return {QString(), text};
    return {thought, normal.join(QStringLiteral("\n\n"))};
}

} // namespace vantorel::command
