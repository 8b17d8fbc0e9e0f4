#pragma once

#include "core/ordered_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::common::ai {
struct UrlInfo;
}
namespace vantorel::notes {
struct NoteReference;
}

namespace vantorel::command {

// One message of a chat room (an `llm_chat_messages` row): the user's
// question ("Human") or the assistant's answer ("AI", Markdown).
struct LlmChatMessageModel {
    std::optional<QString> id;
    QString chatId;
    QString userId;
    QString role;
    QString content;
    std::optional<QJsonArray> referencedUrls;   // {"title", "url", "snippet"}
    std::optional<QJsonArray> searchResultUrls; // read when present, written null
    std::optional<QJsonArray> referencedNotes;  // {"id", "title", "creator_id", "likes_count"}
    std::optional<QDateTime> createdAt;         // set by the backend

    LlmChatMessageModel() = default;
    LlmChatMessageModel(QString chatId, QString content, QString role, QString userId,
                        std::optional<QJsonArray> referencedNotes = std::nullopt,
                        std::optional<QJsonArray> referencedUrls = std::nullopt);

    // Ids in their text form (numbers as decimals); null lists are absent.
    // Throws vantorel::Error for a row without "role", "content" or "created_at".
    static LlmChatMessageModel fromJson(const QJsonObject& row);
    // chat_id, user_id, role, content and the three lists (absent ones null), in this order.
    OrderedJson toJson() const;
    bool operator==(const LlmChatMessageModel&) const = default;
};

// The lists an answer stores: its cited pages and the notes it used.
QJsonArray referencedUrlsJson(const QList<common::ai::UrlInfo>& pages);
QJsonArray referencedNotesJson(const QList<notes::NoteReference>& notes);

// What the note chat panel answers over.
enum class ContextType { note, pdf, none };
// "ContextType.note", "ContextType.pdf", "ContextType.none".
QString toString(ContextType type);

} // namespace vantorel::command
