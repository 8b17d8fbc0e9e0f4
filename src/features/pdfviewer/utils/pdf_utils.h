#pragma once

#include "core/ordered_json.h"
#include "platform/file_dialogs/picked_file.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::pdfviewer {

// A picked PDF turned into text by the document-parse API, through the one
// document-parse client, with the PDF importer's file part and log lines.
class PdfUtils {
public:
    // The parse result; raises what the client raises (no key, a time-out,
    // "Upstage API 호출 실패: <status>", an answer that is no JSON object), and
    // "파일 데이터를 읽을 수 없습니다" before any request for a file with neither
    // bytes nor a path. The file always goes as "document.pdf", "application/pdf".
    static QCoro::Task<OrderedJson> callUpstageDocumentParse(backend::BackendClient& client, platform::PickedFile file);

    // The result's text (charts, figures and footers left out); none without any.
    static std::optional<QString> extractTextFromAnalysisResult(const OrderedJson& result);
    // The line logged when text remains: "✅ elements 필터링 완료: <n>개 중 <skipped>개 차트 제외".
    static QString filterSummary(const OrderedJson& result);
};

} // namespace vantorel::pdfviewer
