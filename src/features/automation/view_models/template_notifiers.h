#pragma once

#include "core/state/async_providers.h"
#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/automation/models/automation_template_model.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace vantorel::automation {

class AutomationTemplateRepo;

struct TemplateListState {
    QList<AutomationTemplateModel> templates;
    bool isLoading = false;
    std::optional<QString> error;
    bool hasMore = true;

    struct Changes {
        std::optional<QList<AutomationTemplateModel>> templates = {};
        std::optional<bool> isLoading = {};
        std::optional<std::optional<QString>> error = {}; // {std::nullopt}: clear it
        std::optional<bool> hasMore = {};
    };
    TemplateListState copyWith(const Changes& changes) const;
};

// Replaces the template of that id after a like toggle: the flag set, the
// count moved by one from the count held in the list.
QList<AutomationTemplateModel> withLike(QList<AutomationTemplateModel> templates, const QString& id, bool liked);

// A list of templates whose likes can be toggled.
class TemplateListNotifier : public state::Notifier<TemplateListState> {
public:
    TemplateListState build() override;
    // A failure sets the error and is passed on.
    QCoro::Task<> toggleLike(QString id);

protected:
    std::shared_ptr<AutomationTemplateRepo> repository_;
};

// The signed-in user's own templates (one page of at most 20).
class MyTemplatesNotifier : public TemplateListNotifier {
public:
    QCoro::Task<> loadMyTemplates(std::optional<QString> searchQuery = std::nullopt);
    QCoro::Task<bool> deleteTemplate(QString id);
};

// The public templates, 20 a page. A refresh starts over with the search it
// is given; a further page continues that search.
class PublicTemplatesNotifier : public TemplateListNotifier {
public:
    QCoro::Task<> loadTemplates(bool refresh = false, std::optional<QString> searchQuery = std::nullopt);
    int offset() const { return offset_; }

private:
    int offset_ = 0;
    std::optional<QString> search_;
};

struct NoValue {};
using OperationState = state::AsyncValue<NoValue>;

// Loading a template into script nodes and saving a scenario as one.
class TemplateOperationsNotifier : public state::Notifier<OperationState> {
public:
    OperationState build() override;
    QCoro::Task<std::optional<QList<ScriptNodePtr>>> loadTemplate(QString id);
    QCoro::Task<std::optional<AutomationTemplateModel>> saveTemplate(QString userId,
                                                                     std::optional<QString> description,
                                                                     bool isPublic, QString name,
                                                                     QList<ScriptNodePtr> nodes, QString shareLevel);

private:
    std::shared_ptr<AutomationTemplateRepo> repository_;
};

extern const state::NotifierProvider<MyTemplatesNotifier> myTemplatesProvider;
extern const state::NotifierProvider<PublicTemplatesNotifier> publicTemplatesProvider;
extern const state::FutureProvider<QList<AutomationTemplateModel>> popularTemplatesProvider;
extern const state::NotifierProvider<TemplateOperationsNotifier> templateOperationsProvider;

} // namespace vantorel::automation
