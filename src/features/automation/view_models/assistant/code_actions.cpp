/*
 * Turns the json fences of an assistant answer into CodeAction values, and strips the same fences
 * from the text the user reads. findActionBlocks yields the raw objects, decodeActionBlock parses
 * one after cleaning it or else picks its keys out by pattern, and codeActionOf checks for the
 * keys that the action word needs. A block without a known action word yields no action, whereas a
 * known one lacking a required key throws. Apart from compiled patterns the functions keep no
 * state, so one block cannot affect the next.
 */
#include "features/automation/view_models/assistant/code_actions.h"

#include "core/error.h"
#include "core/error_text.h"
#include "core/json.h"
#include "core/log.h"

#include <QRegularExpression>

namespace vantorel::automation::assistant {

namespace {

constexpr auto dotAll = QRegularExpression::DotMatchesEverythingOption;

// A json fence: the object runs to the first "}" that closes the fence.
const QRegularExpression& actionPattern()
{
    // The lazy match still gets past inner braces: in {"a": {"b": 1}} the first closing brace is
    // followed by another brace, not by the fence, so the capture runs on to the last one.
    static const QRegularExpression pattern(QStringLiteral(R"re(```json\s*(\{.*?\})\s*```)re"), dotAll);
    return pattern;
}

// Must cover the same fences as actionPattern. If the two drift apart, the user sees blocks that
// were carried out, or loses text that was not.
const QRegularExpression& blockPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(```json\s*\{.*?\}\s*```)re"), dotAll);
    return pattern;
}

QString escapedQuotes(QString text) { return text.replace(QLatin1Char('"'), QStringLiteral("\\\"")); }

// The first capture of `pattern` in `text`, if it matches.
std::optional<QString> firstCapture(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString fallbackCode(QString code)
{
    code.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    code.replace(QStringLiteral("\\\\n"), QStringLiteral("\n"));
    code.replace(QStringLiteral("\\\\t"), QStringLiteral("\t"));
    code.replace(QStringLiteral("\\\\\\\\"), QStringLiteral("\\"));
    return code;
}

// The comparison is exact, including case. An unknown word gives nothing, which codeActionOf
// passes on as "no action" and not as an error.
std::optional<ActionKind> kindOf(const QString& action)
{
    static const QList<std::pair<QString, ActionKind>> kinds = {
        {QStringLiteral("create_cell"), ActionKind::CreateCell},   {QStringLiteral("execute_cell"), ActionKind::ExecuteCell},
        {QStringLiteral("fix_cell"), ActionKind::FixCell},         {QStringLiteral("execute_code"), ActionKind::ExecuteCode},
        {QStringLiteral("read_cell"), ActionKind::ReadCell},
    };
    for (const auto& [word, kind] : kinds)
        if (word == action)
            return kind;
    return std::nullopt;
}

} // namespace

QList<QString> findActionBlocks(const QString& answer)
{
    QList<QString> blocks;
    QRegularExpressionMatchIterator matches = actionPattern().globalMatch(answer);
    while (matches.hasNext())
        blocks.append(matches.next().captured(1));
    return blocks;
}

QString cleanActionJson(const QString& captured)
{
    // The group admits no quote, so {"code": """x = 1"""} becomes {"code": "x = 1"}, while a
    // triple-quoted text with quotes inside is left for the fallback reader.
    static const QRegularExpression tripleQuoted(QStringLiteral(R"re("""([^"]*)""")re"));
    static const QRegularExpression lineBreak(QStringLiteral(R"re(\r?\n\s*)re"));
    static const QRegularExpression loneBackslash(QStringLiteral(R"re(\\(?!["\\/bfnrt]))re"));
    QString text;
    text.reserve(captured.size() + 16);
    qsizetype from = 0;
    QRegularExpressionMatchIterator quoted = tripleQuoted.globalMatch(captured);
    while (quoted.hasNext()) {
        const QRegularExpressionMatch match = quoted.next();
        // Copies the stretch between the previous match and this one unchanged; from then moves
        // past the match, and the append after the loop adds what remains.
        text += QStringView(captured).mid(from, match.capturedStart() - from);
        text += QLatin1Char('"') + escapedQuotes(match.captured(1)) + QLatin1Char('"');
        from = match.capturedEnd();
    }
    text += QStringView(captured).mid(from);
    text.replace(lineBreak, QStringLiteral(" "));
    text.replace(loneBackslash, QStringLiteral("\\\\"));
    return text;
}

QJsonObject decodeActionBlock(const QString& captured)
{
    try {
        return json::parseObject(cleanActionJson(captured).toUtf8());
    } catch (...) {
        vlog::info("JSON parsing failed, trying alternative parsing: ", errorText(std::current_exception()));
    }
    // The fallback gets the raw capture, not the cleaned text, because its own patterns look for
    // the triple quotes that cleaning may have rewritten.
    return parseJsonAlternatively(captured);
}

QJsonObject parseJsonAlternatively(const QString& captured)
{
    static const QRegularExpression action(QStringLiteral(R"re("action"\s*:\s*"([^"]*)")re"));
    // A string right before another quote is the start of a triple-quoted text, read below.
    static const QRegularExpression code(QStringLiteral(R"re("code"\s*:\s*"((?:[^"\\]|\\.)*)"(?!"))re"), dotAll);
    static const QRegularExpression tripleCode(QStringLiteral(R"re("code"\s*:\s*"""(.*?)""")re"), dotAll);
    static const QRegularExpression description(QStringLiteral(R"re("description"\s*:\s*"([^"]*)")re"));
    static const QRegularExpression cellIndex(QStringLiteral(R"re("cell_index"\s*:\s*(\d+))re"));
    QJsonObject found;
    try {
        if (const auto value = firstCapture(action, captured))
            found.insert(QStringLiteral("action"), *value);
        // The ordinary string is tried first. For "code": """print("hi")""" it finds an empty
        // string with a third quote behind it, which the lookahead refuses, and tripleCode then
        // captures print("hi").
        std::optional<QString> codeText = firstCapture(code, captured);
        if (!codeText)
            codeText = firstCapture(tripleCode, captured);
        if (codeText)
            found.insert(QStringLiteral("code"), fallbackCode(*codeText));
        if (const auto value = firstCapture(description, captured))
            found.insert(QStringLiteral("description"), *value);
        if (const auto digits = firstCapture(cellIndex, captured)) {
            bool ok = false;
            const qint64 index = digits->toLongLong(&ok);
            // The pattern admits digits of any length, so 99999999999999999999 matches but does
            // not fit 64 bits. The throw ends in the handler below, which drops the whole block
            // rather than return it without its index.
            if (!ok)
                throw Error(QStringLiteral("cell_index out of range: ") + *digits);
            found.insert(QStringLiteral("cell_index"), index);
        }
    } catch (...) {
        vlog::info("Alternative parsing also failed: ", errorText(std::current_exception()));
        return {};
    }
    return found;
}

std::optional<CodeAction> codeActionOf(const QJsonObject& block)
{
    const std::optional<QString> word = json::optString(block, QStringLiteral("action"));
    const std::optional<ActionKind> kind = word ? kindOf(*word) : std::nullopt;
    if (!kind)
        return std::nullopt;
    CodeAction action;
    action.kind = *kind;
    action.description = json::optString(block, QStringLiteral("description"));
    // FixCell is in both lists, as it needs a place and a text. Fields that an action does not
    // need keep their defaults, -1 and empty, and a block that carries them anyway has them
    // ignored.
    const bool needsIndex = *kind == ActionKind::ExecuteCell || *kind == ActionKind::FixCell || *kind == ActionKind::ReadCell;
    const bool needsCode = *kind == ActionKind::CreateCell || *kind == ActionKind::FixCell || *kind == ActionKind::ExecuteCode;
    if (needsIndex)
        action.cellIndex = json::requireInt(block, QStringLiteral("cell_index"));
    if (needsCode)
        action.code = json::requireString(block, QStringLiteral("code"));
    return action;
}

QString extractUserResponse(const QString& text)
{
    static const QRegularExpression blankRun(QStringLiteral(R"re(\n\s*\n\s*\n)re"));
    QString shown = text;
    // Blocks go first because their removal leaves gaps: a block between two paragraphs leaves
    // four line breaks in a row, which the last replacement reduces to two. Python fences do not
    // match and stay visible.
    shown.remove(blockPattern());
    shown = shown.trimmed();
    shown.replace(blankRun, QStringLiteral("\n\n"));
    return shown;
}

} // namespace vantorel::automation::assistant
