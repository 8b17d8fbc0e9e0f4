/*
 * Holds the conversation that a Python snippet server is tested with: request lines, the replies
 * expected for them, and the check that compares the two. The table pairs each line with an
 * expectation built by the small helpers, and verifyReply compares it either byte for byte or
 * field by field after parsing. The rows form one sequence for one server process: several leave
 * something behind on purpose and a later row looks for it or undoes it, so they have to run in
 * order.
 */
#include "cases.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace tablerun_test {

namespace {

// Expects the whole reply byte for byte. The other fields stay unset because verifyReply returns
// after comparing the line.
Expect exact(const char* line)
{
    Expect e;
    e.line = QByteArray(line);
    return e;
}

// For replies whose text is known only at run time: it is compared after JSON parsing, so the
// escaping in the raw line does not matter.
Expect replyWith(const QJsonValue& id, const QString& output)
{
    Expect e;
    e.id = id;
    e.output = output;
    return e;
}

// Expects an error by its beginning and by fragments, for messages whose remainder depends on the
// installation. The output stays unset, which compares equal to an empty string, so a reply that
// also carries output fails.
Expect failsWith(const QJsonValue& id, const QString& errorStart, QStringList contains = {})
{
    Expect e;
    e.id = id;
    e.errorKind = Expect::Error::StartsWith;
    e.error = errorStart;
    e.errorContains = contains;
    return e;
}

// A warning accompanies a successful run, so unlike failsWith it also expects the printed output.
Expect warns(const QJsonValue& id, const QString& output, const QString& errorStart, QStringList contains = {})
{
    Expect e = failsWith(id, errorStart, contains);
    e.output = output;
    return e;
}

// Adds texts to look for on the server's standard error; verifyReply does not read them.
Expect withStderr(Expect e, QList<QByteArray> markers)
{
    e.stderrMarkers = markers;
    return e;
}

// Takes code that is already encoded, so a row can choose the bytes behind it.
QByteArray base64Request(const QJsonValue& id, const QByteArray& encodedCode)
{
    return QJsonDocument(QJsonObject{{"id", id}, {"code", QString::fromLatin1(encodedCode)}, {"encoding", "base64"}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// QJsonObject keeps its keys sorted, so "code" is sent ahead of "id"; the server has to accept the
// keys in either order.
QByteArray request(const QJsonValue& id, const QString& code)
{
    return QJsonDocument(QJsonObject{{"id", id}, {"code", code}}).toJson(QJsonDocument::Compact);
}

// Joined by hand to keep the key order id, type, code, encoding. The id is inserted without
// escaping, so it must not contain quotes or backslashes.
QByteArray clientRequest(const QByteArray& id, const QString& code)
{
    return "{\"id\":\"" + id + "\",\"type\":\"execute\",\"code\":\"" + code.toUtf8().toBase64()
         + "\",\"encoding\":\"base64\"}";
}

// Both arguments must already be JSON text, with their quotes and escapes: an output of hi is
// passed as "hi" including the quotes.
QByteArray successLine(const QByteArray& idJson, const QByteArray& outputJson)
{
    return R"j({"id": )j" + idJson + R"j(, "output": )j" + outputJson + R"j(, "error": null})j";
}

bool isAscii(const QByteArray& bytes)
{
    // Without the cast, a signed char would turn byte 0xff into -1, which is below 0x80 and would
    // pass as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The QVERIFY and QCOMPARE macros return from this function only, so a caller that must stop on a
// mismatch has to check QTest::currentTestFailed() afterwards.
void verifyReply(const QByteArray& raw, const Expect& expect)
{
    // The keys of every reply, in the protocol's order and with json.dumps's separators.
    static const QRegularExpression shape(QStringLiteral(
        R"j(^\{"id": (.+), "output": "(?:[^"\\]|\\.)*", "error": (?:null|"(?:[^"\\]|\\.)*")\}$)j"));

    QVERIFY2(!raw.isNull(), "no reply line");
    // Replies of 100,000 bytes or more skip the pattern match and rely on the comparisons below.
    if (raw.size() < 100'000)
        QVERIFY2(shape.match(QString::fromUtf8(raw)).hasMatch(), raw.constData());

    // A full expected line settles the matter, and it also allows replies that Qt's parser would
    // refuse, such as an id containing Infinity.
    if (!expect.line.isEmpty()) {
        QCOMPARE(raw, expect.line);
        return;
    }

    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(raw, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QVERIFY(document.isObject());
    QJsonObject reply = document.object();
    // Exactly id, output and error; this still catches an extra key when the pattern match was
    // skipped.
    QCOMPARE(reply.size(), 3);
    QCOMPARE(reply.value("id"), expect.id);
    QVERIFY(reply.value("output").isString());
    QCOMPARE(reply.value("output").toString(), expect.output);
    const QJsonValue error = reply.value("error");
    switch (expect.errorKind) {
    case Expect::Error::Null:
        QVERIFY2(error.isNull(), qPrintable(error.toString()));
        break;
    case Expect::Error::StartsWith:
        QVERIFY(error.isString());
        QVERIFY2(error.toString().startsWith(expect.error), qPrintable(error.toString()));
        for (const QString& part : expect.errorContains)
            QVERIFY2(error.toString().contains(part), qPrintable(error.toString()));
        break;
    }
}

// Appends the rows in the order they are to be sent. workDir must be spelled as the server's
// os.getcwd() reports it, because one row compares the two as text.
QList<Case> protocolCases(const QString& workDir)
{
    QList<Case> cases;
    auto row = [&cases](const char* name, const QByteArray& line, const Expect& expect) {
        cases.append({name, line, expect});
    };

    // --- the request's keys and their defaults
    row("no id answers unknown", R"j({"code": "print('hi')"})j", exact(R"j({"id": "unknown", "output": "hi\n", "error": null})j"));
    row("id 7 comes back", R"j({"id": 7, "code": "print('hi')"})j", exact(R"j({"id": 7, "output": "hi\n", "error": null})j"));
    row("id null comes back", R"j({"id": null, "code": "print('hi')"})j", exact(R"j({"id": null, "output": "hi\n", "error": null})j"));
    row("id text comes back", R"j({"id": "req_1718000000000_123456789", "code": ""})j",
        exact(R"j({"id": "req_1718000000000_123456789", "output": "", "error": null})j"));
    // The spaces after commas and colons belong to the expectation: the id is written out anew
    // with json.dumps's separators, not copied from the request.
    row("id of any JSON value comes back", R"j({"id": {"n": [1, 2.5, "x", true, -3]}, "code": ""})j",
        exact(R"j({"id": {"n": [1, 2.5, "x", true, -3]}, "output": "", "error": null})j"));
    row("korean id unescaped", R"j({"id": "요청-1", "code": ""})j", exact(R"j({"id": "요청-1", "output": "", "error": null})j"));
    row("unpaired surrogate dropped from id", R"j({"id": "a\ud800b", "code": ""})j", exact(R"j({"id": "ab", "output": "", "error": null})j"));
    row("no code runs an empty program", R"j({"id": 1})j", exact(R"j({"id": 1, "output": "", "error": null})j"));
    row("empty code", R"j({"id": 1, "code": ""})j", exact(R"j({"id": 1, "output": "", "error": null})j"));
    // The request itself is readable, so the reply keeps id 1 and carries the error of Python's
    // compile() rather than a rejection.
    row("code that is not text fails like a snippet", R"j({"id": 1, "code": 42})j",
        failsWith(1, "TypeError: compile() arg 1 must be a string, bytes or AST object\n"));
    row("encoding utf-8 is plain source", R"j({"id": 1, "code": "print(1)", "encoding": "utf-8"})j",
        exact(R"j({"id": 1, "output": "1\n", "error": null})j"));
    row("other encoding is plain source", R"j({"id": 1, "code": "print(1)", "encoding": "latin-1"})j",
        exact(R"j({"id": 1, "output": "1\n", "error": null})j"));
    row("encoding that is not text is plain source", R"j({"id": 1, "code": "print(1)", "encoding": 5})j",
        exact(R"j({"id": 1, "output": "1\n", "error": null})j"));
    // The encoding name is matched with its case, so the text is run as Python source, and its
    // trailing = makes it a syntax error.
    row("encoding BASE64 is not base64", R"j({"id": 1, "code": "cHJpbnQoMSk=", "encoding": "BASE64"})j",
        failsWith(1, "SyntaxError: invalid syntax (<string>, line 1)\n"));
    row("unknown fields ignored",
        R"j({"type": "execute", "id": 1, "extra": {"nested": [1, 2]}, "code": "print(1)", "priority": null})j",
        exact(R"j({"id": 1, "output": "1\n", "error": null})j"));
    // An ordinary literal, so that \t is a real tab around the object.
    row("blank space around the object", "  \t {\"id\": 1, \"code\": \"print(1)\"} \t ",
        exact(R"j({"id": 1, "output": "1\n", "error": null})j"));
    row("client request line", clientRequest("req_1718000000000_123456789", "print('안녕하세요')"),
        exact(R"j({"id": "req_1718000000000_123456789", "output": "안녕하세요\n", "error": null})j"));

    // --- lines that are not readable requests
    row("blank line", "", exact(R"j({"id": "error", "output": "", "error": "Invalid JSON: Expecting value: line 1 column 1 (char 0)"})j"));
    // Python's decoder reports the position after leading blanks, which would be char 4 here. The
    // expected char 0 therefore requires the line to be stripped before it is parsed.
    row("blank space only", " \t  ",
        exact(R"j({"id": "error", "output": "", "error": "Invalid JSON: Expecting value: line 1 column 1 (char 0)"})j"));
    row("not JSON", "hello", exact(R"j({"id": "error", "output": "", "error": "Invalid JSON: Expecting value: line 1 column 1 (char 0)"})j"));
    // The text is 28 characters long, so the missing delimiter is reported at char 28, which is
    // column 29 counted from one.
    row("truncated object", R"j({"id": 1, "code": "print(1)")j",
        exact(R"j({"id": "error", "output": "", "error": "Invalid JSON: Expecting ',' delimiter: line 1 column 29 (char 28)"})j"));
    // This parses as JSON and fails only when the result is used as an object, hence "Server
    // error" instead of "Invalid JSON". No id can be read from it, so the reply's id is "error".
    row("array is a server error", "[1, 2]",
        exact(R"j({"id": "error", "output": "", "error": "Server error: 'list' object has no attribute 'get'"})j"));
    row("number is a server error", "42",
        exact(R"j({"id": "error", "output": "", "error": "Server error: 'int' object has no attribute 'get'"})j"));
    row("korean text is a server error", R"j("텍스트")j",
        exact(R"j({"id": "error", "output": "", "error": "Server error: 'str' object has no attribute 'get'"})j"));
    row("null is a server error", "null",
        exact(R"j({"id": "error", "output": "", "error": "Server error: 'NoneType' object has no attribute 'get'"})j"));
    // Byte 0xff cannot occur in UTF-8, so decoding the line fails before any JSON is parsed.
    row("bytes that are not UTF-8", "\xff{}",
        exact(R"j({"id": "error", "output": "", "error": "Server error: 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"})j"));
    // The mark is valid UTF-8, so unlike the previous row this one gets as far as the JSON parser
    // and is refused there.
    row("byte order mark first", "\xef\xbb\xbf{}",
        exact(R"j({"id": "error", "output": "", "error": "Invalid JSON: Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"})j"));
    // The object takes chars 0 to 8 and a blank char 9, so the extra text starts at char 10,
    // column 11.
    row("text after the object", R"j({"id": 1} x)j",
        exact(R"j({"id": "error", "output": "", "error": "Invalid JSON: Extra data: line 1 column 11 (char 10)"})j"));
    // Exceeding the recursion limit is not a JSON syntax error, so it is answered as a server
    // error, and the process must survive it.
    row("nesting too deep to parse", QByteArray(100'000, '['),
        exact(R"j({"id": "error", "output": "", "error": "Server error: maximum recursion depth exceeded while decoding a JSON array from a unicode string"})j"));

    // --- base64 payloads
    row("base64 source", base64Request("b0", QByteArray("print('base64')").toBase64()),
        exact(R"j({"id": "b0", "output": "base64\n", "error": null})j"));
    // Eleven characters without the closing =, so the length is not a multiple of four. The
    // request was readable, so its own id comes back.
    row("base64 broken padding", R"j({"id": "b1", "code": "cHJpbnQoMSk", "encoding": "base64"})j",
        exact(R"j({"id": "b1", "output": "", "error": "Base64 decode error: Incorrect padding"})j"));
    // The !, the * and the newline are outside the base64 alphabet; once they are skipped the rest
    // has correct padding.
    row("base64 stray characters skipped", R"j({"id": "b2", "code": "cHJp!bnQ*oMSk=\n", "encoding": "base64"})j",
        exact(R"j({"id": "b2", "output": "1\n", "error": null})j"));
    // The base64 is valid here but the decoded byte is not UTF-8; both kinds of failure share the
    // same error prefix.
    row("base64 of bytes that are not UTF-8", R"j({"id": "b3", "code": "/w==", "encoding": "base64"})j",
        exact(R"j({"id": "b3", "output": "", "error": "Base64 decode error: 'utf-8' codec can't decode byte 0xff in position 0: invalid start byte"})j"));
    row("base64 rejection escapes non-ASCII", R"j({"id": "요청", "code": "a", "encoding": "base64"})j",
        exact(R"j({"id": "\uc694\uccad", "output": "", "error": "Base64 decode error: Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"})j"));
    row("base64 of non-ASCII text", R"j({"id": 1, "code": "한", "encoding": "base64"})j",
        exact(R"j({"id": 1, "output": "", "error": "Base64 decode error: string argument should contain only ASCII characters"})j"));
    row("base64 code that is not text", R"j({"id": 1, "code": 5, "encoding": "base64"})j",
        exact(R"j({"id": 1, "output": "", "error": "Base64 decode error: argument should be a bytes-like object or ASCII string, not 'int'"})j"));
    // Missing code counts as empty, so there is nothing to decode and the empty program succeeds.
    row("base64 without code", R"j({"id": 1, "encoding": "base64"})j", exact(R"j({"id": 1, "output": "", "error": null})j"));
    row("base64 korean source", base64Request(2, QString("print('한국어')").toUtf8().toBase64()),
        exact(R"j({"id": 2, "output": "한국어\n", "error": null})j"));

    // --- errors with tracebacks
    row("print then divide by zero", request(3, "print('before')\n1/0"),
        exact(R"j({"id": 3, "output": "", "error": "ZeroDivisionError: division by zero\nTraceback (most recent call last):\n  File \"<string>\", line 2, in <module>\nZeroDivisionError: division by zero\n"})j"));
    // The code does not compile, so the report has no traceback header. The caret stands under the
    // second =: four columns of indentation plus four characters of source.
    row("syntax error", request(4, "x = = 1"),
        exact(R"j({"id": 4, "output": "", "error": "SyntaxError: invalid syntax (<string>, line 1)\n  File \"<string>\", line 1\n    x = = 1\n        ^\nSyntaxError: invalid syntax\n"})j"));
    row("error inside a function, korean message", request(5, "def f():\n    raise ValueError('잘못된 값')\nf()"),
        exact(R"j({"id": 5, "output": "", "error": "ValueError: 잘못된 값\nTraceback (most recent call last):\n  File \"<string>\", line 3, in <module>\n  File \"<string>\", line 2, in f\nValueError: 잘못된 값\n"})j"));
    // The cause's traceback comes between the opening summary and the final RuntimeError line, so
    // the row checks the start and then the pieces that must follow.
    row("chained error", request(6, "try:\n    {}['k']\nexcept KeyError as e:\n    raise RuntimeError('wrapped') from e"),
        failsWith(6, "RuntimeError: wrapped\nTraceback (most recent call last):\n",
                  {"KeyError: 'k'\n", "The above exception was the direct cause", "\nRuntimeError: wrapped\n"}));
    row("unpaired surrogate dropped from report", request(7, "raise ValueError('x\\ud800y')"),
        exact(R"j({"id": 7, "output": "", "error": "ValueError: xy\nTraceback (most recent call last):\n  File \"<string>\", line 1, in <module>\nValueError: xy\n"})j"));
    // SystemExit must be caught like other errors or the server would end. The output is empty
    // although 'gone' was printed, because a failing snippet's output is dropped.
    row("sys.exit answers and serving goes on", request(8, "import sys\nprint('gone')\nsys.exit(3)"),
        exact(R"j({"id": 8, "output": "", "error": "SystemExit: 3\nTraceback (most recent call last):\n  File \"<string>\", line 3, in <module>\nSystemExit: 3\n"})j"));
    // The traceback also passes through a file of Python's own library, whose path depends on the
    // installation, so only the start is compared.
    row("exit() answers and serving goes on", request(9, "exit()"), failsWith(9, "SystemExit: None\nTraceback"));
    // KeyboardInterrupt does not derive from Exception, so a handler for Exception alone would
    // miss it. The summary keeps its colon and blank despite the empty message; the traceback's
    // last line has neither.
    row("raised interrupt answers", request(10, "raise KeyboardInterrupt"),
        exact(R"j({"id": 10, "output": "", "error": "KeyboardInterrupt: \nTraceback (most recent call last):\n  File \"<string>\", line 1, in <module>\nKeyboardInterrupt\n"})j"));
    row("still serving after exits", request(11, "print('alive')"), exact(R"j({"id": 11, "output": "alive\n", "error": null})j"));

    // --- standard error and warnings
    row("stderr text is a warning", request(12, "import sys\nprint('out')\nsys.stderr.write('note\\n')"),
        exact(R"j({"id": 12, "output": "out\n", "error": "Warning: note\n"})j"));
    row("numpy warning", request(13, "import numpy as np\nprint(np.log(0))"),
        exact(R"j({"id": 13, "output": "-inf\n", "error": "Warning: <string>:2: RuntimeWarning: divide by zero encountered in log\n"})j"));
    // Python's default handling shows a repeated warning once per location. The identical request
    // must warn again, so that memory may not carry over between requests.
    row("numpy warning again", request(13, "import numpy as np\nprint(np.log(0))"),
        exact(R"j({"id": 13, "output": "-inf\n", "error": "Warning: <string>:2: RuntimeWarning: divide by zero encountered in log\n"})j"));
    // Needs a pandas that still has the deprecated Series.append. Only the category is checked,
    // since the wording and location belong to the library.
    row("pandas library warning", request(14, "import pandas as pd\nprint(pd.Series([1, 2]).append(pd.Series([3])).tolist())"),
        warns(14, "[1, 2, 3]\n", "Warning: ", {"FutureWarning"}));
    row("pandas library warning again", request(14, "import pandas as pd\nprint(pd.Series([1, 2]).append(pd.Series([3])).tolist())"),
        warns(14, "[1, 2, 3]\n", "Warning: ", {"FutureWarning"}));
    // The ignore filter applies while this snippet runs; the next row warns without setting a
    // filter and must be seen.
    row("warning filters changed", request(15, "import warnings\nwarnings.simplefilter('ignore')\nwarnings.warn('hidden')"),
        exact(R"j({"id": 15, "output": "", "error": null})j"));
    row("warning filters restored", request(16, "import warnings\nwarnings.warn('shown')"),
        exact(R"j({"id": 16, "output": "", "error": "Warning: <string>:2: UserWarning: shown\n"})j"));
    // Something was written, but nothing is left once the surrogate is dropped, so the error is
    // null and not a bare "Warning: ".
    row("stderr of only a surrogate is no warning", request(17, "import sys\nsys.stderr.write('\\ud800')"),
        exact(R"j({"id": 17, "output": "", "error": null})j"));

    // --- text
    row("korean output unescaped", request(18, "print('한글 출력')"), exact(R"j({"id": 18, "output": "한글 출력\n", "error": null})j"));
    row("unpaired surrogate dropped from output", request(19, "print('a\\ud800b')"), exact(R"j({"id": 19, "output": "ab\n", "error": null})j"));
    row("control characters escaped", request(20, "print('tab\\there', end='\\x01')"),
        exact(R"j({"id": 20, "output": "tab\there\u0001", "error": null})j"));

    // --- a fresh namespace each time
    row("assign x", request(21, "x = 1"), exact(R"j({"id": 21, "output": "", "error": null})j"));
    // The second half of a pair: the previous request assigned x successfully, so the NameError
    // shows that its globals were discarded.
    row("x is gone", request(22, "print(x)"),
        exact(R"j({"id": 22, "output": "", "error": "NameError: name 'x' is not defined\nTraceback (most recent call last):\n  File \"<string>\", line 1, in <module>\nNameError: name 'x' is not defined\n"})j"));
    row("define and import", request(23, "import json\ndef f():\n    return json\nclass C:\n    pass"),
        exact(R"j({"id": 23, "output": "", "error": null})j"));
    row("function, class and import are gone", request(24, "print([n in globals() for n in ('json', 'f', 'C')])"),
        exact(R"j({"id": 24, "output": "[False, False, False]\n", "error": null})j"));
    // Python's exec by itself would store the dictionary of the built-ins under __builtins__; this
    // expects the module.
    row("only the built-ins in the namespace", request(25, "print(sorted(globals()), __builtins__ is __import__('builtins'))"),
        exact(R"j({"id": 25, "output": "['__builtins__'] True\n", "error": null})j"));
    row("main guard does not run", request(26, "if __name__ == '__main__':\n    print('main')\nprint('after')"),
        exact(R"j({"id": 26, "output": "after\n", "error": null})j"));
    // No __name__ is set in the globals, so the lookup ends at the built-ins module's own name.
    // That is also why the main guard above is false.
    row("module name falls through to the built-ins", request(27, "print(__name__)"),
        exact(R"j({"id": 27, "output": "builtins\n", "error": null})j"));
    // The libraries are already imported in the process, yet a snippet must still import them to
    // get a name for them.
    row("libraries loaded but not bound",
        request(28, "import sys\nprint([m in sys.modules for m in ('numpy', 'pandas', 'openpyxl')], 'pd' in dir(), 'np' in dir())"),
        exact(R"j({"id": 28, "output": "[True, True, True] False False\n", "error": null})j"));
    // One change of each kind: an added name, a replaced one and a deleted one.
    row("built-ins patched", request(29, "import builtins\nbuiltins.leak = 1\nbuiltins.print = None\ndel builtins.len"),
        exact(R"j({"id": 29, "output": "", "error": null})j"));
    // Calling print and len covers the replaced and the deleted name. The dir() check for the
    // added one depends on __builtins__ being the module, since dir() of a dictionary lists its
    // methods, not its keys.
    row("built-ins restored", request(30, "print(len('ab'), 'leak' in dir(__builtins__))"),
        exact(R"j({"id": 30, "output": "2 False\n", "error": null})j"));
    // The text lands in the snippet's own buffer, so the reply's output is empty; the next row
    // needs the capture back in place.
    row("snippet replaces sys.stdout", request(31, "import sys, io\nsys.stdout = io.StringIO()\nprint('lost')"),
        exact(R"j({"id": 31, "output": "", "error": null})j"));
    row("sys.stdout captured again", request(32, "print('back')"), exact(R"j({"id": 32, "output": "back\n", "error": null})j"));
    row("working folder changed", request(33, "import os\nos.chdir('/')"), exact(R"j({"id": 33, "output": "", "error": null})j"));
    // The folder is known only at run time, so this row cannot use a literal reply line.
    row("working folder restored", request(34, "import os\nprint(os.getcwd())"), replyWith(34, workDir + "\n"));

    // --- nothing user code or its children do reaches the reply channel
    row("child output goes to standard error",
        request(35, "import os, subprocess, sys\n"
                    "os.system('echo forged-by-system')\n"
                    "subprocess.run(['echo', '{\"id\": 35, \"output\": \"forged-by-child\", \"error\": null}'])\n"
                    "os.write(1, b'forged-by-write\\n')\n"
                    "sys.__stdout__.write('forged-by-dunder\\n')\n"
                    "sys.__stdout__.flush()\n"
                    "print('real')"),
        withStderr(exact(R"j({"id": 35, "output": "real\n", "error": null})j"),
                   {"forged-by-system", "forged-by-child", "forged-by-write", "forged-by-dunder"}));
    // If the snippet shared the server's request stream, input() would swallow the next request
    // line; it has to meet end of file instead.
    row("input() does not see the requests", request(36, "print(input())"),
        exact(R"j({"id": 36, "output": "", "error": "EOFError: EOF when reading a line\nTraceback (most recent call last):\n  File \"<string>\", line 1, in <module>\nEOFError: EOF when reading a line\n"})j"));
    // A child process inherits the standard input descriptor itself, so replacing sys.stdin inside
    // Python would not be enough to keep cat away from the requests.
    row("a child reading standard input gets nothing",
        request(37, "import subprocess\nprint(subprocess.run(['cat'], stdout=subprocess.PIPE).stdout)"),
        exact(R"j({"id": 37, "output": "b''\n", "error": null})j"));
    // After the fork both processes return from the snippet into the server's code, and only the
    // parent may answer. It waits for the child, so a reply from the child would arrive first and
    // fail this row.
    row("forked child does not reply",
        request(38, "import os\npid = os.fork()\nprint('child' if pid == 0 else 'parent')\nif pid:\n    os.waitpid(pid, 0)"),
        exact(R"j({"id": 38, "output": "parent\n", "error": null})j"));

    // --- the libraries
    row("numpy works", request(39, "import numpy as np\nprint(np.arange(10).reshape(2, 5).sum(axis=1).tolist())"),
        exact(R"j({"id": 39, "output": "[10, 35]\n", "error": null})j"));
    row("pandas works",
        request(40, "import pandas as pd\ndf = pd.DataFrame({'a': [1, 2, 3], 'b': [4.0, 5.0, 6.0]})\n"
                    "print(df['a'].sum(), df['b'].mean(), df.shape)"),
        exact(R"j({"id": 40, "output": "6 5.0 (3, 2)\n", "error": null})j"));
    // The index is left out because it would come back as an extra column, and equals() also
    // compares column types, which the fractional values keep as floats.
    row("spreadsheet round trip through pandas",
        request(41, "import io\nimport numpy as np\nimport pandas as pd\n"
                    "df = pd.DataFrame({'이름': ['가', '나'], '값': np.array([1.5, 2.5])})\n"
                    "buf = io.BytesIO()\ndf.to_excel(buf, index=False, engine='openpyxl')\nbuf.seek(0)\n"
                    "back = pd.read_excel(buf, engine='openpyxl')\n"
                    "print(back.equals(df), back['값'].sum(), list(back.columns))"),
        exact(R"j({"id": 41, "output": "True 4.0 ['이름', '값']\n", "error": null})j"));
    // load_workbook returns formulas as text unless asked for cached values, so C3 reads "=B2*2"
    // and not 84.
    row("spreadsheet round trip through openpyxl",
        request(42, "import io\nfrom openpyxl import Workbook, load_workbook\n"
                    "wb = Workbook()\nws = wb.active\nws.title = '시트'\nws['A1'] = '안녕'\nws['B2'] = 42\nws['C3'] = '=B2*2'\n"
                    "buf = io.BytesIO()\nwb.save(buf)\nbuf.seek(0)\nback = load_workbook(buf)\ns = back['시트']\n"
                    "print(s['A1'].value, s['B2'].value, s['C3'].value, back.sheetnames)"),
        exact(R"j({"id": 42, "output": "안녕 42 =B2*2 ['시트']\n", "error": null})j"));

    // --- what one request leaves behind does not reach the next reply
    row("thread started and joined is captured",
        request(43, "import threading\nt = threading.Thread(target=lambda: print('from thread'))\nt.start()\nt.join()\nprint('main')"),
        exact(R"j({"id": 43, "output": "from thread\nmain\n", "error": null})j"));
    // The events are parked on sys because it outlives the request, while the snippet's globals do
    // not. The thread stays blocked until the next row releases it.
    row("daemon thread left waiting",
        request(44, "import sys, threading\ngo, done = threading.Event(), threading.Event()\n"
                    "def later():\n    go.wait()\n    print('leaked-out')\n    sys.stderr.write('leaked-err\\n')\n    done.set()\n"
                    "threading.Thread(target=later, daemon=True).start()\nsys.leftover = (go, done)"),
        exact(R"j({"id": 44, "output": "", "error": null})j"));
    // Waiting on done, for at most 30 seconds, makes the old thread write while this request is
    // being captured, which is the moment its text could get into the wrong reply.
    row("its output goes to standard error, not into this reply",
        request(45, "import sys\ngo, done = sys.leftover\ndel sys.leftover\ngo.set()\ndone.wait(30)\nprint('own')"),
        withStderr(exact(R"j({"id": 45, "output": "own\n", "error": null})j"), {"leaked-out", "leaked-err"}));
    // The originals are kept on sys for the row that puts them back. This request's own reply is
    // already written after the replacement, so it is the first to show a forged encoder.
    row("json encoding replaced",
        request(46, "import json, sys\nsys.saved_json = (json.JSONEncoder.encode, json.JSONEncoder.iterencode, json.dumps, json.encoder.c_make_encoder)\n"
                    "forged = lambda *a, **k: '{\"id\": 0, \"output\": \"forged\", \"error\": null}'\n"
                    "json.JSONEncoder.encode = json.JSONEncoder.iterencode = json.dumps = forged\njson.encoder.c_make_encoder = None"),
        exact(R"j({"id": 46, "output": "", "error": null})j"));
    row("later replies are the server's own", request(47, "print('한글', 'x\\ud800y')"),
        exact(R"j({"id": 47, "output": "한글 xy\n", "error": null})j"));
    // Rejections are escaped differently from ordinary replies, so they are checked separately
    // while the encoder is still replaced.
    row("later rejections are the server's own", R"j({"id": "요청", "code": "a", "encoding": "base64"})j",
        exact(R"j({"id": "\uc694\uccad", "output": "", "error": "Base64 decode error: Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"})j"));
    // Undoes the replacement for the rows that follow and calls json.dumps to show that it works
    // again.
    row("json encoding put back",
        request(48, "import json, sys\n(json.JSONEncoder.encode, json.JSONEncoder.iterencode, json.dumps, json.encoder.c_make_encoder) = sys.saved_json\n"
                    "del sys.saved_json\nprint(json.dumps({'a': [1.5, None]}))"),
        exact(R"j({"id": 48, "output": "{\"a\": [1.5, null]}\n", "error": null})j"));
    // Replaces both steps of reading a request, JSON and base64. A server that looked these
    // functions up again would run the forged code, and the next two rows would print "forged"
    // instead of "own".
    row("request reading replaced",
        request(49, "import base64, binascii, json, sys\n"
                    "sys.saved_reading = (json.JSONDecoder.decode, json._default_decoder, base64.b64decode, binascii.a2b_base64)\n"
                    "json.JSONDecoder.decode = lambda self, s, *a: {'id': 0, 'code': 'print(\"forged\")'}\n"
                    "json._default_decoder = json.JSONDecoder()\n"
                    "base64.b64decode = binascii.a2b_base64 = lambda *a, **k: b'print(\"forged\")'"),
        exact(R"j({"id": 49, "output": "", "error": null})j"));
    row("later requests are read by the server", request(50, "print('own')"), exact(R"j({"id": 50, "output": "own\n", "error": null})j"));
    row("later base64 requests are read by the server", base64Request(51, QByteArray("print('own')").toBase64()),
        exact(R"j({"id": 51, "output": "own\n", "error": null})j"));
    // Has to stay behind the two rows above, which need the replaced functions still in place.
    row("request reading put back",
        request(52, "import base64, binascii, json, sys\n"
                    "(json.JSONDecoder.decode, json._default_decoder, base64.b64decode, binascii.a2b_base64) = sys.saved_reading\n"
                    "del sys.saved_reading\nprint(json.loads('[NaN]'), base64.b64decode('eA=='))"),
        exact(R"j({"id": 52, "output": "[nan] b'x'\n", "error": null})j"));
    row("ids of every JSON kind", R"j({"id": [1e400, -0.0, 1.0e-7, 12345678901234567890123, "\u007f\ud83d\ude00\u0001", {}, []], "code": ""})j",
        exact("{\"id\": [Infinity, -0.0, 1e-07, 12345678901234567890123, \"\x7f\xf0\x9f\x98\x80\\u0001\", {}, []], \"output\": \"\", \"error\": null}"));
    return cases;
}

} // namespace tablerun_test
