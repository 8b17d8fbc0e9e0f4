// From one signed-in user's REST insert to the postgres_changes frame on
// another user's socket, through an in-process devserver on a throwaway
// database (see run_realtime_latency.sh). The table is under row security;
// the clients speak plain HTTP and WebSocket from a thread of their own, so
// the server's event loop runs only the server. Beside it, in the same run
// and interleaved with it, LISTEN/NOTIFY from one connection to another.
// Prints one JSON object with the percentiles of 500 changes each; a frame or
// notice that does not come within 2 s fails the run.
#include "devserver/pg_connection.h"
#include "plain_http.h"
#include "support/backend/backend_harness.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vantorel;

namespace {

using Clock = std::chrono::steady_clock;
// Runs two threads: the main one keeps the event loop that serves requests, while a client thread
// does blocking socket and libpq work. The client subscribes the reader, opens the listener and
// the REST connection, and then goes through numbered rounds whose number is at once the row id,
// the notice payload and the text looked for on arrival. Each round adds its times to one Figures
// object, which the main thread reads only after joining the client. A failure on the way ends the
// whole process, so figures are printed only for a complete run.
constexpr int kTimeoutMs = 2000;
// Rounds 1 to 20 run like the others but are not recorded; rounds 21 to 520 give the 500 samples.
constexpr int kWarmUp = 20;
constexpr int kChanges = 500;

// Called from the client thread while the main thread is still in its event loop, so it leaves
// with _Exit, which runs no destructors and no exit handlers.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

// A client socket: the upgrade, masked text frames out, unmasked frames in.
class PlainWebSocket {
public:
    // Returns only once the upgrade is accepted with status 101; a refusal or a time-out ends the
    // program, so a constructed object is ready for frames.
    PlainWebSocket(int port, const std::string& pathAndQuery) : fd_(bench::connectTo(port))
    {
        bench::writeAll(fd_, "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n");
        while (buffer_.find("\r\n\r\n") == std::string::npos)
            if (!bench::readSome(fd_, buffer_, kTimeoutMs))
                fail("the socket upgrade was not answered");
        if (buffer_.compare(0, 12, "HTTP/1.1 101") != 0)
            fail("the socket upgrade was refused");
        // Removes the headers alone: the same read may already have brought the first frames, and
        // those must stay for takeText.
        buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
    }
    ~PlainWebSocket() { close(fd_); }

    int fd() const { return fd_; }

    // Writes one final text frame. The length has the 7-bit and the 16-bit form only, so the text
    // must be shorter than 65,536 bytes. For 300 bytes the header is 0x81, 0xFE, 0x01, 0x2C,
    // followed by the mask.
    void sendText(const std::string& text)
    {
        std::string frame{char(0x81)};
        if (text.size() < 126) {
            frame += char(0x80 | text.size());
        } else {
            frame += char(0x80 | 126);
            frame += char(text.size() >> 8);
            frame += char(text.size() & 0xff);
        }
        // The protocol requires a client to mask its frames. The key travels in the frame and the
        // server undoes the XOR with it, so a constant key works.
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < text.size(); ++i)
            frame += char(text[i] ^ mask[i % 4]);
        bench::writeAll(fd_, frame);
    }

    // A complete text frame already read, if any.
    bool takeText(std::string& text)
    {
        // Goes round again after a frame that is neither text nor close, so such a frame in front
        // does not hide a text frame behind it.
        for (;;) {
            if (buffer_.size() < 2)
                return false;
            const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
            // Values up to 125 are the length itself; 126 and 127 say that 2 or 8 big-endian bytes
            // follow. With 126 and the bytes 0x01 0x2C the length is 1 * 256 + 44 = 300 and the
            // payload starts at offset 4.
            size_t length = b[1] & 0x7f;
            size_t at = 2;
            if (length == 126) {
                if (buffer_.size() < 4)
                    return false;
                length = size_t(b[2]) << 8 | b[3];
                at = 4;
            } else if (length == 127) {
                if (buffer_.size() < 10)
                    return false;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = length << 8 | b[2 + i];
                at = 10;
            }
            // Nothing has been removed yet, so a partly received frame is parsed again from its
            // start after the next read.
            if (buffer_.size() < at + length)
                return false;
            const int opcode = b[0] & 0x0f;
            if (opcode == 8)
                fail("the server closed the socket");
            std::string payload = buffer_.substr(at, length);
            buffer_.erase(0, at + length);
            if (opcode == 1) {
                text = std::move(payload);
                return true;
            }
        }
    }

