#pragma once

#include <QString>

// The names under which the system keeps its preferences.
namespace vantorel::platform::prefkeys {

// The last protected path the router let through (text).
inline const QString lastRoute = QStringLiteral("last_route");
// Secure mode of the automation workspace (bool, off when missing).
inline const QString useSecureMode = QStringLiteral("use_secure_mode");
// Toasts: enabled (bool, true when missing; only read) and permission granted (bool).
inline const QString notificationsEnabled = QStringLiteral("notificationsEnabled");
inline const QString permissionGranted = QStringLiteral("permissionGranted");

// Unsaved note content of a signed-in user: "temp_note_<user id>_<note id>"
// (Delta JSON text), "..._timestamp" (milliseconds since the epoch) and
// "..._title" (the stored title). Entries of earlier versions carry no user
// id: "temp_note_<note id>" and the same two suffixes.
inline const QString tempNotePrefix = QStringLiteral("temp_note_");
inline const QString tempNoteTimestampSuffix = QStringLiteral("_timestamp");
inline const QString tempNoteTitleSuffix = QStringLiteral("_title");
inline QString tempNoteUserPrefix(const QString& userId) { return tempNotePrefix + userId + QLatin1Char('_'); }
inline QString tempNote(const QString& userId, const QString& noteId) { return tempNoteUserPrefix(userId) + noteId; }
inline QString tempNoteTimestamp(const QString& userId, const QString& noteId)
{
    return tempNote(userId, noteId) + tempNoteTimestampSuffix;
}
inline QString tempNoteTitle(const QString& userId, const QString& noteId)
{
    return tempNote(userId, noteId) + tempNoteTitleSuffix;
}

} // namespace vantorel::platform::prefkeys
