/*
 * Imitates the HTML results page of a search engine on one path. The q and s fields come from the
 * form body or the query, and mode_ then picks between a page of hits built by page() and a fixed
 * answer for a refusal, a redirect, an empty search or changed markup. The Previous and Next forms
 * post q and a new s to the same path, so a client can walk through hits_ while the fake keeps no
 * paging state.
 */
#include "support/fakes/fake_search_engine.h"

#include <QUrl>

namespace vantorel::testing {

namespace {

QString attr(const QString& value) { return value.toHtmlEscaped(); }

QByteArray challengePage()
{
    return "<html><body><form id=\"challenge-form\" action=\"//duckduckgo.com/anomaly.js?sv=html&amp;cc=botnet\">"
           "<div class=\"anomaly-modal__title\">Unfortunately, bots use DuckDuckGo too.</div></form></body></html>";
}

} // namespace

FakeSearchEngine::FakeSearchEngine(QObject* parent) : FakeService(parent)
{
    handleRaw("*", QStringLiteral("/html/"), [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        const QUrlQuery fields = request.method == "POST" ? QUrlQuery(QString::fromUtf8(request.body)) : request.query;
        const QString query = fields.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        // A missing or non-numeric s becomes 0, the first page.
        const int offset = fields.queryItemValue(QStringLiteral("s")).toInt();
        const auto html = [&](const QByteArray& body, QHttpServerResponder::StatusCode status) {
            responder.write(body, "text/html; charset=UTF-8", status);
        };
        switch (mode_) {
        case Mode::Challenge:
            // 202 is a success code, so a client that looks at the status alone would take this
            // page for results.
            html(challengePage(), QHttpServerResponder::StatusCode::Accepted);
            return;
        case Mode::Forbidden:
            html("<html><body>Forbidden</body></html>", QHttpServerResponder::StatusCode::Forbidden);
            return;
        case Mode::RateLimited:
            html("<html><body>Too many requests</body></html>", QHttpServerResponder::StatusCode::TooManyRequests);
            return;
        case Mode::Redirect:
            responder.writeStatusLine(QHttpServerResponder::StatusCode::MovedPermanently);
            // The target lacks the trailing slash of the route registered above.
            responder.writeHeader("Location", (baseUrl() + QStringLiteral("/html")).toUtf8());
            responder.writeHeader("Content-Length", "0");
            responder.writeBody(QByteArray());
            return;
        case Mode::NoResults:
            // An empty search has a marker element of its own, which tells it apart from the
            // drifted page, where a parser finds no hits either.
            html("<html><body><div class=\"serp__results\"><div id=\"links\" class=\"results\">"
                 "<div class=\"no-results\">No  results.</div></div></div></body></html>",
                 QHttpServerResponder::StatusCode::Ok);
            return;
        case Mode::Drifted:
            // Keeps the result box but not the title classes that page() writes, so a parser
            // looking for result__a meets a box without a title, under status 200.
            html("<html><body><div class=\"result\"><span class=\"title-v2\"><a href=\"https://a.example\">A</a></span></div>"
                 "</body></html>",
                 QHttpServerResponder::StatusCode::Ok);
            return;
        case Mode::Results:
            html(page(offset, query), QHttpServerResponder::StatusCode::Ok);
            return;
        }
    });
}

// Numbers start at 1. host is a pattern whose %1 takes the number: with site%1.example the third
// hit lies on site3.example. Titles and snippets are ready HTML, as page() inserts them without
// escaping.
QList<EngineFixtureHit> FakeSearchEngine::numberedHits(int count, const QString& host)
{
    QList<EngineFixtureHit> hits;
    for (int i = 1; i <= count; ++i)
        hits.append({QStringLiteral("Title %1").arg(i), QStringLiteral("https://%1/page").arg(host.arg(i)),
                     QStringLiteral("Snippet <b>%1</b>").arg(i)});
    return hits;
}

// Gives an address as an href value, direct or wrapped in the engine's redirect. In the wrapped
// form the target is percent-encoded, so an & in it becomes %26 and cannot end the uddg value
// early.
QString FakeSearchEngine::href(const QString& url) const
{
    if (!wrapped_)
        return attr(url);
    return QStringLiteral("//duckduckgo.com/l/?uddg=") + QString::fromLatin1(QUrl::toPercentEncoding(url)) + QStringLiteral("&amp;rut=9f8e7d");
}

// offset counts organic hits from zero. With 25 of them and a page size of 10, offset 20 shows the
// last five and a Previous form; 20 + 10 is not below 25, so there is no Next.
QByteArray FakeSearchEngine::page(int offset, const QString& query) const
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><title>%1 at DuckDuckGo</title></head><body>"
                                  "<div class=\"serp__results\"><div id=\"links\" class=\"results\">")
                       .arg(query.toHtmlEscaped());
    QList<EngineFixtureHit> organic;
    // Ads are written during this split, ahead of the organic hits, so they head each page and
    // count neither towards offset nor towards pageSize_.
    for (const EngineFixtureHit& hit : hits_) {
        if (hit.ad) {
            html += QStringLiteral("<div class=\"result results_links results_links_deep result--ad\"><div class=\"links_main\">"
                                   "<h2 class=\"result__title\"><a rel=\"nofollow\" class=\"result__a\" "
                                   "href=\"https://duckduckgo.com/y.js?ad_domain=%1&amp;ad_provider=bing\">%2</a></h2></div></div>")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(hit.url)), hit.title);
        } else {
            organic.append(hit);
        }
    }
    for (qsizetype i = offset; i < organic.size() && i < offset + pageSize_; ++i) {
        const EngineFixtureHit& hit = organic[i];
        // One arg() call with several arguments fills the markers in a single pass. In chained
        // calls the %3A and %2F of a wrapped href would be taken for the markers %3 and %2.
        html += QStringLiteral("<div class=\"result results_links results_links_deep web-result \">"
                               "<div class=\"links_main links_deep result__body\"><h2 class=\"result__title\">"
                               "<a rel=\"nofollow\" class=\"result__a\" href=\"%1\">%2</a></h2>"
                               "<div class=\"result__extras\"><div class=\"result__extras__url\">"
                               "<a class=\"result__url\" href=\"%1\">%3</a>"
                               "<span>&nbsp; &nbsp; 2025-06-23T00:00:00.0000000</span></div></div>")
                    .arg(href(hit.url), hit.title, QUrl(hit.url).host().toHtmlEscaped());
        // A hit without a snippet gets no snippet element, not an empty one.
        if (!hit.snippet.isEmpty())
            html += QStringLiteral("<a class=\"result__snippet\" href=\"%1\">%2</a>").arg(href(hit.url), hit.snippet);
        html += QStringLiteral("<div class=\"clear\"></div></div></div>");
    }
    // s is the offset of the page the button leads to, and dc is one more: with a page size of 10,
    // Next on offset 10 posts s = 20 and dc = 21.
    const auto form = [&](int s, const char* label) {
        return QStringLiteral("<div class=\"nav-link\"><form action=\"/html/\" method=\"post\">"
                              "<input type=\"submit\" class='btn btn--alt' value=\"%1\" />"
                              "<input type=\"hidden\" name=\"q\" value=\"%2\" /><input type=\"hidden\" name=\"s\" value=\"%3\" />"
                              "<input type=\"hidden\" name=\"nextParams\" value=\"\" /><input type=\"hidden\" name=\"v\" value=\"l\" />"
                              "<input type=\"hidden\" name=\"o\" value=\"json\" /><input type=\"hidden\" name=\"dc\" value=\"%4\" />"
                              "<input type=\"hidden\" name=\"api\" value=\"d.js\" /><input type=\"hidden\" name=\"vqd\" value=\"4-1672\" />"
                              "<input name=\"kl\" value=\"wt-wt\" type=\"hidden\" /></form></div>")
            .arg(QLatin1String(label), attr(query))
            .arg(s)
            .arg(s + 1);
    };
    // Clamped, so that an offset of 5 with a page size of 10 leads back to 0 and not to -5.
    if (offset > 0)
        html += form(std::max(0, offset - pageSize_), "Previous");
    if (offset + pageSize_ < organic.size())
        html += form(offset + pageSize_, "Next");
    html += QStringLiteral("</div></div></body></html>");
    return html.toUtf8();
}

} // namespace vantorel::testing
