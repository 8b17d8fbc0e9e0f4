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

// Reads and changes spaces, their members and their content items. The
// content flows write space_files and space_documents rows themselves; this
// repository only reads and deletes them.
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

private:
    QCoro::Task<> attemptStorageDelete(QString storageId, QString fileNameOrId, QString fileId, QString fileName);

    backend::BackendClient& client_;
};

extern const state::Provider<std::shared_ptr<SpacesRepository>> spacesRepositoryProvider;

} // namespace vantorel::command
