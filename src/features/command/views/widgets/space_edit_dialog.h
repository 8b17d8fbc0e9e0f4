/*
 * Declares the widget half of editing a space: tabs, inputs and a progress panel, while the queues
 * of new content and the save itself belong to a shared SpaceEditSession. Actions that wait on
 * something are QCoro tasks, and two flags tell whether the dialog is busy.
 */
#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/models/space_model.h"
#include "features/command/views/widgets/space_style.h"
#include "features/notes/models/note_model.h"

#include <QList>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace vantorel::common {
class CustomLoadingIndicator;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

class MemberPicker;
class SpaceEditSession;

// The owner's editor of a space: its details and members in "공간 정보", its
// contents in "콘텐츠 관리" (new ones queued for the save, stored ones removed
// at once). Accepted after a complete save.
class SpaceEditDialog : public common::AppDialog {
    Q_OBJECT
public:
    SpaceEditDialog(state::ProviderContainer& container, QWidget* parent, SpaceModel space);
    ~SpaceEditDialog() override;

    // Two separate flags feed this, so clearing one leaves the dialog busy while the other is
    // still set.
    bool isBusy() const { return loading_ || processing_; }
    const QList<notes::NoteModel>& availableNotes() const { return availableNotes_; }
    std::shared_ptr<SpaceEditSession> session() const { return session_; }
    MemberPicker* memberPicker() const { return members_; }
    QString selectedVisibility() const;
    QString selectedCategory() const;

    QCoro::Task<> onSaveChanges();
    QCoro::Task<> addFiles();
    QCoro::Task<> showAddNoteDialog();
    QCoro::Task<> showAddYouTubeDialog();
    // Takes the name before the id, whereas deleteYouTubeFile and the session's deleteFile take
    // the id first; both are QString, so a swapped call still compiles.
    QCoro::Task<> deleteFile(QString fileName, QString fileId, bool isNote);
    QCoro::Task<> deleteYouTubeFile(QString fileId, QString fileName);

signals:
    void loadedMembers();
    void loadedNotes();
    void contentsShown();

private:
    QCoro::Task<> loadAvailableNotes();
    QCoro::Task<> loadExistingMembers();
    void setLoading(bool loading);
    void refreshBusy();
    void showStatus(const QString& text);
    void rebuildContents();
    QWidget* buildBasicInfoTab();
    QWidget* buildFileManagementTab();

    // Held by reference, so the container must outlive the dialog.
    state::ProviderContainer& container_;
    SpaceModel space_;
    // Must be owned by a shared_ptr, because the session's save and deletes call
    // shared_from_this().
    std::shared_ptr<SpaceEditSession> session_;
    QList<notes::NoteModel> availableNotes_;
    QString youtubeField_;
    int loadingCount_ = 0;
    bool loading_ = false;
    bool processing_ = false;
    QString storedCategory_;

    // The widget pointers have no initialisers, so nothing may read them before they are assigned.
    QTabWidget* tabs_;
    QLineEdit* title_;
    QPlainTextEdit* description_;
    QComboBox* category_;
    QComboBox* visibility_;
    MemberPicker* members_;
    QWidget* progressPanel_;
    QLabel* status_;
    QVBoxLayout* contents_;
    QPushButton* cancel_;
    space_style::SpinnerButton save_;
};

} // namespace vantorel::command
