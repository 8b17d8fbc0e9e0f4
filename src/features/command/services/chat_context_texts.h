#pragma once

#include "common/web_search/web_search_types.h"
#include "features/notes/models/note_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The texts a chat question carries to the model: the blocks built from the
// user's notes, spaces, picked web pages and the attached PDF, and the system
// prompts of the answering roads. Pure functions; counts, cuts, headings and
// separators are fixed, so a model sees the same shape every time.
namespace vantorel::command::chat_text {

// Which chat view a text is for: the command screen or the panel beside a note or PDF.
enum class Screen { command, panel };

inline const QString kBlockSeparator = QStringLiteral("\n\n---\n\n");

// The non-empty parts joined with kBlockSeparator.
QString joinNonEmpty(const QStringList& parts);

// The plain text of Delta operations: text inserts joined, every run of line
// breaks one space, trimmed; embeds add nothing. Nothing when an operation is no map.
std::optional<QString> tryPlainTextOfDelta(const QJsonArray& ops);
// The same, "" where the operations cannot be read.
QString plainTextOfDelta(const QJsonArray& ops);

// Space search results (maps with "content", "metadata", "space_title", …).
QString sourceLine(const QVariantMap& result);
QString headingOf(const QVariantMap& result);
// A similarity as a percentage with one decimal: 0.8734 is "87.3".
QString percent(const QVariant& similarity);

// The picked pages' question-relevant sections, "" without pages or sections.
QString webBlock(const QString& question, const QList<common::web::WebPageContent>& pages);

// "## User's Personal Notes (N relevant notes found):" and the first five notes; "" without notes.
QString noteBlock(const QList<notes::NoteModel>& notes);
// The ranked block of web mode (first ten results, contents cut at 800); "" without results.
QString rankedSpaceBlock(const QList<QVariantMap>& results);
// The plain block of note retrieval with spaces (first ten results, contents whole); "" without results.
QString plainSpaceBlock(const QList<QVariantMap>& results);
// A block followed by the web block under "## Web Content:" (the block alone
// when the web block is empty; the web part alone when the block is).
QString withWebContent(const QString& block, const QString& webBlock);

// The passages of the research prompt: the first fifteen results, joined with "\n---\n\n".
QString researchPassages(Screen screen, const QList<QVariantMap>& results);
// The PDF chunks ("content", "chunk_index") as passages naming the PDF ("Unknown" without a name).
QString pdfPassages(const QList<QJsonObject>& chunks, const std::optional<QString>& pdfFileName);

// System prompts and the fallback message.
QString commandResearchPrompt(const QString& question, const QList<QVariantMap>& results, const QString& webBlock);
QString panelResearchPrompt(const QString& question, const QList<QVariantMap>& results, const QString& pdfPassages,
                            const QString& webBlock);
// The one human message of the command screen's space road when the spaces gave nothing.
QString spaceFallbackMessage(const QString& question);
QString webContentPrompt(Screen screen, const QString& webBlock);
QString pdfAnalysisPrompt(const std::optional<QString>& pdfFileName, const QString& chunkPassages);

} // namespace vantorel::command::chat_text
