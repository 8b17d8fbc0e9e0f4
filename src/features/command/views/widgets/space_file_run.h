#pragma once

#include "common/web_search/web_search_types.h"
#include "features/command/models/space_model.h"
#include "features/command/models/youtube_transcript.h"
#include "features/notes/models/note_model.h"
#include "platform/file_dialogs/picked_file.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

class SpacesRepository;
class SupabaseDocumentProcessor;

// What the new space's content dialog closes with after a finished run.
struct SpaceFileResult {
    QList<platform::PickedFile> files;
    QStringList fileIds; // of the picked files, in processing order
    SpaceInfo spaceInfo;
    bool hasErrors = false; // an item or the finishing failed
    QList<YouTubeTranscriptResponse> youtubeTranscripts;
    QList<notes::NoteModel> selectedNotes;
    QList<common::web::WebSearchResult> selectedWebResults;
};

// The lines a run shows while it works.
struct SpaceFileProgress {
    QString uploadStatus;
    QString processingDetail;
    double uploadProgress = 0;
};

// One processing run of a new space: a temporary private space row, then
// every item turned into its space_files row with embedded chunks, then the
// space's real settings and members. Each item registers one row, which
// ends "processed" or "error". A failure outside the items deletes the
// temporary space with its stored objects. cancel() stops the run at its
// next check (before every item and step): the temporary space is deleted
// once the request in flight has returned, and nothing else is written or
// reported. Rows and stored files are written through the spaces repository
// of `container`, which outlives the run (the window's).
class SpaceFileRun : public std::enable_shared_from_this<SpaceFileRun> {
public:
    SpaceFileRun(state::ProviderContainer& container, SpaceInfo info);
    ~SpaceFileRun();

    struct Items {
        QList<platform::PickedFile> files;
        QStringList youtubeUrls;
        QList<notes::NoteModel> notes;
        QList<common::web::WebSearchResult> webResults;
    };

    enum class Outcome { Done, FinishingFailed, Failed, Cancelled };
    struct Report {
        Outcome outcome = Outcome::Failed;
        QString error; // Failed and FinishingFailed
        std::optional<SpaceFileResult> result; // Done
    };

    // Runs everything; after FinishingFailed, finishAgain() runs the last step only.
    QCoro::Task<Report> run(Items items);
    QCoro::Task<Report> finishAgain();
    void cancel();
    // Deletes the space of a run that is not running any more (its finishing failed).
    QCoro::Task<> discardUnfinished();
    bool isCancelled() const { return cancelled_; }
    // A space row of this run exists whose finishing has not succeeded.
    bool holdsUnfinishedSpace() const { return tempSpaceId_.has_value() && !finished_; }

    // Told of every change of the lines; cleared by cancel().
    std::function<void(const SpaceFileProgress&)> onProgress;

    const std::optional<QString>& tempSpaceId() const { return tempSpaceId_; }

    // A note's Delta as Markdown, or the plain concatenation of its text inserts.
    static QString extractNoteContent(const QJsonArray& ops);

private:
    void check() const;
    void show(const QString& status, std::optional<double> progress = std::nullopt);
    void detail(const QString& text);
    QCoro::Task<> processFile(platform::PickedFile file);
    QCoro::Task<> processVideo(QString url);
    QCoro::Task<> processYouTubeTranscript(YouTubeTranscriptResponse transcript);
    QCoro::Task<> processSelectedNotes();
    QCoro::Task<> processNote(notes::NoteModel note, int index, int count);
    QCoro::Task<> setStatus(QString fileId, QString status);
    QCoro::Task<> vectorise(QString text, QString fileId, QString name, QJsonObject metadata);
    QCoro::Task<> markError(QString fileId);
    QCoro::Task<> handleCompletedUpload();
    QCoro::Task<> deleteTemporarySpace();
    Report done();

    state::ProviderContainer& container_;
    std::shared_ptr<SpacesRepository> spaces_;
    SpaceInfo info_;
    Items items_;
    std::unique_ptr<SupabaseDocumentProcessor> processor_;
    std::optional<QString> tempSpaceId_;
    QStringList fileIds_;
    QList<YouTubeTranscriptResponse> transcripts_;
    SpaceFileProgress lines_;
    bool cancelled_ = false;
    bool itemFailed_ = false;
    bool finished_ = false;
};

} // namespace vantorel::command
