// Keeps N clients busy against a running devserver, each on its own keep-alive
// connection, sending one GET after the other, and prints requests per second
// and latency percentiles. Run through run_rest_load.sh, which starts the
// server and seeds the table.
//
// devserver_rest_load <port> <path and query> <apikey> <clients> <seconds>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port)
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

// Reads one response (headers and a Content-Length body); returns its status.
int readResponse(int fd, std::string& buffer)
{
    for (;;) {
        const size_t headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            size_t length = 0;
            const size_t at = buffer.find("ontent-Length:");
            if (at != std::string::npos && at < headerEnd)
                length = std::strtoul(buffer.c_str() + at + 15, nullptr, 10);
            if (buffer.size() >= headerEnd + 4 + length) {
                const int status = std::atoi(buffer.c_str() + 9);
                buffer.erase(0, headerEnd + 4 + length);
                return status;
            }
        }
        char chunk[16384];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            std::fprintf(stderr, "the server closed the connection\n");
            std::exit(1);
        }
        buffer.append(chunk, size_t(got));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <port> <path> <apikey> <clients> <seconds>\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const std::string key = argv[3];
    const int clients = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                                "\r\nAuthorization: Bearer " + key + "\r\nAccept: application/json\r\n\r\n";

    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
    std::vector<std::vector<double>> latencies{size_t(clients)};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const int fd = connectTo(port);
            std::string buffer;
            auto& mine = latencies[size_t(c)];
            while (!stop.load(std::memory_order_relaxed)) {
                const auto start = Clock::now();
                if (write(fd, request.data(), request.size()) != ssize_t(request.size())) {
                    std::perror("write");
                    std::exit(1);
                }
                if (readResponse(fd, buffer) != 200)
                    ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads)
        t.join();

    std::vector<double> all;
    for (const auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
    std::printf("clients=%d requests=%zu failures=%ld req/s=%.0f p50=%.3fms p90=%.3fms p99=%.3fms\n", clients, all.size(),
                failures.load(), double(all.size()) / seconds, at(0.5), at(0.9), at(0.99));
    return failures.load() == 0 ? 0 : 1;
}
