/*
 * Supplies the signed-in user's spaces and their file lists, through a notifier holding the
 * current list and through providers that read again on change events or a change of account. The
 * notifier's build() stores the repository the other methods use, so it has to run first. Member
 * and detail changes are written and then followed by a reload, while a deletion leaves the list
 * at once and reloads only if it fails. Errors are carried out of their catch blocks as exception
 * pointers, then logged and either rethrown or turned into an empty list.
 */
#include "features/command/view_models/spaces_view_model.h"

#include "common/services/signed_in_user.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/ordered_async_mapper.h"
#include "features/command/repo/spaces_repository.h"

namespace vantorel::command {

namespace {

// `source`'s events, each answered by `step` in arrival order.
template <typename In, typename Out>
state::Stream<Out> reloadOnEvent(state::Stream<In> source, std::function<QCoro::Task<Out>(In)> step)
{
    // The source's callbacks hold the mapper only weakly, so the subscription does not keep it
    // alive; the returned cancel function owns both. An event that arrives once the mapper is gone
    // is dropped.
    return state::Stream<Out>([source = std::move(source), step = std::move(step)](
                                  state::StreamSink<Out> sink) -> std::function<void()> {
        auto mapper = std::make_shared<state::OrderedAsyncMapper<In, Out>>(step, sink);
        const std::weak_ptr<state::OrderedAsyncMapper<In, Out>> weak = mapper;
        auto listening = std::make_shared<state::StreamSubscription>(source.listen(
            [weak](const In& value) {
                if (const auto m = weak.lock())
                    m->push(value);
            },
            [weak](const Error& error) {
                if (const auto m = weak.lock())
                    m->addError(error);
            }));
        // The mapper stops before the subscription is cancelled, so it is already stopped if the
        // source still delivers something during the cancel.
        return [mapper, listening] {
            mapper->stop();
            listening->cancel();
        };
    });
}

} // namespace

const state::AsyncNotifierProvider<SpacesViewModel> spacesProvider;

// The user id is watched for its effect alone: a change of account runs the read again. The
// throwing fetch is used so that a failed read shows as the provider's error and not as a space
// without files.
const state::Family<state::FutureProvider<QList<SpaceFileInfo>>, QString> spaceFileInfosProvider =
    state::FutureProvider<QList<SpaceFileInfo>>::family<QString>([](state::Ref& ref, const QString& spaceId) {
        ref.watch(common::signedInUserIdProvider);
        return fetchSpaceFileInfos(ref.read(spacesRepositoryProvider), spaceId);
    });

// The event's row is only a trigger; the space itself is read again by id. The step holds the
// repository by shared pointer, so it stays alive as long as the stream may call it.
const state::Family<state::StreamProvider<SpaceModel>, QString> spaceDetailStreamProvider =
    state::StreamProvider<SpaceModel>::family<QString>([](state::Ref& ref, const QString& spaceId) {
        ref.watch(common::signedInUserIdProvider);
        const std::shared_ptr<SpacesRepository> repository = ref.read(spacesRepositoryProvider);
        return reloadOnEvent<QJsonObject, SpaceModel>(repository->subscribeToSpaceById(spaceId),
                                                      [repository, spaceId](QJsonObject) {
                                                          return repository->getSpaceById(spaceId);
                                                      });
    });

const state::StreamProvider<QList<SpaceModel>> spacesStreamProvider([](state::Ref& ref) {
    const QString userId = ref.watch(common::signedInUserIdProvider);
    const std::shared_ptr<SpacesRepository> repository = ref.read(spacesRepositoryProvider);
    // Signed out, there is nothing to subscribe to: one empty list is sent so that listeners get a
    // value instead of waiting, and the empty function means there is nothing to cancel.
    if (userId.isEmpty())
        return state::Stream<QList<SpaceModel>>([](state::StreamSink<QList<SpaceModel>> sink) -> std::function<void()> {
            sink.add({});
            return {};
        });
    return reloadOnEvent<QJsonArray, QList<SpaceModel>>(repository->subscribeToSpaces(), [repository, userId](QJsonArray) {
        return repository->getUserSpaces(userId);
    });
});

QCoro::Task<QList<SpaceFileInfo>> fetchSpaceFileInfos(std::shared_ptr<SpacesRepository> repository, QString spaceId)
{
    const QJsonArray rows = co_await repository->getSpaceFileInfos(spaceId);
    // Keeps a missing or null column apart from an empty one: a null title gives no value, while
    // "" gives an empty text. The file id, name and extension below make no such difference and
    // fall back to an empty text.
    const auto optionalText = [](const QJsonObject& row, const char* key) -> std::optional<QString> {
        const QJsonValue v = row.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    QList<SpaceFileInfo> infos;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        infos.append(SpaceFileInfo({.fileId = row.value(QStringLiteral("file_id")).toString(),
                                    .fileName = row.value(QStringLiteral("file_name")).toString(),
                                    .fileExt = row.value(QStringLiteral("file_ext")).toString(),
                                    .title = optionalText(row, "title"),
                                    .author = optionalText(row, "author"),
                                    .url = optionalText(row, "url")}));
    }
    co_return infos;
}

// The caller can't tell a failed read from a space without files; code that needs the difference
// uses fetchSpaceFileInfos().
QCoro::Task<QList<SpaceFileInfo>> loadSpaceFileInfos(std::shared_ptr<SpacesRepository> repository, QString spaceId)
{
    std::exception_ptr failure;
    try {
        co_return co_await fetchSpaceFileInfos(std::move(repository), std::move(spaceId));
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 파일 정보 조회 오류: ", messageOf(failure));
    co_return QList<SpaceFileInfo>{};
}

QString SpacesViewModel::signedInUserId() const
{
    // Read, not watched: the build watches it once, so a change of account rebuilds.
    return ref().read(common::signedInUserIdProvider);
}

QCoro::Task<QList<SpaceModel>> SpacesViewModel::build()
{
    // Stored before the sign-in check, so the methods that go straight to the repository have it
    // even when the build ends with an empty list.
    repository_ = ref().read(spacesRepositoryProvider);
    const QString userId = ref().watch(common::signedInUserIdProvider);
    if (userId.isEmpty())
        co_return QList<SpaceModel>{};
    co_return co_await loadUserSpaces(userId);
}

// A failed read ends here as a logged error and an empty list, so build() and reload() then
// publish no spaces instead of an error state.
QCoro::Task<QList<SpaceModel>> SpacesViewModel::loadUserSpaces(QString userId)
{
    std::exception_ptr failure;
    try {
        co_return co_await repository_->getUserSpaces(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 로드 오류: ", messageOf(failure));
    co_return QList<SpaceModel>{};
}

QCoro::Task<> SpacesViewModel::reload(QString userId)
{
    // Holds the notifier alive until the coroutine ends, even if its owner lets go during the
    // await; mounted() then tells whether the state may still be set.
    const auto self = shared_from_this();
    setState(state().toLoading());
    std::exception_ptr failure;
    QList<SpaceModel> spaces;
    try {
        spaces = co_await loadUserSpaces(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    setState(failure ? state().toError(state::errorFrom(failure)) : state::AsyncValue<QList<SpaceModel>>::data(spaces));
}

QCoro::Task<> SpacesViewModel::refreshUserSpaces()
{
    // Without a signed-in user the list stays as it is, with no loading state in between.
    const QString userId = signedInUserId();
    if (userId.isEmpty())
        co_return;
    co_await reload(userId);
}

// The list is read again only after the write succeeded. A failed write skips the reload, is
// logged, and reaches the caller.
QCoro::Task<> SpacesViewModel::addMember(QString spaceId, QString userId)
{
    const auto self = shared_from_this();
    vlog::info("멤버 추가 시도: ", spaceId, " / ", userId);
    std::exception_ptr failure;
    try {
        co_await repository_->addMember(spaceId, userId);
        co_await refreshUserSpaces();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("멤버 추가 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

// Same order as addMember(): write, reload, and on failure log and rethrow with the list
// untouched.
QCoro::Task<> SpacesViewModel::removeMember(QString spaceId, QString userId)
{
    const auto self = shared_from_this();
    vlog::info("멤버 제거 시도: ", spaceId, " / ", userId);
    std::exception_ptr failure;
    try {
        co_await repository_->removeMember(spaceId, userId);
        co_await refreshUserSpaces();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("멤버 제거 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<QList<QJsonObject>> SpacesViewModel::getSpaceMembers(QString spaceId)
{
    // The repository's read never fails; it logs its own fallbacks.
    co_return co_await repository_->getMembers(spaceId);
}

QCoro::Task<> SpacesViewModel::updateSpace(QString spaceId, SpaceUpdate update)
{
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        // All four fields are sent each time, so the caller must fill in the unchanged ones too:
        // an update with only a title set would send empty texts for the description, visibility
        // and category.
        QJsonObject values;
        values.insert(QStringLiteral("title"), update.title);
        values.insert(QStringLiteral("description"), update.description);
        values.insert(QStringLiteral("visibility"), update.visibility);
        values.insert(QStringLiteral("category"), update.category);
        co_await repository_->updateSpace(spaceId, values);
        vlog::info("Repository 업데이트 완료");
        co_await refreshUserSpaces();
        vlog::info("사용자 공간 목록 새로고침 완료");
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 업데이트 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<> SpacesViewModel::deleteSpace(QString spaceId)
{
    const auto self = shared_from_this();
    // The space disappears from the list before the repository is asked: with A, B and C loaded,
    // deleting B publishes A and C at once. If no list is loaded yet, the state is left alone.
    if (const QList<SpaceModel>* list = state().valueOrNull()) {
        QList<SpaceModel> kept;
        for (const SpaceModel& space : *list)
            if (space.id != spaceId)
                kept.append(space);
        setState(state::AsyncValue<QList<SpaceModel>>::data(kept));
    }
    // The error is kept for after the handler because C++ forbids co_await inside a catch block,
    // and the recovery below has to await a reload.
    std::exception_ptr failure;
    try {
        co_await repository_->deleteSpace(spaceId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 삭제 오류: ", messageOf(failure));
    // The space was already taken out of the list, so a fresh read replaces that early result. The
    // error is rethrown afterwards, so the caller learns of the failure even when the reload
    // works.
    if (mounted()) {
        const QString userId = signedInUserId();
        if (!userId.isEmpty())
            co_await reload(userId);
    }
    std::rethrow_exception(failure);
}

// Leaves the space list and spaceFileInfosProvider alone; a screen that shows the items has to
// refresh them itself.
QCoro::Task<> SpacesViewModel::deleteFile(QString spaceId, QString storageId, QString fileNameOrId)
{
    std::exception_ptr failure;
    try {
        co_await repository_->deleteSpaceFile(spaceId, storageId, fileNameOrId);
        vlog::info("파일 삭제 완료: ", fileNameOrId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("파일 삭제 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<QList<SpaceFileInfo>> SpacesViewModel::getSpaceFileInfos(QString spaceId)
{
    // The repository pointer is copied into the task, so the read does not depend on this notifier
    // staying alive. A failure gives an empty list.
    return loadSpaceFileInfos(repository_, std::move(spaceId));
}

QCoro::Task<std::optional<QByteArray>> SpacesViewModel::downloadFile(QString storageId, QString fileId)
{
    // Hands back the repository's own task, so an error reaches whoever awaits it without being
    // logged here.
    return repository_->downloadFile(std::move(storageId), std::move(fileId));
}

} // namespace vantorel::command
