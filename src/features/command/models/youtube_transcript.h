#pragma once

#include "core/ordered_json.h"

#include <QList>
#include <QString>

namespace vantorel::command {

// One time-stamped passage of a transcript-service answer.
struct YouTubeTranscriptChunk {
    QString text;
    double startTime = 0.0; // seconds from the start of the video
    double endTime = 0.0;

    // Throws vantorel::Error when the value is no object or a key has another
    // type (an integer key holding a number with a fraction counts as one).
    static YouTubeTranscriptChunk fromJson(const OrderedJson& value);
};

// The transcript service's answer to "/transcript/chunked".
struct YouTubeTranscriptResponse {
    QString videoId;
    QString originalUrl;
    QString language;
    double totalDuration = 0.0;
    QList<YouTubeTranscriptChunk> chunks;

    // Read with OrderedJson, which keeps 3 and 3.0 apart. Throws as the chunk's fromJson.
    static YouTubeTranscriptResponse fromJson(const OrderedJson& value);

    // "[mm:ss - mm:ss] text" per chunk, one blank line between two.
    QString transcriptText() const;
};

// "mm:ss": minutes and seconds floored, each at least two digits; minutes grow without bound.
QString formatDuration(double seconds);

// A watch, embed or short link of the video site (any case), then an
// 11-character video id; the mobile host, other paths and bare ids fail.
bool isValidYouTubeUrl(const QString& link);

} // namespace vantorel::command
