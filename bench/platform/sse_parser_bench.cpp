// Reading a long model answer: chat-completion chunks with Korean text, fed
// to the parser in pieces of the given size (bytes per second reported).

#include "platform/http/sse_parser.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray answerStream(int events)
{
    QByteArray out;
    for (int i = 0; i < events; ++i)
        out += "data: {\"id\":\"gen-1\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"회의 내용을 정리하면 다음과 같습니다 "
               + QByteArray::number(i) + "\"},\"finish_reason\":null}]}\n\n";
    return out + "data: [DONE]\n\n";
}

void BM_SseParser(benchmark::State& state)
{
    const QByteArray bytes = answerStream(20000);
    const qsizetype piece = state.range(0);
    for (auto _ : state) {
        vantorel::platform::SseParser parser;
        qsizetype events = 0;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            events += parser.feed(QByteArrayView(bytes.constData() + at, std::min(piece, bytes.size() - at))).size();
        events += parser.finish().size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
BENCHMARK(BM_SseParser)->Arg(1)->Arg(97)->Arg(16384);

} // namespace

BENCHMARK_MAIN();
