/*
 * Holds the rules for opening, editing, comparing and saving a note, as free functions over its
 * model and document, plus the store of fork states. The document functions leave their input
 * alone and build a new Delta from copied operations.
 */
#include "features/notes/view_models/note_screen/note_edit_rules.h"

#include "core/log.h"

namespace vantorel::notes {

namespace {

const QString kPlaceholder = QStringLiteral("placeholder");
const QString kTag = QStringLiteral("tag");

// Gives a default OrderedJson once nothing is left, so an operation that had only this key looks
// like one that never had attributes.
OrderedJson without(OrderedJson attributes, const QString& key)
{
    if (attributes.isObject())
        attributes.remove(key);
    return attributes.isEmpty() ? OrderedJson() : attributes;
}

Delta withoutTags(const Delta& document)
{
    Delta result;
    for (const DeltaOp& op : document.ops()) {
        DeltaOp copy = op;
        copy.attributes = without(op.attributes, kTag);
        result.push(copy);
    }
    return result;
}

} // namespace

// Ending a fork edit without content also keeps the earlier document. An empty array counts as
// content and replaces it.
void NoteForkStates::update(const QString& noteId, bool isForkEditing, std::optional<QJsonArray> tempContent)
{
    NoteForkState next{isForkEditing, tempContent ? tempContent : states_.value(noteId).tempContent};
    states_.insert(noteId, next);
}

bool canEditNote(const NoteModel& note, const QString& userId)
{
    return note.sharingType == SharingType::Private && note.creatorId == userId;
}

// Another user's private note is read-only under both rules. A shared note is read-only only under
// strict, and there for its creator too, unless a fork edit is running.
bool opensReadOnly(const NoteModel& note, const QString& userId, const NoteForkState& fork, OpenRule rule)
{
    if (canEditNote(note, userId) || fork.isForkEditing)
        return false;
    return rule == OpenRule::strict || note.sharingType == SharingType::Private;
}

Delta documentOrEmpty(const QJsonArray& content)
{
    try {
        return Delta::fromJson(content);
    } catch (const std::exception& e) {
        vlog::warn("Unreadable note content: ", e.what());
        return Delta();
    }
}

Delta sanitizeDeltaAndCollectPlaceholders(const Delta& document)
{
    Delta result;
    for (const DeltaOp& op : document.ops()) {
        DeltaOp copy = op;
        if (op.isInsert()) {
            // Only non-empty text flagged true is dropped whole. An embed with the flag, or text
            // flagged false, stays and just loses the key.
            const OrderedJson* flag = op.attributes.find(kPlaceholder);
            if (flag && flag->isBool() && flag->toBool() && op.isTextInsert() && !op.text.isEmpty())
                continue;
            copy.attributes = without(op.attributes, kPlaceholder);
            if (op.isTextInsert() && op.text.isEmpty())
                continue;
        } else if (op.isRetain()) {
            copy.attributes = without(op.attributes, kPlaceholder);
            if (op.count == 0)
                continue;
        } else if (op.count == 0) {
            continue;
        }
        result.push(copy);
    }
    return result;
}

bool differsBeyondTags(const Delta& a, const Delta& b)
{
    return !Delta::equivalent(withoutTags(a), withoutTags(b));
}

// Only the first line counts: " Plan" gives "Plan", while a first line holding just an image gives
// "Untitled" even if text follows below.
QString titleFromPlainText(const QString& plainText)
{
    QString first = plainText.section(QLatin1Char('\n'), 0, 0);
    first = first.remove(Delta::embedPlaceholder).trimmed();
    return first.isEmpty() ? QStringLiteral("Untitled") : first;
}

} // namespace vantorel::notes
