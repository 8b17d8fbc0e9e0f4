#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/services/web_page_extraction.h"

namespace vantorel::command {

// "웹 콘텐츠 추출 실패": every page of one run that could not be fetched,
// with its reason, and a hint that some sites refuse automatic reading.
// Opened with open(); "확인" closes it.
class WebExtractionFailureDialog : public common::AppDialog {
    Q_OBJECT
public:
    WebExtractionFailureDialog(const ExtractionFailures& failures, QWidget* parent);

    static constexpr int contentWidth = 500;
};

} // namespace vantorel::command
