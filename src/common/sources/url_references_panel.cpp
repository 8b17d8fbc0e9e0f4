/*
 * Fills a side panel with one card per usable web page of a chat response. The constructor adds
 * the cited pages first and the search hits below them, both through addSection, which drops the
 * pages isShown turns down. A click on a card hands its stored address to openPage, where it is
 * parsed for the first time and passed on to the browser.
 */
#include "common/sources/url_references_panel.h"

#include "common/services/external_link.h"
#include "common/sources/sources_style.h"
#include "common/widgets/clamped_label.h"
#include "core/log.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::common {

namespace style = sources_style;

namespace {
// Compares the whole text: "Error" and "ERROR" match, "Error 404" does not.
bool isError(const QString& text) { return text.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0; }
} // namespace

UrlReferencesPanel::UrlReferencesPanel(ai::ChatResponse response, std::function<void()> onClose, QWidget* parent)
    : ReferencePanel(QStringLiteral("참고문헌"), std::move(onClose), parent)
{
    setObjectName(QStringLiteral("urlReferencesPanel"));
    addSection(QStringLiteral("인용된 출처"), response.referencedUrls);
    // The gap only makes sense between two sections. Inserting at count() - 1, as addSection does,
    // keeps the layout's last item last.
    if (!response.referencedUrls.isEmpty() && !response.searchResultUrls.isEmpty())
        body()->insertSpacing(body()->count() - 1, 16);
    addSection(QStringLiteral("검색 결과"), response.searchResultUrls);
}

bool UrlReferencesPanel::isShown(const ai::UrlInfo& page)
{
    return !page.title.isEmpty() && !isError(page.title) && !page.url.isEmpty();
}

void UrlReferencesPanel::openPage(const QString& address)
{
    // Strict parsing rejects a malformed address, where the default tolerant mode would try to
    // repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return; // an address that does not parse opens nothing
    // This runs from a card's click, and an exception must not travel on into Qt's event loop.
    try {
        launchExternalUrl(url, address);
    } catch (const std::exception& e) {
        vlog::warn("Error launching URL: ", e.what());
    }
}

void UrlReferencesPanel::addSection(const QString& heading, const QList<ai::UrlInfo>& pages)
{
    if (pages.isEmpty())
        return;
    addHeading(heading, 16);
    for (const ai::UrlInfo& page : pages) {
        if (!isShown(page))
            continue;
        // The click comes long after `pages` is gone, so the lambda holds its own copy of the
        // address.
        const QString address = page.url;
        auto* card = new ReferenceCard([address] { openPage(address); }, this);
        card->setObjectName(QStringLiteral("urlReferenceCard"));
        auto* title = new ClampedLabel(page.title, 2, card);
        title->setObjectName(QStringLiteral("cardTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        QPalette white = title->palette();
        white.setColor(QPalette::WindowText, style::panelText);
        title->setPalette(white);
        card->column()->addWidget(title);
        // A page without a usable snippet still gets its card, with the title alone.
        if (!page.snippet.isEmpty() && !isError(page.snippet)) {
            auto* snippet = new ClampedLabel(page.snippet, 3, card);
            snippet->setObjectName(QStringLiteral("cardSnippet"));
            QPalette grey = snippet->palette();
            grey.setColor(QPalette::WindowText, style::secondaryText);
            snippet->setPalette(grey);
            card->column()->addWidget(snippet);
        }
        body()->insertWidget(body()->count() - 1, card);
    }
}

} // namespace vantorel::common
