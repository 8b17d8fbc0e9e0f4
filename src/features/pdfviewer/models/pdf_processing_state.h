#pragma once

#include <QString>
#include <optional>

namespace vantorel::pdfviewer {

// The phase of one run of adding a PDF.
enum class PdfProcessingStatus { idle, uploading, extracting, embedding, storing, completed, error };

// What the progress dialog shows of a run. A field once set stays until the
// state is reset: copyWith replaces only the fields it is given.
struct PdfProcessingState {
    PdfProcessingStatus status = PdfProcessingStatus::idle;
    std::optional<QString> message;
    double progress = 0.0; // 0.0 to 1.0
    std::optional<QString> errorMessage;
    std::optional<QString> pdfId;
    std::optional<QString> storageUrl;

    struct Changes {
        std::optional<QString> errorMessage;
        std::optional<QString> message;
        std::optional<QString> pdfId;
        std::optional<double> progress;
        std::optional<QString> storageUrl;
    };
    PdfProcessingState copyWith(PdfProcessingStatus newStatus, const Changes& changes = {}) const;

    bool isFinished() const { return status == PdfProcessingStatus::completed || status == PdfProcessingStatus::error; }
    bool operator==(const PdfProcessingState&) const = default;
};

// The state before a run and after a reset.
extern const PdfProcessingState initialPdfProcessingState;

} // namespace vantorel::pdfviewer
