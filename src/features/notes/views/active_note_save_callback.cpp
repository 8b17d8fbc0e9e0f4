/*
 * Keeps one global save callback and its publisher's address; publishing replaces both, and the
 * address is only compared, never dereferenced, when a withdrawal comes.
 */
#include "features/notes/views/active_note_save_callback.h"

namespace vantorel::notes {

NoteSaveCallback activeNoteSaveCallback;

namespace {
const QObject* publisher = nullptr;
}

void publishNoteSaveCallback(const QObject* owner, NoteSaveCallback callback)
{
    publisher = owner;
    activeNoteSaveCallback = std::move(callback);
}

void withdrawNoteSaveCallback(const QObject* owner)
{
    if (publisher != owner)
        return;
    publisher = nullptr;
    activeNoteSaveCallback = nullptr;
}

} // namespace vantorel::notes
