#pragma once

#include "common/ai_services/chat_response.h"
#include "features/command/models/llm_chat_message_model.h"
#include "features/notes/view_models/note_view_model.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <utility>

Q_DECLARE_METATYPE(vantorel::common::ai::ChatResponse)
Q_DECLARE_METATYPE(vantorel::notes::ChatResponseWithNotes)

namespace vantorel::command {

// One entry of a chat conversation as the message views show it: a question
// ("Human") or an answer ("AI") with what the answer drew on. An ordered map
// from the keys below to values; keys keep the order they were first set in.
//   "Human"     QString                 the question as typed
//   "AI"        QString                 the answer so far, a notice or an error text
//   "urlData"   ChatResponse or null    the pages the answer cites
//   "noteData"  ChatResponseWithNotes   the notes a note-retrieval answer used
//   "spaceData" QList<QVariantMap>      the space search results
//   "thinking"  QString                 the thinking part of a web answer
//   "pdfData"   QList<QJsonObject>      the PDF chunks an answer stands on
class ChatEntry {
public:
    static inline const QString human = QStringLiteral("Human");
    static inline const QString ai = QStringLiteral("AI");
    static inline const QString urlData = QStringLiteral("urlData");
    static inline const QString noteData = QStringLiteral("noteData");
    static inline const QString spaceData = QStringLiteral("spaceData");
    static inline const QString thinking = QStringLiteral("thinking");
    static inline const QString pdfData = QStringLiteral("pdfData");

    ChatEntry() = default;
    static ChatEntry question(const QString& text) { return ChatEntry().with(human, text); }
    static ChatEntry answer(const QString& text) { return ChatEntry().with(ai, text); }
    // A stored message of a room: its role's text, with "urlData" and "noteData" from what it kept.
    static ChatEntry ofStoredMessage(const LlmChatMessageModel& message);

    // A copy with `key` set (appended when new, in place otherwise).
    ChatEntry with(const QString& key, QVariant value) const;
    void set(const QString& key, QVariant value);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    QString text(const QString& key) const { return value(key).toString(); }
    QStringList keys() const;
    bool isQuestion() const { return contains(human); }

    // Typed reads; nothing when the key is absent or null.
    std::optional<common::ai::ChatResponse> urls() const;
    std::optional<notes::ChatResponseWithNotes> notes() const;
    QList<QVariantMap> spaces() const { return value(spaceData).value<QList<QVariantMap>>(); }
    QList<QJsonObject> pdfChunks() const { return value(pdfData).value<QList<QJsonObject>>(); }

    bool operator==(const ChatEntry& other) const;

private:
    QList<std::pair<QString, QVariant>> items_;
};

// "urlData" as the entry keeps it: null without addresses.
QVariant urlValue(const std::optional<common::ai::ChatResponse>& urls);

} // namespace vantorel::command
