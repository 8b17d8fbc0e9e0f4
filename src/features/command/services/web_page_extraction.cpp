/*
 * Fetches the picked web pages one at a time and adds each to the shared list of chosen pages,
 * collecting failures by address. One page's failure does not end the run; the disappearance of
 * the owner does, and then the result is empty. Because the owner can vanish during a fetch, it is
 * tested again before the container is next touched.
 */
#include "features/command/services/web_page_extraction.h"

#include "common/web_search/web_search_service.h"
#include "core/log.h"
#include "core/state/provider_container.h"

#include <QSet>
#include <optional>

namespace vantorel::command {

namespace web = common::web;

namespace {

// An address can fail twice in one run when the results list it twice, since failed addresses are
// not added to the set of known ones.
void record(ExtractionFailures& failures, const QString& url, const QString& reason)
{
    for (ExtractionFailure& failure : failures) {
        if (failure.url == url) {
            failure.reason = reason;
            return;
        }
    }
    failures.append({url, reason});
}

} // namespace

// The first matching test wins, so the order decides mixed texts: one holding both "timeout" and
// "404" is reported as a time-out. Text that matches nothing gets the unknown-error reason.
QString classifyExtractionFailure(const QString& errorText)
{
    if (errorText.contains(QStringLiteral("iframe 또는 JavaScript")))
        return QStringLiteral("iframe 또는 JavaScript를 사용하는 페이지입니다");
    if (errorText.contains(QStringLiteral("직접 접근할 수 없습니다")))
        return QStringLiteral("직접 접근할 수 없는 페이지입니다");
    // The page reader words its own time-out in Korean.
    if (errorText.contains(QLatin1String("timeout")) || errorText.contains(QStringLiteral("시간 초과")))
        return QStringLiteral("페이지 로딩 시간 초과");
    if (errorText.contains(QLatin1String("404")))
        return QStringLiteral("페이지를 찾을 수 없습니다");
    return QStringLiteral("알 수 없는 오류");
}

QCoro::Task<ExtractionFailures> extractAndAddWebContents(state::ProviderContainer& container,
                                                          QList<web::WebResultEntry> results, QPointer<QObject> owner)
{
    vlog::info("🔄 _extractAndAddWebContents 시작: ", results.size(), "개 결과 처리");
    if (!owner) {
        vlog::info("⚠️ 위젯이 이미 dispose됨 - 추출 중단");
        co_return {};
    }
    web::WebSearchService service(container);
    // A snapshot taken once; pages added during this run do not enter it.
    QSet<QString> existing;
    for (const web::WebPageContent& page : *container.read(web::webContentProvider))
        existing.insert(page.url);
    vlog::info("📋 기존 URL 개수: ", existing.size());
    ExtractionFailures failures;
    for (const web::WebResultEntry& result : results) {
        if (!owner) {
            vlog::info("⚠️ 위젯이 dispose됨 - 추출 중단");
            co_return {};
        }
        // A result entry without a value yields an empty address and is skipped below.
        const QString url = result ? result->url : QString();
        vlog::info("🌐 처리 중인 URL: ", url);
        if (url.isEmpty() || existing.contains(url)) {
            vlog::info("⏭️ URL 스킵됨 (비어있음 또는 이미 존재): ", url);
            continue;
        }
        // Filled by either catch block, so both kinds of exception reach the same logging and
        // recording code after the try.
        std::optional<QString> failure;
        try {
            vlog::info("📥 웹 콘텐츠 추출 시작: ", url);
            const web::WebPageContent page = co_await service.extractWebPageContent(url);
            // The fetch may have suspended for long enough for the owner to go, so this comes
            // before the page is added.
            if (!owner) {
                vlog::info("⚠️ 위젯이 dispose됨 - Provider 업데이트 중단");
                co_return {};
            }
            vlog::info("✅ 웹 콘텐츠 추출 성공: ", page.title);
            container.notifier(web::webContentProvider).addWebContent(page);
            vlog::info("💾 Provider에 콘텐츠 추가 완료");
        } catch (const std::exception& error) {
            failure = web::printedError(error);
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
        if (!failure)
            continue;
        vlog::error("❌ 웹 콘텐츠 추출 실패: ", url, ", 오류: ", *failure);
        record(failures, url, classifyExtractionFailure(*failure));
    }
    // Needed after the loop as well: when the last fetch throws, the check behind the await is
    // skipped, and the container is read just below.
    if (!owner)
        co_return {};
    vlog::info("🏁 최종 Provider 콘텐츠 개수: ", container.read(web::webContentProvider)->size());
    co_return failures;
}

} // namespace vantorel::command
