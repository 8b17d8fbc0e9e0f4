#pragma once

#include "common/ai_services/chat_message.h"

#include <QMap>
#include <QString>

namespace vantorel::common::ai {

// The history of one conversation, empty when made. It grows for as long as its owner keeps it.
class ConversationMemory {
public:
    // {"history": the messages, oldest first}.
    QMap<QString, Prompt> loadMemoryVariables() const { return {{QStringLiteral("history"), history_}}; }
    // Appends the question ("input") as a human message, then the answer ("output") as an AI message.
    void saveContext(const QMap<QString, QString>& inputs, const QMap<QString, QString>& outputs);

    const Prompt& history() const { return history_; }

private:
    Prompt history_;
};

} // namespace vantorel::common::ai
