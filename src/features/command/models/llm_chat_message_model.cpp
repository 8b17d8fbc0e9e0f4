/*
 * Converts chat messages between database rows and the struct, and builds the JSON lists an answer
 * stores. Reading accepts ids that are numbers or null, while content, role and created_at go
 * through requiring readers, so a row lacking one fails as a whole. Writing leaves out id and
 * created_at, so a message that is read and written again does not carry them along.
 */
#include "features/command/models/llm_chat_message_model.h"

#include "common/ai_services/chat_response.h"
#include "core/json.h"
#include "features/notes/models/note_reference.h"
#include "core/row_fields.h"

namespace vantorel::command {

namespace {

// A missing key and an explicit null both give an empty string, so the caller needs only one
// isEmpty() test.
QString idText(const QJsonObject& row, const QString& key)
{
    const QJsonValue value = row.value(key);
    return value.isUndefined() || value.isNull() ? QString() : fields::textForm(value);
}

// Keeps absent and empty apart: nullopt becomes JSON null, while a present list without elements
// stays a list.
OrderedJson listOrNull(const std::optional<QJsonArray>& list)
{
    return list ? OrderedJson(QJsonValue(*list)) : OrderedJson(nullptr);
}

} // namespace

// Four parameters in a row are QStrings, and their order (chatId, content, role, userId) differs
// from the field order, so swapped arguments would compile unnoticed. The initializers follow the
// order in which the fields are declared.
LlmChatMessageModel::LlmChatMessageModel(QString chatId, QString content, QString role, QString userId,
                                         std::optional<QJsonArray> referencedNotes, std::optional<QJsonArray> referencedUrls)
    : chatId(std::move(chatId)), userId(std::move(userId)), role(std::move(role)), content(std::move(content)),
      referencedUrls(std::move(referencedUrls)), referencedNotes(std::move(referencedNotes))
{
}

LlmChatMessageModel LlmChatMessageModel::fromJson(const QJsonObject& row)
{
    LlmChatMessageModel message(idText(row, QStringLiteral("chat_id")), json::requireString(row, QStringLiteral("content")),
                                json::requireString(row, QStringLiteral("role")), idText(row, QStringLiteral("user_id")),
                                json::optArray(row, QStringLiteral("referenced_notes")),
                                json::optArray(row, QStringLiteral("referenced_urls")));
    const QString id = idText(row, QStringLiteral("id"));
    // An id that is missing, null or empty text leaves the field as nullopt.
    if (!id.isEmpty())
        message.id = id;
    message.searchResultUrls = json::optArray(row, QStringLiteral("search_result_urls"));
    message.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    return message;
}

OrderedJson LlmChatMessageModel::toJson() const
{
    return OrderedJson::object({{QStringLiteral("chat_id"), chatId},
                                {QStringLiteral("user_id"), userId},
                                {QStringLiteral("role"), role},
                                {QStringLiteral("content"), content},
                                {QStringLiteral("referenced_urls"), listOrNull(referencedUrls)},
                                {QStringLiteral("search_result_urls"), listOrNull(searchResultUrls)},
                                {QStringLiteral("referenced_notes"), listOrNull(referencedNotes)}});
}

QJsonArray referencedUrlsJson(const QList<common::ai::UrlInfo>& pages)
{
    QJsonArray list;
    for (const common::ai::UrlInfo& page : pages)
        list.append(page.toJson().toQJson());
    return list;
}

QJsonArray referencedNotesJson(const QList<notes::NoteReference>& notes)
{
    QJsonArray list;
    for (const notes::NoteReference& note : notes)
        list.append(OrderedJson::object({{QStringLiteral("id"), note.id},
                                         {QStringLiteral("title"), note.title},
                                         {QStringLiteral("creator_id"), note.creatorId},
                                         {QStringLiteral("likes_count"), note.likesCount}})
                        .toQJson());
    return list;
}

QString toString(ContextType type)
{
    // Without a default label, compiler warnings can point out an enumerator added later; none
    // leaves the switch and takes the final return.
    switch (type) {
    case ContextType::note: return QStringLiteral("ContextType.note");
    case ContextType::pdf: return QStringLiteral("ContextType.pdf");
    case ContextType::none: break;
    }
    return QStringLiteral("ContextType.none");
}

} // namespace vantorel::command
