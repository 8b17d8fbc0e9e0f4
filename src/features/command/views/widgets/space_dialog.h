#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/views/widgets/space_file_run.h"

#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

class MemberPicker;
class SpaceFileDialog;

// The space categories, in the order offered.
const QStringList& spaceCategories();

// The first step of creating a space: title, description, category,
// visibility and, for a members-only space, its members. "계속" opens
// SpaceFileDialog with the new SpaceInfo; a finished second step closes
// this one (accepted, result()), a second step left without one keeps it
// open with everything entered.
class SpaceDialog : public common::AppDialog {
    Q_OBJECT
public:
    SpaceDialog(state::ProviderContainer& container, QWidget* parent);

    const std::optional<SpaceFileResult>& result() const { return result_; }
    // The SpaceInfo of the latest "계속".
    const std::optional<SpaceInfo>& lastInfo() const { return lastInfo_; }
    MemberPicker* memberPicker() const { return members_; }
    QString selectedVisibility() const;
    QString selectedCategory() const;

signals:
    // The second step is open (tests drive it from here).
    void fileDialogOpened(vantorel::command::SpaceFileDialog* dialog);

private:
    QCoro::Task<> onContinue();
    void onVisibilityChanged();

    state::ProviderContainer& container_;
    QLineEdit* title_;
    QPlainTextEdit* description_;
    QComboBox* category_;
    QComboBox* visibility_;
    MemberPicker* members_;
    std::optional<SpaceInfo> lastInfo_;
    std::optional<SpaceFileResult> result_;
    bool continuing_ = false;
};

} // namespace vantorel::command
