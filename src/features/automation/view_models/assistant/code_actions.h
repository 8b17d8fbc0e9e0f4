#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The action blocks at the end of an assistant answer: json code fences
// holding one object each, which the drawer carries out on the cell editor.
// Finding, cleaning and decoding them, and the answer as the user reads it.
namespace vantorel::automation::assistant {

enum class ActionKind { CreateCell, ExecuteCell, FixCell, ExecuteCode, ReadCell };

// One decoded action. `cellIndex` is kept wide: an index far outside the
// cells is still an index (the editor ignores it).
struct CodeAction {
    ActionKind kind = ActionKind::CreateCell;
    QString code;
    std::optional<QString> description;
    qint64 cellIndex = -1;
};

// The text between the braces of every closed json fence, braces included,
// left to right. An unclosed fence yields nothing.
QList<QString> findActionBlocks(const QString& answer);

// The block made decodable: text between triple double quotes becomes a JSON
// string, line breaks with the blanks after them become one blank, and a
// backslash starting no JSON escape is doubled.
QString cleanActionJson(const QString& captured);

// The block as an object: the cleaned text decoded strictly, or, when that
// fails or gives no object, what the fallback reader finds in the raw text.
QJsonObject decodeActionBlock(const QString& captured);

// The fallback reader: "action", "code", "description" and "cell_index" each
// from the first place a pattern finds them; keys not found are left out.
QJsonObject parseJsonAlternatively(const QString& captured);

// The action a decoded block names; nothing for a block without "action" or
// with another word. A required key missing or of the wrong kind throws.
std::optional<CodeAction> codeActionOf(const QJsonObject& block);

// The answer without its blocks, trimmed, runs of three or more line breaks
// (blanks among them) made one empty line.
QString extractUserResponse(const QString& text);

} // namespace vantorel::automation::assistant
