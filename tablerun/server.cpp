#include "server.h" // Python.h first

#include "reply_json.h"
#include "request_streams.h"
#include "warning_filters.h"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tablerun {

namespace {

PyRef text(const char* utf8) { return PyRef::steal(PyUnicode_FromString(utf8)); }

PyRef attribute(PyObject* module, const char* name)
{
    return PyRef::steal(PyObject_GetAttrString(module, name));
}

PyRef import(const char* name) { return PyRef::steal(PyImport_ImportModule(name)); }

// Takes the pending Python error, normalised to an exception object that carries its
// traceback.
PyRef takeError()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr && traceback != nullptr)
        PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    if (value == nullptr) // nothing raised, or normalising failed without a trace
        value = PyObject_CallFunction(PyExc_SystemError, "s", "error without an exception");
    return PyRef::steal(value);
}

// str() of an exception, the way the traceback module falls back when that fails.
PyRef messageOf(PyObject* exception)
{
    PyRef message = PyRef::steal(PyObject_Str(exception));
    if (!message) {
        PyErr_Clear();
        message = text("<exception str() failed>");
    }
    return message;
}

// The reply's UTF-8 filter: encode to UTF-8 dropping what cannot be encoded
// (unpaired surrogates), decode again.
PyRef utf8Filter(PyRef value)
{
    if (!value || !PyUnicode_Check(value.get()) || PyUnicode_MAX_CHAR_VALUE(value.get()) < 0xD800)
        return value; // null, or no surrogate possible
    PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(value.get(), "utf-8", "ignore"));
    if (!bytes)
        return bytes;
    return PyRef::steal(
        PyUnicode_DecodeUTF8(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()), "strict"));
}

} // namespace

bool Server::start()
{
    // What snippets usually import, loaded once here so that their imports are cheap;
    // none of it is bound in a snippet's namespace.
    for (const char* library : {"numpy", "pandas", "openpyxl"}) {
        if (!import(library))
            return false;
    }

    builtinsModule_ = import("builtins");
    PyRef json = import("json");
    PyRef jsonScanner = import("_json");
    PyRef binascii = import("binascii");
    PyRef types = import("types");
    PyRef traceback = import("traceback");
    PyRef io = import("io");
    PyRef warnings = import("warnings");
    PyRef gc = import("gc");
    if (!builtinsModule_ || !json || !jsonScanner || !binascii || !types || !traceback || !io || !warnings || !gc)
        return false;

    // References taken now, so that a snippet that replaces a module's attribute
    // cannot change how the server itself works.
    builtinsDict_ = PyModule_GetDict(builtinsModule_.get());
    compile_ = attribute(builtinsModule_.get(), "compile");
    // The C scanner of the json module on a context of the server's own: what a
    // snippet replaces in json (JSONDecoder.decode, json._default_decoder, the
    // constants) does not change how later requests are read.
    PyRef constants = PyRef::steal(Py_BuildValue("{s:d,s:d,s:d}", "-Infinity", -Py_HUGE_VAL, "Infinity", Py_HUGE_VAL, "NaN", Py_NAN));
    PyRef constantOf = constants ? attribute(constants.get(), "__getitem__") : PyRef();
    PyRef namespaceType = attribute(types.get(), "SimpleNamespace");
    PyRef context;
    if (constantOf && namespaceType) {
        PyRef settings = PyRef::steal(Py_BuildValue("{s:O,s:O,s:O,s:O,s:O,s:O}", "strict", Py_True, "object_hook", Py_None,
                                                    "object_pairs_hook", Py_None, "parse_float", &PyFloat_Type,
                                                    "parse_int", &PyLong_Type, "parse_constant", constantOf.get()));
        PyRef noArgs = PyRef::steal(PyTuple_New(0));
        if (settings && noArgs)
            context = PyRef::steal(PyObject_Call(namespaceType.get(), noArgs.get(), settings.get()));
    }
    PyRef makeScanner = attribute(jsonScanner.get(), "make_scanner");
    if (context && makeScanner)
        scanJson_ = PyRef::steal(PyObject_CallOneArg(makeScanner.get(), context.get()));
    jsonDecodeError_ = attribute(json.get(), "JSONDecodeError");
    a2bBase64_ = attribute(binascii.get(), "a2b_base64");
    formatException_ = attribute(traceback.get(), "format_exception");
    stringIO_ = attribute(io.get(), "StringIO");
    gcCollect_ = attribute(gc.get(), "collect");
    PyRef gcFreeze = attribute(gc.get(), "freeze");
    unknownId_ = text("unknown");
    emptyText_ = text("");
    defaultEncoding_ = text("utf-8");
    base64Name_ = text("base64");
    sourceName_ = text("<string>");
    execMode_ = text("exec");
    errorId_ = text("error");
    warningPrefix_ = text("Warning: ");
    if (!builtinsDict_ || !compile_ || !scanJson_ || !jsonDecodeError_ || !a2bBase64_
        || !formatException_ || !stringIO_ || !gcCollect_ || !gcFreeze
        || !streams::init(stringIO_.get(), maxOutputBytes_) || !unknownId_ || !emptyText_ || !defaultEncoding_ || !base64Name_
        || !sourceName_ || !execMode_ || !errorId_ || !warningPrefix_)
        return false;

    builtinsSnapshot_ = PyRef::steal(PyDict_Copy(builtinsDict_));
    if (!builtinsSnapshot_)
        return false;

    // Everything loaded so far lives as long as the program: moving it out of the
    // collector's sight keeps the collection after each request cheap.
    PyRef collected = PyRef::steal(PyObject_CallNoArgs(gcCollect_.get()));
    PyRef frozen = PyRef::steal(PyObject_CallNoArgs(gcFreeze.get()));
    if (!collected || !frozen)
        return false;

    std::error_code ignored;
    workingDirectory_ = std::filesystem::current_path(ignored);
#ifndef _WIN32
    pid_ = getpid();
#endif
    return true;
}

