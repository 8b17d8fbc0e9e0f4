#pragma once

#include "core/state/value_providers.h"
#include "features/automation/models/automation_template_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
class QueryBuilder;
}

namespace vantorel::automation {

// Templates in automation_templates with their likes and usage records. The
// user is the backend client's signed-in one. Lists carry the liked flag from
// the like rows embedded in the same request; the counts are the server's.
class AutomationTemplateRepo {
public:
    explicit AutomationTemplateRepo(backend::BackendClient& client);

    static constexpr int pageSize = 20;

    QCoro::Task<QList<AutomationTemplateModel>> getMyTemplates(std::optional<QString> search);
    QCoro::Task<QList<AutomationTemplateModel>> getPublicTemplates(int offset, std::optional<QString> search);
    QCoro::Task<QList<AutomationTemplateModel>> getPopularTemplates();
    // Nothing when no row has the id; "Access denied to this template" when
    // the user may not view it.
    QCoro::Task<std::optional<AutomationTemplateModel>> getTemplate(QString id);
    QCoro::Task<AutomationTemplateModel> createTemplate(AutomationTemplateModel model);
    QCoro::Task<> deleteTemplate(QString id);
    // The new liked state.
    QCoro::Task<bool> toggleTemplateLike(QString id);
    // Never fails: a failure is only logged.
    QCoro::Task<> recordTemplateUsage(QString id);

private:
    std::optional<QString> signedInId() const;
    QString requireSignedIn() const;
    QCoro::Task<QList<AutomationTemplateModel>> list(backend::QueryBuilder query, std::optional<QString> userId);
    QCoro::Task<std::optional<AutomationTemplateModel>> fetch(QString id);

    backend::BackendClient& client_;
};

extern const state::Provider<std::shared_ptr<AutomationTemplateRepo>> automationTemplateRepoProvider;

} // namespace vantorel::automation
