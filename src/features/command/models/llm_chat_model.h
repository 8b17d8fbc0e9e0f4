#pragma once

#include "core/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::command {

// One chat room with the assistant (an `llm_chats` row).
struct LlmChatModel {
    std::optional<QString> id; // absent until stored
    QString userId;
    QString title;
    QDateTime createdAt;
    bool isSave = false;

    // "is_save" null reads as false. Throws vantorel::Error for a row without
    // its texts or with an unreadable "created_at".
    static LlmChatModel fromJson(const QJsonObject& row);
    // user_id, title, created_at, is_save, in this order; never the id.
    OrderedJson toJson() const;
    bool operator==(const LlmChatModel&) const = default;
};

} // namespace vantorel::command
