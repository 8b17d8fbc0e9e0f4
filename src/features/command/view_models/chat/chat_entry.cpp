/*
 * Keeps a chat entry as a list of key and value pairs that is searched from the front, so the
 * order of first setting survives and a key occurs once. Writes end in set(), which with() runs on
 * a copy, and the typed reads go through value(). A stored message is built up by the same two
 * writers, with null marking what it did not keep. Equality compares the keys in order first and
 * the values after that.
 */
#include "features/command/view_models/chat/chat_entry.h"

namespace vantorel::command {

ChatEntry ChatEntry::with(const QString& key, QVariant value) const
{
    ChatEntry copy = *this;
    copy.set(key, std::move(value));
    return copy;
}

// The append is reached only when no item matched, which keeps keys unique. A null value is stored
// like another, so contains() is true for it afterwards.
void ChatEntry::set(const QString& key, QVariant value)
{
    for (auto& item : items_) {
        if (item.first == key) {
            item.second = std::move(value);
            return;
        }
    }
    items_.append({key, std::move(value)});
}

bool ChatEntry::contains(const QString& key) const
{
    for (const auto& item : items_) {
        if (item.first == key)
            return true;
    }
    return false;
}

// An absent key and a key holding null both give a null QVariant; only contains() tells them
// apart.
QVariant ChatEntry::value(const QString& key) const
{
    for (const auto& item : items_) {
        if (item.first == key)
            return item.second;
    }
    return {};
}

QStringList ChatEntry::keys() const
{
    QStringList out;
    for (const auto& item : items_)
        out << item.first;
    return out;
}

std::optional<common::ai::ChatResponse> ChatEntry::urls() const
{
    const QVariant v = value(urlData);
    // A null entry fails canConvert, so the caller gets nothing instead of a ChatResponse with two
    // empty lists.
    if (!v.canConvert<common::ai::ChatResponse>() || v.isNull())
        return std::nullopt;
    return v.value<common::ai::ChatResponse>();
}

std::optional<notes::ChatResponseWithNotes> ChatEntry::notes() const
{
    const QVariant v = value(noteData);
    if (!v.canConvert<notes::ChatResponseWithNotes>() || v.isNull())
        return std::nullopt;
    return v.value<notes::ChatResponseWithNotes>();
}

bool ChatEntry::operator==(const ChatEntry& other) const
{
    // Equal key lists also mean equal length, which keeps other.items_[i] below within bounds.
    // Order counts: "AI", "urlData" differs from "urlData", "AI".
    if (keys() != other.keys())
        return false;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const QVariant& a = items_[i].second;
        const QVariant& b = other.items_[i].second;
        // Null state and type are settled first, so the typed reads below find the same type on
        // both sides.
        if (a.isNull() != b.isNull() || a.metaType() != b.metaType())
            return false;
        if (a.metaType() == QMetaType::fromType<common::ai::ChatResponse>()) {
            if (a.value<common::ai::ChatResponse>() != b.value<common::ai::ChatResponse>())
                return false;
        } else if (a.metaType() == QMetaType::fromType<notes::ChatResponseWithNotes>()) {
            if (a.value<notes::ChatResponseWithNotes>() != b.value<notes::ChatResponseWithNotes>())
                return false;
        } else if (a != b) {
            return false;
        }
    }
    return true;
}

QVariant urlValue(const std::optional<common::ai::ChatResponse>& urls)
{
    return urls ? QVariant::fromValue(*urls) : QVariant();
}

ChatEntry ChatEntry::ofStoredMessage(const LlmChatMessageModel& message)
{
    // Any role other than exactly "Human" becomes an answer.
    ChatEntry entry = ChatEntry().with(message.role == QLatin1String("Human") ? ChatEntry::human : ChatEntry::ai, message.content);
    // One list is enough for a value; the other is read as empty. Two referenced pages and no
    // search results give lists of 2 and 0.
    if (message.referencedUrls || message.searchResultUrls) {
        common::ai::ChatResponse urls;
        for (const QJsonValue& v : message.referencedUrls.value_or(QJsonArray()))
            urls.referencedUrls.append(common::ai::UrlInfo::fromJson(v));
        for (const QJsonValue& v : message.searchResultUrls.value_or(QJsonArray()))
            urls.searchResultUrls.append(common::ai::UrlInfo::fromJson(v));
        entry.set(ChatEntry::urlData, QVariant::fromValue(urls));
    } else {
        // The key is set even without pages, so stored entries have the same three-key layout and
        // compare equal when their contents do.
        entry.set(ChatEntry::urlData, QVariant());
    }
    // A list that is present but empty still gives a value with no notes; only an absent list
    // gives null.
    if (message.referencedNotes) {
        notes::ChatResponseWithNotes item{message.content, {}};
        for (const QJsonValue& v : *message.referencedNotes) {
            const QJsonObject o = v.toObject();
            notes::NoteReference note;
            note.id = o.value(QStringLiteral("id")).toString();
            note.title = o.value(QStringLiteral("title")).toString();
            note.creatorId = o.value(QStringLiteral("creator_id")).toString();
            note.likesCount = o.value(QStringLiteral("likes_count")).toInt();
            item.notes.append(note);
        }
        entry.set(ChatEntry::noteData, QVariant::fromValue(item));
    } else {
        entry.set(ChatEntry::noteData, QVariant());
    }
    return entry;
}

} // namespace vantorel::command
