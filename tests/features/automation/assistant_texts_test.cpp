// What the assistant drawer reads out of an answer and writes into its
// prompts, without a drawer: finding, cleaning and decoding the action blocks,
// the answer as shown, the prompt's cell list and execution context with
// their cuts, and the research prompt over space results.

#include "core/error.h"
#include "features/automation/view_models/assistant/assistant_prompts.h"
#include "features/automation/view_models/assistant/code_actions.h"

#include <QJsonObject>
#include <QTest>

using namespace vantorel;
using namespace automation;
using namespace automation::assistant;

namespace {

// The cell starts with code and mode only. Tests add output, error or executedAt through the
// shared pointer, and a cell left as it is shows up as "Ready for execution".
CodeCellPtr cell(const QString& code)
{
    return std::make_shared<CodeCell>(code, PythonExecutionMode::Inline);
}

const QString fence = QStringLiteral("```");

// The line break before the closing fence belongs to the wrapping and not to the body, so
// findActionBlocks must hand back exactly the body passed in here.
QString jsonBlock(const QString& body) { return fence + QStringLiteral("json\n") + body + QLatin1Char('\n') + fence; }

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and the suffix _data. The
// tests call plain functions on texts and cells they build themselves, so no state passes from one
// to the next and their order is free.
class AssistantTextsTest : public QObject {
    Q_OBJECT

private slots:
    // The blocks found and the text the user reads.
    void blocksAndShownText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("shown");
        const QString create = QStringLiteral(R"j({"action": "create_cell", "code": "print(1)"})j");
        // Spread over several lines, so that the row using it shows a block coming back with its
        // inner line breaks and indents untouched.
        const QString run = QStringLiteral("{\n  \"action\": \"execute_cell\",\n  \"cell_index\": 0\n}");
        // Lines holding only spaces or tabs count as blank: the stretch "\n \n\t\n\n" between
        // World and again shrinks to "\n\n", and the spaces at both ends of the answer go.
        QTest::newRow("no blocks, blank runs collapse")
            << QStringLiteral("  Hello\n\n\n\nWorld\n \n\t\n\nagain  ") << QStringList() << QStringLiteral("Hello\n\nWorld\n\nagain");
        // Blocks come back in the order of the answer. Only json fences are taken out, and the
        // line breaks left at the end after their removal are trimmed.
        QTest::newRow("two blocks, the python fence stays")
            << QStringLiteral("Here it is.\n```python\nprint(1)\n```\n\n") + jsonBlock(create) + QStringLiteral("\n\n\n") + jsonBlock(run)
            << QStringList{create, run} << QStringLiteral("Here it is.\n```python\nprint(1)\n```");
        // Taking the block out leaves one line break before it and four after it, five in a row,
        // which then collapse to two.
        QTest::newRow("blocks between text")
            << QStringLiteral("One.\n") + jsonBlock(create) + QStringLiteral("\n\n\n\nTwo.") << QStringList{create}
            << QStringLiteral("One.\n\nTwo.");
        // The first closing brace sits inside the code string. A search that stopped there would
        // return a block without its last quote and brace. Nothing is left to show, and QCOMPARE
        // treats the null QString as equal to an empty one.
        QTest::newRow("a brace inside the code ends nothing early")
            << jsonBlock(QStringLiteral(R"j({"action": "create_cell", "code": "d = {}"})j")) << QStringList{QStringLiteral(R"j({"action": "create_cell", "code": "d = {}"})j")}
            << QString();
        // The JSON itself is complete here. The missing closing fence alone keeps it out of the
        // block list and leaves it in the shown text.
        QTest::newRow("unclosed fence is neither acted on nor removed")
            << QStringLiteral("Text.\n```json\n") + create << QStringList() << QStringLiteral("Text.\n```json\n") + create;
        // The closed block goes together with the line break after it, while the unclosed tail
        // stays word for word.
        QTest::newRow("a closed block before an unclosed one")
            << jsonBlock(create) + QStringLiteral("\nMore.\n```json\n{\"action\": \"read_cell\"") << QStringList{create}
            << QStringLiteral("More.\n```json\n{\"action\": \"read_cell\"");
    }

