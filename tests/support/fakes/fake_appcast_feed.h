#pragma once

#include "support/fakes/fake_service.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The release site's update feed on a loopback port: an appcast (RSS with the
// appcast namespace) at /updates/appcast.xml, or any body and status a test sets.
namespace vantorel::testing {

struct FakeRelease {
    QString version;
    QString shortVersion;  // empty: none in the feed
    QString link;          // the release's page; empty: none
    QString enclosureUrl;  // the installer
    QString os;            // on the enclosure; empty: none
    bool versionAsElement = false; // <appcast:version> in the item instead of the enclosure attribute
};

class FakeAppcastFeed : public FakeService {
    Q_OBJECT
public:
    static inline const QString feedPath = QStringLiteral("/updates/appcast.xml");

    // Serves a feed without releases until told otherwise.
    explicit FakeAppcastFeed(QObject* parent = nullptr);

    // The base address to hand over as the release site's.
    QString releaseSiteBaseUrl() const { return baseUrl(); }

    void publish(const QList<FakeRelease>& releases);
    void serve(const QByteArray& body, int status = 200, const QByteArray& contentType = "application/xml");
    int checks() const { return int(requestsTo(feedPath).size()); }

    static QByteArray appcast(const QList<FakeRelease>& releases);

private:
    QByteArray body_;
    int status_ = 200;
    QByteArray contentType_ = "application/xml";
};

} // namespace vantorel::testing
