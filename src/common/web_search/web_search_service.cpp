/*
 * Answers a query with web hits from a search engine, or from a hosted search API when the engine
 * fails or leaves no usable hit. performWebSearch builds the engine client on first need, taking
 * proxy credentials from the backend or else from environment variables, then filters and caps the
 * hits. fallbackWebSearch posts the same query as JSON, applies the same block lists and cap, and
 * reports its errors as WebSearchException. The engine client and the resolved API address sit in
 * one process-wide state shared between instances, so changed settings reach them only after
 * resetProcessState.
 */
#include "common/web_search/web_search_service.h"

#include "backend/backend_client.h"
#include "backend/functions/functions_client.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "core/async/timeout.h"
#include "core/log.h"
#include "core/ordered_json.h"
#include "core/state/provider_container.h"
#include "platform/http/http_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace vantorel::common::web {

namespace {

// Both members start empty and are filled on first use: engine by performWebSearch, endpoint by
// resolveSearchEndpoint.
struct ProcessState {
    std::shared_ptr<SearchEngineClient> engine;
    std::optional<QUrl> endpoint;
};

ProcessState& processState()
{
    static ProcessState state;
    return state;
}

// Twice as many hits are requested as are kept: of 60, 30 may be blocked and the list still fills
// up to 30.
constexpr int kEngineResults = 60;
constexpr int kKept = 30;

QString engineBaseUrl(const Environment& environment)
{
    return environment.value(QStringLiteral("SEARCH_ENGINE_BASE_URL"), QStringLiteral("https://html.duckduckgo.com"));
}

std::optional<QString> environment(const char* key)
{
    const QString value = qEnvironmentVariable(key);
    // qEnvironmentVariable gives an empty string for an unset variable too, so this test is what
    // tells unset from set but empty.
    if (!qEnvironmentVariableIsSet(key))
        return std::nullopt;
    return value;
}

} // namespace

// The container is held by plain pointer and must outlive the service and the searches still
// running on it.
WebSearchService::WebSearchService(state::ProviderContainer& container)
    : container_(&container), blockedDomains_{QStringLiteral("msn.com"), QStringLiteral("www.msn.com"), QStringLiteral("youtube.com"),
                      QStringLiteral("www.youtube.com"), QStringLiteral("m.youtube.com"), QStringLiteral("youtu.be")}
{
}

WebSearchResult WebSearchService::fromSearchResult(const EngineHit& hit) { return {hit.title, hit.url, hit.snippet}; }

// Drops the engine and the endpoint together. A search already under way keeps its client through
// its own shared_ptr.
void WebSearchService::resetProcessState() { processState() = {}; }
std::shared_ptr<SearchEngineClient> WebSearchService::engineClient() { return processState().engine; }

std::chrono::milliseconds& WebSearchService::fallbackDeadline()
{
    static std::chrono::milliseconds deadline{std::chrono::seconds(30)};
    return deadline;
}

QString WebSearchService::withoutUserInfo(const QString& text)
{
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s@]*@"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    return out;
}

std::optional<QNetworkProxy> WebSearchService::proxyFor(const ProxyConfig& config)
{
    if (!config.auth || !config.endpoint)
        return std::nullopt;
    QString endpoint = *config.endpoint;
    const qsizetype scheme = endpoint.indexOf(QLatin1String("http://"));
    if (scheme >= 0)
        endpoint.remove(scheme, 7);
    const QUrl address(QStringLiteral("http://") + config.auth->reveal() + QLatin1Char('@') + endpoint);
    // Throwing here, instead of returning no proxy, keeps a malformed address from turning into a
    // direct connection; performWebSearch catches the error and uses the fall-back.
    if (!address.isValid() || address.host().isEmpty())
        throw Error(QStringLiteral("The proxy address is not valid"), QStringLiteral("proxy"));
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, address.host(), quint16(address.port(80)));
    // Decoded because auth was parsed as part of a URL: a password written "p%40ss" is set as
    // "p@ss". The port above is 80 when the endpoint names none.
    proxy.setUser(address.userName(QUrl::FullyDecoded));
    proxy.setPassword(address.password(QUrl::FullyDecoded));
    return proxy;
}

