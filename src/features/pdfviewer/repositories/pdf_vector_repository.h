#pragma once

#include "core/secret.h"
#include "core/state/value_providers.h"
#include "features/pdfviewer/models/pdf_document_row.h"
#include "platform/file_dialogs/picked_file.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}
namespace vantorel::common::knowledge {
class EmbeddingService;
}

namespace vantorel::pdfviewer {

// The one place that writes and reads a PDF's three parts: the object in the
// private bucket "pdf-documents", its row in pdf_documents and its embedded
// chunks in pdf_vectors. Failures are raised as vantorel::Error with the
// operation's prefix and the cause's text ("파일 업로드 실패: Exception: …").
class PdfVectorRepository {
public:
    PdfVectorRepository(backend::BackendClient& client, std::shared_ptr<common::knowledge::EmbeddingService> embeddings);

    // The object's public-address form, kept in storage_url as its locator (the
    // bucket is private: reads go through the signed-in user). A name that is
    // taken is tried again with a later time.
    QCoro::Task<QString> uploadPdfToStorage(QString fileName, platform::PickedFile file, QString userId);

    using Progress = std::function<void(int current, int total)>;
    // Inserts the row ("processing"), embeds every chunk one after another and
    // stores them in one insert, then marks the row "completed"; returns its id.
    // On failure the row is marked "error" and the caught error raised again.
    QCoro::Task<QString> storePdfInVectorStore(QString text, QString fileName, QString filePath, Progress onProgress,
                                               QString storageUrl, QString userId);

    // The best chunks of one of the caller's PDFs for the query (at most 5).
    QCoro::Task<QList<QJsonObject>> searchSimilarContent(QString pdfId, QString query);
    // The user's rows, newest first.
    QCoro::Task<QList<PdfDocumentRow>> getUserPdfs(QString userId);
    // Only the row of that id and owner changes; none matching is no error.
    QCoro::Task<> renamePdf(QString newFileName, QString pdfId, QString userId);
    QCoro::Task<> movePdfToFolder(std::optional<QString> folderId, QString pdfId, QString userId);
    // The object, the chunks and the row of that id (and owner, when one is
    // given). A failed object removal is logged and the rows still go.
    QCoro::Task<> deletePdf(QString pdfId, std::optional<QString> userId);

    // How many times an upload tries a new name when the last one was taken.
    static constexpr int uploadAttempts = 3;

private:
    // Fetched at every use; raises "OpenAI API key not available" without one.
    QCoro::Task<Secret> openAiApiKey();

    backend::BackendClient& client_;
    std::shared_ptr<common::knowledge::EmbeddingService> embeddings_;
};

extern const state::Provider<std::shared_ptr<PdfVectorRepository>> pdfVectorRepositoryProvider;

} // namespace vantorel::pdfviewer
