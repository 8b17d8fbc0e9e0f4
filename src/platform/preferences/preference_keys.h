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

// Unsaved note content: "temp_note_<id>" (Delta JSON text), "..._timestamp"
// (milliseconds since the epoch) and "..._title" (the stored title).
inline const QString tempNotePrefix = QStringLiteral("temp_note_");
inline QString tempNote(const QString& noteId) { return tempNotePrefix + noteId; }
inline QString tempNoteTimestamp(const QString& noteId) { return tempNote(noteId) + QStringLiteral("_timestamp"); }
inline QString tempNoteTitle(const QString& noteId) { return tempNote(noteId) + QStringLiteral("_title"); }

} // namespace vantorel::platform::prefkeys
