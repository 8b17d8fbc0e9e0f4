/*
 * Moves the request and reply channels off descriptors 0 and 1, then reads and writes over them.
 * takeStandardStreams comes first: it duplicates the original streams before redirecting the
 * standard descriptors, because the other order would lose the originals. readSome and writeAll
 * have one version for Windows and one for POSIX, while LineReader is common to both and turns the
 * chunks its ReadFn delivers into lines, keeping unfinished text between calls.
 */
#include "channel.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
// Not built on Debian; kept so that the Windows build of the asset has a place to start.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tablerun {

#ifdef _WIN32

namespace {

// A private, non-inheritable CRT descriptor for a standard handle, or -1.
int privateDescriptor(DWORD which, int flags)
{
    HANDLE original = GetStdHandle(which);
    if (original == nullptr || original == INVALID_HANDLE_VALUE)
        return -1;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return -1;
    // On success the descriptor owns the duplicated handle and closing it closes both; on failure
    // the handle still belongs to this function and is closed below.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(copy);
    return fd;
}

} // namespace

bool takeStandardStreams(Channels& channels, std::string& error)
{
    channels.replies = privateDescriptor(STD_OUTPUT_HANDLE, _O_WRONLY);
    if (channels.replies < 0) {
        error = "tablerun: no standard output to answer on";
        return false;
    }
    channels.requests = privateDescriptor(STD_INPUT_HANDLE, _O_RDONLY);

    // Descriptor 1 and the process's output handle (what child processes inherit) now
    // lead to standard error, or to NUL when there is none.
    if (_dup2(2, 1) != 0) {
        int nul = _open("NUL", _O_WRONLY | _O_BINARY);
        if (nul >= 0) {
            _dup2(nul, 1);
            _dup2(nul, 2);
            _close(nul);
        }
    }
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));

    int nul = _open("NUL", _O_RDONLY | _O_BINARY);
    if (nul >= 0) {
        _dup2(nul, 0);
        _close(nul);
        SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
    }
    return true;
}

long readSome(int fd, char* buffer, std::size_t size)
{
    if (size > INT_MAX)
        size = INT_MAX;
    return _read(fd, buffer, static_cast<unsigned>(size));
}

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        // _write returns its count as an int, so a piece is held to 1 GiB: 2.5 GiB of data goes
        // out in at least three calls.
        std::size_t chunk = data.size() > (1u << 30) ? (1u << 30) : data.size();
        int written = _write(fd, data.data(), static_cast<unsigned>(chunk));
        if (written < 0)
            return errno != 0 ? errno : EIO;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

#else

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

void pointAt(int fd, const char* path, int flags)
{
    int other = open(path, flags | O_CLOEXEC);
    if (other < 0)
        return;
    // open returns the lowest free descriptor, so it may return fd itself when fd was closed. Then
    // there is nothing to duplicate, and closing it would undo the work; only close-on-exec is
    // cleared, so that child processes inherit it.
    if (other != fd) {
        dup2(other, fd); // dup2 clears close-on-exec on the target
        close(other);
    } else {
        fcntl(fd, F_SETFD, 0);
    }
}

} // namespace

bool takeStandardStreams(Channels& channels, std::string& error)
{
    // Above 2, so that the standard numbers stay free for what follows.
    channels.replies = isOpen(1) ? fcntl(1, F_DUPFD_CLOEXEC, 3) : -1;
    if (channels.replies < 0) {
        error = "tablerun: no standard output to answer on";
        return false;
    }
    // A missing standard input is not an error: requests stays -1 and the function still succeeds.
    channels.requests = isOpen(0) ? fcntl(0, F_DUPFD_CLOEXEC, 3) : -1;

    if (isOpen(2)) {
        if (dup2(2, 1) < 0)
            pointAt(1, "/dev/null", O_WRONLY);
    } else {
        // With no standard error to share, both output descriptors get the null device, so that a
        // file opened later cannot land on number 1 or 2.
        pointAt(1, "/dev/null", O_WRONLY);
        pointAt(2, "/dev/null", O_WRONLY);
    }
    pointAt(0, "/dev/null", O_RDONLY);
    return true;
}

long readSome(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return static_cast<long>(got);
    }
}

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take only part of the data, as a pipe can; the loop goes on with the
        // remainder.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

#endif

// For input arriving as "a\r" and then "\nb", the first call returns "a" at the CR without waiting
// for more. The second call drops the LF, finds no further break, meets the end of input and
// returns "b"; the third returns false.
bool LineReader::next(std::string& line)
{
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        // The LF may come only with a later read, so the flag stays set until there is a byte to
        // look at.
        if (skipLf_ && start_ < buffer_.size()) {
            if (buffer_[start_] == '\n')
                ++start_;
            skipLf_ = false;
            scan_ = start_;
        }
        if (!skipLf_) {
            std::size_t end = buffer_.find_first_of("\r\n", scan_);
            if (end != std::string::npos) {
                line.assign(buffer_, start_, end - start_);
                skipLf_ = buffer_[end] == '\r';
                start_ = scan_ = end + 1;
                return true;
            }
            // Everything so far has been searched; after the next read the search resumes here
            // instead of rescanning a long line from its start.
            scan_ = buffer_.size();
        }
        if (eof_) {
            if (start_ >= buffer_.size())
                return false;
            line.assign(buffer_, start_, std::string::npos);
            start_ = scan_ = buffer_.size();
            return true;
        }

        // Drop what has been handed out before reading more.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            // scan_ is never below start_, so this cannot wrap; both offsets move with the erased
            // bytes.
            scan_ -= start_;
            start_ = 0;
        }
        std::size_t used = buffer_.size();
        buffer_.resize(used + kChunk);
        long got = read_(buffer_.data() + used, kChunk);
        // Trims the buffer to what actually arrived. Zero and an error both count as the end, and
        // text already buffered is still handed out as a last line.
        buffer_.resize(used + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got <= 0)
            eof_ = true;
    }
}

} // namespace tablerun
