#pragma once

#include "features/command/models/space_model.h"
#include "features/command/models/youtube_transcript.h"
#include "features/notes/models/note_model.h"
#include "platform/file_dialogs/picked_file.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

class SpacesRepository;
class SupabaseDocumentProcessor;

// The work of the space edit dialog, apart from its widgets so that a save
// goes on after the dialog closed: contents queued, registered as "pending"
// rows, the space's settings and members written, then the registered
// items vectorised. Every registered item is remembered by its file id and
// kind, and every later step finds its row by that id; each ends
// "processed" or "error". Rows and stored files are written through the
// spaces repository of `container`, which outlives the session (the window's).
class SpaceEditSession : public std::enable_shared_from_this<SpaceEditSession> {
public:
    SpaceEditSession(state::ProviderContainer& container, SpaceModel space);
    ~SpaceEditSession();

    enum class Kind { File, Video, Note };
    struct Registered {
        QString fileId;
        Kind kind;
        QString name; // the file name, the video's or the note's title
        platform::PickedFile file; // the picked file, or the text as bytes
        std::optional<QJsonObject> metadata;
    };

    const SpaceModel& space() const { return space_; }

    // Files waiting for the save, by name in the order queued.
    QList<std::pair<QString, platform::PickedFile>> pendingFiles;
    QStringList pendingYouTubeUrls;
    QList<notes::NoteModel> pendingNotes;
    const QList<Registered>& newlyAdded() const { return newlyAdded_; }
    bool hasPendingFile(const QString& name) const;
    void removePendingFile(const QString& name);

    struct Settings {
        QString title;
        QString description;
        QString visibility;
        QString category;
        QStringList memberIds; // chosen members, in order
    };
    // The save's steps in order; throws what ends it. `onStatus` gets every
    // step's line; `onMembershipFailure` the diff's own failure before it is rethrown.
    QCoro::Task<> save(Settings settings);
    std::function<void(const QString&)> onStatus;
    std::function<void(const QString&)> onMembershipFailure;

    // The six document kinds of this dialog's picker.
    static bool isDocumentFile(const platform::PickedFile& file);
    // Text of a note: every insert's text form ("{key: value}" for an embed), concatenated.
    static QString noteText(const QJsonArray& ops);

    // Removals, at once: chunks, then the row, then (for an uploaded file)
    // the object "<storage id>/<file id>". Throws when any of them fails.
    QCoro::Task<> deleteFile(QString fileId, bool isNote);
    QCoro::Task<> deleteYouTubeFile(QString fileId);

private:
    void status(const QString& text);
    QCoro::Task<> uploadAndProcessContent();
    QCoro::Task<std::optional<YouTubeTranscriptResponse>> extractYouTubeTranscript(QString link);
    QCoro::Task<> processYouTubeTranscript(YouTubeTranscriptResponse transcript);
    QCoro::Task<> processSingleNote(notes::NoteModel note);
    QCoro::Task<> processNewlyAddedContent();
    QCoro::Task<std::optional<QString>> documentText(platform::PickedFile file);
    QCoro::Task<> setStatus(QString fileId, QString value);
    QCoro::Task<> updateMembership(Settings settings);

    state::ProviderContainer& container_;
    std::shared_ptr<SpacesRepository> spaces_;
    SpaceModel space_;
    std::unique_ptr<SupabaseDocumentProcessor> processor_;
    QList<Registered> newlyAdded_;
};

} // namespace vantorel::command
