/*
 * Turns a picked file into a stored object, an item row and, when text was found, searchable
 * chunks. processDocumentWithUpstage drives the run: extract text, upload the bytes, insert a
 * "pending" row, hand the text to the vector store, set the row to "processed". Spreadsheets get
 * their text from the spreadsheet service, other files from the document parser. A failure along
 * the way still aims to leave the file stored with a row marked "error", while a cancelled run
 * throws and writes nothing more.
 */
#include "features/command/service/supabase_document_processor.h"

#include "common/knowledge/space_vector_store_service.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/command/models/space_model.h"
#include "features/command/repo/spaces_repository.h"
#include "platform/http/http_call.h"
#include "platform/http/multipart_form.h"

#include <QJsonObject>

namespace vantorel::command {

namespace knowledge = common::knowledge;

namespace {

// The callback is optional; an empty one is skipped.
void report(const SupabaseDocumentProcessor::Status& onStatus, const QString& text)
{
    if (onStatus)
        onStatus(text);
}

// The file's extension is lowered before the comparison, so "PDF" matches "pdf". The listed
// extensions must therefore be lower case and without a dot.
bool extensionIn(const platform::PickedFile& file, std::initializer_list<const char*> extensions)
{
    const QString lower = file.extension().toLower();
    for (const char* ext : extensions) {
        if (lower == QLatin1String(ext))
            return true;
    }
    return false;
}

} // namespace

SupabaseDocumentProcessor::SupabaseDocumentProcessor(std::shared_ptr<SpacesRepository> spaces,
                                                     knowledge::DocumentParseClient parser, QString storageId,
                                                     std::shared_ptr<knowledge::SpaceVectorStoreService> vectorStore,
                                                     QString spreadsheetServiceBaseUrl)
    : spaces_(std::move(spaces)), parser_(std::move(parser)), storageId_(std::move(storageId)),
      vectorStore_(std::move(vectorStore)), spreadsheetBase_(std::move(spreadsheetServiceBaseUrl))
{
}

QString SupabaseDocumentProcessor::getFileId(quint32 nameHash) { return uploadedFileId(nameHash); }

bool SupabaseDocumentProcessor::isDocumentFile(const platform::PickedFile& file)
{
    return extensionIn(file, {"pdf", "hwp", "hwpx", "doc", "docx", "txt", "ppt", "pptx", "xls", "xlsx"});
}

bool SupabaseDocumentProcessor::isExcelFile(const platform::PickedFile& file) { return extensionIn(file, {"xls", "xlsx"}); }

// Asks the parser's type table only for the two spreadsheet extensions; anything else is sent as
// plain bytes.
QByteArray SupabaseDocumentProcessor::excelContentTypeFor(const QString& extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("xls") || lower == QLatin1String("xlsx"))
        return knowledge::DocumentParseClient::contentTypeFor(lower);
    return "application/octet-stream";
}

QCoro::Task<QString> SupabaseDocumentProcessor::uploadFileToStorage(platform::PickedFile file)
{
    std::exception_ptr failure;
    try {
        const QString fileId = getFileId(textHash(file.name));
        vlog::info("📂 파일 ID 생성: ", fileId);
        // Two different failures are kept apart: a pick with neither bytes nor path, and one whose
        // content cannot be read. Both leave through the throw at the end, which puts the upload
        // prefix before the cause.
        if (!file.bytes && !file.path)
            throw Error(QStringLiteral("파일 데이터를 찾을 수 없습니다"));
        const std::optional<QByteArray> bytes = file.content();
        if (!bytes)
            throw Error(QStringLiteral("파일을 읽을 수 없습니다: ") + file.name);
        co_await spaces_->uploadFile(storageId_, fileId, *bytes);
        vlog::info("✅ 파일 업로드 성공: ", fileId);
        co_return fileId;
    } catch (...) {
        failure = std::current_exception();
    }
    throw Error(QStringLiteral("파일 업로드 실패: ") + messageOf(failure));
}

