#pragma once

#include "common/services/environment.h"
#include "core/ordered_json.h"
#include "core/secret.h"
#include "platform/file_dialogs/picked_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::common::knowledge {

// The document-parse API (UPSTAGE_BASE_URL of `environment`, read at every
// call, + "/v1/document-ai/document-parse"):
// one multipart POST with the file part "document" and the fields "ocr",
// "base64_encoding", "model" and "output_formats", under a key fetched from
// the backend function "get-upstage-key" at every call. The new-space flow,
// the edit dialog and the PDF importer send through it, each with its own
// file part name and type and its own log lines.
class DocumentParseClient {
public:
    // `environment` is the window's (common::environmentProvider); by default
    // the process environment alone.
    explicit DocumentParseClient(backend::BackendClient& client, Environment environment = {});

    // The file part as sent: "document.<extension>" and its type, unless a caller fixes them.
    struct Upload {
        QString fileName;
        QByteArray contentType;
    };
    static Upload uploadFor(const platform::PickedFile& file);
    // By lower-cased extension; "application/octet-stream" for one it does not know.
    static QByteArray contentTypeFor(const QString& extension);

    // The key, or none when the function gives none or fails (logged as
    // "Failed to get Upstage API key: " + the error, never the key).
    QCoro::Task<std::optional<Secret>> getUpstageApiKey() const;

    // The parse result, a JSON object. Throws vantorel::Error: "Upstage API key
    // not available"; a time-out when the answer has not started within
    // `startTimeout`; a transport failure; an HttpCallError "Upstage API 호출 실패:
    // <status>" for another status than 200 (its body without the key); a body
    // that is no JSON object in UTF-8 nor in the charset its content type names.
    // A file with neither bytes nor a path goes without a file part.
    QCoro::Task<OrderedJson> parse(platform::PickedFile file, Upload upload) const;

    // The text of a result: every element but charts, figures and footers, as
    // "(page: <page>) " + its trimmed markdown (else its trimmed text), one
    // blank line between two; none without "elements" or when nothing is left.
    static std::optional<QString> extractTextFromAnalysisResult(const OrderedJson& result);
    // How many elements of a result are charts, figures or footers.
    static int skippedElementCount(const OrderedJson& result);

    // The answer must start within this time; its body then takes as long as it takes.
    std::chrono::milliseconds startTimeout{std::chrono::seconds(120)};

private:
    backend::BackendClient& client_;
    Environment environment_;
};

} // namespace vantorel::common::knowledge
