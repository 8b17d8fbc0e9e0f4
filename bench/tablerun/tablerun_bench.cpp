// Round-trip times of tablerun, measured the way the automation workspace's client
// talks to it: one request line written to its standard input, one reply line read
// from its standard output. One tablerun serves every iteration, so start-up (the
// library loading) is not part of the numbers; BM_StartUp measures that on its own.
//
// Run by hand: build/bench/tablerun/bench_tablerun
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <vector>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A tablerun child with pipes on its standard input and output.
class Tablerun {
public:
    // With no arguments, tablerun itself; else the program and its arguments.
    explicit Tablerun(std::vector<std::string> command = {TABLERUN_PATH})
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv;
        for (std::string& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            fail("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
    }

    ~Tablerun()
    {
        close(toServer_); // end of input: tablerun exits
        int status = 0;
        waitpid(pid_, &status, 0);
        close(fromServer_);
    }

    // Sends one request line and returns the reply line (without its line break).
    std::string roundTrip(std::string_view line)
    {
        send(std::string(line) + '\n');
        return readLine();
    }

    // Writes `count` request lines at once, then reads the `count` replies.
    void pipelined(std::string_view line, int count)
    {
        std::string data;
        for (int i = 0; i < count; ++i)
            (data += line) += '\n';
        send(data);
        for (int i = 0; i < count; ++i)
            readLine();
    }

private:
    void send(std::string_view data)
    {
        for (std::string_view rest = data; !rest.empty();) {
            ssize_t written = write(toServer_, rest.data(), rest.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail("write");
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    std::string readLine()
    {
        for (;;) {
            std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            char buffer[65536];
            ssize_t got = read(fromServer_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                fail("tablerun closed its output");
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "bench_tablerun: %s: %s\n", what, std::strerror(errno));
        std::exit(1);
    }

    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    std::string pending_;
};

Tablerun& shared()
{
    static Tablerun server;
    return server;
}

std::string base64(std::string_view bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int shift : {18, 12, 6, 0})
            out += alphabet[(v >> shift) & 63];
    }
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= (unsigned char)bytes[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The line the automation workspace's client writes.
std::string clientRequest(std::string_view code)
{
    return R"j({"id":"req_1718000000000_1","type":"execute","code":")j" + base64(code) + R"j(","encoding":"base64"})j";
}

void runRoundTrips(benchmark::State& state, const std::string& line, std::string_view expectedStart)
{
    Tablerun& server = shared();
    std::string reply = server.roundTrip(line); // warm-up, and a check that the request works
    if (reply.compare(0, expectedStart.size(), expectedStart) != 0 || reply.find(R"("error": null)") == std::string::npos) {
        state.SkipWithError(("unexpected reply: " + reply.substr(0, 200)).c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        reply = server.roundTrip(line);
        bytes += line.size() + reply.size();
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_TrivialRoundTrip(benchmark::State& state)
{
    runRoundTrips(state, clientRequest("print('ok')"), R"({"id": "req_1718000000000_1", "output": "ok\n")");
}
BENCHMARK(BM_TrivialRoundTrip)->Unit(benchmark::kMicrosecond);

// Trivial requests 64 at a time (no waiting between them), through tablerun and
// through the plain Python loop of the same protocol (plain_loop.py).
void runPipelined(benchmark::State& state, Tablerun& server)
{
    const std::string line = clientRequest("print('ok')");
    constexpr int kBatch = 64;
    server.pipelined(line, kBatch); // warm-up
    for (auto _ : state)
        server.pipelined(line, kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_TrivialPipelined(benchmark::State& state) { runPipelined(state, shared()); }
BENCHMARK(BM_TrivialPipelined)->Unit(benchmark::kMicrosecond);

void BM_TrivialPipelinedPlainPython(benchmark::State& state)
{
    static Tablerun plain({"/usr/bin/python3.11", PLAIN_LOOP_PATH});
    runPipelined(state, plain);
}
BENCHMARK(BM_TrivialPipelinedPlainPython)->Unit(benchmark::kMicrosecond);

void BM_EmptyProgramRoundTrip(benchmark::State& state)
{
    runRoundTrips(state, R"({"id": 1})", R"({"id": 1, "output": "", "error": null})");
}
BENCHMARK(BM_EmptyProgramRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PandasRoundTrip(benchmark::State& state)
{
    const char* code = "import numpy as np\n"
                       "import pandas as pd\n"
                       "df = pd.DataFrame({'group': np.arange(1000) % 10, 'value': np.arange(1000) * 0.5})\n"
                       "summary = df.groupby('group')['value'].agg(['sum', 'mean'])\n"
                       "print(summary.to_string())\n";
    runRoundTrips(state, clientRequest(code), R"({"id": "req_1718000000000_1", "output": ")");
}
BENCHMARK(BM_PandasRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_SpreadsheetRoundTrip(benchmark::State& state)
{
    const char* code = "import io\n"
                       "import pandas as pd\n"
                       "df = pd.DataFrame({'이름': ['가', '나', '다'] * 100, '값': range(300)})\n"
                       "buf = io.BytesIO()\n"
                       "df.to_excel(buf, index=False, engine='openpyxl')\n"
                       "buf.seek(0)\n"
                       "print(pd.read_excel(buf, engine='openpyxl')['값'].sum())\n";
    runRoundTrips(state, clientRequest(code), R"({"id": "req_1718000000000_1", "output": "44850\n")");
}
BENCHMARK(BM_SpreadsheetRoundTrip)->Unit(benchmark::kMillisecond);

void BM_LargeOutputRoundTrip(benchmark::State& state)
{
    runRoundTrips(state, clientRequest("print('x' * 1_000_000)"), R"({"id": "req_1718000000000_1", "output": "xxx)");
}
BENCHMARK(BM_LargeOutputRoundTrip)->Unit(benchmark::kMillisecond);

// Start-up to the first reply: process start, interpreter, library loading.
void BM_StartUp(benchmark::State& state)
{
    for (auto _ : state) {
        Tablerun server;
        benchmark::DoNotOptimize(server.roundTrip(R"({"id": 1})"));
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