QCoro::Task<OrderedJson> SupabaseDocumentProcessor::callUpstageDocumentParse(platform::PickedFile file)
{
    std::exception_ptr failure;
    try {
        // Worked out before the call because the file is moved into parse(); within one argument
        // list the order of evaluation would not be fixed.
        const knowledge::DocumentParseClient::Upload upload = knowledge::DocumentParseClient::uploadFor(file);
        co_return co_await parser_.parse(std::move(file), upload);
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("Upstage API 호출 중 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QString>> SupabaseDocumentProcessor::callExcelParserService(platform::PickedFile file)
{
    std::exception_ptr failure;
    try {
        platform::HttpCallRequest call;
        call.url = platform::joinUrl(spreadsheetBase_, QStringLiteral("/parse/text-only"));
        call.headers = {{"Accept", "application/json"}};
        // Name and type are taken while the file is intact, since it is moved into the form below.
        const QString fileName = file.name;
        const QByteArray type = excelContentTypeFor(file.extension());
        call.multipart = platform::multipartForm(platform::FormFilePart{"file", fileName, type, std::move(file)}, {});
        call.timeouts = platform::HttpTimeouts{spreadsheetStartTimeout, std::chrono::milliseconds(0)};
        const platform::HttpResult reply = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(call));
        const int status = reply.head.status;
        // The body is parsed before the status is checked so that the service's own error text can
        // go into the message. A 500 with error "bad sheet" ends in "(500): bad sheet"; without
        // that text the standard reason phrase is used.
        const OrderedJson answer = OrderedJson::fromJsonText(reply.body);
        const OrderedJson* error = answer.find(u"error");
        const bool hasError = error && error->isString();
        if (status != 200)
            throw Error(QStringLiteral("Excel Parser API 오류 (%1): %2")
                            .arg(status)
                            .arg(hasError ? error->toString() : platform::reasonPhrase(status)));
        const OrderedJson* success = answer.find(u"success");
        // A 200 reply is not enough: "success" must be the boolean true. If it is missing, false
        // or of another type, the reply counts as a failure.
        if (!success || !success->isBool() || !success->toBool())
            throw Error(hasError ? error->toString() : QStringLiteral("알 수 없는 오류가 발생했습니다."));
        const OrderedJson* text = answer.find(u"extracted_text");
        if (text && text->isString())
            co_return text->toString();
        // Success without text is no error here; the caller sees none and records the item with
        // status "error".
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    vlog::error("Excel Parser API 호출 중 오류: ", messageOf(failure));
    std::rethrow_exception(failure);
}

// The callback is held by reference across the awaits, so it must live until the task ends;
// processDocumentWithUpstage guarantees this with its own copy.
QCoro::Task<std::optional<QString>> SupabaseDocumentProcessor::extractText(platform::PickedFile file, const Status& onStatus)
{
    if (isExcelFile(file)) {
        report(onStatus, QStringLiteral("Excel 파일 텍스트 추출 중... - ") + file.name);
        co_return co_await callExcelParserService(std::move(file));
    }
    report(onStatus, QStringLiteral("문서 텍스트 추출 중... - ") + file.name);
    const OrderedJson result = co_await callUpstageDocumentParse(std::move(file));
    co_return knowledge::DocumentParseClient::extractTextFromAnalysisResult(result);
}

QCoro::Task<> SupabaseDocumentProcessor::insertRow(QString fileId, QString spaceId, platform::PickedFile file, QString status)
{
    co_await spaces_->insertSpaceFile(SpacesRepository::spaceFileRow(fileId, spaceId, file.name, file.extension(), status));
}

QCoro::Task<> SupabaseDocumentProcessor::setStatus(QString fileId, QString spaceId, QString status)
{
    co_await spaces_->setFileStatus(spaceId, fileId, status);
}

// Stops the run by throwing, so it works from inside the progress callback as well as between
// steps.
void SupabaseDocumentProcessor::checkCancelled() const
{
    if (cancelled && cancelled())
        throw RunCancelled();
}

QCoro::Task<QString> SupabaseDocumentProcessor::processDocumentWithUpstage(platform::PickedFile file, Status onStatus, QString spaceId)
{
    std::optional<QString> fileId;
    bool rowInserted = false;
    std::exception_ptr failure;
    try {
        checkCancelled();
        // Passes a copy, because the upload and the row still need the file afterwards.
        const std::optional<QString> text = co_await extractText(file, onStatus);
        checkCancelled();
        report(onStatus, QStringLiteral("Storage 업로드 중... - ") + file.name);
        fileId = co_await uploadFileToStorage(file);
        checkCancelled();
        const QString pending = QStringLiteral("pending");
        const QString errorStatus = QStringLiteral("error");
        // Without text or a vector store there is nothing to embed. The file stays stored, its row
        // gets "error", and the id is returned as usual.
        if (text && !text->isEmpty() && vectorStore_) {
            co_await insertRow(*fileId, spaceId, file, pending);
            // Tells the failure path below that a row exists, so it updates the status and does
            // not insert a second row.
            rowInserted = true;
            checkCancelled();
            report(onStatus, QStringLiteral("문서 임베딩 생성 중... - ") + file.name);
            // Each progress report is also a chance to cancel in the middle of the embedding. The
            // lambda uses `this`, so the processor must live until the run ends.
            const knowledge::SpaceVectorStoreService::Progress progress = [this, onStatus](const knowledge::VectorProcessingProgress& p) {
                checkCancelled();
                report(onStatus, p.message);
                vlog::info("✅ ", p.message);
            };
            co_await vectorStore_->processSpaceDocument(*text, *fileId, file.name, spaceId, std::nullopt, progress);
            checkCancelled();
            const QString processed = QStringLiteral("processed");
            co_await setStatus(*fileId, spaceId, processed);
        } else {
            co_await insertRow(*fileId, spaceId, file, errorStatus);
            rowInserted = true;
        }
        co_return *fileId;
    } catch (...) {
        failure = std::current_exception();
    }
    // Decided by the flag and not by the exception's type, so any failure during a cancelled run
    // is passed on. An object or row already written stays as it is.
    if (cancelled && cancelled())
        std::rethrow_exception(failure); // nothing more is written for a cancelled run
    vlog::error("문서 처리 오류: ", messageOf(failure));
    // The file is stored once: uploaded now only when the failure came first.
    if (!fileId)
        fileId = co_await uploadFileToStorage(file);
    const QString errorStatus = QStringLiteral("error");
    if (rowInserted)
        co_await setStatus(*fileId, spaceId, errorStatus);
    else
        co_await insertRow(*fileId, spaceId, file, errorStatus);
    co_return *fileId;
}

} // namespace vantorel::command
