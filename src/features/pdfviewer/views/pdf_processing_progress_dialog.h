#pragma once

#include "common/widgets/app_dialog.h"
#include "features/pdfviewer/models/pdf_processing_state.h"

#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;
class QWidget;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::pdfviewer {

class PdfProgressBar;
class ScalingShadowEffect;

// The modal dialog that shows a run of the PDF view model: the file, the phase,
// a percentage over a bar, the phase's message, and at the end the completion
// button or the error with its buttons. It scales in when shown and cannot be
// dismissed by Esc or a click outside. When the run reaches `completed` or
// `error` it calls that callback once, after the frame that shows it.
class PdfProcessingProgressDialog : public common::AppDialog {
    Q_OBJECT
public:
    PdfProcessingProgressDialog(state::ProviderContainer& container, QString fileName, std::function<void()> onCompleted,
                                std::function<void()> onError, QWidget* parent);

    // The panel's scale, 0.8 to 1.0 while it scales in; always 1.0 where the
    // frame is opaque (no shadow effect to scale it by).
    double scale() const;

public slots:
    // Esc and clicks outside do nothing: only the dialog's own buttons close it.
    void reject() override {}

private:
    void showState(const PdfProcessingState& state);

    state::ProviderContainer& container_;
    std::function<void()> onCompleted_;
    std::function<void()> onError_;
    bool calledBack_ = false; // for the run shown; cleared when a new run starts
    // Null where the frame is opaque: it then takes no shadow and deletes it.
    QPointer<ScalingShadowEffect> scaleEffect_;
    QVariantAnimation* scaleIn_;
    QLabel* phase_;
    QLabel* percent_;
    PdfProgressBar* bar_;
    QLabel* statusIcon_;
    QLabel* statusPhase_;
    QLabel* statusMessage_;
    common::CustomLoadingIndicator* spinner_;
    QWidget* errorBox_;
    QLabel* errorText_;
    QWidget* buttonRow_;
    QPushButton* retry_;
    QPushButton* finish_;
};

} // namespace vantorel::pdfviewer
