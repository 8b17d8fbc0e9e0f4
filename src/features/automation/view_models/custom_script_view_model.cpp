/*
 * Turns repository calls into a published list of scripts that is loading, filled or in error.
 * build supplies the repository the other methods use, so it has to run first. A successful save,
 * update or usage record is followed by a full reload, as is a delete that reports success, so the
 * list comes from the repository and not from local edits. The methods differ in how a failure
 * leaves them: as state, as an empty or false result, as an exception or only in the log.
 */
#include "features/automation/view_models/custom_script_view_model.h"

#include "core/log.h"
#include "features/automation/repositories/custom_script_repository.h"
#include "core/error_text.h"

namespace vantorel::automation {

ScriptList CustomScriptViewModel::build()
{
    repository_ = ref().watch(customScriptRepositoryProvider);
    return ScriptList::loading();
}

QCoro::Task<> CustomScriptViewModel::loadAllAccessibleScripts(QString userId)
{
    // Holds a reference in the coroutine frame, so the object outlives the suspension even if its
    // last outside owner lets go.
    const auto self = shared_from_this();
    // The local copy keeps this call on one repository even if build replaces the member during
    // the wait.
    const auto repository = repository_;
    setState(ScriptList::loading());
    ScriptList next;
    try {
        next = ScriptList::data(co_await repository->getAllAccessibleScripts(userId));
    } catch (...) {
        next = ScriptList::error(state::errorFrom(std::current_exception()));
    }
    // The notifier can be unmounted while the call is pending; the result is then dropped.
    if (mounted())
        setState(std::move(next));
}

QCoro::Task<std::optional<CustomScriptModel>> CustomScriptViewModel::saveCustomScript(
    QString userId, QString name, std::optional<QString> description, bool isPublic, QString shareLevel,
    QStringList codes)
{
    const auto self = shared_from_this();
    std::optional<CustomScriptModel> saved;
    try {
        saved = co_await repository_->saveCustomScript(userId, name, description, isPublic, shareLevel, codes);
    } catch (const std::exception& e) {
        vlog::error("Error in saveCustomScript: ", errorText(e));
        co_return std::nullopt;
    }
    // Runs outside the try: a failed reload becomes the list's error state, and the saved model is
    // still returned.
    co_await loadAllAccessibleScripts(userId);
    co_return saved;
}

QCoro::Task<std::optional<CustomScriptModel>> CustomScriptViewModel::updateCustomScript(
    QString scriptId, QString userId, QString name, std::optional<QString> description, bool isPublic,
    QString shareLevel, QStringList codes)
{
    const auto self = shared_from_this();
    std::optional<CustomScriptModel> updated;
    try {
        updated =
            co_await repository_->updateCustomScript(scriptId, userId, name, description, isPublic, shareLevel, codes);
    } catch (const std::exception& e) {
        vlog::error("Error in updateCustomScript: ", errorText(e));
        co_return std::nullopt;
    }
    co_await loadAllAccessibleScripts(userId);
    co_return updated;
}

QCoro::Task<bool> CustomScriptViewModel::deleteCustomScript(QString scriptId, QString userId)
{
    const auto self = shared_from_this();
    bool deleted = false;
    try {
        deleted = co_await repository_->deleteCustomScript(scriptId, userId);
    } catch (const std::exception& e) {
        vlog::error("Error in deleteCustomScript: ", errorText(e));
        co_return false;
    }
    // A false answer from the repository skips the reload and leaves the list as it is.
    if (deleted)
        co_await loadAllAccessibleScripts(userId);
    co_return deleted;
}

QCoro::Task<bool> CustomScriptViewModel::toggleScriptLike(QString scriptId, QString userId)
{
    const auto self = shared_from_this();
    try {
        // Awaiting inside the try lets the handler log a failure before passing it on.
        co_return co_await repository_->toggleScriptLike(scriptId, userId);
    } catch (const std::exception& e) {
        vlog::error("Error in toggleScriptLike: ", errorText(e));
        throw;
    }
}

QCoro::Task<> CustomScriptViewModel::recordScriptUsage(QString scriptId, QString userId)
{
    const auto self = shared_from_this();
    try {
        co_await repository_->recordScriptUsage(scriptId, userId);
        co_await loadAllAccessibleScripts(userId);
    } catch (const std::exception& e) {
        vlog::error("Error in recordScriptUsage: ", errorText(e));
    }
}

const state::NotifierProvider<CustomScriptViewModel> customScriptViewModelProvider;

} // namespace vantorel::automation
