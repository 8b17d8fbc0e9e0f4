// The sys.stdout and sys.stderr of one request: text buffers (io.StringIO) that
// take only what the request writes. A thread that an earlier request started
// and left running may print at any time; what it writes goes to the server's
// standard error, never into the reply of the request under way. Each buffer
// takes at most a set number of bytes (as UTF-8); whatever comes after is
// dropped, while the writer hears that all of it was written.
#pragma once

#include "py_ref.h" // Python.h first

#include <cstddef>

namespace tablerun::streams {

// Makes the buffer type, a subclass of `stringIO` that cannot be patched, whose
// buffers hold at most `maxBytes` each. Once, at start; false with the Python
// error set on failure.
bool init(PyObject* stringIO, std::size_t maxBytes);

// The most a buffer holds, in UTF-8 bytes.
std::size_t maxBytes();

// Whether the last request's standard output, or its standard error, dropped
// text for the limit (known until the next begin()).
bool outputCut();
bool errorCut();

// The first characters of `text` that take at most `maxBytes` bytes as UTF-8
// (a new reference), or the text itself when it fits; null with the Python error set on failure.
PyRef fitting(PyObject* text, std::size_t maxBytes, bool& cut);

// Two new buffers for the request that starts now on the calling thread: the
// calling thread and every thread started from now on write into them, until end().
bool begin(PyRef& out, PyRef& err);
// The request has ended: its buffers take nothing more.
void end();

} // namespace tablerun::streams
