/*
 * Searches the engine by posting a form to its HTML address and reading hits out of the pages that
 * come back. text() drives the loop: post() waits its turn in the pacer and fetches one page,
 * parsePage() turns the HTML into hits and the hidden fields of the "Next" form, and those fields
 * become the body of the following post(). targetOf() reduces each result link to its outside
 * address, which text() also uses as the key for dropping repeats. An error from post() or
 * parsePage() ends the whole search.
 */
#include "common/web_search/search_engine_client.h"

#include "common/web_search/html_dom.h"
#include "core/error.h"
#include "platform/http/http_call.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace vantorel::common::web {

namespace {

const QByteArray kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                              "Chrome/124.0 Safari/537.36";
constexpr int kMaxPages = 10; // a page that adds nothing new would otherwise repeat

QString collapsed(const QString& text) { return text.simplified(); }

bool isEngineHost(const QString& host)
{
    // The dot in the suffix test matters: "html.duckduckgo.com" counts as the engine,
    // "notduckduckgo.com" does not.
    return host == QLatin1String("duckduckgo.com") || host.endsWith(QLatin1String(".duckduckgo.com"));
}

Error blocked(const QString& why) { return Error(QStringLiteral("search blocked: ") + why, QStringLiteral("blocked")); }

} // namespace

SearchEngineClient::SearchEngineClient(QString baseUrl, QNetworkProxy proxy)
    : baseUrl_(std::move(baseUrl)), proxy_(std::move(proxy)), network_(new QNetworkAccessManager(QCoreApplication::instance())),
      pacer_(pacing())
{
    network_->setProxy(proxy_);
}

// deleteLater() leaves the deletion to the event loop, so the manager is not destroyed in the
// middle of one of its own signals.
SearchEngineClient::~SearchEngineClient() { network_->deleteLater(); }

std::chrono::milliseconds& SearchEngineClient::pacing()
{
    static std::chrono::milliseconds interval{1000};
    return interval;
}

QString SearchEngineClient::targetOf(const QString& href)
{
    QString link = href.trimmed();
    if (link.startsWith(QLatin1String("//")))
        link.prepend(QLatin1String("https:"));
    QUrl url(link);
    // A wrapped link carries its target percent-encoded in "uddg". Without that item the target is
    // empty, which makes an invalid QUrl that the check below refuses.
    if (isEngineHost(url.host()) && url.path() == QLatin1String("/l/")) {
        const QString target = QUrlQuery(url).queryItemValue(QStringLiteral("uddg"), QUrl::FullyDecoded);
        url = QUrl(target.startsWith(QLatin1String("//")) ? QStringLiteral("https:") + target : target);
    }
    const QString scheme = url.scheme().toLower();
    // The engine's host is tested again after unwrapping, so a wrapped link that leads back to the
    // engine is refused too.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || isEngineHost(url.host()))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

EnginePage SearchEngineClient::parsePage(const QString& html)
{
    const HtmlDocument document = HtmlDocument::parse(html);
    const HtmlNode& root = document.root();
    // Tested before anything else: a challenge page without result blocks would otherwise pass as
    // a search with no hits.
    if (selectFirst(root, u"#challenge-form") || selectFirst(root, u".anomaly-modal__title") || selectFirst(root, u".anomaly-modal"))
        throw blocked(QStringLiteral("challenge page"));
    EnginePage page;
    if (selectFirst(root, u".no-results"))
        return page;

    // `blocks` counts results that are not ads, `read` those with a title link. Ten blocks with no
    // title link mean a changed layout; ten blocks whose links targetOf() refuses give an empty
    // page and no error.
    int blocks = 0;
    int read = 0;
    for (HtmlNode* block : selectAll(root, u"div.result")) {
        if (block->hasClass(u"result--ad"))
            continue;
        ++blocks;
        HtmlNode* anchor = selectFirst(*block, u"a.result__a");
        if (!anchor)
            continue;
        ++read;
        const QString url = targetOf(anchor->attribute(u"href"));
        if (url.isEmpty())
            continue;
        HtmlNode* snippet = selectFirst(*block, u".result__snippet");
        page.hits.append({collapsed(anchor->textContent()), url, snippet ? collapsed(snippet->textContent()) : QString()});
    }
    if (blocks > 0 && read == 0)
        throw Error(QStringLiteral("search page layout changed"), QStringLiteral("layout"));

    // The last form with a "Next" button; an earlier one is "Previous".
    for (HtmlNode* form : selectAll(root, u"div.nav-link form")) {
        // The hidden inputs may stand before or after the button, so the form is read to its end
        // before `isNext` decides.
        bool isNext = false;
        QList<std::pair<QString, QString>> fields;
        form->forEachElement([&](HtmlNode* input) {
            if (input->tag() != QLatin1String("input"))
                return;
            const QString type = input->attribute(u"type").toLower();
            if (type == QLatin1String("submit") && input->attribute(u"value") == QLatin1String("Next"))
                isNext = true;
            else if (type == QLatin1String("hidden") && input->hasAttribute(u"name"))
                fields.append({input->attribute(u"name"), input->attribute(u"value")});
        });
        if (isNext)
            page.next = fields;
    }
    return page;
}

// `fields` is taken by value because the coroutine suspends before it reads them; a reference
// could dangle by then.
QCoro::Task<QString> SearchEngineClient::post(QList<std::pair<QString, QString>> fields)
{
    co_await pacer_.wait();
    platform::HttpCallRequest request;
    request.method = "POST";
    request.url = platform::joinUrl(baseUrl_, QStringLiteral("/html/"));
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"User-Agent", kUserAgent},
                       {"Referer", platform::joinUrl(baseUrl_, QStringLiteral("/")).toString().toUtf8()}};
    request.body = platform::formEncoded(fields);
    request.maxRedirects = 0; // a redirect is a sign of being blocked
    request.readErrorBody = false;
    request.timeouts = platform::HttpTimeouts{std::chrono::seconds(20), std::chrono::seconds(20)};
    const platform::HttpResult result = co_await platform::sendHttpOnce(*network_, request);
    if (result.head.status != 200)
        throw blocked(QStringLiteral("HTTP %1").arg(result.head.status));
    co_return QString::fromUtf8(result.body);
}

QCoro::Task<QList<EngineHit>> SearchEngineClient::text(QString query, int maxResults)
{
    QList<EngineHit> hits;
    QSet<QString> seen;
    QList<std::pair<QString, QString>> fields{{QStringLiteral("q"), query},
                                              {QStringLiteral("b"), QString()},
                                              {QStringLiteral("kl"), QStringLiteral("wt-wt")},
                                              {QStringLiteral("df"), QString()}};
    // With `maxResults` of zero or less no request is sent. The inner test cuts within a page: for
    // 15 wanted and 10 new hits per page, the second page adds 5.
    for (int pageNumber = 0; pageNumber < kMaxPages && hits.size() < maxResults; ++pageNumber) {
        const EnginePage page = parsePage(co_await post(fields));
        for (const EngineHit& hit : page.hits) {
            if (hits.size() >= maxResults)
                break;
            if (seen.contains(hit.url))
                continue;
            seen.insert(hit.url);
            hits.append(hit);
        }
        if (!page.next)
            break;
        // The form's fields replace the first set entirely; nothing of it is merged in.
        fields = *page.next;
    }
    co_return hits;
}

} // namespace vantorel::common::web
