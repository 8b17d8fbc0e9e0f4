#include "server.h" // Python.h first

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
    PyRef base64 = import("base64");
    PyRef traceback = import("traceback");
    PyRef io = import("io");
    PyRef warnings = import("warnings");
    PyRef gc = import("gc");
    if (!builtinsModule_ || !json || !base64 || !traceback || !io || !warnings || !gc)
        return false;

    // References taken now, so that a snippet that replaces a module's attribute
    // cannot change how the server itself works.
    builtinsDict_ = PyModule_GetDict(builtinsModule_.get());
    compile_ = attribute(builtinsModule_.get(), "compile");
    jsonLoads_ = attribute(json.get(), "loads");
    jsonDumps_ = attribute(json.get(), "dumps");
    jsonDecodeError_ = attribute(json.get(), "JSONDecodeError");
    b64decode_ = attribute(base64.get(), "b64decode");
    formatException_ = attribute(traceback.get(), "format_exception");
    stringIO_ = attribute(io.get(), "StringIO");
    catchWarnings_ = attribute(warnings.get(), "catch_warnings");
    gcCollect_ = attribute(gc.get(), "collect");
    PyRef gcFreeze = attribute(gc.get(), "freeze");
    keepNonAscii_ = PyRef::steal(Py_BuildValue("{s:O}", "ensure_ascii", Py_False));
    unknownId_ = text("unknown");
    emptyText_ = text("");
    defaultEncoding_ = text("utf-8");
    base64Name_ = text("base64");
    sourceName_ = text("<string>");
    execMode_ = text("exec");
    errorId_ = text("error");
    warningPrefix_ = text("Warning: ");
    if (!builtinsDict_ || !compile_ || !jsonLoads_ || !jsonDumps_ || !jsonDecodeError_ || !b64decode_
        || !formatException_ || !stringIO_ || !catchWarnings_ || !gcCollect_ || !gcFreeze
        || !keepNonAscii_ || !unknownId_ || !emptyText_ || !defaultEncoding_ || !base64Name_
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

    PyRef parsed = PyRef::steal(PyObject_CallOneArg(jsonLoads_.get(), stripped.get()));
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
    PyRef collected = PyRef::steal(PyObject_CallNoArgs(gcCollect_.get()));
    if (!collected)
        PyErr_Clear();
}

PyRef Server::decodeBase64(PyObject* code)
{
    // b64decode without validation skips characters outside the alphabet and rejects
    // wrong padding; the bytes must then be strict UTF-8.
    PyRef bytes = PyRef::steal(PyObject_CallOneArg(b64decode_.get(), code));
    if (!bytes)
        return bytes;
    return PyRef::steal(PyUnicode_FromEncodedObject(bytes.get(), "utf-8", "strict"));
}

bool Server::executeCode(PyObject* code, Result& result)
{
    // The snippet's standard input is empty and its own: input() meets the end of
    // input, and exit(), which closes sys.stdin, closes only this one.
    PyRef emptyIn = PyRef::steal(PyObject_CallNoArgs(stringIO_.get()));
    PyRef capturedOut = PyRef::steal(PyObject_CallNoArgs(stringIO_.get()));
    PyRef capturedErr = PyRef::steal(PyObject_CallNoArgs(stringIO_.get()));
    PyRef globals = PyRef::steal(PyDict_New());
    if (!emptyIn || !capturedOut || !capturedErr || !globals
        || PyDict_SetItemString(globals.get(), "__builtins__", builtinsModule_.get()) < 0)
        return false;

    // Each snippet gets the warning filters as they were at start-up, and entering
    // catch_warnings also forgets which warnings were already shown, so a library
    // warning is reported by every request that triggers it.
    PyRef warningGuard = PyRef::steal(PyObject_CallNoArgs(catchWarnings_.get()));
    if (!warningGuard)
        return false;
    PyRef entered = PyRef::steal(PyObject_CallMethod(warningGuard.get(), "__enter__", nullptr));
    if (!entered)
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
    // Restored also when the snippet failed, or replaced the streams itself.
    PySys_SetObject("stdin", savedIn.get());
    PySys_SetObject("stdout", savedOut.get());
    PySys_SetObject("stderr", savedErr.get());

    PyRef exited = PyRef::steal(
        PyObject_CallMethod(warningGuard.get(), "__exit__", "OOO", Py_None, Py_None, Py_None));
    if (!exited)
        PyErr_Clear();
    restoreBuiltins();
    std::error_code ignored;
    if (!workingDirectory_.empty() && std::filesystem::current_path(ignored) != workingDirectory_)
        std::filesystem::current_path(workingDirectory_, ignored);

    if (failure) {
        // Whatever the snippet printed before it failed is dropped.
        result.output = emptyText_;
        result.error = errorReport(failure.get());
        return static_cast<bool>(result.error);
    }

    PyRef output = utf8Filter(PyRef::steal(PyObject_CallMethod(capturedOut.get(), "getvalue", nullptr)));
    PyRef errors = utf8Filter(PyRef::steal(PyObject_CallMethod(capturedErr.get(), "getvalue", nullptr)));
    if (!output || !errors)
        return false;
    result.output = output;
    if (PyUnicode_GetLength(errors.get()) == 0)
        result.error = PyRef::borrow(Py_None);
    else
        result.error = PyRef::steal(PyUnicode_Concat(warningPrefix_.get(), errors.get()));
    return static_cast<bool>(result.error);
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

void Server::restoreBuiltins()
{
    // A snippet can reach the shared built-ins module through __builtins__; whatever it
    // added, replaced or removed there is undone, so that nothing it defined that way
    // survives into the next request. The dict is patched in place rather than rebuilt,
    // because threads a snippet left running may be using it.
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
}

bool Server::reply(PyObject* id, PyObject* output, PyObject* error, bool asciiOnly, const ReplySink& send)
{
    PyRef object = PyRef::steal(PyDict_New()); // keys in the protocol's order
    if (!object || PyDict_SetItemString(object.get(), "id", id) < 0
        || PyDict_SetItemString(object.get(), "output", output) < 0
        || PyDict_SetItemString(object.get(), "error", error) < 0)
        return false;
    PyRef args = PyRef::steal(PyTuple_Pack(1, object.get()));
    if (!args)
        return false;
    PyRef serialised = PyRef::steal(PyObject_Call(jsonDumps_.get(), args.get(), asciiOnly ? nullptr : keepNonAscii_.get()));
    if (!serialised)
        return false;
    // The UTF-8 filter, ending in bytes: unpaired surrogates in the id or in the texts go.
    PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(serialised.get(), "utf-8", "ignore"));
    if (!bytes)
        return false;

    std::string_view data(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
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
