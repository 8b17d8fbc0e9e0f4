/*
 * Gives each request two text buffers, for output and for errors, and decides on every write
 * whether the text belongs there. init prepares the buffer type once; begin then makes a fresh
 * pair and notes which threads exist, and end detaches the pair. In between, write sends text from
 * the request's own threads to writeWithin, which enforces the byte limit, and everything else to
 * the server's standard error. This state is global, so one request can be active at a time.
 */
#include "request_streams.h" // Python.h first

#include <cstdint>

namespace tablerun::streams {

namespace {

PyRef bufferType;   // the subclass of io.StringIO
PyRef baseWrite;    // io.StringIO.write, unreachable for snippets to replace
PyRef serverStderr; // sys.stderr as the server started with it
PyRef activeOut;
PyRef activeErr;
std::uint64_t requestThread = 0;
std::uint64_t lastThreadBefore = 0; // the newest thread state that existed when the request began
// The limit holds for each stream separately, counted in UTF-8 bytes rather than characters.
std::size_t limit = 0;
std::size_t outBytes = 0;
std::size_t errBytes = 0;
bool outCut = false;
bool errCut = false;

std::size_t utf8Size(Py_UCS4 c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Thread states are numbered in the order they are made; one made after the
// request began belongs to a thread the request started.
bool belongsToRequest()
{
    // If the newest thread state at the start was 7 and the request runs on 1, then 1 and 8 belong
    // to it, while 5, left over from an earlier request, does not.
    const std::uint64_t self = PyThreadState_GetID(PyThreadState_Get());
    return self == requestThread || self > lastThreadBefore;
}

// Writes what still fits into the request's buffer; the rest is dropped and the buffer marked as cut.
PyObject* writeWithin(PyObject* self, PyObject* text, std::size_t& used, bool& cut)
{
    if (!PyUnicode_Check(text) || cut)
        return cut && PyUnicode_Check(text) ? PyLong_FromSsize_t(PyUnicode_GetLength(text))
                                            : PyObject_CallFunctionObjArgs(baseWrite.get(), self, text, nullptr);
    bool cutHere = false;
    // used never exceeds limit, because only text that fits is added to it, so the subtraction
    // cannot wrap.
    PyRef part = fitting(text, limit - used, cutHere);
    if (!part)
        return nullptr;
    PyRef written = PyRef::steal(PyObject_CallFunctionObjArgs(baseWrite.get(), self, part.get(), nullptr));
    if (!written)
        return nullptr;
    used += PyUnicode_IS_ASCII(part.get()) ? static_cast<std::size_t>(PyUnicode_GET_LENGTH(part.get())) : [&] {
        std::size_t bytes = 0;
        const int kind = PyUnicode_KIND(part.get());
        const void* data = PyUnicode_DATA(part.get());
        for (Py_ssize_t i = 0, n = PyUnicode_GET_LENGTH(part.get()); i < n; ++i)
            bytes += utf8Size(PyUnicode_READ(kind, data, i));
        return bytes;
    }();
    // Once set, this stays set until the next begin: later text is dropped even if it would fit,
    // so the reply holds an unbroken beginning of the output.
    cut = cutHere;
    // Reports the full length even after a cut, so the writer sees an ordinary complete write and
    // does not try again.
    return PyLong_FromSsize_t(PyUnicode_GetLength(text));
}

PyObject* write(PyObject* self, PyObject* text)
{
    // Between requests both active references are null and match no buffer, so a stream that a
    // snippet kept writes to standard error instead.
    if (self == activeOut.get() && belongsToRequest())
        return writeWithin(self, text, outBytes, outCut);
    if (self == activeErr.get() && belongsToRequest())
        return writeWithin(self, text, errBytes, errCut);
    // Not for this reply: the server's standard error takes it, and the writer
    // hears that all of it was written.
    PyRef written = PyRef::steal(PyObject_CallMethod(serverStderr.get(), "write", "O", text));
    if (!written)
        PyErr_Clear();
    return PyLong_FromSsize_t(PyUnicode_Check(text) ? PyUnicode_GetLength(text) : 0);
}

PyMethodDef methods[] = {
    {"write", write, METH_O, "Writes text into the reply of the request that owns this buffer."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_methods, methods},
    {0, nullptr},
};

// The immutable flag keeps snippets from replacing write on the type; a basic size of 0 takes the
// object layout from the base class.
PyType_Spec spec = {"tablerun.RequestStream", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};

} // namespace

// Returns the longest beginning of text that fits, never splitting a character. With "aé" and 2
// bytes, "a" brings the count to 1 and "é" to 3, so the result is "a" and cut is true.
PyRef fitting(PyObject* text, std::size_t maxBytes, bool& cut)
{
    cut = false;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    if (PyUnicode_IS_ASCII(text)) {
        // ASCII text has one byte per character, so its length decides without a scan.
        if (static_cast<std::size_t>(length) <= maxBytes)
            return PyRef::borrow(text);
        cut = true;
        return PyRef::steal(PyUnicode_Substring(text, 0, static_cast<Py_ssize_t>(maxBytes)));
    }
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    std::size_t bytes = 0;
    for (Py_ssize_t i = 0; i < length; ++i) {
        bytes += utf8Size(PyUnicode_READ(kind, data, i));
        if (bytes > maxBytes) {
            cut = true;
            return PyRef::steal(PyUnicode_Substring(text, 0, i));
        }
    }
    return PyRef::borrow(text);
}

std::size_t maxBytes() { return limit; }

bool outputCut() { return outCut; }
bool errorCut() { return errCut; }

bool init(PyObject* stringIO, std::size_t maxBytes)
{
    limit = maxBytes;
    PyRef bases = PyRef::steal(PyTuple_Pack(1, stringIO));
    if (!bases)
        return false;
    bufferType = PyRef::steal(PyType_FromSpecWithBases(&spec, bases.get()));
    // Taken from the class, not from an instance, so each call has to pass the buffer as its first
    // argument.
    baseWrite = PyRef::steal(PyObject_GetAttrString(stringIO, "write"));
    serverStderr = PyRef::borrow(PySys_GetObject("stderr"));
    return bufferType && baseWrite && serverStderr;
}

// Must be called on the thread that will run the snippet, and before it starts, since the thread
// numbers noted here decide whose writes are accepted.
bool begin(PyRef& out, PyRef& err)
{
    requestThread = PyThreadState_GetID(PyThreadState_Get());
    lastThreadBefore = 0;
    PyInterpreterState* interpreter = PyInterpreterState_Get();
    for (PyThreadState* t = PyInterpreterState_ThreadHead(interpreter); t != nullptr; t = PyThreadState_Next(t)) {
        const std::uint64_t id = PyThreadState_GetID(t);
        if (id > lastThreadBefore)
            lastThreadBefore = id;
    }
    out = PyRef::steal(PyObject_CallNoArgs(bufferType.get()));
    err = PyRef::steal(PyObject_CallNoArgs(bufferType.get()));
    if (!out || !err)
        return false;
    // Made active only once both buffers exist, so a failure above leaves the previous state of
    // the streams as it was.
    activeOut = out;
    activeErr = err;
    outBytes = errBytes = 0;
    outCut = errCut = false;
    return true;
}

// Drops only this side's references: the caller's keep the text readable, and the cut flags hold
// their values until the next begin.
void end()
{
    activeOut = PyRef();
    activeErr = PyRef();
}

} // namespace tablerun::streams
