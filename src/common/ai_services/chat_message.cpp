/*
 * Joins the messages of a prompt into one bracketed line, each text after its role. Texts are not
 * escaped, so their line breaks remain; an empty prompt gives "[]".
 */
#include "common/ai_services/chat_message.h"

namespace vantorel::common::ai {

QString promptText(const Prompt& prompt)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < prompt.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        switch (prompt[i].role) {
        case ChatMessage::Role::System: out += QStringLiteral("system: "); break;
        case ChatMessage::Role::Human: out += QStringLiteral("human: "); break;
        case ChatMessage::Role::Ai: out += QStringLiteral("ai: "); break;
        }
        out += prompt[i].text;
    }
    return out + QLatin1Char(']');
}

} // namespace vantorel::common::ai
