/*
 * Adds one exchange as two messages, question before answer; a missing key gives an empty text,
 * not an error.
 */
#include "common/ai_services/conversation_memory.h"

namespace vantorel::common::ai {

void ConversationMemory::saveContext(const QMap<QString, QString>& inputs, const QMap<QString, QString>& outputs)
{
    history_.append(ChatMessage::human(inputs.value(QStringLiteral("input"))));
    history_.append(ChatMessage::ai(outputs.value(QStringLiteral("output"))));
}

} // namespace vantorel::common::ai
