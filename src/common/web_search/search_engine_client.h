#pragma once

#include "core/async/pacer.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace vantorel::common::web {

// One hit of the search engine's result page.
struct EngineHit {
    QString title;
    QString url;
    QString snippet;
    bool operator==(const EngineHit&) const = default;
};

// One result page read: its hits and the hidden fields of its "Next" form.
struct EnginePage {
    QList<EngineHit> hits;
    std::optional<QList<std::pair<QString, QString>>> next;
};

// The text search of the engine's HTML result pages: the query is posted to
// "<base>/html/" (worldwide region) and each page's "Next" form posted back
// until enough hits are read or no page follows. A challenge page, 202, 403,
// 429 or a redirect fails as "blocked". Requests are paced, one per interval,
// over all searches of the client.
class SearchEngineClient {
public:
    // `proxy` of type NoProxy: direct connections.
    SearchEngineClient(QString baseUrl, QNetworkProxy proxy);
    ~SearchEngineClient();
    SearchEngineClient(const SearchEngineClient&) = delete;
    SearchEngineClient& operator=(const SearchEngineClient&) = delete;

    QCoro::Task<QList<EngineHit>> text(QString query, int maxResults);

    bool usesProxy() const { return proxy_.type() != QNetworkProxy::NoProxy; }
    const QNetworkProxy& proxy() const { return proxy_; }

    // The pacing of clients built after a change (one second; tests shorten it).
    static std::chrono::milliseconds& pacing();

    // Reads one result page; throws vantorel::Error for a challenge page or a
    // layout it cannot read. A "no results" page has no hits and no next form.
    static EnginePage parsePage(const QString& html);
    // The address a result link points to: a wrapped ("/l/?uddg=") link
    // unwrapped, a scheme-relative one made https; empty for anything but an
    // http(s) page outside the engine (ads, internal links, javascript:).
    static QString targetOf(const QString& href);

private:
    QCoro::Task<QString> post(QList<std::pair<QString, QString>> fields);

    QString baseUrl_;
    QNetworkProxy proxy_;
    QNetworkAccessManager* network_;
    async::Pacer pacer_;
};

} // namespace vantorel::common::web
