// Keeps N clients busy against a running devserver, each on its own keep-alive
// connection, sending one GET after the other, and prints requests per second
// and latency percentiles. Run through run_rest_load.sh, which starts the
// server and seeds the table.
//
// devserver_rest_load <port> <path and query> <apikey> <access token> <clients> <seconds>
#include "plain_http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

// Starts one thread per client, lets them run for the given time, then raises a shared stop flag
// and joins them before merging and sorting their latencies. A client sends its next request only
// after the last response is complete, so the load follows the server's speed. The exit status is
// 2 for a wrong argument count and 1 when a response was not 200 or did not come.
int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <port> <path> <apikey> <access token> <clients> <seconds>\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const std::string key = argv[3];
    const std::string token = argv[4];
    const int clients = std::atoi(argv[5]);
    const double seconds = std::atof(argv[6]);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                                "\r\nAuthorization: Bearer " + token + "\r\nAccept: application/json\r\n\r\n";

    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
    // One list per client, sized before the threads start and not resized later, so each thread
    // appends to its own without a lock.
    std::vector<std::vector<double>> latencies{size_t(clients)};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // The index is captured by value because the loop goes on changing it; the locals captured
        // by reference outlive the threads, which are joined below.
        threads.emplace_back([&, c] {
            const int fd = bench::connectTo(port);
            std::string buffer;
            auto& mine = latencies[size_t(c)];
            // The flag is read between requests, so one under way is finished and counted. Relaxed
            // order is enough, as the lists are read only after join.
            while (!stop.load(std::memory_order_relaxed)) {
                const auto start = Clock::now();
                bench::writeAll(fd, request);
                const int status = bench::readResponse(fd, buffer);
                if (status == 0) {
                    std::fprintf(stderr, "no response within 10 s\n");
                    std::exit(1);
                }
                if (status != 200)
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
    // With 1,000 samples, q = 0.5 picks index 500; without samples the result is 0.
    const auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
    std::printf("clients=%d requests=%zu failures=%ld req/s=%.0f p50=%.3fms p90=%.3fms p99=%.3fms\n", clients, all.size(),
                failures.load(), double(all.size()) / seconds, at(0.5), at(0.9), at(0.99));
    return failures.load() == 0 ? 0 : 1;
}
