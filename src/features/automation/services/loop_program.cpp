/*
 * Holds Python source as text: a program that runs code cells in one lasting process, and two
 * snippets written to run as such cells. The program reads requests from standard input and
 * answers with tagged lines on its original standard output. The cells share one dictionary as
 * their globals, which is how the snippets see what earlier cells defined.
 */
#include "features/automation/services/loop_program.h"

namespace vantorel::automation {

// Both pipes are duplicated before descriptors 0 and 1 are redirected, so output written straight
// to descriptor 1 goes to standard error and does not mix with the replies. After PYTHON_READY,
// the request EXEC_BASE64:7:cHJpbnQoMSk= (print(1)) gives EXEC_START:7, EXEC_OUTPUT:7:MQo= and
// EXEC_END:7. A cell that raises or calls sys.exit gives EXEC_ERROR instead of its output, and the
// loop goes on. SYSTEM_ERROR carries no id, and no EXEC_END follows it. End of input ends the
// loop.
const QString& loopProgram()
{
    static const QString program = QStringLiteral(R"PY(
import base64, io, os, sys, tempfile

def _loop():
    proto = os.fdopen(os.dup(1), 'w', encoding='utf-8', errors='backslashreplace', newline='\n')
    requests = os.fdopen(os.dup(0), 'r', encoding='utf-8', errors='replace')
    null_fd = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null_fd, 0)
    os.close(null_fd)
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    session = {'__name__': '__main__'}

    def send(line):
        proto.write(line + '\n')
        proto.flush()

    def encode(text):
        return base64.b64encode(text.encode('utf-8')).decode('ascii')

    def describe(error):
        text = str(error)
        if isinstance(error, Exception):
            return text
        return type(error).__name__ + (': ' + text if text else '')

    def handle(line):
        if not line.startswith('EXEC_BASE64:'):
            return
        try:
            parts = line.split(':', 2)
            if len(parts) < 3:
                raise ValueError('malformed request line')
            rid = parts[1]
            code = base64.b64decode(parts[2], validate=True).decode('utf-8')
            send('EXEC_START:' + rid)
            fd, path = tempfile.mkstemp(suffix='.out')
            os.close(fd)
        except Exception as e:
            send('SYSTEM_ERROR:' + str(e))
            return
        try:
            error = None
            saved_out, saved_in = sys.stdout, sys.stdin
            with open(path, 'w', encoding='utf-8') as out:
                sys.stdout, sys.stdin = out, io.StringIO('')
                try:
                    exec(code, session)
                except (Exception, SystemExit, KeyboardInterrupt) as e:
                    error = describe(e)
                finally:
                    sys.stdout, sys.stdin = saved_out, saved_in
            if error is None:
                with open(path, encoding='utf-8') as f:
                    text = f.read()
                send('EXEC_OUTPUT:' + rid + ':' + (encode(text) if text.strip() else ''))
            else:
                send('EXEC_ERROR:' + rid + ':' + encode('Error: ' + error))
        except Exception as e:
            send('SYSTEM_ERROR:' + str(e))
            return
        finally:
            try:
                os.remove(path)
            except OSError:
                pass
        send('EXEC_END:' + rid)

    send('PYTHON_READY')
    while True:
        try:
            line = requests.readline()
            if not line:
                break
            handle(line.rstrip('\r\n'))
        except KeyboardInterrupt:
            continue

_loop()
)PY");
    return program;
}

namespace {

// Shared by both snippets: the names that are never the user's.
const QString excludedNames = QStringLiteral(R"PY(
def __vantorel_excluded(namespace):
    entry = namespace.get('__builtins__')
    names = set(entry) if isinstance(entry, dict) else set(dir(entry))
    return names | {'__name__', '__doc__', '__package__', '__loader__', '__spec__', '__annotations__',
                    '__cached__', '__file__', '__builtins__'}
)PY");

} // namespace

// Prints one JSON array with each variable's name, text and type. The __module__ test drops
// functions and classes, among others. A text of 101 characters becomes its first 97 and three
// dots, so 100 is the longest. With nothing to list it still prints [].
const QString& variablesListingSnippet()
{
    // Joined on the first call, so that call must come after excludedNames is initialised, not
    // from another file's static initialiser.
    static const QString snippet = excludedNames + QStringLiteral(R"PY(
def __vantorel_variables():
    import json
    namespace = globals()
    excluded = __vantorel_excluded(namespace) | {'sys', 'json', 'base64', 'tempfile', 'os'}
    listed = []
    for name, value in list(namespace.items()):
        if name in excluded or name.startswith('_') or hasattr(value, '__module__'):
            continue
        try:
            text = str(value)
            if len(text) > 100:
                text = text[:97] + '...'
        except Exception:
            text = '<unprintable>'
        listed.append({'name': name, 'value': text, 'type': type(value).__name__})
    print(json.dumps(listed, ensure_ascii=False))
try:
    __vantorel_variables()
finally:
    del __vantorel_variables, __vantorel_excluded
)PY");
    return snippet;
}

// Clears the names while the process lives on. Unlike the listing it does not spare sys, json and
// the like, so imports go too; names with a leading underscore stay. The names are gathered in a
// list first, because deleting from a dictionary while walking it raises an error.
const QString& sessionCleanupSnippet()
{
    static const QString snippet = excludedNames + QStringLiteral(R"PY(
def __vantorel_cleanup():
    namespace = globals()
    excluded = __vantorel_excluded(namespace)
    for name in [n for n in list(namespace) if n not in excluded and not n.startswith('_')]:
        del namespace[name]
    print('Python session restarted. All user variables cleared.')
try:
    __vantorel_cleanup()
finally:
    del __vantorel_cleanup, __vantorel_excluded
)PY");
    return snippet;
}

} // namespace vantorel::automation
