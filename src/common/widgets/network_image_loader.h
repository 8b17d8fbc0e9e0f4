#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace vantorel::common {

// Pictures at web addresses for every view of the process, through one
// network manager: one download per address however many views ask while it
// runs, and the decoded pictures kept (the latest, up to a budget) so the next
// view shows them without the network. Only http(s) addresses are fetched;
// local paths, file: and UNC names are never read. A failed download is not
// kept, so a later ask tries again.
class NetworkImageLoader : public QObject {
    Q_OBJECT
public:
    static NetworkImageLoader& instance();

    // Hands `done` the decoded picture at `url` once, from the event loop and
    // only while `receiver` lives: a null image when the address is no web
    // address, the download failed or the data is no picture.
    void load(QObject* receiver, const QString& url, std::function<void(const QImage&)> done);

    // The picture kept for `url`, or a null image.
    QImage cached(const QString& url) const;

    // Whether `url` is an address the loader fetches (http or https).
    static bool isWebAddress(const QString& url);

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> done;
    };

    explicit NetworkImageLoader(QObject* parent = nullptr);
    void fetch(const QString& url);
    void finish(const QString& url, const QImage& image);

    QNetworkAccessManager* network_;
    QCache<QString, QImage> kept_;
    QHash<QString, QList<Waiter>> waiting_;
};

} // namespace vantorel::common
