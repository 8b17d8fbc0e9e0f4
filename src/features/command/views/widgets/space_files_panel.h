#pragma once

#include "common/web_search/web_content_providers.h"
#include "features/command/views/widgets/space_widgets.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The side panel of the chosen spaces beside a chat: each space's files,
// opened on request, and the web results added as the chat's sources (their
// pages extracted into the chat's chosen web pages). The host sizes it and
// hands in new inputs with setInputs().
class SpaceFilesPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QStringList spaceIds;
        std::function<void()> onClose;
        bool isCollapsed = false;
        std::function<void()> onToggleCollapse;
        bool isCompact = false;
    };
    SpaceFilesPanel(state::ProviderContainer& container, Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    bool showsContent() const { return showContent_; }
    bool isExtracting() const { return extracting_; }

    // The header's "🔍 웹 소스검색": the web search dialog, then the chosen results' pages.
    QCoro::Task<> addWebSources();
    QCoro::Task<> extractAndAddWebContents(QList<common::web::WebResultEntry> results);
    void deleteSelectedWebResults();

    static constexpr int revealDelayMs = 450;

signals:
    void rebuilt();
    void extractionDone();

private:
    void revealLater();
    void scheduleRebuild();
    void rebuild();
    QWidget* buildSpaceSection(const QString& spaceId, QWidget* owner);
    QWidget* buildWebResults(const common::web::WebResultList& results, const common::web::WebResultList& checked);

    state::ProviderContainer& container_;
    Inputs inputs_;
    bool showContent_ = false;
    int extracting_ = 0;
    int lastWebContentCount_ = 0;
    int revealGeneration_ = 0;
    CoalescedCall rebuildLater_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
};

} // namespace vantorel::command
