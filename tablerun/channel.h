// The request and reply channels of tablerun, kept apart from the standard
// streams that user code and its child processes can reach.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tablerun {

#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

struct Channels {
    int requests = -1; // private duplicate of the original standard input; -1 when there was none
    int replies = -1;  // private duplicate of the original standard output
};

// Moves the protocol off the standard descriptors, before the interpreter starts:
// the original standard input and output are duplicated onto private descriptors that
// child processes do not inherit, descriptor 1 is pointed at standard error (or the
// null device when there is none), and descriptor 0 at the null device. Whatever user
// code or its children write to descriptor 1 therefore lands on standard error, and
// nothing they read can swallow a request. False, with a message, when there is no
// standard output to answer on.
bool takeStandardStreams(Channels& channels, std::string& error);

// Reads up to `size` bytes; returns the count, 0 at end of input, or -1 on an error.
using ReadFn = std::function<long(char* buffer, std::size_t size)>;

// Splits a byte stream into lines the way Python's text input does (universal
// newlines): a line ends at LF, CR LF or a lone CR, and a last line without a line
// break still counts. The line break is not part of the line.
class LineReader {
public:
    explicit LineReader(ReadFn read) : read_(std::move(read)) {}
    // False at end of input (or on a read error).
    bool next(std::string& line);

private:
    ReadFn read_;
    std::string buffer_;
    std::size_t start_ = 0; // first byte of the current line
    std::size_t scan_ = 0;  // where the search for a line break goes on
    bool skipLf_ = false;   // the previous line ended with CR: a LF right after it belongs to it
    bool eof_ = false;
};

// Reads once from a descriptor (an interrupted read is retried).
long readSome(int fd, char* buffer, std::size_t size);
// Writes all of `data`; returns 0 or the errno value of the failure.
int writeAll(int fd, std::string_view data);

} // namespace tablerun
