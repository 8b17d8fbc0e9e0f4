/*
 * Keeps the web content panel in step with the shared page and result providers and turns their
 * changes into changed(). Chosen search results join the selected list first, and then their pages
 * are extracted. When the pages run out, the selected and checked results are cleared as well.
 * Expanding reveals the content after a delay, while collapsing hides it at once.
 */
#include "features/command/view_models/web_content_panel_state.h"

#include "core/log.h"
#include "core/state/provider_container.h"

#include <QPointer>
#include <QTimer>

namespace vantorel::command {

namespace web = common::web;

WebContentPanelState::WebContentPanelState(state::ProviderContainer& container, Inputs inputs, QObject* parent)
    : QObject(parent), container_(container), inputs_(std::move(inputs))
{
    container_.watch(web::webContentProvider, this, [this](const web::WebPages&) {
        followPages();
        emit changed();
    });
    container_.watch(web::selectedWebResultsProvider, this, [this](const web::WebResultList&) { emit changed(); });
    container_.watch(web::checkedWebResultsProvider, this, [this](const web::WebResultList&) { emit changed(); });
    // The starting count is the baseline for followPages(), which acts only when the number of
    // pages differs from the last one seen.
    lastContentCount_ = container_.read(web::webContentProvider)->size();
    if (!inputs_.isCollapsed)
        revealLater();
}

void WebContentPanelState::setInputs(Inputs inputs)
{
    const bool wasCollapsed = inputs_.isCollapsed;
    inputs_ = std::move(inputs);
    if (inputs_.isCollapsed != wasCollapsed) {
        if (inputs_.isCollapsed) {
            // Makes a pending reveal stale. Expanding, collapsing and expanding again quickly
            // gives generations 1, 2 and 3; without the count, timer 1 would find the panel
            // expanded and show the content too early.
            ++revealGeneration_;
            contentVisible_ = false;
        } else {
            revealLater();
        }
    }
    emit changed();
}

void WebContentPanelState::revealLater()
{
    // Only the last expansion shows the content: an earlier timer finds its generation gone.
    const int generation = ++revealGeneration_;
    QTimer::singleShot(revealDelayMs, this, [this, generation] {
        if (generation != revealGeneration_ || inputs_.isCollapsed)
            return;
        contentVisible_ = true;
        emit changed();
    });
}

WebContentPanelState::HeaderRow WebContentPanelState::headerRow(int width) const
{
    HeaderRow row;
    if (inputs_.isCollapsed || !contentVisible_)
        return row;
    // A width equal to narrowWidth still counts as wide: the title shows, and the icon search
    // takes its place only below that.
    const bool narrow = width < narrowWidth;
    row.shown = true;
    row.closeButton = inputs_.isOverlay;
    row.title = !narrow;
    row.iconSearch = narrow;
    return row;
}

QCoro::Task<> WebContentPanelState::takeSearchResults(QList<web::WebSearchResult> chosen)
{
    if (chosen.isEmpty())
        co_return;
    // Turns null if the panel is destroyed during the extraction, which the check after the await
    // relies on.
    const QPointer<WebContentPanelState> self(this);
    vlog::info("🔍 웹 검색 결과 받음: ", chosen.size(), "개");
    QList<web::WebResultEntry> entries;
    for (const web::WebSearchResult& result : chosen)
        entries.append(std::make_shared<const web::WebSearchResult>(result));
    container_.notifier(web::selectedWebResultsProvider).addResults(entries);
    extracting_ = true;
    emit changed();
    const ExtractionFailures failures = co_await extractAndAddWebContents(container_, entries, this);
    if (!self)
        co_return;
    extracting_ = false; // the first run to end ends the flag
    emit changed();
    if (!failures.isEmpty()) {
        vlog::info("🚨 실패한 URL ", failures.size(), "개 발견 - Dialog 표시");
        emit extractionFailed(failures);
    }
}

void WebContentPanelState::followPages()
{
    const qsizetype count = container_.read(web::webContentProvider)->size();
    // Pages that change without changing their number end here. Going from 2 pages to 0 passes on
    // to the clearing below, unless a run is extracting or no results are selected.
    if (count == lastContentCount_)
        return;
    lastContentCount_ = count;
    // A run that has not produced its first page yet keeps the results it added.
    if (count != 0 || extracting_ || container_.read(web::selectedWebResultsProvider)->isEmpty())
        return;
    vlog::info("🧹 UI 목록 초기화 (Provider 비어짐)");
    // Runs from the event loop, so the two lists change after the page provider's current
    // notification has finished. A panel destroyed before then cancels the call.
    QTimer::singleShot(0, this, [this] {
        container_.notifier(web::selectedWebResultsProvider).clear();
        container_.notifier(web::checkedWebResultsProvider).clear();
    });
}

void WebContentPanelState::deleteSelectedWebResults()
{
    web::deleteCheckedWebResults(container_, web::selectedWebResultsProvider, web::checkedWebResultsProvider);
}

void WebContentPanelState::setCitedPages(QList<common::ai::UrlInfo> pages)
{
    citedPages_ = std::move(pages);
    emit changed();
}

} // namespace vantorel::command
