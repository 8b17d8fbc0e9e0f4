#include "features/notes/view_models/note_screen/temp_note_store.h"

#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"

namespace vantorel::notes {

namespace keys = platform::prefkeys;

const state::StateProvider<std::shared_ptr<platform::Preferences>> notePreferencesProvider(
    [](state::Ref&) { return std::make_shared<platform::Preferences>(); });

TempNoteStore::TempNoteStore(std::shared_ptr<platform::Preferences> preferences) : preferences_(std::move(preferences))
{
}

void TempNoteStore::write(const QString& noteId, const QByteArray& contentJson, const QString& title,
                          qint64 timestampMs)
{
    preferences_->setString(keys::tempNote(noteId), QString::fromUtf8(contentJson));
    preferences_->setInt(keys::tempNoteTimestamp(noteId), timestampMs);
    preferences_->setString(keys::tempNoteTitle(noteId), title);
}

void TempNoteStore::clear(const QString& noteId)
{
    preferences_->remove(keys::tempNote(noteId));
    preferences_->remove(keys::tempNoteTimestamp(noteId));
    preferences_->remove(keys::tempNoteTitle(noteId));
}

QStringList TempNoteStore::noteIds() const
{
    QStringList ids;
    for (const QString& key : preferences_->keys()) {
        if (key.startsWith(keys::tempNotePrefix) && !key.contains(QStringLiteral("_timestamp")) &&
            !key.contains(QStringLiteral("_title")))
            ids.append(key.mid(keys::tempNotePrefix.size()));
    }
    return ids;
}

TempNoteStore::Entry TempNoteStore::read(const QString& noteId) const
{
    return Entry{noteId, preferences_->getString(keys::tempNote(noteId)),
                 preferences_->getInt(keys::tempNoteTimestamp(noteId)),
                 preferences_->getString(keys::tempNoteTitle(noteId))};
}

} // namespace vantorel::notes
