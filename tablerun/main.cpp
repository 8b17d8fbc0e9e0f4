// tablerun: the Python execution server of secure mode.
//
// Reads one JSON request a line on standard input and answers one JSON line on
// standard output, each snippet in a fresh namespace. The protocol runs on private
// duplicates of the original standard input and output; descriptor 1 leads to
// standard error and descriptor 0 to the null device, so nothing that user code or
// its child processes print can forge a reply, and nothing they read can swallow a
// request.
//
// Choices of this server where the protocol is silent:
// - Exits and interrupts raised inside a snippet (SystemExit, KeyboardInterrupt and
//   the other non-Exception errors) are answered like errors, with the type, the
//   message and the traceback, and the server goes on serving.
// - Output written around the redirected streams (descriptor 1, sys.__stdout__, child
//   processes) goes to standard error, never onto the reply channel. A child forked
//   by a snippet that returns into the server ends there without replying.
// - A snippet's sys.stdin is an empty text buffer: input() meets the end of input.
// - A thread keeps writing into a request's output only while that request runs;
//   what a thread left running by an earlier request prints goes to standard error.
//   Requests are read and replies written by the server's own code (the json
//   module's C scanner on the server's settings, its own encoder and base64 step),
//   which nothing a snippet replaces in the json or base64 modules reaches.
// - Besides the namespace, what a snippet changes in the built-ins module, the
//   warning filters and the working folder is undone after it; other module state
//   stays, since the libraries are loaded once.
// - At the end of input the program exits with 0 even when a snippet left a
//   non-daemon thread running (the interpreter's shutdown would wait for it).
// - A reply carries at most 16 MiB (as UTF-8) of a snippet's standard output, and as
//   much of its standard error; the rest is dropped as it is written, and the text
//   ends with "[tablerun: output cut at <n> bytes]". TABLERUN_MAX_OUTPUT_BYTES in the
//   environment sets another limit (a whole number of bytes, at least 1).
// - The interpreter runs isolated (PYTHON* variables and the user site folder are
//   ignored) and in UTF-8 mode; Debian's Python 3.11 with its pandas, numpy and
//   openpyxl stands in for the bundled interpreter of the Windows build.
#include "server.h" // Python.h first

#include "channel.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

// The path the interpreter reports as sys.executable; Debian's standard library is
// found from the build's own prefix, whatever the environment says.
std::string programPath(const char* argv0)
{
#ifndef _WIN32
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        return std::string(buffer, static_cast<std::size_t>(length));
#endif
    return argv0 != nullptr ? argv0 : "tablerun";
}

// Starts an isolated interpreter (no PYTHON* variables, no user site folder, no
// current folder on the import path) in UTF-8 mode. Exits on failure, with the
// interpreter's message on standard error.
void startInterpreter(const char* argv0)
{
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.utf8_mode = 1;
    PyStatus status = Py_PreInitialize(&preconfig);
    if (PyStatus_Exception(status))
        Py_ExitStatusException(status);

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.buffered_stdio = 0;         // sys.stdout is standard error here: let it through at once
    config.install_signal_handlers = 0; // SIGINT ends the program; SIGPIPE is ignored below
    std::string program = programPath(argv0);
    char* argv[] = {program.data()};
#ifndef _WIN32
    status = PyConfig_SetBytesString(&config, &config.program_name, program.c_str());
    if (!PyStatus_Exception(status))
#endif
        status = PyConfig_SetBytesArgv(&config, 1, argv);
    if (!PyStatus_Exception(status))
        status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        Py_ExitStatusException(status);
}

// The output limit of a reply: TABLERUN_MAX_OUTPUT_BYTES when it is a whole number
// of bytes of at least 1, the default otherwise.
std::size_t maxOutputBytes()
{
    const char* setting = std::getenv("TABLERUN_MAX_OUTPUT_BYTES");
    if (setting == nullptr || *setting < '0' || *setting > '9')
        return tablerun::kDefaultMaxOutputBytes;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(setting, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > SIZE_MAX / 2)
        return tablerun::kDefaultMaxOutputBytes;
    return static_cast<std::size_t>(value);
}

