#pragma once

#include "common/theme/app_icons.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

// What the space screens know of a stored item by its extension, and how
// they open it: an imported note in the read-only note view, any other
// file downloaded into a fresh temporary folder and handed to the system
// (document and picture kinds only), a video or web address in the browser
// (http and https only).
namespace vantorel::command::space_files {

struct FileKind {
    QString label; // "PDF", "Word", …, or the extension in capitals
    common::icons::Glyph icon;
    QColor color;
};

FileKind fileKind(const QString& extension);
// fileKind's label followed by " 파일".
QString fileTypeText(const QString& extension);
bool isNoteFile(const QString& extension);

// The part of a stored name after its last "/" or "\"; none for "", "." or "..".
std::optional<QString> safeBaseName(const QString& fileName);
// Whether a downloaded file of that name may be handed to the system: the
// document kinds of uploads and common pictures, never programs or scripts.
bool isOpenableDownload(const QString& fileName);

// Shows the note of a "note_…" item, or downloads and opens any other file.
// Failures become red snack bars of `context`'s window while it is shown.
// `container` is the window's, which outlives the opening.
QCoro::Task<> openSpaceFile(state::ProviderContainer& container, QWidget* context, QString storageId, QString fileId,
                            QString fileName, QString extension);
// Shows NoteContentDialog for the item and completes when it closes.
QCoro::Task<> showNoteContentDialog(state::ProviderContainer& container, QWidget* context, QString fileId, QString fileName);
// A video's or a web page's stored address; an absent or empty one gives
// "유효하지 않은 URL입니다", another scheme than http(s) "URL을 열 수 없습니다: <url>".
void openSpaceUrl(QWidget* context, const std::optional<QString>& url);

} // namespace vantorel::command::space_files
