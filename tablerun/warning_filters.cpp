/*
 * Gives a request a copy of the warnings module's filter list, then puts the original list object
 * back, through plain attribute calls with names made beforehand. enter() fills the members that
 * leave() reads, so leave() belongs after an enter() that returned true. Both work on the module
 * object kept in between, so a snippet that replaces sys.modules["warnings"] does not redirect the
 * restore.
 */
#include "warning_filters.h" // Python.h first

namespace tablerun {

namespace {

// The names the steps use, made once and kept for the program's life.
struct Names {
    PyObject* warnings = PyUnicode_InternFromString("warnings");
    PyObject* filters = PyUnicode_InternFromString("filters");
    PyObject* mutated = PyUnicode_InternFromString("_filters_mutated");
    PyObject* showWarning = PyUnicode_InternFromString("showwarning");
    PyObject* showImpl = PyUnicode_InternFromString("_showwarnmsg_impl");
    PyObject* wholeSlice = PySlice_New(Py_None, Py_None, nullptr); // [:]
};

const Names& names()
{
    // Built on the first call, so that call must come with the interpreter lock held.
    static const Names made;
    return made;
}

// module._filters_mutated()
bool filtersMutated(PyObject* module)
{
    return static_cast<bool>(PyRef::steal(PyObject_CallMethodNoArgs(module, names().mutated)));
}

} // namespace

bool SavedWarningFilters::enter()
{
    const Names& n = names();
    PyObject* modules = PySys_GetObject("modules"); // borrowed
    if (modules == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "module 'sys' has no attribute 'modules'");
        return false;
    }
    module_ = PyRef::steal(PyObject_GetItem(modules, n.warnings));
    if (!module_)
        return false;
    filters_ = PyRef::steal(PyObject_GetAttr(module_.get(), n.filters));
    if (!filters_)
        return false;
    // The original stays in filters_; an in-place edit, such as simplefilter() inserting an entry,
    // reaches only the copy.
    PyRef copy = PyRef::steal(PyObject_GetItem(filters_.get(), n.wholeSlice));
    if (!copy || PyObject_SetAttr(module_.get(), n.filters, copy.get()) < 0 || !filtersMutated(module_.get()))
        return false;
    showWarning_ = PyRef::steal(PyObject_GetAttr(module_.get(), n.showWarning));
    if (!showWarning_)
        return false;
    showImpl_ = PyRef::steal(PyObject_GetAttr(module_.get(), n.showImpl));
    return static_cast<bool>(showImpl_);
}

void SavedWarningFilters::leave()
{
    const Names& n = names();
    PyObject* module = module_.get();
    // The chain stops at the first step that fails, leaving later ones undone.
    if (PyObject_SetAttr(module, n.filters, filters_.get()) < 0 || !filtersMutated(module)
        || PyObject_SetAttr(module, n.showWarning, showWarning_.get()) < 0
        || PyObject_SetAttr(module, n.showImpl, showImpl_.get()) < 0)
        PyErr_Clear();
}

} // namespace tablerun
