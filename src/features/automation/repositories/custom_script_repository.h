#pragma once

#include "core/state/value_providers.h"
#include "features/automation/models/custom_script_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::automation {

// Saved scripts: custom_scripts with their cells, likes and usage records.
// Every failure reaches the caller as "Failed to … : " and the cause's text.
class CustomScriptRepository {
public:
    explicit CustomScriptRepository(backend::BackendClient& client);

    // The user's own scripts and the public scripts of others, newest first,
    // each with its cells in order and the user's liked flag: one request.
    QCoro::Task<QList<CustomScriptModel>> getAllAccessibleScripts(QString userId);
    QCoro::Task<CustomScriptModel> saveCustomScript(QString userId, QString name, std::optional<QString> description,
                                                    bool isPublic, QString shareLevel, QStringList codes);
    // Owner only; replaces every cell.
    QCoro::Task<CustomScriptModel> updateCustomScript(QString scriptId, QString userId, QString name,
                                                      std::optional<QString> description, bool isPublic,
                                                      QString shareLevel, QStringList codes);
    QCoro::Task<bool> deleteCustomScript(QString scriptId, QString userId);
    // The new liked state.
    QCoro::Task<bool> toggleScriptLike(QString scriptId, QString userId);
    QCoro::Task<> recordScriptUsage(QString scriptId, QString userId);

private:
    QCoro::Task<QList<CustomScriptCellModel>> replaceCells(QString scriptId, QStringList codes);
    QCoro::Task<std::optional<QString>> ownerOf(QString scriptId);

    backend::BackendClient& client_;
};

extern const state::Provider<std::shared_ptr<CustomScriptRepository>> customScriptRepositoryProvider;

} // namespace vantorel::automation
