#include "common/widgets/network_image.h"

#include "core/async/detached.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <qcoro/qcoronetworkreply.h>

namespace vantorel::common {

namespace {

QNetworkAccessManager& imageNetwork()
{
    static auto* manager = new QNetworkAccessManager();
    return *manager;
}

QCoro::Task<> fetchInto(QPointer<QObject> receiver, QUrl url, int diameter, std::function<void(const QPixmap&)> done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = imageNetwork().get(request);
    co_await reply;
    reply->deleteLater();
    if (!receiver || reply->error() != QNetworkReply::NoError)
        co_return;
    QPixmap image;
    if (!image.loadFromData(reply->readAll()))
        co_return;
    done(roundPixmap(image, diameter));
}

} // namespace

QPixmap roundPixmap(const QPixmap& image, int diameter)
{
    QPixmap round(diameter, diameter);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, diameter, diameter);
    painter.setClipPath(circle);
    const QPixmap scaled = image.scaled(diameter, diameter, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawPixmap((diameter - scaled.width()) / 2, (diameter - scaled.height()) / 2, scaled);
    return round;
}

void fetchNetworkImage(QObject* receiver, const QString& url, int diameter, std::function<void(const QPixmap&)> done)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return;
    async::runDetached([receiver = QPointer<QObject>(receiver), address, diameter, done = std::move(done)]() {
        return fetchInto(receiver, address, diameter, done);
    }, "image load");
}

void loadNetworkImage(QLabel* label, const QString& url, int diameter)
{
    QPointer<QLabel> target(label);
    fetchNetworkImage(label, url, diameter, [target](const QPixmap& picture) {
        if (target)
            target->setPixmap(picture);
    });
}

} // namespace vantorel::common
