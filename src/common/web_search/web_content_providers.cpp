/*
 * Keeps the web pages and search results the user has gathered as read-only lists behind shared
 * pointers. A change builds a new list and publishes it with setState(), so a list that someone
 * read earlier stays as it was. The selected and the checked notifiers each back two providers,
 * while the pages have just one. deleteCheckedWebResults() works on one selected and checked pair
 * and on those common pages.
 */
#include "common/web_search/web_content_providers.h"

#include "core/state/provider_container.h"

#include <QSet>
#include <QStringList>

namespace vantorel::common::web {

namespace {
template <typename T>
std::shared_ptr<const QList<T>> fresh(QList<T> items)
{
    return std::make_shared<const QList<T>>(std::move(items));
}
} // namespace

WebPages WebContentNotifier::build() { return fresh(QList<WebPageContent>{}); }

void WebContentNotifier::addWebContent(const WebPageContent& page)
{
    QList<WebPageContent> pages = *state();
    pages.append(page);
    setState(fresh(std::move(pages)));
}

// Drops each page with this address, since addWebContent() lets repeats in. A new list is
// published even when nothing matched.
void WebContentNotifier::removeWebContentByUrl(const QString& url)
{
    QList<WebPageContent> kept;
    for (const WebPageContent& page : *state()) {
        if (page.url != url)
            kept.append(page);
    }
    setState(fresh(std::move(kept)));
}

void WebContentNotifier::clearWebContents() { setState(fresh(QList<WebPageContent>{})); }

WebResultList SelectedWebResultsNotifier::build() { return fresh(QList<WebResultEntry>{}); }

void SelectedWebResultsNotifier::addResults(const QList<WebResultEntry>& entries)
{
    QList<WebResultEntry> list = *state();
    // The entries held are read without a null test, so setResults() must not be given null ones.
    QSet<QString> held;
    for (const WebResultEntry& entry : list)
        held.insert(entry->url);
    for (const WebResultEntry& entry : entries) {
        if (!entry || entry->url.isNull() || held.contains(entry->url))
            continue;
        // Recording the address at once also drops repeats within `entries` itself.
        held.insert(entry->url);
        list.append(entry);
    }
    setState(fresh(std::move(list)));
}

void SelectedWebResultsNotifier::setResults(const QList<WebResultEntry>& entries) { setState(fresh(entries)); }

void SelectedWebResultsNotifier::clear() { setState(fresh(QList<WebResultEntry>{})); }

WebResultList CheckedWebResultsNotifier::build() { return fresh(QList<WebResultEntry>{}); }

void CheckedWebResultsNotifier::toggle(const WebResultEntry& entry)
{
    QList<WebResultEntry> set = *state();
    if (!set.removeOne(entry)) // by identity: shared pointers compare their objects' addresses
        set.append(entry);
    setState(fresh(std::move(set)));
}

void CheckedWebResultsNotifier::clear() { setState(fresh(QList<WebResultEntry>{})); }

const state::NotifierProvider<WebContentNotifier> webContentProvider;
const state::NotifierProvider<SelectedWebResultsNotifier> selectedWebResultsProvider;
const state::NotifierProvider<SelectedWebResultsNotifier> spaceSelectedWebResultsProvider;
const state::NotifierProvider<CheckedWebResultsNotifier> checkedWebResultsProvider;
const state::NotifierProvider<CheckedWebResultsNotifier> spaceCheckedWebResultsProvider;

void deleteCheckedWebResults(state::ProviderContainer& container, const state::NotifierProvider<SelectedWebResultsNotifier>& selected,
                             const state::NotifierProvider<CheckedWebResultsNotifier>& checked)
{
    // This pointer keeps the ticked list alive and unchanged after the checked notifier is cleared
    // below.
    const WebResultList ticked = container.read(checked);
    QStringList urls;
    for (const WebResultEntry& entry : *ticked)
        if (!entry->url.isEmpty())
            urls.append(entry->url);
    QList<WebResultEntry> list = *container.read(selected);
    // Walking from the end keeps the indexes still to be visited valid after removeAt(). Each
    // removal is published by itself: three ticked results found here give three updates.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (!ticked->contains(list[i]))
            continue;
        list.removeAt(i);
        container.notifier(selected).setResults(list);
    }
    container.notifier(checked).clear();
    // Both pairs of lists share this one provider, so the pages go whichever pair was passed.
    for (const QString& url : urls)
        container.notifier(webContentProvider).removeWebContentByUrl(url);
}

} // namespace vantorel::common::web
