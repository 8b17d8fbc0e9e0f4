#pragma once

#include "common/ai_services/chat_message.h"
#include "common/ai_services/conversation_memory.h"
#include "common/ai_services/multi_query_result.h"
#include "core/time.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::common::ai {

// A note as the prompts show it: its id ("null" without one), title, stored
// content and creation time as it was read.
struct PromptNote {
    std::optional<QString> id;
    QString title;
    QJsonArray content;
    QDateTime createdAt;
    timeutil::TimeTextDetail createdAtDetail;
};

// The assistant's fixed prompts and the parsers of the replies that follow
// them. The wording follows the label's family: Gemini, Claude, or the default.
class ChatInitializationService {
public:
    static Prompt getKeywordExtractionMessages(const QString& question, const QString& label);
    // The keywords of a reply; never throws.
    static QStringList parseKeywords(const QString& reply);
    static Prompt getRankingMessages(const QString& question, const QList<PromptNote>& notes, const QString& label);
    static Prompt getResponseGenerationMessages(const QString& question, const QString& context, const QString& label);
    static Prompt getMultiQueryDecompositionMessages(const QString& question, const QString& label);
    // The decomposition of a reply, or the single-query fallback; never throws.
    static MultiQueryResult parseMultiQueryResult(const QString& reply);
    static std::shared_ptr<ConversationMemory> initializeMemory();
};

// Text forms inside prompts.
namespace prompt_text {
// A Delta operation list as "[{insert: Hi, attributes: {bold: true}}, {insert: ⏎}]":
// no quotes, members in the order the backend's stored JSON gives them.
QString plainList(const QJsonArray& ops);
// The note's creation time, "2025-03-04 05:06:07.000Z" (six fraction digits with microseconds).
QString creationTime(const PromptNote& note);
// A real number as the prompts write it: 8 is "8.0".
QString real(double value);
} // namespace prompt_text

} // namespace vantorel::common::ai