bool Server::readRequest(std::string_view line, Request& request, const ReplySink& send)
{
    const auto fail = [&](PyObject* replyId, const char* prefix) {
        reject(replyId, prefix, send);
        return false;
    };
    PyRef decoded = PyRef::steal(PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "strict"));
    if (!decoded)
        return fail(errorId_.get(), "Server error: ");
    PyRef stripped = PyRef::steal(PyObject_CallMethod(decoded.get(), "strip", nullptr));
    if (!stripped)
        return fail(errorId_.get(), "Server error: ");

    PyRef parsed = parseRequest(stripped.get());
    if (!parsed) {
        bool invalid = PyErr_ExceptionMatches(jsonDecodeError_.get());
        return fail(errorId_.get(), invalid ? "Invalid JSON: " : "Server error: ");
    }

    // Looked up with the object's own get(): a JSON value that is not an object fails
    // here ("'list' object has no attribute 'get'").
    PyRef id = PyRef::steal(PyObject_CallMethod(parsed.get(), "get", "sO", "id", unknownId_.get()));
    if (!id)
        return fail(errorId_.get(), "Server error: ");
    PyRef code = PyRef::steal(PyObject_CallMethod(parsed.get(), "get", "sO", "code", emptyText_.get()));
    PyRef encoding = PyRef::steal(
        PyObject_CallMethod(parsed.get(), "get", "sO", "encoding", defaultEncoding_.get()));
    if (!code || !encoding)
        return fail(errorId_.get(), "Server error: ");

    int base64 = PyObject_RichCompareBool(encoding.get(), base64Name_.get(), Py_EQ);
    if (base64 < 0)
        return fail(errorId_.get(), "Server error: ");
    if (base64 == 1) {
        code = decodeBase64(code.get());
        if (!code)
            return fail(id.get(), "Base64 decode error: ");
    }

    request.id = id;
    request.code = code;
    return true;
}

