#pragma once

#include "common/widgets/app_dialog.h"
#include "features/command/views/widgets/space_file_run.h"
#include "features/command/views/widgets/space_style.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vantorel::common {
class CustomLoadingIndicator;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

class ContentCard;
class NotePickerDialog;

// The second step of creating a space: files, own notes and video links are
// gathered and then processed into the new space (SpaceFileRun). Accepted
// with result() after a finished run; during a run, closing (also by Esc)
// asks first and cancels the run.
class SpaceFileDialog : public common::AppDialog {
    Q_OBJECT
public:
    SpaceFileDialog(state::ProviderContainer& container, QWidget* parent, SpaceInfo info);
    ~SpaceFileDialog() override;

    const std::optional<SpaceFileResult>& result() const { return result_; }
    const QList<platform::PickedFile>& selectedFiles() const { return files_; }
    const QList<notes::NoteModel>& selectedNotes() const { return notes_; }
    const QStringList& youtubeUrls() const { return urls_; }
    const QList<notes::NoteModel>& availableNotes() const { return availableNotes_; }
    bool isLoadingNotes() const { return loadingNotes_; }
    bool isUploading() const { return uploading_; }
    const SpaceFileProgress& progress() const { return lines_; }
    // The run of the latest add, while it lasts (tests).
    std::shared_ptr<SpaceFileRun> currentRun() const { return run_; }

    void toggleNoteSelection(const notes::NoteModel& note);
    static QString formatFileSize(qint64 bytes);

signals:
    // Every change of the status lines (tests follow the run through it).
    void progressChanged(const vantorel::command::SpaceFileProgress& progress);
    void notesLoaded();

public slots:
    void reject() override;

private:
    QCoro::Task<> loadAvailableNotes();
    QCoro::Task<> pickFiles();
    QCoro::Task<> showAddYouTubeDialog();
    QCoro::Task<> showNoteSelectionDialog();
    QCoro::Task<> uploadAndProcessContent();
    QCoro::Task<> showConfirmExitDialog();
    void showErrorSnackBar(const QString& message);
    void rebuildList();
    void refresh();
    int itemCount() const;

    state::ProviderContainer& container_;
    SpaceInfo info_;
    QList<platform::PickedFile> files_;
    QList<notes::NoteModel> notes_;
    QList<notes::NoteModel> availableNotes_;
    QStringList urls_;
    QList<common::web::WebSearchResult> webResults_; // no control adds to it
    QString youtubeField_;
    bool loadingNotes_ = true;
    bool uploading_ = false;
    bool confirming_ = false;
    SpaceFileProgress lines_;
    std::shared_ptr<SpaceFileRun> run_;
    std::optional<SpaceFileResult> result_;
    QPointer<NotePickerDialog> picker_;

    QList<ContentCard*> cards_;
    QVBoxLayout* list_;
    QWidget* progressPanel_;
    QLabel* status_;
    QLabel* detail_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    space_style::SpinnerButton add_;
};

} // namespace vantorel::command
