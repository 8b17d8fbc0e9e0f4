#pragma once

#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/command/models/space_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::command {

// Reads and changes spaces, their members, their content items and the
// items' stored files: the one way the space screens and their content flows
// reach those rows and objects. (The vector store writes the items' chunks.)
class SpacesRepository {
public:
    explicit SpacesRepository(backend::BackendClient& client);

    static constexpr const char* bucket = "space_files";

    // Own spaces, then members-only spaces of others with a membership, then
    // public spaces of others, each with its members. Any error: an empty list.
    QCoro::Task<QList<SpaceModel>> getUserSpaces(QString userId);
    QCoro::Task<SpaceModel> getSpaceById(QString spaceId);
    // The visible spaces table, live.
    state::Stream<QJsonArray> subscribeToSpaces() const;
    // One space's row, live; an empty map while there is none.
    state::Stream<QJsonObject> subscribeToSpaceById(const QString& spaceId) const;

    QCoro::Task<> addMember(QString spaceId, QString userId);
    QCoro::Task<> removeMember(QString spaceId, QString userId);
    // Entries {user_id, role, users: profile}; "Unknown User" for a missing profile. Never fails.
    QCoro::Task<QList<QJsonObject>> getMembers(QString spaceId);
    QCoro::Task<> updateSpace(QString spaceId, QJsonObject updates);
    // Only the owner: the storage folder is emptied, then the procedure removes
    // the space with its members, items and chunks.
    QCoro::Task<> deleteSpace(QString spaceId);
    // Removes every object of the folder, page after page. Never fails.
    QCoro::Task<> deleteStorageFolder(QString storageId);
    QCoro::Task<> deleteSpaceFile(QString spaceId, QString storageId, QString fileNameOrId);
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString storageId, QString fileId);
    // file_id, file_name, file_ext, status, title, author, url; newest first.
    QCoro::Task<QJsonArray> getSpaceFileInfos(QString spaceId);

    // The writes and reads of the content flows. Each throws what the backend
    // throws (the flows log and report it).
    // A new spaces row; its id.
    QCoro::Task<QString> insertSpace(QJsonObject row);
    // The columns of the space whose folder is `storageId`.
    QCoro::Task<> updateSpaceByStorageId(QString storageId, QJsonObject values);
    // The columns every item row starts with (no chunks yet); an item adds its own.
    static QJsonObject spaceFileRow(const QString& fileId, const QString& spaceId, const QString& fileName,
                                    const QString& fileExt, const QString& status);
    QCoro::Task<> insertSpaceFile(QJsonObject row);
    // "pending", "processed" or "error" for the item `fileId` of the space.
    QCoro::Task<> setFileStatus(QString spaceId, QString fileId, QString status);
    // The status of the one item row with that file id; none without one.
    QCoro::Task<std::optional<QString>> getFileStatus(QString fileId);
    // The file names of the space's items, as stored.
    QCoro::Task<QStringList> getFileNames(QString spaceId);
    // The item's chunks, then its row.
    QCoro::Task<> deleteFileRows(QString spaceId, QString fileId);
    // Stores a file's bytes as "<storage id>/<file id>".
    QCoro::Task<> uploadFile(QString storageId, QString fileId, QByteArray bytes);
    // Removes "<storage id>/<file id>"; throws "저장된 파일을 삭제할 수 없습니다: <path>"
    // when the object is still there afterwards (the bucket's rules refused it).
    QCoro::Task<> deleteStoredFile(QString storageId, QString fileId);

private:
    QCoro::Task<> attemptStorageDelete(QString storageId, QString fileNameOrId, QString fileId, QString fileName);

    backend::BackendClient& client_;
};

extern const state::Provider<std::shared_ptr<SpacesRepository>> spacesRepositoryProvider;

} // namespace vantorel::command
