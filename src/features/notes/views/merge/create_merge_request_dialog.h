#pragma once

#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <QVariantMap>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace vantorel::notes {

// Asks for a new merge request's title and description on a dark panel
// 500 wide. "저장" ends with {"title", "description"} exactly as typed (empty
// texts included); "취소", Esc or closing end with nothing.
class CreateMergeRequestDialog : public common::AppDialog {
    Q_OBJECT
public:
    explicit CreateMergeRequestDialog(QWidget* parent);

    const std::optional<QVariantMap>& result() const { return result_; }

    // Opens it modally; the answer once it closes.
    static QCoro::Task<std::optional<QVariantMap>> ask(QWidget* parent);

private:
    QLineEdit* title_;
    QPlainTextEdit* description_;
    std::optional<QVariantMap> result_;
};

} // namespace vantorel::notes
