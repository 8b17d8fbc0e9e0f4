/*
 * Runs template lists and single template operations against the repository and publishes their
 * progress as state. The list notifiers share one state struct and change it through copyWith,
 * which leaves unnamed fields alone, so a load, a like and a delete each touch only their own
 * part. Loads mark the state as loading, wait, and then write either the result or an error text.
 * Load and save operations publish only loading, done or error, and hand their actual result back
 * to the caller.
 */
#include "features/automation/view_models/template_notifiers.h"

#include "features/automation/repositories/automation_template_repo.h"
#include "core/error_text.h"

namespace vantorel::automation {

TemplateListState TemplateListState::copyWith(const Changes& changes) const
{
    TemplateListState next = *this;
    if (changes.templates)
        next.templates = *changes.templates;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    // The outer optional says whether to change the error, the inner one what to store: {.error =
    // std::optional<QString>()} clears it, and leaving it out keeps the old text.
    if (changes.error)
        next.error = *changes.error;
    if (changes.hasMore)
        next.hasMore = *changes.hasMore;
    return next;
}

QList<AutomationTemplateModel> withLike(QList<AutomationTemplateModel> templates, const QString& id, bool liked)
{
    for (AutomationTemplateModel& t : templates) {
        // liked is the state after the toggle, so a count of 5 becomes 6 for true and 4 for false.
        // An id that is not in the list changes nothing.
        if (t.id == id)
            t = t.copyWith({.isLikedByCurrentUser = liked, .likesCount = t.likesCount + (liked ? 1 : -1)});
    }
    return templates;
}

// ---- lists

TemplateListState TemplateListNotifier::build()
{
    repository_ = ref().watch(automationTemplateRepoProvider);
    return {};
}

QCoro::Task<> MyTemplatesNotifier::loadMyTemplates(std::optional<QString> searchQuery)
{
    const auto self = shared_from_this();
    setState(state().copyWith({.isLoading = true, .error = std::optional<QString>()}));
    // Stays empty only on failure: a successful call that finds nothing still engages it, with an
    // empty list.
    std::optional<QList<AutomationTemplateModel>> loaded;
    QString failure;
    try {
        loaded = co_await repository_->getMyTemplates(searchQuery);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!mounted())
        co_return;
    // Copies from the state as it is after the wait, so changes made meanwhile to other fields
    // survive.
    if (loaded)
        setState(state().copyWith({.templates = *loaded, .isLoading = false}));
    else
        setState(state().copyWith({.isLoading = false, .error = failure}));
}

QCoro::Task<> TemplateListNotifier::toggleLike(QString id)
{
    const auto self = shared_from_this();
    // The exception is kept so that the error can be published first and the same exception then
    // rethrown to the caller.
    std::exception_ptr failure;
    bool liked = false;
    try {
        liked = co_await repository_->toggleTemplateLike(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setState(state().copyWith({.error = errorText(failure)}));
        std::rethrow_exception(failure);
    }
    setState(state().copyWith({.templates = withLike(state().templates, id, liked)}));
}

QCoro::Task<bool> MyTemplatesNotifier::deleteTemplate(QString id)
{
    const auto self = shared_from_this();
    try {
        co_await repository_->deleteTemplate(id);
    } catch (const std::exception& e) {
        setState(state().copyWith({.error = errorText(e)}));
        co_return false;
    }
    // Edits the list held after the wait instead of fetching it again, so the other templates stay
    // as they are.
    QList<AutomationTemplateModel> kept = state().templates;
    kept.removeIf([&id](const AutomationTemplateModel& t) { return t.id == id; });
    setState(state().copyWith({.templates = kept}));
    co_return true;
}

// ---- public templates

QCoro::Task<> PublicTemplatesNotifier::loadTemplates(bool refresh, std::optional<QString> searchQuery)
{
    const auto self = shared_from_this();
    // A refresh also sets hasMore back to true; otherwise a list that had reached its end would be
    // stopped by the check below.
    if (refresh) {
        offset_ = 0;
        search_ = searchQuery;
        setState(state().copyWith({.templates = QList<AutomationTemplateModel>(), .hasMore = true}));
    } else if (searchQuery) {
        search_ = searchQuery;
    }
    // A further call during a load would ask for the same offset and append the same page twice.
    if (state().isLoading || !state().hasMore)
        co_return;
    setState(state().copyWith({.isLoading = true, .error = std::optional<QString>()}));
    std::optional<QList<AutomationTemplateModel>> page;
    QString failure;
    try {
        page = co_await repository_->getPublicTemplates(offset_, search_);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!mounted())
        co_return;
    if (!page) {
        setState(state().copyWith({.isLoading = false, .error = failure}));
        co_return;
    }
    QList<AutomationTemplateModel> all = state().templates;
    all += *page;
    // Moves by the number received and only after success, so the next call after a failed page
    // asks from the same offset. With 20 a page, results of 20 and then 7 take the offset to 20
    // and 27. The short page sets hasMore to false, while a last page of exactly 20 leaves it true
    // until one more call returns nothing.
    offset_ += int(page->size());
    setState(state().copyWith(
        {.templates = all, .isLoading = false, .hasMore = page->size() >= AutomationTemplateRepo::pageSize}));
}

// ---- load and save

OperationState TemplateOperationsNotifier::build()
{
    repository_ = ref().watch(automationTemplateRepoProvider);
    // Starts as data, not loading, since no operation runs until a method is called.
    return OperationState::data(NoValue{});
}

QCoro::Task<std::optional<QList<ScriptNodePtr>>> TemplateOperationsNotifier::loadTemplate(QString id)
{
    const auto self = shared_from_this();
    setState(OperationState::loading());
    std::exception_ptr failure;
    try {
        const std::optional<AutomationTemplateModel> found = co_await repository_->getTemplate(id);
        // A missing template is thrown so that it ends in the same error state as a failed call.
        if (!found)
            throw Error(QStringLiteral("Template not found"));
        // Awaited before the nodes are built, so a failure to record the usage makes the whole
        // load fail.
        co_await repository_->recordTemplateUsage(id);
        QList<ScriptNodePtr> nodes = found->toScriptNodes();
        setState(OperationState::data(NoValue{}));
        co_return nodes;
    } catch (...) {
        failure = std::current_exception();
    }
    setState(OperationState::error(state::errorFrom(failure)));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AutomationTemplateModel>> TemplateOperationsNotifier::saveTemplate(
    QString userId, std::optional<QString> description, bool isPublic, QString name, QList<ScriptNodePtr> nodes,
    QString shareLevel)
{
    const auto self = shared_from_this();
    setState(OperationState::loading());
    std::exception_ptr failure;
    try {
        // Built inside the try, so a failure while converting the nodes is published like a failed
        // store.
        const AutomationTemplateModel model =
            AutomationTemplateBuilder::createFromScriptNodes(userId, description, isPublic, name, nodes, shareLevel);
        AutomationTemplateModel stored = co_await repository_->createTemplate(model);
        setState(OperationState::data(NoValue{}));
        co_return stored;
    } catch (...) {
        failure = std::current_exception();
    }
    setState(OperationState::error(state::errorFrom(failure)));
    co_return std::nullopt;
}

const state::NotifierProvider<MyTemplatesNotifier> myTemplatesProvider;
const state::NotifierProvider<PublicTemplatesNotifier> publicTemplatesProvider;
// The lambda awaits before it returns, so its local repository stays in the coroutine frame until
// the result is there.
const state::FutureProvider<QList<AutomationTemplateModel>> popularTemplatesProvider(
    [](state::Ref& ref) -> QCoro::Task<QList<AutomationTemplateModel>> {
        const auto repository = ref.watch(automationTemplateRepoProvider);
        co_return co_await repository->getPopularTemplates();
    });
const state::NotifierProvider<TemplateOperationsNotifier> templateOperationsProvider;

} // namespace vantorel::automation