void Server::handleLine(std::string_view line, const ReplySink& send)
{
    Request request;
    if (!readRequest(line, request, send))
        return;
    Result result;
    bool ran = executeCode(request.code.get(), result);
#ifndef _WIN32
    // A child that the snippet forked and that came back here would answer on the
    // inherited reply channel too: only the server itself replies.
    if (getpid() != pid_)
        _exit(0);
#endif
    if (!ran)
        return reject(errorId_.get(), "Server error: ", send);
    replyNormal(request.id.get(), result, send);
}

void Server::afterRequest()
{
    // The namespace of a snippet that defined functions or classes is part of a
    // reference cycle; collect it now rather than whenever the collector comes round.
    // A namespace that nothing but the request held is gone already, and with it
    // everything the snippet bound: no collection is needed then.
    if (!namespaceOutlived_)
        return;
    PyRef collected = PyRef::steal(PyObject_CallNoArgs(gcCollect_.get()));
    if (!collected)
        PyErr_Clear();
}

PyRef Server::parseRequest(PyObject* text)
{
    // What json.loads does around its scanner: one value, then nothing but blank space.
    const auto fail = [this, text](const char* message, PyObject* position) {
        PyRef error = PyRef::steal(PyObject_CallFunction(jsonDecodeError_.get(), "sOO", message, text, position));
        if (error)
            PyErr_SetObject(jsonDecodeError_.get(), error.get());
        return PyRef();
    };
    PyRef start = PyRef::steal(PyLong_FromLong(0));
    if (!start)
        return start;
    if (PyUnicode_GET_LENGTH(text) > 0 && PyUnicode_READ_CHAR(text, 0) == 0xFEFF)
        return fail("Unexpected UTF-8 BOM (decode using utf-8-sig)", start.get());
    PyRef scanned = PyRef::steal(PyObject_CallFunctionObjArgs(scanJson_.get(), text, start.get(), nullptr));
    if (!scanned) {
        if (!PyErr_ExceptionMatches(PyExc_StopIteration))
            return scanned;
        PyRef stop = takeError();
        PyRef position = PyRef::steal(PyObject_GetAttrString(stop.get(), "value"));
        return position ? fail("Expecting value", position.get()) : position;
    }
    if (!PyTuple_Check(scanned.get()) || PyTuple_GET_SIZE(scanned.get()) != 2) {
        PyErr_SetString(PyExc_SystemError, "unexpected result of the JSON scanner");
        return {};
    }
    Py_ssize_t end = PyLong_AsSsize_t(PyTuple_GET_ITEM(scanned.get(), 1));
    if (end == -1 && PyErr_Occurred())
        return {};
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    while (end < length) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, end);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++end;
    }
    if (end != length) {
        PyRef position = PyRef::steal(PyLong_FromSsize_t(end));
        return position ? fail("Extra data", position.get()) : position;
    }
    return PyRef::borrow(PyTuple_GET_ITEM(scanned.get(), 0));
}

PyRef Server::decodeBase64(PyObject* code)
{
    // base64.b64decode without validation, done here so that nothing a snippet
    // replaces in the base64 module applies: text must be ASCII; the decoder skips
    // characters outside the alphabet and rejects wrong padding; the bytes must
    // then be strict UTF-8.
    if (!PyUnicode_Check(code)) {
        PyErr_Format(PyExc_TypeError, "argument should be a bytes-like object or ASCII string, not '%.100s'", Py_TYPE(code)->tp_name);
        return {};
    }
    PyRef ascii = PyRef::steal(PyUnicode_AsASCIIString(code));
    if (!ascii) {
        if (PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "string argument should contain only ASCII characters");
        }
        return ascii;
    }
    PyRef bytes = PyRef::steal(PyObject_CallOneArg(a2bBase64_.get(), ascii.get()));
    if (!bytes)
        return bytes;
    return PyRef::steal(PyUnicode_FromEncodedObject(bytes.get(), "utf-8", "strict"));
}

