// The sys.stdout and sys.stderr of one request: text buffers (io.StringIO) that
// take only what the request writes. A thread that an earlier request started
// and left running may print at any time; what it writes goes to the server's
// standard error, never into the reply of the request under way.
#pragma once

#include "py_ref.h" // Python.h first

namespace tablerun::streams {

// Makes the buffer type, a subclass of `stringIO` that cannot be patched. Once,
// at start; false with the Python error set on failure.
bool init(PyObject* stringIO);

// Two new buffers for the request that starts now on the calling thread: the
// calling thread and every thread started from now on write into them, until end().
bool begin(PyRef& out, PyRef& err);
// The request has ended: its buffers take nothing more.
void end();

} // namespace tablerun::streams