    void blocksAndShownText()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, blocks);
        QFETCH(QString, shown);
        QCOMPARE(findActionBlocks(answer), blocks);
        QCOMPARE(extractUserResponse(answer), shown);
    }

    // Cleaning and strict decoding, then the fallback reader on the raw text.
    void decoding_data()
    {
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("cellIndex"); // -1: absent
        // After C++ unescaping the decoder sees a backslash followed by n, an ordinary JSON
        // escape, so the code gets a real line break.
        QTest::newRow("escaped line breaks")
            << QStringLiteral("{\"action\": \"create_cell\", \"code\": \"a = 1\\nprint(\\\"a\\\")\"}") << QStringLiteral("create_cell")
            << QStringLiteral("a = 1\nprint(\"a\")") << -1;
        // Triple quotes are not JSON, so the value has to be rewritten as an ordinary string
        // before a strict parser can take it.
        QTest::newRow("triple quotes on one line")
            << QStringLiteral(R"j({"action": "create_cell", "code": """print('hi')"""})j") << QStringLiteral("create_cell")
            << QStringLiteral("print('hi')") << -1;
        // A line break and the indent after it become one space: "def f():\n    return 1\n" turns
        // into "def f(): return 1 ", where the space at the end comes from the last line break.
        QTest::newRow("triple quotes over lines collapse")
            << QStringLiteral("{\"action\": \"create_cell\",\n  \"code\": \"\"\"def f():\n    return 1\n\"\"\"}")
            << QStringLiteral("create_cell") << QStringLiteral("def f(): return 1 ") << -1;
        // JSON forbids a raw line break inside a string. It collapses to one space just as in
        // triple quotes, and the four spaces of indent go with it.
        QTest::newRow("raw line break in a string")
            << QStringLiteral("{\"action\": \"execute_code\", \"code\": \"x = 1\n    y = 2\"}") << QStringLiteral("execute_code")
            << QStringLiteral("x = 1 y = 2") << -1;
        // The decoder sees \d, which is no JSON escape. The backslash must survive, or the regular
        // expression in the code would change its meaning.
        QTest::newRow("a lone backslash is kept")
            << QStringLiteral("{\"action\": \"create_cell\", \"code\": \"re.compile('\\d+')\"}") << QStringLiteral("create_cell")
            << QStringLiteral("re.compile('\\d+')") << -1;
        // A comma before the closing brace makes strict JSON parsing fail, so the values are read
        // from the raw text. No code is found, which reads as an empty string.
        QTest::newRow("fallback: trailing comma")
            << QStringLiteral(R"j({"action": "execute_cell", "cell_index": 2,})j") << QStringLiteral("execute_cell") << QString() << 2;
        // The stray word defeats strict parsing. The fallback then treats escapes differently from
        // JSON: \" becomes a quote and a doubled backslash with n becomes a line break, while a
        // single backslash with n stays as those two characters.
        QTest::newRow("fallback: its own escapes")
            << QStringLiteral("{\"action\": \"fix_cell\", \"cell_index\": 0, \"code\": \"print(\\\"x\\\")\\\\nprint(2)\\n\", oops}")
            << QStringLiteral("fix_cell") << QStringLiteral("print(\"x\")\nprint(2)\\n") << 0;
        QTest::newRow("fallback: triple quotes with a quote inside")
            << QStringLiteral("{\"action\": \"create_cell\", \"code\": \"\"\"print(\"hi\")\"\"\"}") << QStringLiteral("create_cell")
            << QStringLiteral("print(\"hi\")") << -1;
        // Without anything to read the result has none of the three keys. The caller gets an empty
        // object and no exception.
        QTest::newRow("nothing readable") << QStringLiteral("{not json at all}") << QString() << QString() << -1;
    }

    void decoding()
    {
        QFETCH(QString, captured);
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(int, cellIndex);
        const QJsonObject block = decodeActionBlock(captured);
        // A missing key also reads as an empty string, so rows expecting QString() accept an
        // absent action or code.
        QCOMPARE(block.value(QStringLiteral("action")).toString(), action);
        QCOMPARE(block.value(QStringLiteral("code")).toString(), code);
        // Presence is checked apart from the value, because 0 is a real index (the fix_cell row)
        // and toInteger() gives 0 for a missing key too.
        QCOMPARE(block.contains(QStringLiteral("cell_index")), cellIndex >= 0);
        if (cellIndex >= 0)
            QCOMPARE(block.value(QStringLiteral("cell_index")).toInteger(), cellIndex);
    }

    // Which blocks name an action, and which fail for a missing or mistyped key.
    void actionOfBlock_data()
    {
        QTest::addColumn<QString>("json");
        // The numbers are the values of ActionKind, 0 for create_cell and 4 for read_cell, so
        // reordering that enum breaks these rows.
        QTest::addColumn<QString>("outcome"); // "none", "fails" or the kind's number
        QTest::newRow("create") << QStringLiteral(R"j({"action": "create_cell", "code": "x"})j") << QStringLiteral("0");
        QTest::newRow("read") << QStringLiteral(R"j({"action": "read_cell", "cell_index": 3})j") << QStringLiteral("4");
        // A block without an action, or with an unknown one as in the next row, is no error: it
        // yields nullopt and nothing is thrown.
        QTest::newRow("no action") << QStringLiteral(R"j({"code": "x"})j") << QStringLiteral("none");
        QTest::newRow("another word") << QStringLiteral(R"j({"action": "delete_cell", "cell_index": 0})j") << QStringLiteral("none");
        // The index has to be a JSON number. Text is refused even where it could be converted.
        QTest::newRow("index as text") << QStringLiteral(R"j({"action": "execute_cell", "cell_index": "1"})j") << QStringLiteral("fails");
        // 0.5 must fail and not be rounded to cell 0, where the fix would overwrite code nobody
        // named.
        QTest::newRow("index as fraction") << QStringLiteral(R"j({"action": "fix_cell", "cell_index": 0.5, "code": "x"})j")
                                           << QStringLiteral("fails");
        QTest::newRow("code missing") << QStringLiteral(R"j({"action": "execute_code"})j") << QStringLiteral("fails");
        QTest::newRow("code not text") << QStringLiteral(R"j({"action": "create_cell", "code": 7})j") << QStringLiteral("fails");
        // A missing action gives "none", but one that is present with the wrong type is a failure.
        QTest::newRow("action not text") << QStringLiteral(R"j({"action": 1, "code": "x"})j") << QStringLiteral("fails");
        // The description is optional, since the first row passes without it, but if it is there
        // it must be text.
        QTest::newRow("description not text") << QStringLiteral(R"j({"action": "create_cell", "code": "x", "description": []})j")
                                              << QStringLiteral("fails");
    }

    void actionOfBlock()
    {
        QFETCH(QString, json);
        QFETCH(QString, outcome);
        // Every row is valid JSON, so decoding must keep the wrong types as they are for
        // codeActionOf to judge.
        const QJsonObject block = decodeActionBlock(json);
        if (outcome == QStringLiteral("fails")) {
            // Only Error or a type derived from it passes. No exception, or one of another type,
            // fails the row.
            QVERIFY_THROWS_EXCEPTION(Error, codeActionOf(block));
            return;
        }
        const std::optional<CodeAction> action = codeActionOf(block);
        QCOMPARE(action.has_value(), outcome != QStringLiteral("none"));
        if (action)
            QCOMPARE(int(action->kind), outcome.toInt());
    }

    // Each cut keeps a text of exactly its length whole and cuts one more.
    void cuts_data()
    {
        // The field decides which part of the cell gets the long text, which builder writes it and
        // which prefix stands before it.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("limit");
        QTest::newRow("cell list code") << QStringLiteral("list") << 80;
        QTest::newRow("context code") << QStringLiteral("code") << 200;
        QTest::newRow("error") << QStringLiteral("error") << 100;
        QTest::newRow("output") << QStringLiteral("output") << 150;
    }

    void cuts()
    {
        QFETCH(QString, field);
        QFETCH(int, limit);
        for (const int length : {limit, limit + 1}) {
            // The final z marks the border. With a limit of 80, 79 a's and the z stay whole, while
            // 80 a's and the z come out as 80 a's and "...".
            const QString text = QString(length - 1, QLatin1Char('a')) + QLatin1Char('z');
            // For the error and output rows the code stays short, so the field under test is the
            // only long text.
            const CodeCellPtr c = cell(field == QStringLiteral("list") || field == QStringLiteral("code") ? text : QStringLiteral("x = 1"));
            if (field == QStringLiteral("error"))
                c->error = text;
            if (field == QStringLiteral("output"))
                c->output = text;
            // Only the system prompt has the cell list. The other three texts are read from the
            // execution context directly.
            const QString written = field == QStringLiteral("list") ? buildSystemPrompt({false, std::nullopt, {c}})
                                                                      : buildExecutionContext({c});
            const QString whole = text;
            const QString cut = text.left(limit) + QStringLiteral("...");
            // The system prompt holds the execution context as well, where code is cut at 200 and
            // not at 80. The prefix ties the match to the right place.
            const QString prefix = field == QStringLiteral("list")     ? QStringLiteral("Cell 0: ")
                                   : field == QStringLiteral("code")   ? QStringLiteral("```python\n")
                                   : field == QStringLiteral("error")  ? QStringLiteral("Error: ")
                                                                       : QStringLiteral("Output: ");
            // The line break at the end shows that nothing follows the text or its dots.
            const QString expected = prefix + (length == limit ? whole : cut) + QLatin1Char('\n');
            QVERIFY2(written.contains(expected), qPrintable(field + QStringLiteral(" at %1").arg(length)));
            // Searching without the prefix would fail for the cell list, because its 81 characters
            // stand uncut in the context part of the same prompt.
            if (length > limit)
                QVERIFY(!written.contains(prefix + whole));
        }
    }

    // The status lines of the execution context, blank cells skipped with their indexes kept.
    void executionContext()
    {
        const CodeCellPtr ran = cell(QStringLiteral("print(1)"));
        ran->output = QStringLiteral("1\n");
        // The 890 milliseconds are there to be dropped: the context shows the time down to the
        // second.
        ran->executedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890));
        const CodeCellPtr silent = cell(QStringLiteral("y = 2"));
        // Output of blanks alone still counts as a successful run, but it gets no Output line.
        silent->output = QStringLiteral("  \n");
        const CodeCellPtr running = cell(QStringLiteral("import time"));
        running->isRunning = true;
        // An error left from an earlier run must not show while the cell is running, so the
        // running state is tested before the error.
        running->error = QStringLiteral("old failure");
        const CodeCellPtr failed = cell(QStringLiteral("1/0"));
        failed->error = QStringLiteral("ZeroDivisionError");
        // The blank second cell has no section, yet the headings go from Cell 0 to Cell 2, so an
        // index in an answer still points at the right cell. The last cell has neither output nor
        // error and counts as ready.
        const QList<CodeCellPtr> cells{ran, cell(QStringLiteral("   ")), silent, running, failed, cell(QStringLiteral("z = 3"))};
        const QString context = buildExecutionContext(cells);
        // The whole text is compared, so spacing counts: the output "1\n" keeps its own line break
        // and gets another one after it.
        QCOMPARE(context,
                 QStringLiteral("## Recent Execution Context:\n"
                                "### Cell 0:\n```python\nprint(1)\n```\n✅ Status: Successfully executed\nOutput: 1\n\n"
                                "Executed at: 2026-03-04 05:06:07\n\n"
                                "### Cell 2:\n```python\ny = 2\n```\n✅ Status: Successfully executed\n\n"
                                "### Cell 3:\n```python\nimport time\n```\n⏳ Status: Currently executing...\n\n"
                                "### Cell 4:\n```python\n1/0\n```\n❌ Status: Error occurred\nError: ZeroDivisionError\n\n"
                                "### Cell 5:\n```python\nz = 3\n```\n⏸️ Status: Ready for execution\n\n"));
        const QString prompt = buildSystemPrompt({true, QStringLiteral("NameError: x"), cells});
        // The count of 6 includes the blank cell, and the context follows the last error after one
        // empty line.
        QVERIFY(prompt.contains(QStringLiteral("- Python Session Active: Yes\n- Current Code Cells: 6\n- Last Error: NameError: x\n\n") +
                                context));
        // Unlike the context, the cell list does name the blank cell, as [EMPTY].
        QVERIFY(prompt.contains(QStringLiteral("Total Cells: 6\nCell 0: print(1)\nCell 1: [EMPTY]\nCell 2: y = 2\n")));
    }

    void promptWithoutCells()
    {
        // Without cells even the heading of the context is left out.
        QCOMPARE(buildExecutionContext({}), QString());
        const QString prompt = buildSystemPrompt({false, std::nullopt, {}});
        QVERIFY(prompt.startsWith(QStringLiteral("You are an expert Python coding assistant")));
        // There is no Last Error line and no context here. Only line breaks remain between the
        // count and the next heading.
        QVERIFY(prompt.contains(QStringLiteral("- Python Session Active: No\n- Current Code Cells: 0\n\n\n\n## Response Format:")));
        QVERIFY(prompt.contains(QStringLiteral("Total Cells: 0\nNo code cells exist yet.\n\n## Important Notes:")));
        for (const char* heading : {"### Create New Code Cell:", "### Execute Specific Cell (use 0-based index):",
                                    "### Fix Code in Existing Cell:", "### Execute New Code Directly:",
                                    "### Read Specific Cell Content:", "## CRITICAL JSON FORMATTING RULES:",
                                    "## Example Response Structure:", "## Response Guidelines:"})
            QVERIFY2(prompt.contains(QString::fromUtf8(heading)), heading);
        QVERIFY(prompt.endsWith(QStringLiteral("Remember: Provide helpful explanations to users while automatically handling code "
                                               "actions in the background.")));
        // The prompt's own example block is one the drawer can read.
        const QList<QString> blocks = findActionBlocks(prompt.mid(prompt.indexOf(QStringLiteral("## Example Response Structure:"))));
        // The search starts at the example's heading, so fenced samples standing before it would
        // not be counted.
        QCOMPARE(blocks.size(), 1);
        const std::optional<CodeAction> example = codeActionOf(decodeActionBlock(blocks.first()));
        // The line break after the colon must be a real one. Raw breaks would have collapsed to
        // spaces in decoding, so this also holds the example to escaped ones.
        QVERIFY(example && example->kind == ActionKind::CreateCell && example->code.contains(QStringLiteral("def fibonacci(n):\n")));
    }

    void spaceResearchPrompt()
    {
        const QVariantMap first{{QStringLiteral("space_title"), QStringLiteral("Docs")},
                                {QStringLiteral("content"), QStringLiteral("  pandas reads CSV  ")},
                                {QStringLiteral("max_similarity"), 0.8766},
                                {QStringLiteral("avg_similarity"), 0.5},
                                {QStringLiteral("query_count"), 2},
                                {QStringLiteral("search_strategy"), QStringLiteral("split")},
                                {QStringLiteral("decomposition_reasoning"), QStringLiteral("two parts")}};
        // Sixteen results, one more than the prompt takes. Only the second gets another title, to
        // show where one entry ends and the next begins.
        QList<QVariantMap> results(16, first);
        results[1][QStringLiteral("space_title")] = QStringLiteral("Second");
        const QString prompt = spacePrompt(QStringLiteral("How to read CSV?"), results);
        // Similarities are shown as percentages with one decimal, so 0.8766 becomes 87.7%, and the
        // content loses its outer spaces.
        QVERIFY(prompt.startsWith(QStringLiteral("You are an advanced research assistant analyzing information from multiple Space "
                                                 "documents.\n\nOriginal Question: How to read CSV?\nSearch Strategy: split\n"
                                                 "Search Analysis: two parts\n\nMulti-Query Search Results:\n"
                                                 "출처: Docs\n관련도: 87.7% (최고) / 50.0% (평균)\n매칭 수: 2개 쿼리\n내용:\npandas reads CSV\n"
                                                 "---\n\n출처: Second\n")));
        // Each result written has one source line, so 15 of them means the sixteenth was left out.
        QCOMPARE(prompt.count(QStringLiteral("출처: ")), 15);
        QVERIFY(prompt.contains(QStringLiteral("\nYour Expertise:\n")));
        QVERIFY(prompt.contains(QStringLiteral("higher query_count")));
    }
};

// Nothing here needs a widget or a screen, so a core application is enough.
QTEST_GUILESS_MAIN(AssistantTextsTest)
#include "assistant_texts_test.moc"
