/*
 * Stores and loads chat rooms and their messages through the backend client. Each method builds
 * one query and awaits it, and the models' fromJson and toJson translate the rows. A new room has
 * to be created first, because its returned id is what messages and later updates refer to. Errors
 * are not caught here, so they reach whoever awaits the task.
 */
#include "features/command/repo/command_repository.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"

#include <QDateTime>

namespace vantorel::command {

namespace {
const QString kRooms = QStringLiteral("llm_chats");
const QString kMessages = QStringLiteral("llm_chat_messages");
} // namespace

const state::Provider<std::shared_ptr<CommandRepository>> commandRepoProvider(
    [](state::Ref& ref) { return std::make_shared<CommandRepository>(common::backendClient(ref)); });

CommandRepository::CommandRepository(backend::BackendClient& client) : client_(client) {}

// Parameters are taken by value throughout the class, since a coroutine can outlive the caller's
// arguments while it is suspended. The newest room comes first.
QCoro::Task<QList<LlmChatModel>> CommandRepository::fetchChatRooms(QString userId)
{
    const backend::QueryBuilder query = client_.from(kRooms).select().eq(QStringLiteral("user_id"), userId)
                                            .order(QStringLiteral("created_at"), {.ascending = false});
    const QJsonArray rows = co_await query.execute();
    QList<LlmChatModel> rooms;
    // A row that fromJson rejects ends the whole fetch with its exception; no partial list is
    // returned.
    for (const QJsonValue& row : rows)
        rooms.append(LlmChatModel::fromJson(row.toObject()));
    co_return rooms;
}

QCoro::Task<QString> CommandRepository::createChatRoom(QString userId, QString title)
{
    // The id stays unset and toJson() leaves it out, so the backend has to assign it.
    const LlmChatModel room{.userId = userId, .title = title, .createdAt = QDateTime::currentDateTime(), .isSave = false};
    // The trailing select() asks for the inserted row back, which is how single() can deliver the
    // new id.
    const backend::QueryBuilder query = client_.from(kRooms).insert(room.toJson().toQJson()).select();
    const QJsonObject row = co_await query.single();
    co_return row.value(QStringLiteral("id")).toString();
}

QCoro::Task<> CommandRepository::updateChatRoomTitle(QString chatId, QString title)
{
    const QJsonObject values{{QStringLiteral("title"), title}};
    // The filter on id confines the update to one room; without it the statement would not be
    // limited to that room. The body holds only the title, so the other columns are not sent.
    const backend::QueryBuilder query = client_.from(kRooms).update(values).eq(QStringLiteral("id"), chatId);
    co_await query.execute();
}

QCoro::Task<> CommandRepository::updateChatRoomSaveStatus(QString chatId, bool isSave)
{
    const QJsonObject values{{QStringLiteral("is_save"), isSave}};
    const backend::QueryBuilder query = client_.from(kRooms).update(values).eq(QStringLiteral("id"), chatId);
    co_await query.execute();
}

QCoro::Task<> CommandRepository::deleteChatRoom(QString chatId)
{
    // One statement: the messages' foreign key removes them with the room, so
    // a failure can never leave a room without its messages.
    const backend::QueryBuilder query = client_.from(kRooms).remove().eq(QStringLiteral("id"), chatId);
    co_await query.execute();
}

QCoro::Task<> CommandRepository::saveMessage(LlmChatMessageModel message)
{
    // The inserted values contain no created_at, so the order in which fetchMessages() returns
    // messages rests on the time the backend sets.
    const backend::QueryBuilder query = client_.from(kMessages).insert(message.toJson().toQJson());
    co_await query.execute();
}

QCoro::Task<QList<LlmChatMessageModel>> CommandRepository::fetchMessages(QString chatId, QString userId)
{
    // Both filters must match, so messages stored in this room under another user id are left out.
    const backend::QueryBuilder query = client_.from(kMessages).select().eq(QStringLiteral("chat_id"), chatId)
                                            .eq(QStringLiteral("user_id"), userId).order(QStringLiteral("created_at"));
    const QJsonArray rows = co_await query.execute();
    QList<LlmChatMessageModel> messages;
    for (const QJsonValue& row : rows)
        messages.append(LlmChatMessageModel::fromJson(row.toObject()));
    co_return messages;
}

} // namespace vantorel::command
