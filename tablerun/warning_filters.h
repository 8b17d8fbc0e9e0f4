// The warning filters around one request, saved and put back the way the warnings
// module's catch_warnings() does it, without its Python-level context manager.
#pragma once

#include "py_ref.h" // Python.h first

namespace tablerun {

class SavedWarningFilters {
public:
    // Keeps the filter list of sys.modules["warnings"] and hands the snippet a copy
    // (which also makes the module forget which warnings it has shown), and keeps
    // showwarning and _showwarnmsg_impl. False, with the Python error set, on failure.
    bool enter();
    // Puts the kept list and functions back; a failure is cleared.
    void leave();

private:
    PyRef module_;
    PyRef filters_;
    PyRef showWarning_;
    PyRef showImpl_;
};

} // namespace tablerun
