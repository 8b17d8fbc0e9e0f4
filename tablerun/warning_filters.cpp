#include "warning_filters.h" // Python.h first

namespace tablerun {

namespace {

// Names made once and kept for the program's life.
PyObject* name(const char* text) { return PyUnicode_InternFromString(text); }

PyObject* filtersName()
{
    static PyObject* text = name("filters");
    return text;
}
PyObject* mutatedName()
{
    static PyObject* text = name("_filters_mutated");
    return text;
}
PyObject* showWarningName()
{
    static PyObject* text = name("showwarning");
    return text;
}
PyObject* showImplName()
{
    static PyObject* text = name("_showwarnmsg_impl");
    return text;
}

// module._filters_mutated()
bool filtersMutated(PyObject* module)
{
    return static_cast<bool>(PyRef::steal(PyObject_CallMethodNoArgs(module, mutatedName())));
}

} // namespace

bool SavedWarningFilters::enter()
{
    static PyObject* warningsName = name("warnings");
    static PyObject* wholeSlice = PySlice_New(Py_None, Py_None, nullptr);
    PyObject* modules = PySys_GetObject("modules"); // borrowed
    if (modules == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "lost sys.modules");
        return false;
    }
    module_ = PyRef::steal(PyObject_GetItem(modules, warningsName));
    if (!module_)
        return false;
    filters_ = PyRef::steal(PyObject_GetAttr(module_.get(), filtersName()));
    if (!filters_)
        return false;
    PyRef copy = PyRef::steal(PyObject_GetItem(filters_.get(), wholeSlice));
    if (!copy || PyObject_SetAttr(module_.get(), filtersName(), copy.get()) < 0 || !filtersMutated(module_.get()))
        return false;
    showWarning_ = PyRef::steal(PyObject_GetAttr(module_.get(), showWarningName()));
    if (!showWarning_)
        return false;
    showImpl_ = PyRef::steal(PyObject_GetAttr(module_.get(), showImplName()));
    return static_cast<bool>(showImpl_);
}

void SavedWarningFilters::leave()
{
    PyObject* module = module_.get();
    if (PyObject_SetAttr(module, filtersName(), filters_.get()) < 0 || !filtersMutated(module)
        || PyObject_SetAttr(module, showWarningName(), showWarning_.get()) < 0
        || PyObject_SetAttr(module, showImplName(), showImpl_.get()) < 0)
        PyErr_Clear();
}

} // namespace tablerun
