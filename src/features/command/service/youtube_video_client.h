#pragma once

#include "common/services/environment.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace vantorel::command {

// A video's details as the video site publishes them.
struct VideoDetails {
    QString title;
    QString author;
};

// The video site: video ids from links, and a video's details by id from
// the site's public oEmbed answer (VIDEO_SITE_BASE_URL + "/oembed").
class YouTubeVideoClient {
public:
    // `environment` is the window's (common::environmentProvider); by default
    // the process environment alone.
    explicit YouTubeVideoClient(common::Environment environment = {}) : environment_(std::move(environment)) {}

    // The 11-character id of a watch ("v" anywhere in the query), embed,
    // shorts, live or short link of the site (its www., m. and music. hosts
    // too, any case), or of a bare id; none for anything else.
    static std::optional<QString> parseVideoId(const QString& link);

    // Title and author name. Throws vantorel::Error for an id of another
    // form (nothing is sent), a status other than 200 (a private or missing
    // video), an answer without them, or no answer within `timeout`.
    QCoro::Task<VideoDetails> getVideo(QString videoId) const;

    std::chrono::milliseconds timeout{std::chrono::seconds(60)};

private:
    common::Environment environment_;
};

} // namespace vantorel::command
