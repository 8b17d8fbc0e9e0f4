#pragma once

#include "core/state/async_providers.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "core/state/value_providers.h"
#include "features/command/models/space_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::command {

class SpacesRepository;

// The signed-in user's spaces and the operations the space screens use.
class SpacesViewModel : public state::AsyncNotifier<QList<SpaceModel>> {
public:
    QCoro::Task<QList<SpaceModel>> build() override;

    QCoro::Task<> refreshUserSpaces();
    QCoro::Task<> addMember(QString spaceId, QString userId);
    QCoro::Task<> removeMember(QString spaceId, QString userId);
    QCoro::Task<QList<QJsonObject>> getSpaceMembers(QString spaceId);
    struct SpaceUpdate {
        QString category;
        QString description;
        QString title;
        QString visibility;
    };
    QCoro::Task<> updateSpace(QString spaceId, SpaceUpdate update);
    QCoro::Task<> deleteSpace(QString spaceId);
    QCoro::Task<> deleteFile(QString spaceId, QString storageId, QString fileNameOrId);
    QCoro::Task<QList<SpaceFileInfo>> getSpaceFileInfos(QString spaceId);
    QCoro::Task<std::optional<QByteArray>> downloadFile(QString storageId, QString fileId);

private:
    QString signedInUserId() const;
    QCoro::Task<QList<SpaceModel>> loadUserSpaces(QString userId);
    QCoro::Task<> reload(QString userId);

    std::shared_ptr<SpacesRepository> repository_;
};

// An item list as the screens show it; a failed read throws.
QCoro::Task<QList<SpaceFileInfo>> fetchSpaceFileInfos(std::shared_ptr<SpacesRepository> repository, QString spaceId);
// The same, where an error may give an empty list.
QCoro::Task<QList<SpaceFileInfo>> loadSpaceFileInfos(std::shared_ptr<SpacesRepository> repository, QString spaceId);

extern const state::AsyncNotifierProvider<SpacesViewModel> spacesProvider;
// By space id: the items, kept until invalidated.
extern const state::Family<state::FutureProvider<QList<SpaceFileInfo>>, QString> spaceFileInfosProvider;
// By space id: the space, read again after every change of its row.
extern const state::Family<state::StreamProvider<SpaceModel>, QString> spaceDetailStreamProvider;
// The signed-in user's spaces, read again after every change of the spaces table.
extern const state::StreamProvider<QList<SpaceModel>> spacesStreamProvider;

} // namespace vantorel::command
