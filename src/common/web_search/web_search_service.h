#pragma once

#include "common/web_search/search_engine_client.h"
#include "common/web_search/web_search_types.h"
#include "core/secret.h"
#include "platform/http/http_call.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkProxy>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::common::web {

// The proxy credentials as the backend function or the environment give them.
struct ProxyConfig {
    std::optional<Secret> auth;       // "user:password"
    std::optional<QString> endpoint;  // "host:port", with or without "http://"
};

// Web search and page extraction. Any view may make its own instance over
// its window's container, which gives the settings (the engine's and the
// hosted search's addresses) and the backend client (the proxy's
// credentials); the engine client and the hosted search's endpoint are built
// once per process and shared. Searching asks the engine (through the proxy
// when credentials can be had), drops blocked sites and keeps at most 30
// hits; when the engine fails or nothing is left, the hosted search service
// answers instead.
class WebSearchService {
public:
    explicit WebSearchService(state::ProviderContainer& container);

    // 0 to 30 hits. Fails with WebSearchException only when the fall-back fails.
    QCoro::Task<QList<WebSearchResult>> performWebSearch(QString query);

    // One page downloaded and its title, main text and Markdown extracted.
    QCoro::Task<WebPageContent> extractWebPageContent(QString url);

    static WebSearchResult fromSearchResult(const EngineHit& hit);

    const QStringList& blockedDomains() const { return blockedDomains_; }
    const QStringList& blockedPatterns() const { return blockedPatterns_; }

    // The engine client's proxy: "http://" + auth + "@" + endpoint, the first
    // "http://" inside the endpoint removed; none when a value is missing.
    static std::optional<QNetworkProxy> proxyFor(const ProxyConfig& config);
    // Text as it may be printed: the user information of every address in it removed.
    static QString withoutUserInfo(const QString& text);

    // The process-wide state, forgotten (tests).
    static void resetProcessState();
    // The engine client of the process, once a search has built it.
    static std::shared_ptr<SearchEngineClient> engineClient();
    // The time the hosted search has to answer (30 s; tests shorten it).
    static std::chrono::milliseconds& fallbackDeadline();
    // Time limit and size cap of a page download.
    static std::chrono::milliseconds& pageDeadline();
    static qint64 maxPageBytes();

private:
    QCoro::Task<std::shared_ptr<SearchEngineClient>> createSearchInstance();
    QCoro::Task<ProxyConfig> getIpRoyalProxyConfig();
    static bool isBlacklisted(const QString& url, const QStringList& domains, const QStringList& patterns);
    QCoro::Task<QList<WebSearchResult>> fallbackWebSearch(QString query);
    QUrl resolveSearchEndpoint();
    // One try with the whole answer due within `deadline`; a status other
    // than 200 throws WebSearchException(statusText(status, body)).
    static QCoro::Task<platform::HttpResult> sendOnce(platform::HttpCallRequest request, std::chrono::milliseconds deadline,
                                                      QString timeoutText, std::function<QString(int, const QByteArray&)> statusText);

    state::ProviderContainer* container_;
    QStringList blockedDomains_;
    QStringList blockedPatterns_;
};

} // namespace vantorel::common::web
