/*
 * Stores, lists, changes and deletes scripts through the backend client, one coroutine per
 * operation. Each public operation runs its requests in a try block, keeps a caught exception and
 * hands it to fail after the handler; the two private helpers let theirs travel up to that block.
 * Update and delete ask for the owner first, then repeat the user id in the write's own filter.
 * Parameters are taken by value because a reference could dangle once the coroutine suspends.
 */
#include "features/automation/repositories/custom_script_repository.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "core/log.h"
#include "core/time.h"
#include "core/row_fields.h"
#include "core/error_text.h"

#include <QJsonArray>

namespace vantorel::automation {

namespace {

using backend::Condition;

const QString scriptsTable = QStringLiteral("custom_scripts");
const QString cellsTable = QStringLiteral("custom_script_cells");
const QString likesTable = QStringLiteral("custom_script_likes");
const QString usageTable = QStringLiteral("custom_script_usage");
const QString listing = QStringLiteral(
    "*,custom_script_cells(id,script_id,cell_order,code_content,cell_type,created_at,updated_at),"
    "custom_script_likes(user_id)");
// Named here: braced options inside a coroutine trip g++ 12.
const backend::OrderOptions newestFirst{.ascending = false, .nullsFirst = {}, .referencedTable = {}};
// Must stay below cellsTable: constants of one file are initialised from top to bottom, and this
// one copies that string. The referenced table makes the order apply to the cells inside each
// script, not to the scripts.
const backend::OrderOptions cellsInOrder{.ascending = true, .nullsFirst = {}, .referencedTable = cellsTable};
const backend::UpsertOptions likeOnce{.onConflict = QStringLiteral("script_id,user_id"), .ignoreDuplicates = true};

// Logs the failure and throws the operation's own, embedding the cause's text.
[[noreturn]] void fail(const QString& logPrefix, const QString& messagePrefix, std::exception_ptr cause)
{
    // A refused update, for example, reaches the caller as "Failed to update custom script: You
    // can only update your own scripts". As fail never returns, the coroutines can end with a call
    // to it and need no co_return after it.
    const QString text = errorText(cause);
    vlog::error(logPrefix, text);
    throw Error(messagePrefix + text);
}


// Matches a script when the user owns it, or when it is public and owned by someone else. For user
// A that takes in A's private and public scripts and B's public ones, but not B's private ones.
backend::QueryBuilder listingQuery(backend::BackendClient& client, const QString& userId)
{
    return client.from(scriptsTable)
        .select(listing)
        .orFilter({Condition::eq(QStringLiteral("user_id"), userId),
                   Condition::all({Condition::eq(QStringLiteral("is_public"), true),
                                   Condition::neq(QStringLiteral("user_id"), userId)})})
        .order(QStringLiteral("created_at"), newestFirst)
        .order(QStringLiteral("cell_order"), cellsInOrder);
}

// Columns that saving and updating share. The owner and the creation time are left out so that an
// update does not overwrite them; saveCustomScript adds both itself.
QJsonObject scriptRow(const QString& name, const std::optional<QString>& description, bool isPublic,
                      const QString& shareLevel, const QString& stamp)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("description"), fields::nullable(description)},
            {QStringLiteral("is_public"), isPublic},
            {QStringLiteral("share_level"), shareLevel},
            {QStringLiteral("updated_at"), stamp}};
}

QJsonObject cellsArguments(const QString& scriptId, const QStringList& codes)
{
    return {{QStringLiteral("p_script_id"), scriptId}, {QStringLiteral("p_codes"), QJsonArray::fromStringList(codes)}};
}

QJsonObject pair(const QString& scriptId, const QString& userId)
{
    return {{QStringLiteral("script_id"), scriptId}, {QStringLiteral("user_id"), userId}};
}

} // namespace

// Keeps a reference only, so the client must outlive the repository and any task still running on
// it.
CustomScriptRepository::CustomScriptRepository(backend::BackendClient& client) : client_(client) {}

