#pragma once

#include "common/knowledge/document_parse_client.h"
#include "core/error.h"
#include "core/ordered_json.h"
#include "platform/file_dialogs/picked_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::common::knowledge {
class SpaceVectorStoreService;
}

namespace vantorel::command {

class SpacesRepository;

// A content run the user cancelled: it stops at its next step.
class RunCancelled : public Error {
public:
    RunCancelled() : Error(QStringLiteral("cancelled"), QStringLiteral("cancelled")) {}
};

// Brings a picked file into one space: its text (spreadsheets from the
// spreadsheet service, other documents from the document-parse API), the file
// in the space's folder "<storage id>/<file id>" of the bucket "space_files",
// the text vectorised and the item recorded in space_files, every write
// through `spaces`. Without a vector store service (the edit dialog) every
// document is recorded as "error".
class SupabaseDocumentProcessor {
public:
    SupabaseDocumentProcessor(std::shared_ptr<SpacesRepository> spaces, common::knowledge::DocumentParseClient parser,
                              QString storageId, std::shared_ptr<common::knowledge::SpaceVectorStoreService> vectorStore,
                              QString spreadsheetServiceBaseUrl);

    using Status = std::function<void(const QString&)>;
    // The whole road; returns the file id. The file is uploaded once: when a
    // step fails, its row says "error" (the one row of the item, inserted
    // when there is none yet). Throws when even that cannot be recorded.
    QCoro::Task<QString> processDocumentWithUpstage(platform::PickedFile file, Status onStatus, QString spaceId);
    // Stores the file; throws "파일 업로드 실패: …".
    QCoro::Task<QString> uploadFileToStorage(platform::PickedFile file);

    static QString getFileId(quint32 nameHash);
    static bool isDocumentFile(const platform::PickedFile& file);
    static bool isExcelFile(const platform::PickedFile& file);
    // The spreadsheet rows of the type table; "application/octet-stream" for the rest.
    static QByteArray excelContentTypeFor(const QString& extension);

    // The parse result; throws as DocumentParseClient::parse, logged once.
    QCoro::Task<OrderedJson> callUpstageDocumentParse(platform::PickedFile file);
    // extracted_text of a successful answer (none when it has none); throws
    // the answer's error, "알 수 없는 오류가 발생했습니다." or "Excel Parser API 오류
    // (<status>): <error or reason>", logged once.
    QCoro::Task<std::optional<QString>> callExcelParserService(platform::PickedFile file);

    // Whether the caller's run was cancelled; checked before every step. A
    // cancelled road throws RunCancelled and records nothing further.
    std::function<bool()> cancelled;

    // The document-parse client, with its start deadline (120 s).
    common::knowledge::DocumentParseClient& documentParser() { return parser_; }
    // The spreadsheet answer must start within this time.
    std::chrono::milliseconds spreadsheetStartTimeout{std::chrono::seconds(60)};

private:
    QCoro::Task<std::optional<QString>> extractText(platform::PickedFile file, const Status& onStatus);
    QCoro::Task<> insertRow(QString fileId, QString spaceId, platform::PickedFile file, QString status);
    QCoro::Task<> setStatus(QString fileId, QString spaceId, QString status);
    void checkCancelled() const;

    std::shared_ptr<SpacesRepository> spaces_;
    common::knowledge::DocumentParseClient parser_;
    QString storageId_;
    std::shared_ptr<common::knowledge::SpaceVectorStoreService> vectorStore_;
    QString spreadsheetBase_;
};

} // namespace vantorel::command
