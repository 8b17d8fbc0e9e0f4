/*
 * Reads and writes canvas rows through the backend client and turns them into CanvasModel records.
 * Both list reads share fetch(), which differs only in the owner filter and the log prefix. Each
 * operation catches its failure into an exception_ptr, leaves the handler and then logs it, after
 * which it either gives none or raises it again. Updates and deletes match on the id and the
 * creator together.
 */
#include "features/canvas/repositories/canvas_repository.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/json.h"
#include "core/log.h"
#include "core/state/async_value.h"

namespace vantorel::canvas {

namespace {

const QString kCanvases = QStringLiteral("canvases");
const QString kId = QStringLiteral("id");
const QString kCreatorId = QStringLiteral("creator_id");
const QString kCreatedAt = QStringLiteral("created_at");

} // namespace

const state::Provider<std::shared_ptr<CanvasRepository>> canvasRepositoryProvider(
    [](state::Ref& ref) { return std::make_shared<CanvasRepository>(common::backendClient(ref)); });

// Keeps only a reference, so the client must outlive the repository and any task still running on
// it.
CanvasRepository::CanvasRepository(backend::BackendClient& client) : client_(client) {}

QCoro::Task<std::optional<QString>> CanvasRepository::saveCanvas(CanvasModel canvas)
{
    std::exception_ptr failure;
    std::optional<QString> id;
    try {
        // Checked inside the try block, so an empty creator takes the same path as a backend
        // failure: logged, and none returned.
        if (canvas.creatorId.isEmpty())
            throw Error(QStringLiteral("Creator ID cannot be empty"));
        const QJsonObject values = canvas.toJson().toQJsonObject();
        // The id decides between insert and update. An insert asks for the new row back, because
        // the id made by the backend is the only way for the caller to update that canvas later.
        if (!canvas.id) {
            const QJsonObject row = co_await client_.from(kCanvases).insert(values).select().single();
            id = json::requireString(row, kId);
        } else {
            // The row comes back only when one matched: a deleted canvas or
            // another owner's stores nothing and must not read as saved.
            const QJsonArray rows = co_await client_.from(kCanvases)
                                        .update(values)
                                        .eq(kId, *canvas.id)
                                        .eq(kCreatorId, canvas.creatorId)
                                        .select(kId)
                                        .execute();
            if (rows.isEmpty())
                throw Error(QStringLiteral("no canvas %1 of this owner was updated").arg(*canvas.id));
            id = canvas.id;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Error saving canvas: ", messageOf(failure));
        co_return std::nullopt;
    }
    co_return id;
}

// Without a userId no owner filter is added, and the list holds whatever rows the backend returns
// for the query.
QCoro::Task<QList<CanvasModel>> CanvasRepository::fetch(std::optional<QString> userId, QString failurePrefix)
{
    QJsonArray rows;
    std::exception_ptr failure;
    try {
        backend::QueryBuilder query = client_.from(kCanvases).select().order(kCreatedAt, {.ascending = false});
        if (userId)
            query = query.eq(kCreatorId, *userId);
        rows = co_await query.execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A list that could not be read is not an empty one: the caller shows the failure.
        vlog::error(failurePrefix, messageOf(failure));
        std::rethrow_exception(failure);
    }
    QList<CanvasModel> canvases;
    canvases.reserve(rows.size());
    // Each row has its own try block. An element that is not an object becomes an empty one, fails
    // on the required title and is skipped like any other unreadable row; of five rows with one
    // such element, four are returned.
    for (const QJsonValue& row : rows) {
        try {
            canvases.append(CanvasModel::fromJson(row.toObject()));
        } catch (const std::exception& e) {
            // One unreadable row must not hide the others.
            vlog::warn("⚠️ canvas row ", row.toObject().value(kId).toString(), " skipped: ", e.what());
        }
    }
    co_return canvases;
}

QCoro::Task<QList<CanvasModel>> CanvasRepository::fetchMyCanvases(QString userId)
{
    const QString prefix = QStringLiteral("Error fetching canvases: ");
    co_return co_await fetch(userId, prefix);
}

QCoro::Task<QList<CanvasModel>> CanvasRepository::fetchAllAccessibleCanvases()
{
    const QString prefix = QStringLiteral("Error fetching accessible canvases: ");
    co_return co_await fetch(std::nullopt, prefix);
}

QCoro::Task<std::optional<CanvasModel>> CanvasRepository::getCanvas(QString id)
{
    std::exception_ptr failure;
    std::optional<CanvasModel> canvas;
    try {
        const QJsonObject row = co_await client_.from(kCanvases).select().eq(kId, id).single();
        // Assigned only when the whole row was read, so a failed request and an unreadable row
        // both leave canvas empty.
        canvas = CanvasModel::fromJson(row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("Error getting canvas: ", messageOf(failure));
    co_return canvas;
}

QCoro::Task<> CanvasRepository::deleteCanvas(QString id, QString creatorId)
{
    std::exception_ptr failure;
    try {
        // Both filters must match, so a wrong creatorId deletes nothing and raises nothing.
        co_await client_.from(kCanvases).remove().eq(kId, id).eq(kCreatorId, creatorId).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Error deleting canvas: ", messageOf(failure));
        std::rethrow_exception(failure);
    }
}

} // namespace vantorel::canvas
