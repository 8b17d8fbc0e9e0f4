/*
 * Runs the table queries, live streams and storage calls behind knowledge spaces, over one
 * BackendClient that the methods share. A space row ties the parts together: its id keys the
 * member, item and chunk rows, and its storage_id names the bucket folder with the items' objects.
 * Many methods park a caught exception in an exception_ptr, leave the try block, log it, and then
 * rethrow or return an empty result; the short methods for the content flows let it pass to the
 * caller unlogged. Deleting a space or one of its items handles the stored objects before the
 * rows, because the names needed to find the objects come from those rows.
 */
#include "features/command/repo/spaces_repository.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "backend/storage/storage_client.h"
#include "common/services/backend_providers.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/mapped_stream.h"

namespace vantorel::command {

namespace {

const QString kSpaces = QStringLiteral("spaces");
const QString kMembers = QStringLiteral("space_members");
// The table and the storage bucket share this text but are separate things: kFiles goes to
// client_.from(), the class constant `bucket` to client_.storage().from().
const QString kFiles = QStringLiteral("space_files");
const QString kDocuments = QStringLiteral("space_documents");

// Stands in for a users row that is missing or could not be read. Its keys match the columns
// getMembers selects from "users", so a reader of the entries needs no second case; a column added
// to that select belongs here too.
QJsonObject placeholderProfile(const QString& userId)
{
    return {{QStringLiteral("id"), userId},
            {QStringLiteral("user_name"), QStringLiteral("Unknown User")},
            {QStringLiteral("email"), QString()},
            {QStringLiteral("avatar_url"), QJsonValue::Null},
            {QStringLiteral("has_avatar"), false}};
}

// A space row with its member ids, read in the same request as the row.
const QString kSpaceWithMembers = QStringLiteral("*,space_members(user_id)");

// The row as SpaceModel reads it: the embedded member rows as "members", a list of ids.
SpaceModel spaceFrom(QJsonObject row)
{
    // Example: space_members [{user_id: "a"}, {user_id: "b"}] becomes members ["a", "b"]. A row
    // without the embedded list gets an empty "members" array.
    QStringList ids;
    // The embedded rows arrive under the name of the joined table, so kMembers serves here as a
    // JSON key. take() also removes that key, and the model is given only the flat list.
    for (const QJsonValue& member : row.take(kMembers).toArray())
        ids.append(member.toObject().value(QStringLiteral("user_id")).toString());
    row.insert(QStringLiteral("members"), QJsonArray::fromStringList(ids));
    return SpaceModel::fromJson(row);
}

// The one place that shapes a member entry, so the normal pass and the fallback pass of getMembers
// return the same keys. The user id and role come from the membership row, never from the profile.
QJsonObject memberEntry(const QJsonObject& membership, const QJsonObject& profile)
{
    return {{QStringLiteral("user_id"), membership.value(QStringLiteral("user_id"))},
            {QStringLiteral("role"), membership.value(QStringLiteral("role"))},
            {QStringLiteral("users"), profile}};
}

} // namespace

const state::Provider<std::shared_ptr<SpacesRepository>> spacesRepositoryProvider(
    [](state::Ref& ref) { return std::make_shared<SpacesRepository>(common::backendClient(ref)); });

// Keeps a reference and not a copy, so the client must outlive the repository and any of its
// coroutines still running.
SpacesRepository::SpacesRepository(backend::BackendClient& client) : client_(client) {}

// Collects raw rows from three sources in display order and converts them to models only after the
// last query has answered. Each membership costs one request of its own: a user with 4 memberships
// causes 1 + 1 + 4 + 1 = 7 requests.
QCoro::Task<QList<SpaceModel>> SpacesRepository::getUserSpaces(QString userId)
{
    std::exception_ptr failure;
    QList<SpaceModel> spaces;
    try {
        QList<QJsonObject> rows;
        for (const QJsonValue& row : co_await client_.from(kSpaces).select(kSpaceWithMembers)
                                         .eq(QStringLiteral("owner_id"), userId).execute())
            rows.append(row.toObject());
        const QJsonArray memberships = co_await client_.from(kMembers).select(QStringLiteral("space_id"))
                                           .eq(QStringLiteral("user_id"), userId).execute();
        for (const QJsonValue& membership : memberships) {
            const QString spaceId = membership.toObject().value(QStringLiteral("space_id")).toString();
            // The owner filter keeps out a space already listed as the user's own, and the
            // visibility filter leaves public spaces to the last query, so the three sources do
            // not overlap. A membership whose space fails a filter gives no row and is skipped.
            const std::optional<QJsonObject> row = co_await client_.from(kSpaces).select(kSpaceWithMembers)
                                                       .eq(QStringLiteral("id"), spaceId)
                                                       .neq(QStringLiteral("owner_id"), userId)
                                                       .eq(QStringLiteral("visibility"), QStringLiteral("members_only"))
                                                       .maybeSingle();
            if (row)
                rows.append(*row);
        }
        for (const QJsonValue& row : co_await client_.from(kSpaces).select(kSpaceWithMembers)
                                         .eq(QStringLiteral("visibility"), QStringLiteral("public"))
                                         .neq(QStringLiteral("owner_id"), userId).execute())
            rows.append(row.toObject());
        for (const QJsonObject& row : rows)
            spaces.append(spaceFrom(row));
    } catch (...) {
        failure = std::current_exception();
    }
    // Rows gathered before the failure are dropped as well. To the caller this looks the same as a
    // user without spaces; only the log tells the two apart.
    if (failure) {
        vlog::error("공간 목록 조회 오류: ", messageOf(failure));
        co_return QList<SpaceModel>{};
    }
    co_return spaces;
}

// Unlike the list query, a failure here is logged and then rethrown, so the caller must handle it.
QCoro::Task<SpaceModel> SpacesRepository::getSpaceById(QString spaceId)
{
    std::exception_ptr failure;
    try {
        const QJsonObject row = co_await client_.from(kSpaces).select(kSpaceWithMembers).eq(QStringLiteral("id"), spaceId).single();
        co_return spaceFrom(row);
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 상세 정보 조회 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

// These are the table's rows as streamed, without the step through spaceFrom: they carry no
// "members" list.
state::Stream<QJsonArray> SpacesRepository::subscribeToSpaces() const
{
    return client_.realtime().stream(kSpaces);
}

state::Stream<QJsonObject> SpacesRepository::subscribeToSpaceById(const QString& spaceId) const
{
    backend::TableStreamOptions options;
    options.eq = backend::StreamEq{QStringLiteral("id"), spaceId};
    // The stream delivers a list of rows even when filtered by id, so each update is reduced to
    // its first row, or to an empty object when the list is empty.
    return state::mapStream<QJsonObject, QJsonArray>(client_.realtime().stream(kSpaces, options), [](const QJsonArray& rows) {
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    });
}

// Leaves the user with the role "member" in either case: a new pair is inserted, an existing one
// has its role overwritten, whatever it was before.
QCoro::Task<> SpacesRepository::addMember(QString spaceId, QString userId)
{
    std::exception_ptr failure;
    try {
        const std::optional<QJsonObject> existing = co_await client_.from(kMembers).select()
                                                        .eq(QStringLiteral("space_id"), spaceId)
                                                        .eq(QStringLiteral("user_id"), userId).maybeSingle();
        // Rows built outside the awaited expressions (g++ 12 cannot keep initializer lists across them).
        QJsonObject row;
        row.insert(QStringLiteral("space_id"), spaceId);
        row.insert(QStringLiteral("user_id"), userId);
        row.insert(QStringLiteral("role"), QStringLiteral("member"));
        QJsonObject role;
        role.insert(QStringLiteral("role"), QStringLiteral("member"));
        // The lookup picks the statement, so a repeated call updates the existing pair and does
        // not insert a second row. The update touches only the role column.
        if (!existing)
            co_await client_.from(kMembers).insert(row).execute();
        else
            co_await client_.from(kMembers).update(role).eq(QStringLiteral("space_id"), spaceId)
                .eq(QStringLiteral("user_id"), userId).execute();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("Repository: 멤버 추가 오류 - ", messageOf(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<> SpacesRepository::removeMember(QString spaceId, QString userId)
{
    std::exception_ptr failure;
    try {
        co_await client_.from(kMembers).remove().eq(QStringLiteral("space_id"), spaceId)
            .eq(QStringLiteral("user_id"), userId).execute();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("Repository: 멤버 제거 오류 - ", messageOf(failure));
    std::rethrow_exception(failure);
}

// Makes one request for the memberships and one per member for the profile: 5 members take 6
// requests. If that pass breaks off, the memberships are read again and every entry gets a
// placeholder profile; if this fails too, the list is empty.
QCoro::Task<QList<QJsonObject>> SpacesRepository::getMembers(QString spaceId)
{
    std::exception_ptr failure;
    QList<QJsonObject> entries;
    try {
        const QJsonArray rows = co_await client_.from(kMembers).select(QStringLiteral("user_id,role"))
                                    .eq(QStringLiteral("space_id"), spaceId).execute();
        for (const QJsonValue& value : rows) {
            const QJsonObject membership = value.toObject();
            const QString userId = membership.value(QStringLiteral("user_id")).toString();
            std::optional<QJsonObject> profile;
            std::exception_ptr lookupFailure;
            // The inner try confines a failed profile lookup to its own member. That entry gets
            // the placeholder and the loop goes on, so one unreadable profile does not cost the
            // whole list.
            try {
                profile = co_await client_.from(QStringLiteral("users"))
                              .select(QStringLiteral("id,user_name,email,avatar_url,has_avatar"))
                              .eq(QStringLiteral("id"), userId).maybeSingle();
            } catch (...) {
                lookupFailure = std::current_exception();
            }
            if (lookupFailure)
                vlog::error("사용자 정보 조회 오류 (", userId, "): ", messageOf(lookupFailure));
            entries.append(memberEntry(membership, profile ? *profile : placeholderProfile(userId)));
        }
        co_return entries;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("멤버 목록 조회 오류: ", messageOf(failure));
    // The second pass starts from nothing, otherwise members gathered before the break would be
    // listed twice. It runs after the catch block because C++ does not allow co_await inside a
    // handler.
    entries.clear();
    try {
        const QJsonArray rows = co_await client_.from(kMembers).select(QStringLiteral("user_id,role"))
                                    .eq(QStringLiteral("space_id"), spaceId).execute();
        for (const QJsonValue& value : rows) {
            const QJsonObject membership = value.toObject();
            entries.append(memberEntry(membership, placeholderProfile(membership.value(QStringLiteral("user_id")).toString())));
        }
        co_return entries;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("폴백 멤버 목록 조회도 실패: ", messageOf(failure));
    co_return QList<QJsonObject>{};
}

QCoro::Task<> SpacesRepository::updateSpace(QString spaceId, QJsonObject updates)
{
    // An empty change set ends here as a success, without a request.
    if (updates.isEmpty()) {
        vlog::info("업데이트할 내용이 없음");
        co_return;
    }
    std::exception_ptr failure;
    try {
        // The select() asks for the changed rows back; their number is used for the log line
        // alone.
        const QJsonArray answer = co_await client_.from(kSpaces).update(updates).eq(QStringLiteral("id"), spaceId)
                                      .select().execute();
        vlog::info("Repository 업데이트 결과: ", answer.size(), "개 행");
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 업데이트 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

// The order matters: read the row, check the owner, empty the folder, then call the procedure. The
// folder's name is in the row that the procedure removes, so it has to be read and used first.
QCoro::Task<> SpacesRepository::deleteSpace(QString spaceId)
{
    std::exception_ptr failure;
    try {
        const QJsonObject row = co_await client_.from(kSpaces).select(QStringLiteral("storage_id,owner_id"))
                                    .eq(QStringLiteral("id"), spaceId).single();
        const QJsonValue storage = row.value(QStringLiteral("storage_id"));
        // A storage_id that is null or not text stops the deletion before anything has been
        // removed.
        if (!storage.isString())
            throw Error(QStringLiteral("storage_id is not text"), QStringLiteral("format"));
        // Only the owner may delete: nothing is removed before that is known.
        const std::optional<backend::User> user = client_.auth().currentUser();
        // A caller who is not signed in is refused in the same way as one who is not the owner.
        if (!user || row.value(QStringLiteral("owner_id")).toString() != user->id)
            throw Error(QStringLiteral("Space not found or not owned"), QStringLiteral("PT403"));
        // An empty id names no folder, so this step is skipped. deleteStorageFolder logs its own
        // failures and returns normally, so the procedure below runs even when objects are left in
        // the bucket.
        if (!storage.toString().isEmpty())
            co_await deleteStorageFolder(storage.toString());
        QJsonObject args;
        args.insert(QStringLiteral("space_id_param"), spaceId);
        co_await client_.rpc(QStringLiteral("delete_space_complete"), args);
        vlog::info("공간 삭제 완료: ", spaceId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("공간 삭제 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<> SpacesRepository::deleteStorageFolder(QString storageId)
{
    const backend::BucketApi files = client_.storage().from(QString::fromLatin1(bucket));
    std::exception_ptr failure;
    try {
        // Page after page until the folder is empty: a removed page makes room for the next.
        // Objects that cannot be removed are skipped by the offset so the loop ends.
        int kept = 0;
        // Totals the paths handed to remove(), whether or not they were removed, and is used only
        // for the log.
        int found = 0;
        for (;;) {
            backend::ListOptions options;
            options.offset = kept;
            const QList<backend::FileObject> page = co_await files.list(storageId, options);
            QStringList paths;
            for (const backend::FileObject& object : page)
                if (!object.isFolder())
                    paths.append(storageId + QLatin1Char('/') + object.name);
            found += int(paths.size());
            if (paths.isEmpty())
                break;
            const QList<backend::FileObject> removed = co_await files.remove(paths);
            // The reply lists what was really removed, so the difference is what stayed. With 10
            // paths and 8 removed, kept grows by 2 and the next listing starts 2 entries further
            // on; without that the same 2 could come back for ever.
            if (removed.size() < paths.size()) {
                vlog::error("개별 파일 삭제 오류: ", paths.size() - removed.size(), " of ", paths.size(),
                            " objects were not removed in ", storageId);
                kept += int(paths.size() - removed.size());
            }
            // A page shorter than the limit was the last one, which saves a final listing that
            // would come back empty.
            if (page.size() < options.limit)
                break;
        }
        vlog::info("발견된 파일 수: ", found);
        vlog::info("스토리지 정리 완료: ", storageId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("스토리지 삭제 오류: ", messageOf(failure));
}

// Tries the names an object may be stored under, one by one, and stops at the first remove call
// that does not throw. Failures are logged and not passed on, so deleteSpaceFile continues with
// the rows in any case.
QCoro::Task<> SpacesRepository::attemptStorageDelete(QString storageId, QString fileNameOrId, QString fileId,
                                                    QString fileName)
{
    // Example: folder "s", given name "f1", file id "f1" and file name "a.pdf" yield "s/f1",
    // "s/f1", "s/f1_a.pdf" and "s/a.pdf"; after the duplicate is dropped, three paths remain, in
    // that order.
    QStringList candidates{storageId + QLatin1Char('/') + fileNameOrId};
    if (!fileId.isEmpty())
        candidates.append(storageId + QLatin1Char('/') + fileId);
    if (!fileId.isEmpty() && !fileName.isEmpty())
        candidates.append(storageId + QLatin1Char('/') + fileId + QLatin1Char('_') + fileName);
    if (!fileName.isEmpty())
        candidates.append(storageId + QLatin1Char('/') + fileName);
    candidates.removeDuplicates();
    vlog::info("시도할 경로들: ", candidates.join(QStringLiteral(", ")));
    const backend::BucketApi files = client_.storage().from(QString::fromLatin1(bucket));
    for (const QString& path : candidates) {
        // Declared inside the loop so that each path starts without the failure of the one before.
        std::exception_ptr failure;
        try {
            const QStringList one{path};
            co_await files.remove(one);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            vlog::info("✅ 스토리지에서 파일 삭제 완료: ", path);
            co_return;
        }
        vlog::error("스토리지 삭제 실패 (", path, "): ", messageOf(failure));
    }
    vlog::warn("⚠️ 모든 경로에서 스토리지 삭제 실패");
}

// Looks the item up by file id, then removes the stored object, the chunks and the item row.
// Failures in the storage and chunk steps are only logged; whether the call succeeds is decided by
// the item row alone.
QCoro::Task<> SpacesRepository::deleteSpaceFile(QString spaceId, QString storageId, QString fileNameOrId)
{
    std::exception_ptr failure;
    try {
        std::optional<QJsonObject> row;
        std::exception_ptr readFailure;
        try {
            row = co_await client_.from(kFiles).select(QStringLiteral("file_id,file_name"))
                      .eq(QStringLiteral("space_id"), spaceId).eq(QStringLiteral("file_id"), fileNameOrId).maybeSingle();
        } catch (...) {
            readFailure = std::current_exception();
        }
        if (readFailure)
            vlog::error("file_id로 검색 실패: ", messageOf(readFailure));
        // A failed lookup and a lookup without a match both end up here. With no row there is no
        // file name to build further paths from, so only the given name is tried, and the call
        // returns normally without touching either table.
        if (!row) {
            vlog::error("❌ 모든 방법으로 파일을 찾을 수 없음");
            co_await attemptStorageDelete(storageId, fileNameOrId, {}, {});
            co_return;
        }
        const QString fileId = row->value(QStringLiteral("file_id")).toString();
        const QString fileName = row->value(QStringLiteral("file_name")).toString();
        co_await attemptStorageDelete(storageId, fileNameOrId, fileId, fileName);
        std::exception_ptr step;
        try {
            co_await client_.from(kDocuments).remove().eq(QStringLiteral("file_id"), fileId)
                .eq(QStringLiteral("space_id"), spaceId).execute();
        } catch (...) {
            step = std::current_exception();
        }
        if (step)
            vlog::error("❌ file_id로도 벡터 삭제 실패: ", messageOf(step));
        // The row's rule lets only the owner delete; anyone else's delete
        // matches no row and must not read as done.
        const QString idColumn = QStringLiteral("file_id");
        QJsonArray removed;
        // The variable still holds the outcome of the chunk deletion; without this reset an
        // earlier failure would be taken for one of the row deletion.
        step = nullptr;
        try {
            removed = co_await client_.from(kFiles).remove().eq(QStringLiteral("space_id"), spaceId)
                          .eq(idColumn, fileId).select(idColumn).execute();
        } catch (...) {
            step = std::current_exception();
        }
        // A second attempt by file name follows when the first one threw or matched nothing. It
        // has no try of its own, so an exception here goes to the outer handler and on to the
        // caller.
        if (step || removed.isEmpty()) {
            if (step)
                vlog::error("❌ 데이터베이스 파일 정보 삭제 오류: ", messageOf(step));
            removed = co_await client_.from(kFiles).remove().eq(QStringLiteral("space_id"), spaceId)
                          .eq(QStringLiteral("file_name"), fileName).select(idColumn).execute();
        }
        if (removed.isEmpty())
            throw Error(QStringLiteral("File not deleted: no such file of yours"), QStringLiteral("not_changed"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ 파일 삭제 전체 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

// Gives none for any failure, with the cause in the log, so a caller cannot tell a missing object
// from a lost connection.
QCoro::Task<std::optional<QByteArray>> SpacesRepository::downloadFile(QString storageId, QString fileId)
{
    std::exception_ptr failure;
    try {
        co_return co_await client_.storage().from(QString::fromLatin1(bucket)).download(storageId + QLatin1Char('/') + fileId);
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("파일 다운로드 오류: ", messageOf(failure));
    co_return std::nullopt;
}

QCoro::Task<QJsonArray> SpacesRepository::getSpaceFileInfos(QString spaceId)
{
    std::exception_ptr failure;
    try {
        co_return co_await client_.from(kFiles).select(QStringLiteral("file_id,file_name,file_ext,status,title,author,url"))
            .eq(QStringLiteral("space_id"), spaceId).order(QStringLiteral("created_at"), {.ascending = false}).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("Repository: 공간 파일 정보 조회 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

// The select after the insert makes the backend return the new row's id, so no second query is
// needed to learn it.
QCoro::Task<QString> SpacesRepository::insertSpace(QJsonObject row)
{
    const QString idColumn = QStringLiteral("id");
    const QJsonObject inserted = co_await client_.from(kSpaces).insert(row).select(idColumn).single();
    co_return inserted.value(idColumn).toString();
}

// For callers that know the folder but not the space's id; columns absent from `values` are not
// part of the update.
QCoro::Task<> SpacesRepository::updateSpaceByStorageId(QString storageId, QJsonObject values)
{
    co_await client_.from(kSpaces).update(values).eq(QStringLiteral("storage_id"), storageId).execute();
}

QJsonObject SpacesRepository::spaceFileRow(const QString& fileId, const QString& spaceId, const QString& fileName,
                                           const QString& fileExt, const QString& status)
{
    QJsonObject row;
    row.insert(QStringLiteral("file_id"), fileId);
    row.insert(QStringLiteral("space_id"), spaceId);
    row.insert(QStringLiteral("file_name"), fileName);
    row.insert(QStringLiteral("file_ext"), fileExt);
    row.insert(QStringLiteral("status"), status);
    // The count starts at zero because the row is created before any chunks are.
    row.insert(QStringLiteral("chunks_count"), 0);
    return row;
}

QCoro::Task<> SpacesRepository::insertSpaceFile(QJsonObject row)
{
    co_await client_.from(kFiles).insert(row).execute();
}

QCoro::Task<> SpacesRepository::setFileStatus(QString spaceId, QString fileId, QString status)
{
    QJsonObject change;
    change.insert(QStringLiteral("status"), status);
    // Both keys are in the filter, so an item of another space with the same file id is left
    // alone.
    co_await client_.from(kFiles).update(change).eq(QStringLiteral("space_id"), spaceId)
        .eq(QStringLiteral("file_id"), fileId).execute();
}

QCoro::Task<std::optional<QString>> SpacesRepository::getFileStatus(QString fileId)
{
    const QString statusColumn = QStringLiteral("status");
    const std::optional<QJsonObject> row = co_await client_.from(kFiles).select(statusColumn)
                                               .eq(QStringLiteral("file_id"), fileId).maybeSingle();
    // None means there is no such row. A row whose status is null or not text gives an empty
    // string instead.
    if (!row)
        co_return std::nullopt;
    co_return row->value(statusColumn).toString();
}

QCoro::Task<QStringList> SpacesRepository::getFileNames(QString spaceId)
{
    const QString column = QStringLiteral("file_name");
    const QJsonArray rows = co_await client_.from(kFiles).select(column).eq(QStringLiteral("space_id"), spaceId).execute();
    QStringList names;
    for (const QJsonValue& row : rows)
        names.append(row.toObject().value(column).toString());
    co_return names;
}

// Two separate requests, not one transaction. Chunks go first: if that request throws, the item
// row is still there and the call can be repeated.
QCoro::Task<> SpacesRepository::deleteFileRows(QString spaceId, QString fileId)
{
    co_await client_.from(kDocuments).remove().eq(QStringLiteral("space_id"), spaceId)
        .eq(QStringLiteral("file_id"), fileId).execute();
    co_await client_.from(kFiles).remove().eq(QStringLiteral("space_id"), spaceId)
        .eq(QStringLiteral("file_id"), fileId).execute();
}

QCoro::Task<> SpacesRepository::uploadFile(QString storageId, QString fileId, QByteArray bytes)
{
    co_await client_.storage().from(QString::fromLatin1(bucket)).upload(storageId + QLatin1Char('/') + fileId, bytes);
}

QCoro::Task<> SpacesRepository::deleteStoredFile(QString storageId, QString fileId)
{
    // The object is named by the file id; it counts as removed only when it is gone.
    const backend::BucketApi files = client_.storage().from(QString::fromLatin1(bucket));
    const QString path = storageId + QLatin1Char('/') + fileId;
    const QStringList paths{path};
    co_await files.remove(paths);
    backend::ListOptions options;
    options.search = fileId;
    // The outcome is checked by listing the folder again, because the reply of remove() is not
    // looked at here.
    const QList<backend::FileObject> left = co_await files.list(storageId, options);
    for (const backend::FileObject& object : left)
        if (object.name == fileId)
            throw Error(QStringLiteral("저장된 파일을 삭제할 수 없습니다: ") + path);
}

} // namespace vantorel::command
