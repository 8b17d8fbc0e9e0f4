#pragma once

#include "common/services/environment.h"
#include "features/command/models/youtube_transcript.h"
#include "features/command/service/youtube_video_client.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace vantorel::command {

// The transcript service (TRANSCRIPT_SERVICE_BASE_URL + "/transcript/chunked").
class YouTubeTranscriptClient {
public:
    // `environment` is the window's (common::environmentProvider); by default
    // the process environment alone.
    explicit YouTubeTranscriptClient(common::Environment environment = {}) : environment_(std::move(environment)) {}

    // The transcript of a valid video link, or none for every kind of failure
    // (each logged once). An empty or invalid link is never sent.
    QCoro::Task<std::optional<YouTubeTranscriptResponse>> extractYouTubeTranscript(QString link) const;

    // The answer must start within this time; then it counts as a failure.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};

private:
    common::Environment environment_;
};

// The title and author of a transcript's video, by the id parsed from its
// original_url. Throws "Invalid YouTube URL: <original_url>" when that holds
// no id; a failed lookup is logged and gives "YouTube_<video_id>" by "Unknown".
QCoro::Task<VideoDetails> videoDetailsFor(YouTubeTranscriptResponse transcript, YouTubeVideoClient videos = YouTubeVideoClient());

} // namespace vantorel::command