bool Server::executeCode(PyObject* code, Result& result)
{
    namespaceOutlived_ = true; // until known otherwise
    // The snippet's standard input is empty and its own: input() meets the end of
    // input, and exit(), which closes sys.stdin, closes only this one.
    PyRef emptyIn = PyRef::steal(PyObject_CallNoArgs(stringIO_.get()));
    PyRef capturedOut;
    PyRef capturedErr;
    PyRef globals = PyRef::steal(PyDict_New());
    if (!emptyIn || !streams::begin(capturedOut, capturedErr) || !globals
        || PyDict_SetItemString(globals.get(), "__builtins__", builtinsModule_.get()) < 0)
        return false;

    // Each snippet gets the warning filters as they were at start-up, and a fresh
    // copy of them also forgets which warnings were already shown, so a library
    // warning is reported by every request that triggers it.
    SavedWarningFilters warningFilters;
    if (!warningFilters.enter())
        return false;

    PyRef savedIn = PyRef::borrow(PySys_GetObject("stdin"));
    PyRef savedOut = PyRef::borrow(PySys_GetObject("stdout"));
    PyRef savedErr = PyRef::borrow(PySys_GetObject("stderr"));
    PyRef failure;
    if (PySys_SetObject("stdin", emptyIn.get()) == 0 && PySys_SetObject("stdout", capturedOut.get()) == 0
        && PySys_SetObject("stderr", capturedErr.get()) == 0) {
        // compile() and then evaluation with no frame of the server's own underneath,
        // so a traceback starts at the snippet.
        PyRef program = PyRef::steal(
            PyObject_CallFunctionObjArgs(compile_.get(), code, sourceName_.get(), execMode_.get(), nullptr));
        PyRef value;
        if (program)
            value = PyRef::steal(PyEval_EvalCode(program.get(), globals.get(), globals.get()));
        if (!value)
            failure = takeError();
    } else {
        failure = takeError();
    }
    // Restored also when the snippet failed, or replaced the streams itself; threads
    // the snippet left running write to the server's standard error from now on.
    streams::end();
    PySys_SetObject("stdin", savedIn.get());
    PySys_SetObject("stdout", savedOut.get());
    PySys_SetObject("stderr", savedErr.get());

    warningFilters.leave();
    restoreBuiltins();
    std::error_code ignored;
    if (!workingDirectory_.empty() && std::filesystem::current_path(ignored) != workingDirectory_)
        std::filesystem::current_path(workingDirectory_, ignored);

    // Held by more than this function: by a function, class, frame or thread of the
    // snippet, perhaps in a cycle that only the collector frees.
    namespaceOutlived_ = Py_REFCNT(globals.get()) > 1;
    if (failure) {
        // Whatever the snippet printed before it failed is dropped.
        result.output = emptyText_;
        result.error = errorReport(failure.get());
        return static_cast<bool>(result.error);
    }

    PyRef output = withinLimit(utf8Filter(PyRef::steal(PyObject_CallMethod(capturedOut.get(), "getvalue", nullptr))),
                               streams::outputCut());
    PyRef errors = withinLimit(utf8Filter(PyRef::steal(PyObject_CallMethod(capturedErr.get(), "getvalue", nullptr))),
                               streams::errorCut());
    if (!output || !errors)
        return false;
    result.output = output;
    if (PyUnicode_GetLength(errors.get()) == 0)
        result.error = PyRef::borrow(Py_None);
    else
        result.error = PyRef::steal(PyUnicode_Concat(warningPrefix_.get(), errors.get()));
    return static_cast<bool>(result.error);
}

PyRef Server::withinLimit(PyRef captured, bool cutWhileWriting)
{
    if (!captured)
        return captured;
    // Also for text that reached the buffer around its write method.
    bool cut = false;
    PyRef kept = streams::fitting(captured.get(), maxOutputBytes_, cut);
    if (!kept || !(cut || cutWhileWriting))
        return kept;
    PyRef notice = PyRef::steal(PyUnicode_FromFormat("\n[tablerun: output cut at %zu bytes]\n", maxOutputBytes_));
    return notice ? PyRef::steal(PyUnicode_Concat(kept.get(), notice.get())) : notice;
}

