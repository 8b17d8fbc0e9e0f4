#pragma once

#include "common/web_search/web_search_types.h"
#include "core/state/notifier_providers.h"

#include <QList>
#include <memory>

namespace vantorel::state {
class ProviderContainer;
}

// What the user picked from the web, kept in the window's container for its
// whole life: the extracted pages every chat question takes along, the search
// results taken over from the web search dialog, and the ticked ones among
// them. Every change publishes a new collection (a new pointer), so watchers
// rebuild even when the contents are equal.
namespace vantorel::common::web {

// A result entry; the notifiers read only its address. Entries are compared by
// identity where the Part says "the very same entry".
using WebResultEntry = std::shared_ptr<const WebSearchResult>;
using WebPages = std::shared_ptr<const QList<WebPageContent>>;
using WebResultList = std::shared_ptr<const QList<WebResultEntry>>;

class WebContentNotifier : public state::Notifier<WebPages> {
public:
    WebPages build() override;
    // Appended without a test for repeats: callers check the address first.
    void addWebContent(const WebPageContent& page);
    void removeWebContentByUrl(const QString& url);
    void clearWebContents();
};

class SelectedWebResultsNotifier : public state::Notifier<WebResultList> {
public:
    WebResultList build() override;
    // Appends, in order, each entry whose address is present and not yet held.
    void addResults(const QList<WebResultEntry>& entries);
    // Replaces the list (the space files panel shortens it).
    void setResults(const QList<WebResultEntry>& entries);
    void clear();
};

// The ticked entries, in the order ticked.
class CheckedWebResultsNotifier : public state::Notifier<WebResultList> {
public:
    WebResultList build() override;
    void toggle(const WebResultEntry& entry);
    void clear();
};

extern const state::NotifierProvider<WebContentNotifier> webContentProvider;
extern const state::NotifierProvider<SelectedWebResultsNotifier> selectedWebResultsProvider;
extern const state::NotifierProvider<SelectedWebResultsNotifier> spaceSelectedWebResultsProvider;
extern const state::NotifierProvider<CheckedWebResultsNotifier> checkedWebResultsProvider;
extern const state::NotifierProvider<CheckedWebResultsNotifier> spaceCheckedWebResultsProvider;

// The ticked results of a panel's pair of lists leave its chosen results (walked
// from the last, the others keep their order), the ticks are cleared and the
// pages of the ticked addresses leave webContentProvider.
void deleteCheckedWebResults(state::ProviderContainer& container, const state::NotifierProvider<SelectedWebResultsNotifier>& selected,
                             const state::NotifierProvider<CheckedWebResultsNotifier>& checked);

} // namespace vantorel::common::web
