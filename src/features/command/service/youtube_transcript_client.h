#pragma once

#include "features/command/models/youtube_transcript.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace vantorel::command {

// The transcript service (TRANSCRIPT_SERVICE_BASE_URL + "/transcript/chunked").
class YouTubeTranscriptClient {
public:
    // The transcript of a valid video link, or none for every kind of failure
    // (each logged once). An empty or invalid link is never sent.
    QCoro::Task<std::optional<YouTubeTranscriptResponse>> extractYouTubeTranscript(QString link) const;

    // The answer must start within this time; then it counts as a failure.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

} // namespace vantorel::command
