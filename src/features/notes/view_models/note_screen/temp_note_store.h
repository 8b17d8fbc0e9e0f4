#pragma once

#include "core/state/value_providers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::platform {
class Preferences;
}

namespace vantorel::notes {

// The preferences in which the notes screen keeps unsaved note content: the
// application's own file unless set otherwise (a test's private file).
extern const state::StateProvider<std::shared_ptr<platform::Preferences>> notePreferencesProvider;

// Temporary saves of one user's unsaved notes: three entries per note
// ("temp_note_<user id>_<note id>" with the editor's Delta as JSON text,
// "_timestamp" in milliseconds since the epoch, "_title" the note's stored
// title). Another account signed in on the same computer sees none of them.
// Calls throw when the preferences cannot be read or written.
class TempNoteStore {
public:
    struct Entry {
        QString noteId;
        std::optional<QString> content;
        std::optional<qint64> timestamp;
        std::optional<QString> title;
    };

    // `userId` is the account whose saves these are; with none signed in
    // (empty) nothing is written or found.
    TempNoteStore(std::shared_ptr<platform::Preferences> preferences, QString userId);

    void write(const QString& noteId, const QByteArray& contentJson, const QString& title, qint64 timestampMs);
    void clear(const QString& noteId);
    // The note ids of the user's content entries.
    QStringList noteIds() const;
    // Removes the entries of earlier versions, which name no user: whose
    // text they hold cannot be told, so they are offered to nobody.
    void dropUnowned();
    // Throws vantorel::Error when a value has the wrong type.
    Entry read(const QString& noteId) const;

private:
    std::shared_ptr<platform::Preferences> preferences_;
    QString userId_;
};

} // namespace vantorel::notes
