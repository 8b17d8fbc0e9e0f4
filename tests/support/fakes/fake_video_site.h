#pragma once

#include "support/fakes/fake_service.h"

#include <QHash>

// The video site's oEmbed endpoint on 127.0.0.1: GET /oembed?url=<watch
// link>&format=json answers the site's JSON for a known video, 401
// "Unauthorized" for a private one, 404 "Not Found" for an unknown id and 400
// "Bad Request" for a link that is no watch link; or no answer at all.
namespace vantorel::testing {

class FakeVideoSite : public FakeService {
public:
    explicit FakeVideoSite(QObject* parent = nullptr);

    void addVideo(const QString& id, const QString& title, const QString& author);
    void addPrivateVideo(const QString& id) { private_.insert(id); }
    void setStalled(bool stalled) { stalled_ = stalled; }

private:
    QHash<QString, std::pair<QString, QString>> videos_;
    QSet<QString> private_;
    bool stalled_ = false;
};

} // namespace vantorel::testing
