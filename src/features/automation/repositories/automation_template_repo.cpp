/*
 * Reads and writes stored scenario templates, their likes and their usage records through the
 * backend client. The list queries share one path: a query is built, list() runs it, marks which
 * rows the current user has liked and turns them into models. Failures in the public calls are
 * logged and thrown again with a prefix naming the operation, except in recordTemplateUsage, which
 * only warns. Calls that write, and getMyTemplates, need a signed-in user; the other reads also
 * work signed out.
 */
#include "features/automation/repositories/automation_template_repo.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "core/log.h"
#include "core/error_text.h"

#include <QJsonArray>

namespace vantorel::automation {

namespace {

const QString templatesTable = QStringLiteral("automation_templates");
const QString likesTable = QStringLiteral("automation_template_likes");
const QString usageTable = QStringLiteral("automation_template_usage");
// The left join brings the user ids of a template's likes along with its row and keeps templates
// that have no likes. list() reads them under the likes table's name.
const QString listColumns = QStringLiteral("*, automation_template_likes!left(user_id)");
// Named here: braced options inside a coroutine trip g++ 12.
const backend::OrderOptions descending{.ascending = false, .nullsFirst = {}, .referencedTable = {}};
// A second like for the same template and user is ignored instead of failing on the conflict.
const backend::UpsertOptions likeOnce{.onConflict = QStringLiteral("template_id,user_id"), .ignoreDuplicates = true};

// Logs the cause and throws it as an Error with the prefix in front. It never returns, so the
// coroutines calling it last need no co_return after it.
[[noreturn]] void fail(const QString& prefix, std::exception_ptr cause)
{
    const QString text = errorText(cause);
    vlog::error(prefix, text);
    throw Error(prefix + text);
}

// A name match on the text as typed: its own \, % and _ stand for themselves.
QString containsPattern(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        // The backslash is escaped too, since it is the escape character itself. Typing 50%_a
        // gives the pattern %50\%\_a%, which matches only names containing exactly that text,
        // apart from case.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

backend::QueryBuilder searched(backend::QueryBuilder query, const std::optional<QString>& search)
{
    // An empty search text counts as no search and leaves the query unfiltered.
    if (search && !search->isEmpty())
        return query.ilike(QStringLiteral("name"), containsPattern(*search));
    return query;
}

QJsonObject pair(const QString& templateId, const QString& userId)
{
    return {{QStringLiteral("template_id"), templateId}, {QStringLiteral("user_id"), userId}};
}

} // namespace

AutomationTemplateRepo::AutomationTemplateRepo(backend::BackendClient& client) : client_(client) {}

// An unset result means signed out, which the public reads accept. Operations that need an owner
// go through requireSignedIn, which throws instead.
std::optional<QString> AutomationTemplateRepo::signedInId() const
{
    const std::optional<backend::User> user = client_.auth().currentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

QString AutomationTemplateRepo::requireSignedIn() const
{
    const std::optional<QString> id = signedInId();
    if (!id)
        throw Error(QStringLiteral("User not authenticated"));
    return *id;
}

QCoro::Task<QList<AutomationTemplateModel>> AutomationTemplateRepo::list(backend::QueryBuilder query,
                                                                         std::optional<QString> userId)
{
    const QJsonArray rows = co_await query.execute();
    QList<AutomationTemplateModel> templates;
    templates.reserve(rows.size());
    for (const QJsonValue& value : rows) {
        QJsonObject row = value.toObject();
        bool liked = false;
        // One matching user id among the embedded likes is enough. With no user, or no likes in
        // the row, the flag stays false.
        for (const QJsonValue& like : row.value(likesTable).toArray())
            liked = liked || (userId && like.toObject().value(QStringLiteral("user_id")).toString() == *userId);
        // The flag is not a stored column, so it is put into the row here for fromJson to pick up.
        row.insert(QStringLiteral("is_liked_by_current_user"), liked);
        templates.append(AutomationTemplateModel::fromJson(row));
    }
    co_return templates;
}

QCoro::Task<QList<AutomationTemplateModel>> AutomationTemplateRepo::getMyTemplates(std::optional<QString> search)
{
    std::exception_ptr failure;
    try {
        // Thrown inside the try, so being signed out reaches the caller with the same prefix as a
        // failed query.
        const QString u = requireSignedIn();
        // The filters are set before order and range, so the page is cut from the matching
        // templates and not from the whole table. Only the first page is fetched here.
        const backend::QueryBuilder query =
            searched(client_.from(templatesTable).select(listColumns).eq(QStringLiteral("created_by"), u), search)
                .order(QStringLiteral("created_at"), descending)
                .range(0, pageSize - 1);
        co_return co_await list(query, u);
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to fetch my templates: "), failure);
}

QCoro::Task<QList<AutomationTemplateModel>> AutomationTemplateRepo::getPublicTemplates(int offset,
                                                                                     std::optional<QString> search)
{
    std::exception_ptr failure;
    try {
        // offset counts rows, not pages: the range ends at offset + pageSize - 1, so the next page
        // starts at offset + pageSize.
        const backend::QueryBuilder query =
            searched(client_.from(templatesTable).select(listColumns).eq(QStringLiteral("is_public"), true), search)
                .order(QStringLiteral("created_at"), descending)
                .range(offset, offset + pageSize - 1);
        co_return co_await list(query, signedInId());
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to fetch public templates: "), failure);
}

QCoro::Task<QList<AutomationTemplateModel>> AutomationTemplateRepo::getPopularTemplates()
{
    std::exception_ptr failure;
    try {
        // Likes decide first, and among equally liked templates the newest comes first, which
        // keeps the ten returned in a meaningful order when many have the same count.
        const backend::QueryBuilder query = client_.from(templatesTable)
                                                .select(listColumns)
                                                .eq(QStringLiteral("is_public"), true)
                                                .order(QStringLiteral("likes_count"), descending)
                                                .order(QStringLiteral("created_at"), descending)
                                                .limit(10);
        co_return co_await list(query, signedInId());
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to fetch popular templates: "), failure);
}

// An unknown id gives an empty result, while a template the user may not view throws. Callers can
// therefore tell the two cases apart. The check needs the loaded row, so it comes after the query.
QCoro::Task<std::optional<AutomationTemplateModel>> AutomationTemplateRepo::fetch(QString id)
{
    const backend::QueryBuilder query = client_.from(templatesTable).select().eq(QStringLiteral("id"), id);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    const AutomationTemplateModel model = AutomationTemplateModel::fromJson(*row);
    if (!model.canView(signedInId()))
        throw Error(QStringLiteral("Access denied to this template"));
    co_return model;
}

QCoro::Task<std::optional<AutomationTemplateModel>> AutomationTemplateRepo::getTemplate(QString id)
{
    std::exception_ptr failure;
    try {
        co_return co_await fetch(id);
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to fetch template: "), failure);
}

QCoro::Task<AutomationTemplateModel> AutomationTemplateRepo::createTemplate(AutomationTemplateModel model)
{
    std::exception_ptr failure;
    try {
        const QString u = requireSignedIn();
        QJsonObject row = model.toJson();
        // The model's id is not sent, and created_by is overwritten with the signed-in user, so
        // neither can be chosen by the caller. The returned model is read from the stored row and
        // carries the id found there.
        row.remove(QStringLiteral("id"));
        row.insert(QStringLiteral("created_by"), u);
        // "private" is how a missing level reads; it is stored as none.
        if (row.value(QStringLiteral("share_level")).toString() == QStringLiteral("private"))
            row.insert(QStringLiteral("share_level"), QJsonValue());
        const backend::QueryBuilder insert = client_.from(templatesTable).insert(row).select();
        const QJsonObject stored = co_await insert.single();
        co_return AutomationTemplateModel::fromJson(stored);
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to create template: "), failure);
}

QCoro::Task<> AutomationTemplateRepo::deleteTemplate(QString id)
{
    std::exception_ptr failure;
    try {
        const QString u = requireSignedIn();
        // Loading the template first separates a missing one from one owned by somebody else. An
        // error in getTemplate passes through fail twice: it is logged there and again here, with
        // the delete prefix in front.
        const std::optional<AutomationTemplateModel> found = co_await getTemplate(id);
        if (!found)
            throw Error(QStringLiteral("Template not found"));
        if (found->createdBy != u)
            throw Error(QStringLiteral("Permission denied to delete this template"));
        // The deletion asks for the ids of the removed rows, because a delete that matches nothing
        // is not an error by itself. An empty answer means that no row was removed, and it is
        // reported as a refusal.
        const backend::QueryBuilder remove =
            client_.from(templatesTable).remove().eq(QStringLiteral("id"), id).select(QStringLiteral("id"));
        const QJsonArray deleted = co_await remove.execute();
        if (deleted.isEmpty())
            throw Error(QStringLiteral("Permission denied to delete this template"));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to delete template: "), failure);
}

// Returns the new state, true for liked and false for no longer liked. Only the likes table is
// written here; a likesCount held by the caller does not change.
QCoro::Task<bool> AutomationTemplateRepo::toggleTemplateLike(QString id)
{
    std::exception_ptr failure;
    try {
        const QString u = requireSignedIn();
        const backend::QueryBuilder find =
            client_.from(likesTable).select().eq(QStringLiteral("template_id"), id).eq(QStringLiteral("user_id"), u);
        const std::optional<QJsonObject> existing = co_await find.maybeSingle();
        if (existing) {
            const backend::QueryBuilder remove =
                client_.from(likesTable).remove().eq(QStringLiteral("template_id"), id).eq(QStringLiteral("user_id"), u);
            co_await remove.execute();
            co_return false;
        }
        // Another like for this pair may be stored between the lookup and this insert. The upsert
        // then leaves it alone, and the answer true still holds.
        const backend::QueryBuilder insert = client_.from(likesTable).upsert(pair(id, u), likeOnce);
        co_await insert.execute();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    fail(QStringLiteral("Failed to toggle template like: "), failure);
}

// Recording is a side matter: a failure, being signed out included, ends in a warning, so using
// the template goes on. Callers get no sign that nothing was recorded.
QCoro::Task<> AutomationTemplateRepo::recordTemplateUsage(QString id)
{
    try {
        const QString u = requireSignedIn();
        QJsonObject row = pair(id, u);
        row.insert(QStringLiteral("action_type"), QStringLiteral("use_template"));
        const backend::QueryBuilder insert = client_.from(usageTable).insert(row);
        co_await insert.execute();
    } catch (const std::exception& e) {
        vlog::warn("Failed to record template usage: ", errorText(e));
    }
}

// Builds the repository on the backend client obtained through the ref and hands it out as a
// shared pointer.
const state::Provider<std::shared_ptr<AutomationTemplateRepo>> automationTemplateRepoProvider(
    [](state::Ref& ref) { return std::make_shared<AutomationTemplateRepo>(common::backendClient(ref)); });

} // namespace vantorel::automation