    // Waits for a text frame holding `marker`.
    bool awaitText(const std::string& marker)
    {
        std::string text;
        for (;;) {
            while (takeText(text))
                if (text.find(marker) != std::string::npos)
                    return true;
            if (!bench::readSome(fd_, buffer_, kTimeoutMs))
                return false;
        }
    }

    // Lets measureRealtime read the socket into the same buffer that takeText parses, since it has
    // to wait on two sockets at once.
    std::string& buffer() { return buffer_; }

private:
    int fd_;
    std::string buffer_;
};

// Holds recorded rounds only. The first two lists grow together, so equal positions belong to the
// same insert.
struct Figures {
    std::vector<double> realtime;  // REST insert sent → frame at the other user
    std::vector<double> restReply; // REST insert sent → its reply
    std::vector<double> notify;    // NOTIFY sent → notice at the listener
};

double millisSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Waits for the reply and the frame together, because either may come first and each needs its own
// arrival time. The REST connection stays open from round to round, with its leftover bytes in
// httpBuffer.
void measureRealtime(const std::string& anonKey, const std::string& writer, int id, PlainWebSocket& reader,
                     int http, std::string& httpBuffer, Figures& figures, bool keep)
{
    const std::string body = "{\"id\":" + std::to_string(id) + ",\"label\":\"row " + std::to_string(id) + "\"}";
    const std::string request = "POST /rest/v1/bench_changes HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey +
                                "\r\nAuthorization: Bearer " + writer +
                                "\r\nContent-Type: application/json\r\nPrefer: return=minimal\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    // The closing comma keeps id 5 from matching a frame about id 52.
    const std::string marker = "\"id\":" + std::to_string(id) + ",";
    const auto start = Clock::now();
    bench::writeAll(http, request);
    bool replied = false;
    bool framed = false;
    double replyMs = 0;
    double frameMs = 0;
    std::string text;
    while (!replied || !framed) {
        pollfd fds[2] = {{http, POLLIN, 0}, {reader.fd(), POLLIN, 0}};
        if (poll(fds, 2, kTimeoutMs) <= 0)
            fail(replied ? "no postgres_changes frame came within 2 s" : "the REST insert was not answered within 2 s");
        if (fds[0].revents) {
            // poll has just reported this socket, so a zero time-out is enough and the read does
            // not hold up the other socket.
            bench::readSome(http, httpBuffer, 0);
            // A status of 0 means that the response is still incomplete; the outer loop then polls
            // for the rest.
            if (const int status = bench::takeResponse(httpBuffer)) {
                if (status != 201)
                    fail("the REST insert was refused");
                replied = true;
                replyMs = millisSince(start);
            }
        }
        if (fds[1].revents) {
            bench::readSome(reader.fd(), reader.buffer(), 0);
            // Stops at the matching frame, so anything behind it stays buffered for a later round.
            while (!framed && reader.takeText(text)) {
                if (text.find("postgres_changes") != std::string::npos && text.find(marker) != std::string::npos) {
                    framed = true;
                    frameMs = millisSince(start);
                }
            }
        }
    }
    if (keep) {
        figures.realtime.push_back(frameMs);
        figures.restReply.push_back(replyMs);
    }
}

// Sends without waiting for the command's result, so the wait for the notice starts at once and
// the sender's own reply does not delay the measured time.
void measureNotify(PGconn* listener, PGconn* notifier, int id, Figures& figures, bool keep)
{
    const std::string statement = "NOTIFY bench_notice, '" + std::to_string(id) + "'";
    const auto start = Clock::now();
    if (!PQsendQuery(notifier, statement.c_str()))
        fail("NOTIFY could not be sent");
    double noticeMs = -1;
    while (noticeMs < 0) {
        pollfd p{PQsocket(listener), POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0)
            fail("no notice came within 2 s");
        // Moves the socket's bytes into libpq, which is where PQnotifies looks; it does not read
        // the socket itself.
        PQconsumeInput(listener);
        while (PGnotify* notice = PQnotifies(listener)) {
            // A notice with another payload is freed and passed over, so only this round's number
            // stops the clock.
            if (std::to_string(id) == notice->extra)
                noticeMs = millisSince(start);
            PQfreemem(notice);
        }
    }
    // libpq accepts the next command on a connection only after PQgetResult has returned null, so
    // the results are drained here, outside the measured time.
    while (PGresult* r = PQgetResult(notifier))
        PQclear(r);
    if (keep)
        figures.notify.push_back(noticeMs);
}

// The caller owns the connection and must end it with PQfinish.
PGconn* connectOrFail(const QString& conninfo)
{
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK)
        fail("no connection to PostgreSQL");
    return c;
}

