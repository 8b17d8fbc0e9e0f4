#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/pdfviewer/models/pdf_processing_state.h"
#include "platform/file_dialogs/picked_file.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::pdfviewer {

class PdfVectorRepository;

// Runs the adding of one PDF whose text is known (upload, then storing as
// vectors) and publishes its progress; passes rename, move and delete on to
// the repository with the signed-in user, read when each operation starts.
class PdfViewModel : public state::Notifier<PdfProcessingState> {
public:
    PdfProcessingState build() override;

    // The stored document's id, or none when the run failed (never raises).
    QCoro::Task<std::optional<QString>> processPdfToVectorStore(QString text, QString fileName, QString filePath,
                                                                platform::PickedFile file);
    // false while signed out (nothing sent) or when the repository failed.
    QCoro::Task<bool> renamePdf(QString newFileName, QString pdfId);
    QCoro::Task<bool> movePdfToFolder(std::optional<QString> folderId, QString pdfId);
    // Also while signed out: the backend's rules decide what may go.
    QCoro::Task<bool> deletePdf(QString pdfId);

    void resetState();
    // The host's own states (parsing that gave no text).
    void setProcessingState(PdfProcessingState state) { setState(std::move(state)); }

    // The pauses between the reported phases.
    struct Waits {
        std::chrono::milliseconds afterUpload{300};
        std::chrono::milliseconds afterExtracting{300};
        std::chrono::milliseconds beforeStoring{500};
    };
    Waits waits;

private:
    std::optional<QString> signedInUserId() const;
    // false without a signed-in user (nothing sent) or when the call fails (logged).
    QCoro::Task<bool> asSignedInUser(std::function<QCoro::Task<>(QString userId)> call, const char* failureLog);
    void set(PdfProcessingStatus status, const PdfProcessingState::Changes& changes);

    std::shared_ptr<PdfVectorRepository> repository_;
};

// Kept for the life of the container, so a run's state outlives its dialog.
extern const state::NotifierProvider<PdfViewModel> pdfViewModelProvider;

} // namespace vantorel::pdfviewer