PyRef Server::errorReport(PyObject* exception)
{
    // "<type name>: <message>\n" and then the standard traceback text, which ends with
    // the same line again.
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(exception)));
    if (!name)
        return name;
    PyRef message = messageOf(exception);
    PyRef traceback;
    PyRef lines = PyRef::steal(PyObject_CallOneArg(formatException_.get(), exception));
    if (lines)
        traceback = PyRef::steal(PyUnicode_Join(emptyText_.get(), lines.get()));
    if (!traceback) {
        PyErr_Clear();
        traceback = emptyText_;
    }
    return utf8Filter(
        PyRef::steal(PyUnicode_FromFormat("%U: %U\n%U", name.get(), message.get(), traceback.get())));
}

namespace {
// The version tag every write to a dict advances (0 where the interpreter has none).
std::uint64_t dictVersion(PyObject* dict)
{
#if PY_VERSION_HEX < 0x030C0000
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
#else
    (void)dict;
    return 0;
#endif
}
} // namespace

void Server::restoreBuiltins()
{
    // A snippet can reach the shared built-ins module through __builtins__; whatever it
    // added, replaced or removed there is undone, so that nothing it defined that way
    // survives into the next request. The dict is patched in place rather than rebuilt,
    // because threads a snippet left running may be using it. The dict's version
    // changes with every write to it, so an untouched dict costs one comparison.
    if (builtinsVersion_ != 0 && dictVersion(builtinsDict_) == builtinsVersion_)
        return;
    PyRef keys = PyRef::steal(PyDict_Keys(builtinsDict_));
    if (!keys) {
        PyErr_Clear();
        return;
    }
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(keys.get()); i < n; ++i) {
        PyObject* key = PyList_GET_ITEM(keys.get(), i);
        int known = PyDict_Contains(builtinsSnapshot_.get(), key);
        if (known == 0 && PyDict_DelItem(builtinsDict_, key) < 0)
            PyErr_Clear();
        else if (known < 0)
            PyErr_Clear();
    }
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(builtinsSnapshot_.get(), &position, &key, &value)) {
        PyObject* current = PyDict_GetItemWithError(builtinsDict_, key);
        if (current != value && PyDict_SetItem(builtinsDict_, key, value) < 0)
            PyErr_Clear();
        else if (current == nullptr && PyErr_Occurred())
            PyErr_Clear();
    }
    builtinsVersion_ = dictVersion(builtinsDict_);
}

bool Server::reply(PyObject* id, PyObject* output, PyObject* error, bool asciiOnly, const ReplySink& send)
{
    // Keys in the protocol's order, with json.dumps's separators.
    std::string data = "{\"id\": ";
    if (!appendJson(data, id, asciiOnly))
        return false;
    data += ", \"output\": ";
    if (!appendJson(data, output, asciiOnly))
        return false;
    data += ", \"error\": ";
    if (!appendJson(data, error, asciiOnly))
        return false;
    data += '}';

    int failed = 0;
    Py_BEGIN_ALLOW_THREADS
    failed = send(data);
    Py_END_ALLOW_THREADS
    if (failed != 0) {
        errno = failed;
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    return true;
}

void Server::replyNormal(PyObject* id, const Result& result, const ReplySink& send)
{
    if (!reply(id, result.output.get(), result.error.get(), false, send))
        reject(id, "JSON encode error: ", send);
}

void Server::reject(PyObject* id, const char* prefix, const ReplySink& send)
{
    PyRef message = messageOf(takeError().get());
    PyRef error = PyRef::steal(PyUnicode_FromFormat("%s%U", prefix, message.get()));
    if (!error || !reply(id, emptyText_.get(), error.get(), true, send))
        PyErr_Clear(); // nothing more can be said on the channel
}

} // namespace tablerun
