/*
 * Wraps the shared document-parse client for the PDF importer: a picked file goes in, the parser's
 * JSON comes back, and a second call turns that JSON into text. The steps share no state, so the
 * caller keeps the result and passes it on itself. Logging is the main thing added here, and
 * errors reach the caller as they were raised.
 */
#include "features/pdfviewer/utils/pdf_utils.h"

#include "core/error.h"
#include "core/log.h"
#include "core/error_text.h"
#include "common/knowledge/document_parse_client.h"
#include "platform/http/http_call.h"

namespace vantorel::pdfviewer {

QCoro::Task<OrderedJson> PdfUtils::callUpstageDocumentParse(backend::BackendClient& client, platform::PickedFile file)
{
    std::exception_ptr failure;
    try {
        vlog::info("📤 Upstage API 요청 준비...");
        // Raised inside the try, so this error gets the same closing log line as a failed request.
        if (!file.bytes && !file.path)
            throw Error(QStringLiteral("파일 데이터를 읽을 수 없습니다"));
        vlog::info(file.bytes ? "📎 파일 첨부 완료 (bytes 방식, UTF-8 인코딩)" : "📎 파일 첨부 완료 (path 방식, UTF-8 인코딩)");
        const common::knowledge::DocumentParseClient parser(client);
        const common::knowledge::DocumentParseClient::Upload upload{QStringLiteral("document.pdf"), "application/pdf"};
        vlog::info("🚀 API 요청 전송 중...");
        const OrderedJson result = co_await parser.parse(std::move(file), upload);
        vlog::info("📥 API 응답 수신");
        vlog::info("📊 응답 상태 코드: ", 200);
        vlog::info("✅ Upstage API 호출 성공!");
        if (const OrderedJson* elements = result.find(u"elements"); elements && elements->isArray())
            vlog::info("📄 추출된 요소 수: ", elements->elements().size());
        co_return result;
    } catch (const platform::HttpCallError& e) {
        // A status answer: its code and the size of its body go to the console first.
        if (e.kind() == platform::HttpCallError::Kind::Status) {
            vlog::error("❌ API 오류 응답:");
            vlog::error("📊 상태 코드: ", e.status());
            vlog::error("📄 응답 내용: ", e.body().size(), " bytes");
        }
        // Held and raised again below, so both handlers share one log line and the exception keeps
        // its type.
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("❌ Upstage API 호출 중 오류: ", errorText(failure));
    std::rethrow_exception(failure);
}

std::optional<QString> PdfUtils::extractTextFromAnalysisResult(const OrderedJson& result)
{
    std::optional<QString> text = common::knowledge::DocumentParseClient::extractTextFromAnalysisResult(result);
    if (text)
        vlog::info(filterSummary(result));
    return text;
}

QString PdfUtils::filterSummary(const OrderedJson& result)
{
    const OrderedJson* elements = result.find(u"elements");
    // Missing or non-array elements count as 0. With 12 elements and 3 skipped the line reads "12개
    // 중 3개".
    const qsizetype total = elements && elements->isArray() ? elements->elements().size() : 0;
    return QStringLiteral("✅ elements 필터링 완료: %1개 중 %2개 차트 제외")
        .arg(total)
        .arg(common::knowledge::DocumentParseClient::skippedElementCount(result));
}

} // namespace vantorel::pdfviewer
