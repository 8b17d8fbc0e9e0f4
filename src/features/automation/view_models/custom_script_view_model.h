#pragma once

#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/automation/models/custom_script_model.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace vantorel::automation {

class CustomScriptRepository;

using ScriptList = state::AsyncValue<QList<CustomScriptModel>>;

// The saved scripts the signed-in user can reach, and the operations on
// them. Starts loading; every write reloads the list (likes do not).
class CustomScriptViewModel : public state::Notifier<ScriptList> {
public:
    ScriptList build() override;

    QCoro::Task<> loadAllAccessibleScripts(QString userId);
    // The saved model, or nothing after a failure (logged; the list stays).
    QCoro::Task<std::optional<CustomScriptModel>> saveCustomScript(QString userId, QString name,
                                                                   std::optional<QString> description, bool isPublic,
                                                                   QString shareLevel, QStringList codes);
    QCoro::Task<std::optional<CustomScriptModel>> updateCustomScript(QString scriptId, QString userId, QString name,
                                                                     std::optional<QString> description,
                                                                     bool isPublic, QString shareLevel,
                                                                     QStringList codes);
    // false after a failure.
    QCoro::Task<bool> deleteCustomScript(QString scriptId, QString userId);
    // The new liked state; a failure is logged and passed on.
    QCoro::Task<bool> toggleScriptLike(QString scriptId, QString userId);
    // Failures are logged only.
    QCoro::Task<> recordScriptUsage(QString scriptId, QString userId);

private:
    std::shared_ptr<CustomScriptRepository> repository_;
};

extern const state::NotifierProvider<CustomScriptViewModel> customScriptViewModelProvider;

} // namespace vantorel::automation
