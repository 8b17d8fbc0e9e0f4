// Downloading one page for extraction: http and https only, a time limit, a
// redirect limit and a size cap, so that no local file or endless body reaches
// the text that goes on to outside models.
#include "common/web_search/web_page_extractor.h"
#include "common/web_search/web_search_service.h"


namespace vantorel::common::web {

namespace {
constexpr int kMaxRedirects = 5;
}

std::chrono::milliseconds& WebSearchService::pageDeadline()
{
    static std::chrono::milliseconds deadline{std::chrono::seconds(15)};
    return deadline;
}

qint64 WebSearchService::maxPageBytes() { return 10 * 1024 * 1024; }

QCoro::Task<WebPageContent> WebSearchService::extractWebPageContent(QString url)
{
    if (url.isEmpty())
        throw WebSearchException(QStringLiteral("URL이 비어있습니다"));
    try {
        const QUrl address(url);
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || address.host().isEmpty())
            throw Error(QStringLiteral("http 또는 https 주소만 가져올 수 있습니다: ") + withoutUserInfo(url), QStringLiteral("scheme"));
        platform::HttpCallRequest request;
        request.method = "GET";
        request.url = address;
        request.maxRedirects = kMaxRedirects;
        request.maxBodyBytes = maxPageBytes();
        request.readErrorBody = false;
        const platform::HttpResult result =
            co_await sendOnce(request, pageDeadline(), QStringLiteral("페이지 응답 시간 초과"), [](int status, const QByteArray&) {
                return QStringLiteral("HTTP %1: 페이지를 불러올 수 없습니다").arg(status);
            });
        co_return extractPageContent(url, decodePage(result.body, result.head.header("content-type")));
    } catch (const std::exception& e) {
        throw WebSearchException(QStringLiteral("웹페이지 내용 추출 실패: ") + withoutUserInfo(printedError(e)));
    }
}

} // namespace vantorel::common::web
