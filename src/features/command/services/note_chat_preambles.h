#pragma once

#include <QList>
#include <QString>

// The first exchange of the note chat panel's conversation: what the model is
// told it is helping with. The texts are fixed; only the titles and the
// note's texts are filled in.
namespace vantorel::command::preamble {

// The input that precedes every preamble in the conversation memory.
inline const QString kContextLoadedInput = QStringLiteral("System: Context loaded");

// A linked item of the note preamble: its title and what it holds (a linked
// note's plain text, a canvas's scene summary).
struct LinkedItem {
    QString title;
    QString text;
};

// The note's title, its whole plain text, its linked notes and its linked canvases.
QString notePreamble(const QString& title, const QString& plainText, const QList<LinkedItem>& linkedNotes,
                     const QList<LinkedItem>& linkedDiagrams);
QString pdfPreamble(const QString& fileName);
QString generalPreamble();

} // namespace vantorel::command::preamble
