#pragma once

#include "support/fakes/fake_service.h"

#include <QByteArray>
#include <optional>
#include <utility>

// The transcript service on 127.0.0.1: POST /transcript/chunked with {"url",
// "languages", "chunk_duration", "max_chunk_chars", "min_chunk_chars"} (all but
// "url" optional: the service has defaults). For a request of that shape it answers a chunked transcript of the link's video,
// its numbers as the service writes them: whole seconds as integers
// ("total_duration": 300), others with fractions ("end_time": 110.5). A set
// answer (any status, any bytes) or no answer at all can be scripted.
namespace vantorel::testing {

class FakeTranscriptService : public FakeService {
public:
    explicit FakeTranscriptService(QObject* parent = nullptr);

    void setAnswer(int status, QByteArray body) { answer_ = std::pair{status, std::move(body)}; }
    void setStalled(bool stalled) { stalled_ = stalled; }
    void reset();

private:
    std::optional<std::pair<int, QByteArray>> answer_;
    bool stalled_ = false;
};

} // namespace vantorel::testing
