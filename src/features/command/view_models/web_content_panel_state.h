#pragma once

#include "common/ai_services/chat_response.h"
#include "common/web_search/web_content_providers.h"
#include "features/command/services/web_page_extraction.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <functional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The state of the web content panel: when its content shows (450 ms after it
// opens or expands, so the host's widening has run), what its header row
// holds for a width, the run that turns the results picked in the web
// search dialog into chosen pages, with the failures it reports, and the
// deletion of ticked results. It keeps no list of its own: the chosen and
// ticked results and the pages are the window's, shared with the chat views.
class WebContentPanelState : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onClose;
        bool isCollapsed = false;
        std::function<void()> onToggleCollapse;
        bool isOverlay = false;
    };

    // What the header row holds at a width.
    struct HeaderRow {
        bool shown = false;        // nothing at all while collapsed or not yet visible
        bool closeButton = false;  // overlay: "닫기"; otherwise the collapse chevron "패널 접기"
        bool title = false;        // "웹 콘텐츠 목록", left out when narrow
        bool iconSearch = false;   // narrow: a search icon instead of "🔍 웹 소스검색"
    };

    static constexpr int revealDelayMs = 450;
    static constexpr int narrowWidth = 200;
    // Below these widths the list's delete control is an icon, and a row
    // drops its web icon and open button.
    static constexpr int narrowSectionWidth = 150;
    static constexpr int narrowRowWidth = 100;

    WebContentPanelState(state::ProviderContainer& container, Inputs inputs, QObject* parent = nullptr);

    const Inputs& inputs() const { return inputs_; }
    // The host's new inputs: a collapse hides the content at once, an expansion shows it later.
    void setInputs(Inputs inputs);
    bool isContentVisible() const { return contentVisible_; }
    bool isExtracting() const { return extracting_; }
    HeaderRow headerRow(int width) const;

    // The results the web search dialog returned (none when cancelled): they
    // join the picked results and their pages are fetched. Failures are
    // reported by extractionFailed once the run has tried every result.
    QCoro::Task<> takeSearchResults(QList<common::web::WebSearchResult> chosen);

    // The ticked results leave the chosen ones (the others keep their order)
    // and take their pages with them; nothing stays ticked.
    void deleteSelectedWebResults();

    // The pages the chat's latest answer cites, as the chat hands them over.
    const QList<common::ai::UrlInfo>& citedPages() const { return citedPages_; }
    void setCitedPages(QList<common::ai::UrlInfo> pages);

signals:
    void changed();
    void extractionFailed(const command::ExtractionFailures& failures);

private:
    void revealLater();
    // The pages emptied elsewhere (not by a run that has yet to fetch them):
    // the chosen and ticked results follow, after the current event.
    void followPages();

    state::ProviderContainer& container_;
    Inputs inputs_;
    bool contentVisible_ = false;
    bool extracting_ = false;
    int revealGeneration_ = 0;
    qsizetype lastContentCount_ = 0;
    QList<common::ai::UrlInfo> citedPages_;
};

} // namespace vantorel::command