void run(int port, std::string anonKey, std::string writer, std::string reader, QString conninfo, Figures& figures)
{
    PlainWebSocket socket(port, "/realtime/v1/websocket?vsn=1.0.0&apikey=" + anonKey);
    // Joins with the reader's token, so the changes are subscribed to as that user and not as the
    // writer.
    socket.sendText(R"({"topic":"realtime:bench","event":"phx_join","ref":"1","join_ref":"1","payload":{"config":)"
                    R"({"postgres_changes":[{"event":"INSERT","schema":"public","table":"bench_changes"}]},)"
                    R"("access_token":")" + reader + R"("}})");
    // Rows inserted before the subscription stands might not be reported, so no round starts until
    // this frame is in.
    if (!socket.awaitText("\"system\""))
        fail("the channel was not subscribed within 2 s");

    PGconn* listener = connectOrFail(conninfo);
    PGconn* notifier = connectOrFail(conninfo);
    // LISTEN has to be complete before the first NOTIFY, since PostgreSQL does not keep notices
    // for later listeners.
    PQclear(PQexec(listener, "LISTEN bench_notice"));

    const int http = bench::connectTo(port);
    std::string httpBuffer;
    // The fixed seed gives the same order of measurements in every run.
    std::mt19937 order(48);
    for (int i = 1; i <= kWarmUp + kChanges; ++i) {
        const bool keep = i > kWarmUp;
        // Interleaved, in a random order, so the machine's load weighs on both alike.
        if (order() & 1) {
            measureRealtime(anonKey, writer, i, socket, http, httpBuffer, figures, keep);
            measureNotify(listener, notifier, i, figures, keep);
        } else {
            measureNotify(listener, notifier, i, figures, keep);
            measureRealtime(anonKey, writer, i, socket, http, httpBuffer, figures, keep);
        }
    }
    close(http);
    PQfinish(listener);
    PQfinish(notifier);
}

// Sorts its own copy, so the caller's list keeps its order. With 500 values and q = 0.9 the index
// is 450, the 451st smallest; the minimum keeps q = 1 inside the list. The list must not be empty.
double at(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vlog::setLevel(vlog::Level::Warning); // stdout holds the figures alone
    // The insert sends no owner, so the column default fills in the writer and satisfies the
    // insert policy. The reader owns none of these rows and sees them through the second half of
    // the read policy, as their labels start with "row" and not "private".
    testing::BackendHarness harness({.extraSql = QStringLiteral(
                                         "create table public.bench_changes (id int primary key,"
                                         "  owner uuid not null default auth.uid(), label text not null);"
                                         "alter table public.bench_changes enable row level security;"
                                         "create policy bench_write on public.bench_changes for insert to authenticated"
                                         "  with check (owner = auth.uid());"
                                         "create policy bench_read on public.bench_changes for select to authenticated"
                                         "  using (owner = auth.uid() or label not like 'private%');"
                                         "grant select, insert on public.bench_changes to authenticated;"
                                         "alter publication supabase_realtime add table public.bench_changes;")});
    const std::string writer = harness.createUser(QStringLiteral("writer@example.com")).accessToken.reveal().toStdString();
    const std::string reader = harness.createUser(QStringLiteral("reader@example.com")).accessToken.reveal().toStdString();
    const int port = QUrl(harness.baseUrl()).port();
    const QString conninfo =
        devserver::withConnOption(testing::BackendHarness::adminConninfo(), QStringLiteral("dbname"), harness.databaseName());

    Figures figures;
    // The clients block in poll and read, so on the main thread they would stop the very server
    // they wait for.
    std::thread clients([&] {
        run(port, harness.anonKey().reveal().toStdString(), writer, reader, conninfo, figures);
        // Queued to the main thread, so the request to quit is handled inside the event loop, even
        // if the clients were done before it started.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    // Joining makes the client's writes to figures visible here and ends its use of the captured
    // locals.
    clients.join();

    std::printf("{\"name\":\"realtime_rest_insert_to_other_client\",\"changes\":%zu,"
                "\"p50_ms\":%.3f,\"p90_ms\":%.3f,\"p99_ms\":%.3f,\"rest_reply_p50_ms\":%.3f,"
                "\"listen_notify_p50_ms\":%.3f,\"listen_notify_p90_ms\":%.3f}\n",
                figures.realtime.size(), at(figures.realtime, 0.5), at(figures.realtime, 0.9), at(figures.realtime, 0.99),
                at(figures.restReply, 0.5), at(figures.notify, 0.5), at(figures.notify, 0.9));
    return 0;
}
