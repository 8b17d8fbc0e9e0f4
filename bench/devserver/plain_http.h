#pragma once

// Plain blocking sockets for the devserver benches: no Qt event loop on the
// client side, so the figures hold the server's work and not the client's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

inline int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline void writeAll(int fd, const std::string& bytes)
{
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        std::perror("write");
        std::exit(1);
    }
}

// Appends what the socket holds, waiting at most `timeoutMs` for it; false on
// time-out. A closed connection ends the program.
inline bool readSome(int fd, std::string& buffer, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char chunk[16384];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) {
        std::fprintf(stderr, "the server closed the connection\n");
        std::exit(1);
    }
    buffer.append(chunk, size_t(got));
    return true;
}

// Takes one complete response (headers and a Content-Length body) off the
// front of `buffer`; returns its status, or 0 while it is incomplete.
inline int takeResponse(std::string& buffer)
{
    const size_t headerEnd = buffer.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return 0;
    size_t length = 0;
    const size_t at = buffer.find("ontent-Length:");
    if (at != std::string::npos && at < headerEnd)
        length = std::strtoul(buffer.c_str() + at + 15, nullptr, 10);
    if (buffer.size() < headerEnd + 4 + length)
        return 0;
    const int status = std::atoi(buffer.c_str() + 9);
    buffer.erase(0, headerEnd + 4 + length);
    return status;
}

// Reads one response; returns its status, 0 on time-out.
inline int readResponse(int fd, std::string& buffer, int timeoutMs = 10000)
{
    for (;;) {
        if (const int status = takeResponse(buffer))
            return status;
        if (!readSome(fd, buffer, timeoutMs))
            return 0;
    }
}

} // namespace bench
