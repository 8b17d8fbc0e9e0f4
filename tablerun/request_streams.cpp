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

// Thread states are numbered in the order they are made; one made after the
// request began belongs to a thread the request started.
bool belongsToRequest()
{
    const std::uint64_t self = PyThreadState_GetID(PyThreadState_Get());
    return self == requestThread || self > lastThreadBefore;
}

PyObject* write(PyObject* self, PyObject* text)
{
    if ((self == activeOut.get() || self == activeErr.get()) && belongsToRequest())
        return PyObject_CallFunctionObjArgs(baseWrite.get(), self, text, nullptr);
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

PyType_Spec spec = {"tablerun.RequestStream", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};

} // namespace

bool init(PyObject* stringIO)
{
    PyRef bases = PyRef::steal(PyTuple_Pack(1, stringIO));
    if (!bases)
        return false;
    bufferType = PyRef::steal(PyType_FromSpecWithBases(&spec, bases.get()));
    baseWrite = PyRef::steal(PyObject_GetAttrString(stringIO, "write"));
    serverStderr = PyRef::borrow(PySys_GetObject("stderr"));
    return bufferType && baseWrite && serverStderr;
}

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
    activeOut = out;
    activeErr = err;
    return true;
}

void end()
{
    activeOut = PyRef();
    activeErr = PyRef();
}

} // namespace tablerun::streams
