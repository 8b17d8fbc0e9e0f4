// tablerun's request handling: one JSON request line in, one JSON reply
// line out, each snippet in a fresh namespace.
#pragma once

#include "py_ref.h" // Python.h first

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tablerun {

// Sends one reply (without its line break); returns 0 or the errno value of a failed
// write. Called with the interpreter lock released: it must not touch Python.
using ReplySink = std::function<int(std::string_view reply)>;

// The most a reply carries of a snippet's standard output, and of its standard
// error, each in UTF-8 bytes; what it writes beyond is dropped and the text
// ends with a line that says so.
inline constexpr std::size_t kDefaultMaxOutputBytes = 16u << 20;

class Server {
public:
    explicit Server(std::size_t maxOutputBytes = kDefaultMaxOutputBytes) : maxOutputBytes_(maxOutputBytes) {}

    // Loads the data-frame, numeric-array and spreadsheet libraries and the modules
    // the server uses itself. False, with the Python error set, on failure.
    bool start();

    // Handles one request line: exactly one reply goes to `send`. The interpreter
    // lock must be held.
    void handleLine(std::string_view line, const ReplySink& send);

    // One request line read: its id, and its code as text (base64 decoded).
    struct Request {
        PyRef id;
        PyRef code;
    };
    // Reads a request line without running it. False when it is not a request:
    // its one reply (the error) has then gone to `send`. The interpreter lock must be held.
    bool readRequest(std::string_view line, Request& request, const ReplySink& send);

    // Clean-up between requests, after the reply has gone out: collects the cycles
    // that the last namespace left behind, when it outlived its request.
    void afterRequest();

    struct Result {
        PyRef output; // text
        PyRef error;  // text, or None
    };
    // Runs one snippet (`execute_code`). Fails, with the Python error set,
    // only when the server itself cannot run it; the snippet's own errors are results.
    bool executeCode(PyObject* code, Result& result);

private:
    // Serialises and sends one reply; false, with the Python error set, when
    // serialising or writing failed.
    bool reply(PyObject* id, PyObject* output, PyObject* error, bool asciiOnly, const ReplySink& send);
    void replyNormal(PyObject* id, const Result& result, const ReplySink& send);
    // Answers with `prefix` + the message of the pending Python error, non-ASCII escaped.
    void reject(PyObject* id, const char* prefix, const ReplySink& send);
    // The request object of a line, as json.loads reads it; null with the Python error set.
    PyRef parseRequest(PyObject* text);
    PyRef decodeBase64(PyObject* code);
    PyRef errorReport(PyObject* exception);
    // The captured text as the reply carries it: at most the limit, then the notice when it was cut.
    PyRef withinLimit(PyRef captured, bool cutWhileWriting);
    void restoreBuiltins();

    PyRef builtinsModule_;
    PyObject* builtinsDict_ = nullptr; // borrowed from builtinsModule_
    PyRef builtinsSnapshot_;
    std::uint64_t builtinsVersion_ = 0; // the dict's version once it matched the snapshot
    PyRef compile_;
    PyRef scanJson_; // the json module's C scanner, on the server's own settings
    PyRef jsonDecodeError_;
    PyRef a2bBase64_;
    PyRef formatException_;
    PyRef stringIO_;
    PyRef gcCollect_;
    PyRef unknownId_;  // "unknown"
    PyRef emptyText_;  // ""
    PyRef defaultEncoding_; // "utf-8"
    PyRef base64Name_; // "base64"
    PyRef sourceName_; // "<string>"
    PyRef execMode_;   // "exec"
    PyRef errorId_;    // "error"
    PyRef warningPrefix_; // "Warning: "
    bool namespaceOutlived_ = true; // the last request's namespace was still referenced as it ended
    std::filesystem::path workingDirectory_;
    long pid_ = 0;
    std::size_t maxOutputBytes_;
};

} // namespace tablerun
