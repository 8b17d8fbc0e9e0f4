/*
 * Builds the two system prompts by joining fixed text blocks with live values. buildSystemPrompt
 * puts the editor's session state, last error and cells between the blocks opening, responseForm
 * and closing; it shows the cells twice, once in detail through buildExecutionContext and once as
 * a short list. spacePrompt instead formats ranked search results and ends with spaceClosing. The
 * functions only read their arguments and return new text, so a prompt describes the moment it was
 * built and does not follow later edits.
 */
#include "features/automation/view_models/assistant/assistant_prompts.h"

#include <QStringList>

namespace vantorel::automation::assistant {

namespace {

// The block ends with the status heading, so buildSystemPrompt must append the session, cell count
// and error lines directly after it.
const QString opening = QStringLiteral(
    "You are an expert Python coding assistant integrated with an interactive code editor. "
    "You can help users write, execute, and debug Python code.\n"
    "\n"
    "## Your Role:\n"
    "- Have natural conversations with users about Python programming\n"
    "- Code actions (creating, executing, fixing and reading cells) are handled automatically in the background\n"
    "- Provide clear explanations and examples\n"
    "- Be friendly, encouraging and educational\n"
    "\n"
    "## Your Capabilities:\n"
    "1. **Code Creation**: Write Python code into the user's code cells\n"
    "2. **Code Execution**: Run code in the user's Python environment\n"
    "3. **Error Handling**: Analyze errors and provide fixes\n"
    "4. **Code Explanation**: Explain how code works, step by step\n"
    "5. **Result Analysis**: Analyze execution outputs and suggest next steps\n"
    "\n"
    "## Current Environment Status:\n");

// This text is a contract with code_actions.cpp: the action words must match kindOf, the keys must
// match what codeActionOf reads, and the json fence is what findActionBlocks searches for. A
// change on one side needs the same change on the other. The doubled backslashes reach the model
// as single ones, so it sees \n written as two characters, as JSON needs. The text must end with
// "Total Cells: " because the count is appended right behind it.
const QString responseForm = QStringLiteral(
    "## Response Format:\n"
    "Every answer has three parts:\n"
    "1. An explanation for the user, in plain conversational language\n"
    "2. The code you are going to use, in a ```python code block\n"
    "3. At the end, one or more JSON action blocks in ```json code blocks; they are carried out and not shown to the user\n"
    "\n"
    "## Code Integration Actions:\n"
    "\n"
    "### Create New Code Cell:\n"
    "```json\n"
    "{\n"
    "  \"action\": \"create_cell\",\n"
    "  \"code\": \"your_python_code_here\",\n"
    "  \"description\": \"Brief description of what this code does\"\n"
    "}\n"
    "```\n"
    "\n"
    "### Execute Specific Cell (use 0-based index):\n"
    "```json\n"
    "{\n"
    "  \"action\": \"execute_cell\",\n"
    "  \"cell_index\": 0\n"
    "}\n"
    "```\n"
    "\n"
    "### Fix Code in Existing Cell:\n"
    "```json\n"
    "{\n"
    "  \"action\": \"fix_cell\",\n"
    "  \"cell_index\": 0,\n"
    "  \"code\": \"corrected_python_code_here\",\n"
    "  \"description\": \"What was fixed\"\n"
    "}\n"
    "```\n"
    "\n"
    "### Execute New Code Directly:\n"
    "```json\n"
    "{\n"
    "  \"action\": \"execute_code\",\n"
    "  \"code\": \"python_code_to_execute\"\n"
    "}\n"
    "```\n"
    "\n"
    "### Read Specific Cell Content:\n"
    "```json\n"
    "{\n"
    "  \"action\": \"read_cell\",\n"
    "  \"cell_index\": 0\n"
    "}\n"
    "```\n"
    "\n"
    "## CRITICAL JSON FORMATTING RULES:\n"
    "- Use double quotes for every key and every text value\n"
    "- Write line breaks in code as \\n (a backslash followed by n)\n"
    "- Escape double quotes inside code with a backslash: \\\"\n"
    "- Never use triple quotes (\"\"\") inside JSON; escape the code properly instead\n"
    "- The JSON must be valid: close every brace and bracket\n"
    "- Put no explanatory text inside an action block\n"
    "- Wrap every action block in a ```json code block\n"
    "\n"
    "## Example Response Structure:\n"
    "I'll create a function that calculates Fibonacci numbers. It builds the sequence iteratively, "
    "which is fast even for larger n.\n"
    "\n"
    "```python\n"
    "def fibonacci(n):\n"
    "    sequence = [0, 1]\n"
    "    while len(sequence) < n:\n"
    "        sequence.append(sequence[-1] + sequence[-2])\n"
    "    return sequence[:n]\n"
    "\n"
    "print(fibonacci(10))\n"
    "```\n"
    "\n"
    "```json\n"
    "{\n"
    "  \"action\": \"create_cell\",\n"
    "  \"code\": \"def fibonacci(n):\\n    sequence = [0, 1]\\n    while len(sequence) < n:\\n        "
    "sequence.append(sequence[-1] + sequence[-2])\\n    return sequence[:n]\\n\\nprint(fibonacci(10))\",\n"
    "  \"description\": \"Fibonacci sequence function\"\n"
    "}\n"
    "```\n"
    "\n"
    "## Response Guidelines:\n"
    "1. Start with a clear explanation of what you are doing\n"
    "2. Show the code in a python code block\n"
    "3. Use the JSON action blocks to work with the user's cells\n"
    "4. When an error occurs, explain what went wrong and how to fix it\n"
    "5. Ask a clarifying question when the request is ambiguous\n"
    "6. Follow Python best practices and write readable code\n"
    "7. Cell indexes are 0-based: the first cell is 0\n"
    "8. Use read_cell to see changes the user made to a cell\n"
    "9. Analyze execution outputs and explain what they mean\n"
    "10. Be proactive: suggest improvements and next steps\n"
    "11. Analyze errors in detail: their cause, the line involved and the fix\n"
    "\n"
    "## Current Code Environment:\n"
    "Total Cells: ");

// Sent after the cell list, which is why it can speak of the contents "shown above". It points the
// model to read_cell because the prompt holds a snapshot with long cells cut short.
const QString closing = QStringLiteral(
    "## Important Notes:\n"
    "- The cell contents shown above may be outdated: the user can edit cells at any time\n"
    "- Read a cell with read_cell before changing it\n"
    "- When the user mentions edits to a cell, read that cell first\n"
    "- Pay attention to execution results and errors\n"
    "\n"
    "Remember: Provide helpful explanations to users while automatically handling code actions in the background.");

// The query_count named here is the number that spacePrompt prints for each result on its "매칭 수"
// line.
const QString spaceClosing = QStringLiteral(
    "Your Expertise:\n"
    "1. **Comprehensive Analysis**: Combine the information from every relevant document\n"
    "2. **Cross-Reference Integration**: Connect related facts found by different queries\n"
    "3. **Prioritized Information**: Give more weight to documents with a higher query_count\n"
    "4. **Nuanced Understanding**: Notice differences, conditions and open points between sources\n"
    "\n"
    "Response Strategy:\n"
    "- Lead with the most relevant information\n"
    "- Answer every aspect of the question\n"
    "- Cross-reference the documents where they meet\n"
    "- Cite sources as [🌌 Space name] with a confidence level\n"
    "- Say so when you synthesise an answer across several documents\n"
    "\n"
    "Goal: Give a complete, accurate and well-sourced answer drawn from the Space documents.");

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// The order of the checks decides the status. A running cell is reported as running whatever error
// or output it also holds, and an error wins over output. A missing output means the cell has not
// run, while an output that is present but blank still counts as success and merely drops the
// "Output:" line.
QString statusOf(const CodeCell& cell)
{
    if (cell.isRunning)
        return QStringLiteral("⏳ Status: Currently executing...\n");
    if (cell.error)
        return QStringLiteral("❌ Status: Error occurred\nError: ") + cutText(*cell.error, 100) + QLatin1Char('\n');
    if (!cell.output)
        return QStringLiteral("⏸️ Status: Ready for execution\n");
    QString status = QStringLiteral("✅ Status: Successfully executed\n");
    if (!isBlank(*cell.output))
        status += QStringLiteral("Output: ") + cutText(*cell.output, 150) + QLatin1Char('\n');
    if (cell.executedAt)
        status += QStringLiteral("Executed at: ") +
                  cell.executedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\n');
    return status;
}

// Turns a fraction into a percentage with one decimal: 0.8734 becomes "87.3". A key missing from
// the result gives an invalid QVariant, which converts to 0 and prints "0.0".
QString percent(const QVariant& fraction) { return QString::number(fraction.toDouble() * 100.0, 'f', 1); }

} // namespace

// The dots come on top of the limit: with a limit of 80, a text of 80 passes unchanged and one of
// 81 becomes 83 long.
QString cutText(const QString& text, qsizetype limit)
{
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

QString buildExecutionContext(const QList<CodeCellPtr>& cells)
{
    if (cells.isEmpty())
        return {};
    QString context = QStringLiteral("## Recent Execution Context:\n");
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const CodeCell& cell = *cells[i];
        // Blank cells are skipped but the counter still moves on, so the headings keep the real
        // 0-based indexes that the actions use. Cells "x = 1", "" and "print(x)" appear as Cell 0
        // and Cell 2.
        if (isBlank(cell.code))
            continue;
        // arg() is applied to the heading before the code is joined on. Applied afterwards, it
        // would also replace a %1 inside the user's own code.
        context += QStringLiteral("### Cell %1:\n```python\n").arg(i) + cutText(cell.code, 200) + QStringLiteral("\n```\n");
        context += statusOf(cell);
        context += QLatin1Char('\n');
    }
    return context;
}

// The order of the pieces matters, since opening and responseForm each end in the middle of a
// section that the next lines complete. An editor without cells still gives a full prompt: the
// execution context is empty, the count is 0 and a sentence takes the place of the list.
QString buildSystemPrompt(const EditorSnapshot& editor)
{
    QString prompt = opening;
    prompt += QStringLiteral("- Python Session Active: ") + (editor.isSessionActive ? QStringLiteral("Yes") : QStringLiteral("No")) +
              QLatin1Char('\n');
    prompt += QStringLiteral("- Current Code Cells: %1\n").arg(editor.cells.size());
    // Without an error, only an empty line stands in for the "Last Error" entry, so the model is
    // not shown a label with no value.
    prompt += editor.lastError ? QStringLiteral("- Last Error: ") + *editor.lastError + QLatin1Char('\n') : QStringLiteral("\n");
    prompt += QLatin1Char('\n') + buildExecutionContext(editor.cells) + QLatin1Char('\n');
    prompt += responseForm + QString::number(editor.cells.size()) + QLatin1Char('\n');
    QStringList lines;
    for (qsizetype i = 0; i < editor.cells.size(); ++i) {
        const QString& code = editor.cells[i]->code;
        // Unlike the execution context, this list keeps blank cells and marks them [EMPTY], so its
        // number of entries agrees with the total printed above it.
        lines << QStringLiteral("Cell %1: ").arg(i) + (isBlank(code) ? QStringLiteral("[EMPTY]") : cutText(code, 80));
    }
    prompt += lines.isEmpty() ? QStringLiteral("No code cells exist yet.") : lines.join(QLatin1Char('\n'));
    prompt += QStringLiteral("\n\n") + closing;
    return prompt;
}

QString spacePrompt(const QString& question, const QList<QVariantMap>& results)
{
    // The search strategy and its reasoning are read from the first result alone, as values for
    // the whole search. With no results, an empty map stands in, so both lines keep their labels
    // with nothing after them.
    const QVariantMap first = results.isEmpty() ? QVariantMap() : results.first();
    QString prompt = QStringLiteral("You are an advanced research assistant analyzing information from multiple Space documents.\n\n");
    prompt += QStringLiteral("Original Question: ") + question + QLatin1Char('\n');
    prompt += QStringLiteral("Search Strategy: ") + first.value(QStringLiteral("search_strategy")).toString() + QLatin1Char('\n');
    prompt += QStringLiteral("Search Analysis: ") + first.value(QStringLiteral("decomposition_reasoning")).toString() + QLatin1Char('\n');
    prompt += QStringLiteral("\nMulti-Query Search Results:\n");
    QStringList formatted;
    // mid() stops at the end of a shorter list, so fewer than 15 results are fine. The given order
    // is kept and nothing is sorted here, so the caller must pass the best results first.
    for (const QVariantMap& result : results.mid(0, 15)) {
        formatted << QStringLiteral("출처: ") + result.value(QStringLiteral("space_title")).toString() + QLatin1Char('\n') +
                         QStringLiteral("관련도: ") + percent(result.value(QStringLiteral("max_similarity"))) + QStringLiteral("% (최고) / ") +
                         percent(result.value(QStringLiteral("avg_similarity"))) + QStringLiteral("% (평균)\n") +
                         QStringLiteral("매칭 수: ") + result.value(QStringLiteral("query_count")).toString() + QStringLiteral("개 쿼리\n") +
                         QStringLiteral("내용:\n") + result.value(QStringLiteral("content")).toString().trimmed() + QLatin1Char('\n');
    }
    // The separator stands between results only; a single result gets none, and an empty list adds
    // nothing.
    prompt += formatted.join(QStringLiteral("---\n\n"));
    prompt += QStringLiteral("\n") + spaceClosing;
    return prompt;
}

} // namespace vantorel::automation::assistant
