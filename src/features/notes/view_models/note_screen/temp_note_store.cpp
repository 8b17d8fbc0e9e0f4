/*
 * Maps a user id and a note id to preference keys and writes, reads or removes the entries behind
 * them. An empty user id turns write and clear into no-ops and gives empty results from noteIds
 * and read, whereas dropUnowned looks at no user and sweeps the entire key list. Ids from noteIds
 * can be passed on to read and clear.
 */
#include "features/notes/view_models/note_screen/temp_note_store.h"

#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"

namespace vantorel::notes {

namespace keys = platform::prefkeys;

const state::StateProvider<std::shared_ptr<platform::Preferences>> notePreferencesProvider(
    [](state::Ref&) { return std::make_shared<platform::Preferences>(); });

TempNoteStore::TempNoteStore(std::shared_ptr<platform::Preferences> preferences, QString userId)
    : preferences_(std::move(preferences)), userId_(std::move(userId))
{
}

void TempNoteStore::write(const QString& noteId, const QByteArray& contentJson, const QString& title,
                          qint64 timestampMs)
{
    if (userId_.isEmpty())
        return;
    // noteIds finds a note by this entry alone. If a later call throws, the content is already
    // stored without this save's timestamp and title.
    preferences_->setString(keys::tempNote(userId_, noteId), QString::fromUtf8(contentJson));
    preferences_->setInt(keys::tempNoteTimestamp(userId_, noteId), timestampMs);
    preferences_->setString(keys::tempNoteTitle(userId_, noteId), title);
}

void TempNoteStore::clear(const QString& noteId)
{
    if (userId_.isEmpty())
        return;
    preferences_->remove(keys::tempNote(userId_, noteId));
    preferences_->remove(keys::tempNoteTimestamp(userId_, noteId));
    preferences_->remove(keys::tempNoteTitle(userId_, noteId));
}

QStringList TempNoteStore::noteIds() const
{
    QStringList ids;
    if (userId_.isEmpty())
        return ids;
    const QString prefix = keys::tempNoteUserPrefix(userId_);
    for (const QString& key : preferences_->keys()) {
        if (!key.startsWith(prefix))
            continue;
        // For user u1, "temp_note_u1_n7" leaves "n7" and is listed, while "temp_note_u1_n7_title"
        // leaves "n7_title" and is passed over.
        const QString noteId = key.mid(prefix.size());
        // Ids are UUIDs: whatever holds another underscore is a suffixed entry.
        if (!noteId.isEmpty() && !noteId.contains(QLatin1Char('_')))
            ids.append(noteId);
    }
    return ids;
}

void TempNoteStore::dropUnowned()
{
    for (const QString& key : preferences_->keys()) {
        if (!key.startsWith(keys::tempNotePrefix))
            continue;
        QString rest = key.mid(keys::tempNotePrefix.size());
        // The suffix goes first because it brings an underscore of its own: "temp_note_n7_title"
        // shrinks to "n7" and is removed, "temp_note_u1_n7_title" to "u1_n7" and stays. Uncut,
        // "n7_title" would pass for a user's entry.
        if (rest.endsWith(keys::tempNoteTimestampSuffix))
            rest.chop(keys::tempNoteTimestampSuffix.size());
        else if (rest.endsWith(keys::tempNoteTitleSuffix))
            rest.chop(keys::tempNoteTitleSuffix.size());
        // "<user id>_<note id>" is a user's; a lone id is of an earlier version.
        if (!rest.contains(QLatin1Char('_')))
            preferences_->remove(key);
    }
}

TempNoteStore::Entry TempNoteStore::read(const QString& noteId) const
{
    if (userId_.isEmpty())
        return Entry{noteId, std::nullopt, std::nullopt, std::nullopt};
    return Entry{noteId, preferences_->getString(keys::tempNote(userId_, noteId)),
                 preferences_->getInt(keys::tempNoteTimestamp(userId_, noteId)),
                 preferences_->getString(keys::tempNoteTitle(userId_, noteId))};
}

} // namespace vantorel::notes
