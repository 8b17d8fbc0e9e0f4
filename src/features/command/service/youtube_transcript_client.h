#pragma once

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
    // The transcript of a valid video link, or none for every kind of failure
    // (each logged once). An empty or invalid link is never sent.
    QCoro::Task<std::optional<YouTubeTranscriptResponse>> extractYouTubeTranscript(QString link) const;

    // The answer must start within this time; then it counts as a failure.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

// The title and author of a transcript's video, by the id parsed from its
// original_url. Throws "Invalid YouTube URL: <original_url>" when that holds
// no id; a failed lookup is logged and gives "YouTube_<video_id>" by "Unknown".
QCoro::Task<VideoDetails> videoDetailsFor(YouTubeTranscriptResponse transcript, YouTubeVideoClient videos = {});

} // namespace vantorel::command