// Serves requests until the end of input. False, with the Python error set, when
// start-up failed.
bool serve(const tablerun::Channels& channels)
{
    tablerun::Server server(maxOutputBytes()); // holds Python references: gone before the interpreter ends
    if (!server.start())
        return false;

    const int replies = channels.replies;
    const int requests = channels.requests;
    tablerun::ReplySink send = [replies](std::string_view reply) {
        std::string line;
        line.reserve(reply.size() + tablerun::kLineEnd.size());
        line.append(reply).append(tablerun::kLineEnd);
        return tablerun::writeAll(replies, line);
    };
    tablerun::LineReader reader([requests](char* buffer, std::size_t size) -> long {
        if (requests < 0)
            return 0;
        long got = 0;
        Py_BEGIN_ALLOW_THREADS
        got = tablerun::readSome(requests, buffer, size);
        Py_END_ALLOW_THREADS
        return got;
    });

    std::string line;
    while (reader.next(line)) {
        server.handleLine(line, send);
        server.afterRequest();
    }
    return true;
}

// True when a snippet left a thread running that the interpreter's shutdown would
// wait for: a live non-daemon thread of the threading module.
bool nonDaemonThreadsLeft()
{
    using tablerun::PyRef;
    PyRef name = PyRef::steal(PyUnicode_FromString("threading"));
    PyRef threading = PyRef::steal(name ? PyImport_GetModule(name.get()) : nullptr);
    PyRef mainThread = PyRef::steal(threading ? PyObject_CallMethod(threading.get(), "main_thread", nullptr) : nullptr);
    PyRef threads = PyRef::steal(threading ? PyObject_CallMethod(threading.get(), "enumerate", nullptr) : nullptr);
    PyRef list = PyRef::steal(threads ? PySequence_List(threads.get()) : nullptr);
    bool found = false;
    for (Py_ssize_t i = 0, n = list ? PyList_GET_SIZE(list.get()) : 0; i < n && !found; ++i) {
        PyObject* thread = PyList_GET_ITEM(list.get(), i);
        if (thread == mainThread.get())
            continue;
        PyRef daemon = PyRef::steal(PyObject_GetAttrString(thread, "daemon"));
        PyRef alive = PyRef::steal(PyObject_CallMethod(thread, "is_alive", nullptr));
        found = daemon && alive && PyObject_Not(daemon.get()) == 1 && PyObject_IsTrue(alive.get()) == 1;
    }
    PyErr_Clear();
    return found;
}

void flushPythonStream(const char* name)
{
    PyObject* stream = PySys_GetObject(name); // borrowed
    if (stream != nullptr && stream != Py_None) {
        tablerun::PyRef flushed = tablerun::PyRef::steal(PyObject_CallMethod(stream, "flush", nullptr));
    }
    PyErr_Clear();
}

} // namespace

int main(int argc, char** argv)
{
    tablerun::Channels channels;
    std::string error;
    if (!tablerun::takeStandardStreams(channels, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
#ifndef _WIN32
    // A client that went away makes writes fail with EPIPE instead of killing us;
    // the loop then ends at the end of input.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    startInterpreter(argc > 0 ? argv[0] : nullptr);

    if (!serve(channels)) {
        PyErr_Print(); // start-up failed: the interpreter's report goes to standard error
        Py_FinalizeEx();
        return 1;
    }

    // End of input: exit normally, with nothing more on the reply channel.
#ifdef _WIN32
    _close(channels.replies);
#else
    close(channels.replies);
#endif
    if (nonDaemonThreadsLeft()) {
        // The interpreter's shutdown would wait for them, perhaps for ever, and the
        // client has gone: leave without it.
        flushPythonStream("stdout");
        flushPythonStream("stderr");
        std::fflush(nullptr);
        std::_Exit(0);
    }
    Py_FinalizeEx();
    return 0;
}