QCoro::Task<QList<CustomScriptModel>> CustomScriptRepository::getAllAccessibleScripts(QString userId)
{
    std::exception_ptr failure;
    try {
        const backend::QueryBuilder query = listingQuery(client_, userId);
        const QJsonArray rows = co_await query.execute();
        QList<CustomScriptModel> scripts;
        scripts.reserve(rows.size());
        for (const QJsonValue& value : rows) {
            // A copy, so the embedded like rows can be swapped for a single flag before the model
            // is built. A script without like rows yields an empty array below and stays not
            // liked.
            QJsonObject row = value.toObject();
            // Only the caller's own like rows are readable.
            bool liked = false;
            for (const QJsonValue& like : row.value(likesTable).toArray())
                liked = liked || like.toObject().value(QStringLiteral("user_id")).toString() == userId;
            row.remove(likesTable);
            row.insert(QStringLiteral("is_liked_by_current_user"), liked);
            scripts.append(CustomScriptModel::fromJson(row));
        }
        co_return scripts;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Error fetching accessible scripts: "), QStringLiteral("Failed to fetch accessible scripts: "), failure);
}

// Sends the whole list in one call and builds the result from the rows the server returns. A reply
// that is no array gives an empty list. There is no handler here: a failure is logged and worded
// by the save or update that awaits it.
QCoro::Task<QList<CustomScriptCellModel>> CustomScriptRepository::replaceCells(QString scriptId, QStringList codes)
{
    const QJsonObject arguments = cellsArguments(scriptId, codes);
    const QString procedure = QStringLiteral("replace_script_cells");
    const QJsonValue rows = co_await client_.rpc(procedure, arguments);
    QList<CustomScriptCellModel> cells;
    for (const QJsonValue& row : rows.toArray())
        cells.append(CustomScriptCellModel::fromJson(row.toObject()));
    co_return cells;
}

// Nothing when no row comes back for the id. Both callers compare the result with the user id, and
// an empty optional differs from any string, so an unknown script is refused just like someone
// else's.
QCoro::Task<std::optional<QString>> CustomScriptRepository::ownerOf(QString scriptId)
{
    const backend::QueryBuilder query =
        client_.from(scriptsTable).select(QStringLiteral("user_id")).eq(QStringLiteral("id"), scriptId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return row->value(QStringLiteral("user_id")).toString();
}

// Inserts the script first, because the cells need the id from the returned row, then fills the
// rest of the model from the arguments.
QCoro::Task<CustomScriptModel> CustomScriptRepository::saveCustomScript(QString userId, QString name,
                                                                        std::optional<QString> description,
                                                                        bool isPublic, QString shareLevel,
                                                                        QStringList codes)
{
    std::exception_ptr failure;
    try {
        // One instant serves the row and the model, so a new script's created and updated times
        // are equal.
        const QDateTime now = QDateTime::currentDateTime();
        const QString stamp = timeutil::toIso(now);
        QJsonObject row = scriptRow(name, description, isPublic, shareLevel, stamp);
        row.insert(QStringLiteral("user_id"), userId);
        row.insert(QStringLiteral("created_at"), stamp);
        const backend::QueryBuilder insert = client_.from(scriptsTable).insert(row).select();
        const QJsonObject inserted = co_await insert.single();
        CustomScriptModel script;
        script.id = inserted.value(QStringLiteral("id")).toString();
        // A new script has no cells to replace, so an empty list saves the request.
        if (!codes.isEmpty())
            script.customScriptCells = co_await replaceCells(script.id, codes);
        script.userId = userId;
        script.name = name;
        script.description = description;
        script.isPublic = isPublic;
        script.shareLevel = shareLevel;
        script.createdAt = now;
        script.updatedAt = now;
        co_return script;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Error saving custom script: "), QStringLiteral("Failed to save custom script: "), failure);
}

// Three requests in a fixed order: owner check, script row, cells. The row's update has to match
// before the cells are touched, so a refused caller changes no cells.
QCoro::Task<CustomScriptModel> CustomScriptRepository::updateCustomScript(QString scriptId, QString userId,
                                                                          QString name,
                                                                          std::optional<QString> description,
                                                                          bool isPublic, QString shareLevel,
                                                                          QStringList codes)
{
    std::exception_ptr failure;
    try {
        const QString denied = QStringLiteral("You can only update your own scripts");
        if (co_await ownerOf(scriptId) != userId)
            throw Error(denied);
        const QDateTime now = QDateTime::currentDateTime();
        const backend::QueryBuilder update = client_.from(scriptsTable)
                                                 .update(scriptRow(name, description, isPublic, shareLevel,
                                                                   timeutil::toIso(now)))
                                                 .eq(QStringLiteral("id"), scriptId)
                                                 .eq(QStringLiteral("user_id"), userId)
                                                 .select();
        const QJsonArray updated = co_await update.execute();
        // Nothing matched: the row is someone else's after all.
        if (updated.isEmpty())
            throw Error(denied);
        CustomScriptModel script = CustomScriptModel::fromJson(updated.first().toObject());
        // Called for an empty list too, unlike in saveCustomScript: skipping it would leave the
        // old cells on the server.
        script.customScriptCells = co_await replaceCells(scriptId, codes);
        script.userId = userId;
        script.updatedAt = now;
        script.likesCount = 0;
        script.usageCount = 0;
        script.isLikedByCurrentUser = false;
        co_return script;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Error updating custom script: "), QStringLiteral("Failed to update custom script: "), failure);
}

// Gives true or throws; a refusal is not reported as false.
QCoro::Task<bool> CustomScriptRepository::deleteCustomScript(QString scriptId, QString userId)
{
    std::exception_ptr failure;
    try {
        const QString denied = QStringLiteral("You can only delete your own scripts");
        if (co_await ownerOf(scriptId) != userId)
            throw Error(denied);
        // Cells, likes and usage rows go with the script.
        const backend::QueryBuilder remove = client_.from(scriptsTable)
                                                 .remove()
                                                 .eq(QStringLiteral("id"), scriptId)
                                                 .eq(QStringLiteral("user_id"), userId)
                                                 .select(QStringLiteral("id"));
        const QJsonArray deleted = co_await remove.execute();
        // The delete returns the ids it removed, so an empty reply means its filters matched
        // nothing, for instance because the script vanished after the owner check.
        if (deleted.isEmpty())
            throw Error(denied);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Error deleting custom script: "), QStringLiteral("Failed to delete custom script: "), failure);
}

// Looks for the user's like, then removes it or adds one, and returns the state it asked for
// without reading it back. On a script not yet liked, the first call gives true and the second
// false.
QCoro::Task<bool> CustomScriptRepository::toggleScriptLike(QString scriptId, QString userId)
{
    std::exception_ptr failure;
    try {
        const backend::QueryBuilder find = client_.from(likesTable)
                                               .select(QStringLiteral("id"))
                                               .eq(QStringLiteral("script_id"), scriptId)
                                               .eq(QStringLiteral("user_id"), userId)
                                               .limit(1);
        const std::optional<QJsonObject> existing = co_await find.maybeSingle();
        if (existing) {
            // Deletes by script and user, not by the id found above, so a like that is gone by
            // then simply matches nothing and the answer is still false.
            const backend::QueryBuilder remove = client_.from(likesTable)
                                                     .remove()
                                                     .eq(QStringLiteral("script_id"), scriptId)
                                                     .eq(QStringLiteral("user_id"), userId);
            co_await remove.execute();
            co_return false;
        }
        // A like made meanwhile (another window) is kept, not doubled.
        const backend::QueryBuilder insert = client_.from(likesTable).upsert(pair(scriptId, userId), likeOnce);
        co_await insert.execute();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Error toggling script like: "), QStringLiteral("Failed to toggle script like: "), failure);
}

// Adds a row with a plain insert, so repeated use by one user is recorded again, unlike a like. A
// failure reaches the caller, so one that treats the record as optional must catch it.
QCoro::Task<> CustomScriptRepository::recordScriptUsage(QString scriptId, QString userId)
{
    std::exception_ptr failure;
    try {
        QJsonObject row = pair(scriptId, userId);
        row.insert(QStringLiteral("action_type"), QStringLiteral("add_to_scenario"));
        const backend::QueryBuilder insert = client_.from(usageTable).insert(row);
        co_await insert.execute();
        // Needed although the task carries no value: without it a successful call would run on
        // into fail with an empty exception pointer.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Error recording script usage: "), QStringLiteral("Failed to record script usage: "), failure);
}

const state::Provider<std::shared_ptr<CustomScriptRepository>> customScriptRepositoryProvider(
    [](state::Ref& ref) { return std::make_shared<CustomScriptRepository>(common::backendClient(ref)); });

} // namespace vantorel::automation
