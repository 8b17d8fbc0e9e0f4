/*
 * Derives the next state of a run as a changed copy. An empty optional in the changes means
 * "keep", so copyWith cannot clear a field: an errorMessage set earlier survives a later status
 * change.
 */
#include "features/pdfviewer/models/pdf_processing_state.h"

namespace vantorel::pdfviewer {

const PdfProcessingState initialPdfProcessingState{};

PdfProcessingState PdfProcessingState::copyWith(PdfProcessingStatus newStatus, const Changes& changes) const
{
    PdfProcessingState next = *this;
    next.status = newStatus;
    if (changes.errorMessage)
        next.errorMessage = changes.errorMessage;
    if (changes.message)
        next.message = changes.message;
    if (changes.pdfId)
        next.pdfId = changes.pdfId;
    if (changes.progress)
        next.progress = *changes.progress;
    if (changes.storageUrl)
        next.storageUrl = changes.storageUrl;
    return next;
}

} // namespace vantorel::pdfviewer