// The backend's pair counts only when both values are strings. An error there is logged and not
// passed on; after it, or after an incomplete answer, PROXY_AUTH and PROXY_ENDPOINT are read
// instead. Either may be absent, which proxyFor takes as no proxy.
QCoro::Task<ProxyConfig> WebSearchService::getIpRoyalProxyConfig()
{
    try {
        const backend::FunctionResponse response =
            co_await backendClient(*container_).functions().invoke(QStringLiteral("get-iproyal-proxy"));
        const QJsonObject answer = response.json().toObject();
        const QJsonValue auth = answer.value(QStringLiteral("proxyAuth"));
        const QJsonValue endpoint = answer.value(QStringLiteral("proxyEndpoint"));
        if (auth.isString() && endpoint.isString())
            co_return ProxyConfig{Secret(auth.toString()), endpoint.toString()};
    } catch (const std::exception& e) {
        vlog::warn("Failed to get IpRoyal proxy config: ", withoutUserInfo(printedError(e)));
    }
    ProxyConfig config;
    if (const auto auth = environment("PROXY_AUTH"))
        config.auth = Secret(*auth);
    config.endpoint = environment("PROXY_ENDPOINT");
    co_return config;
}

QCoro::Task<std::shared_ptr<SearchEngineClient>> WebSearchService::createSearchInstance()
{
    const ProxyConfig config = co_await getIpRoyalProxyConfig();
    const std::optional<QNetworkProxy> proxy = proxyFor(config);
    const QString base = engineBaseUrl(container_->read(environmentProvider));
    if (!proxy) {
        vlog::info("⚠️ DuckDuckGoSearch without proxy");
        // NoProxy asks Qt for a direct connection, unlike DefaultProxy, which would follow the
        // application's proxy setting.
        co_return std::make_shared<SearchEngineClient>(base, QNetworkProxy(QNetworkProxy::NoProxy));
    }
    vlog::info("🌐 DuckDuckGoSearch with proxy");
    co_return std::make_shared<SearchEngineClient>(base, *proxy);
}

// Both sides are lower-cased, so case does not matter, and the first match ends the search. An
// empty entry must not enter either list: every address contains the empty string.
bool WebSearchService::isBlacklisted(const QString& url, const QStringList& domains, const QStringList& patterns)
{
    const QString low = url.toLower();
    for (const QString& domain : domains) {
        if (low.contains(domain.toLower())) {
            vlog::info("🚫 도메인 블랙리스트 필터링: ", url, " (도메인: ", domain, ")");
            return true;
        }
    }
    for (const QString& pattern : patterns) {
        if (low.contains(pattern.toLower())) {
            vlog::info("🚫 패턴 블랙리스트 필터링: ", url, " (패턴: ", pattern, ")");
            return true;
        }
    }
    return false;
}

QCoro::Task<QList<WebSearchResult>> WebSearchService::performWebSearch(QString query)
{
    QList<WebSearchResult> kept;
    // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the
    // fall-back is awaited after it.
    bool failed = false;
    try {
        if (!processState().engine)
            processState().engine = co_await createSearchInstance();
        // This copy keeps the client alive across the co_await below, even if resetProcessState
        // clears the shared one meanwhile.
        const std::shared_ptr<SearchEngineClient> engine = processState().engine;
        const QList<EngineHit> hits = co_await engine->text(query, kEngineResults);
        for (const EngineHit& hit : hits) {
            if (kept.size() >= kKept)
                break;
            if (!isBlacklisted(hit.url, blockedDomains_, blockedPatterns_))
                kept.append(fromSearchResult(hit));
        }
        vlog::info("🔍 DuckDuckGo 검색 결과: ", hits.size(), "개 중 ", kept.size(), "개 선택");
        vlog::info("🚫 블랙리스트 도메인: ", blockedDomains_.join(QStringLiteral(", ")));
        vlog::info("🚫 블랙리스트 패턴: ", blockedPatterns_.join(QStringLiteral(", ")));
    } catch (const std::exception& e) {
        vlog::warn("DuckDuckGo 검색 실패: ", withoutUserInfo(printedError(e)));
        failed = true;
    }
    if (failed)
        co_return co_await fallbackWebSearch(query);
    if (!kept.isEmpty())
        co_return kept;
    vlog::info("DuckDuckGo 결과가 비어 fallback 실행");
    co_return co_await fallbackWebSearch(query);
}

