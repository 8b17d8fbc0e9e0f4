/*
 * Downloads pictures and shares them between callers. load() answers from the cache or joins the
 * list of waiters for the address, and only the first waiter starts a fetch. finish() then stores
 * the picture and serves the whole list.
 */
#include "common/widgets/network_image_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace vantorel::common {

namespace {
// The decoded pictures kept, in kilobytes.
constexpr qsizetype keptBudgetKb = 64 * 1024;

// The added 1 keeps pictures under a kilobyte from costing nothing; 40000 bytes cost 39 + 1 = 40.
qsizetype costOf(const QImage& image) { return image.sizeInBytes() / 1024 + 1; }
} // namespace

NetworkImageLoader::NetworkImageLoader(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), kept_(keptBudgetKb)
{
}

NetworkImageLoader& NetworkImageLoader::instance()
{
    // Made on first use and kept for the life of the process, as the views that ask are.
    static auto* loader = new NetworkImageLoader();
    return *loader;
}

bool NetworkImageLoader::isWebAddress(const QString& url)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty() &&
           (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

QImage NetworkImageLoader::cached(const QString& url) const
{
    const QImage* image = kept_.object(url);
    return image ? *image : QImage();
}

void NetworkImageLoader::load(QObject* receiver, const QString& url, std::function<void(const QImage&)> done)
{
    QObject* context = receiver ? receiver : this;
    const QImage kept = cached(url);
    if (!kept.isNull() || !isWebAddress(url)) {
        // The zero timer keeps `done` from running inside load(), even on a cache hit, and drops
        // the call if the context dies first.
        QTimer::singleShot(0, context, [done = std::move(done), kept] { done(kept); });
        return;
    }
    // Has to be read before the append, which creates the entry itself.
    const bool running = waiting_.contains(url);
    waiting_[url].append(Waiter{context, std::move(done)});
    if (!running)
        fetch(url);
}

void NetworkImageLoader::fetch(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        QImage image;
        // On an error the image stays null, but finish() still runs so that the waiters are
        // answered and their entry is removed.
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        finish(url, image);
    });
}

void NetworkImageLoader::finish(const QString& url, const QImage& image)
{
    // The cache owns this copy and may delete it at once if it exceeds the budget, so the waiters
    // get `image` instead.
    if (!image.isNull())
        kept_.insert(url, new QImage(image), costOf(image));
    // Taking the list out first lets a callback call load() for the same address without changing
    // the list being walked.
    const QList<Waiter> waiters = waiting_.take(url);
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver)
            waiter.done(image);
    }
}

} // namespace vantorel::common