// The deadline goes into the request's own timeouts and also to withTimeout, which bounds the call
// as a whole. The status test is exact, so another success code such as 204 throws too.
QCoro::Task<platform::HttpResult> WebSearchService::sendOnce(platform::HttpCallRequest request, std::chrono::milliseconds deadline,
                                                            QString timeoutText, std::function<QString(int, const QByteArray&)> statusText)
{
    request.timeouts = platform::HttpTimeouts{deadline, deadline};
    platform::HttpResult result =
        co_await async::withTimeout(platform::sendHttpOnce(platform::outsideNetwork(), request), deadline, timeoutText);
    if (result.head.status != 200)
        throw WebSearchException(statusText(result.head.status, result.body));
    co_return result;
}

QUrl WebSearchService::resolveSearchEndpoint()
{
    // The stored endpoint wins over the setting. It is written only after the checks below, so an
    // address that fails them is read afresh on the next call.
    if (processState().endpoint)
        return *processState().endpoint;
    const QString base = container_->read(environmentProvider).value(QStringLiteral("WEB_SEARCH_API_URL"), QString());
    QUrl url(base, QUrl::StrictMode);
    QString problem;
    if (!url.isValid())
        problem = url.errorString();
    else if (url.scheme().isEmpty())
        problem = QStringLiteral("scheme missing");
    if (!problem.isEmpty())
        throw WebSearchException(QStringLiteral("WEB_SEARCH_API_URL이 올바르지 않습니다: ") + problem);
    if (url.path().isEmpty() || url.path() == QLatin1String("/"))
        url.setPath(QStringLiteral("/search"));
    processState().endpoint = url;
    return url;
}

QCoro::Task<QList<WebSearchResult>> WebSearchService::fallbackWebSearch(QString query)
{
    // Resolved outside the try block, so a bad setting reaches the caller with its own message,
    // without the prefix added in the handler below.
    const QUrl endpoint = resolveSearchEndpoint();
    try {
        platform::HttpCallRequest request;
        request.method = "POST";
        request.url = endpoint;
        request.headers = {{"content-type", "application/json"}};
        request.body = json::OrderedJson::object({{QStringLiteral("query"), query}, {QStringLiteral("max_results"), kEngineResults}}).toJson();
        const platform::HttpResult result =
            co_await sendOnce(request, fallbackDeadline(), QStringLiteral("검색 API 응답 시간 초과"), [](int status, const QByteArray& body) {
                return QStringLiteral("검색 API 호출 실패 (HTTP %1): ").arg(status) + QString::fromUtf8(body);
            });
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(result.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw Error(QStringLiteral("검색 API 응답이 JSON 객체가 아닙니다"), QStringLiteral("format"));
        const QJsonValue list = document.object().value(QStringLiteral("results"));
        // A missing "results" passes and gives an empty list, since toArray() on an undefined
        // value is empty. A null or any other non-array value is an error.
        if (!list.isUndefined() && !list.isArray())
            throw Error(QStringLiteral("검색 API 응답의 results가 목록이 아닙니다"), QStringLiteral("format"));
        QList<WebSearchResult> results;
        int objects = 0;
        for (const QJsonValue& entry : list.toArray()) {
            if (!entry.isObject())
                continue;
            ++objects;
            // Goes on without breaking off once 30 are kept, so that objects still counts the
            // remaining entries for the log line.
            if (results.size() >= kKept)
                continue;
            // fromJson throws on a malformed flag, and that one entry then fails the whole search;
            // entries after the thirtieth kept hit are not parsed.
            const WebSearchResult result = WebSearchResult::fromJson(entry.toObject());
            if (result.url.isEmpty() || isBlacklisted(result.url, blockedDomains_, blockedPatterns_))
                continue;
            results.append(result);
        }
        vlog::info("🔍 Fallback 검색 결과: ", objects, "개 중 ", results.size(), "개 선택");
        co_return results;
    } catch (const std::exception& e) {
        // printedError keeps the inner type's prefix. A status 500 with body "oops" gives "웹 검색
        // 실패: WebSearchException: 검색 API 호출 실패 (HTTP 500): oops", with any credentials in quoted
        // addresses removed.
        throw WebSearchException(QStringLiteral("웹 검색 실패: ") + withoutUserInfo(printedError(e)));
    }
}

} // namespace vantorel::common::web
