/*
 * Turns a web address into a round pixmap. The shared loader delivers a decoded image, which is
 * cut to a circle and passed to a callback. The label variant is built on the callback one and
 * passes the label as receiver, so delivery ends with the label.
 */
#include "common/widgets/network_image.h"

#include "common/widgets/network_image_loader.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vantorel::common {

QPixmap roundPixmap(const QPixmap& image, int diameter)
{
    QPixmap round(diameter, diameter);
    // A new QPixmap starts uninitialised, so the corners outside the clip have to be cleared
    // first.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, diameter, diameter);
    painter.setClipPath(circle);
    // Expanding covers the whole circle and the overhang is cut evenly: 200x100 at diameter 50
    // scales to 100x50 and is drawn from x = -25.
    const QPixmap scaled = image.scaled(diameter, diameter, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawPixmap((diameter - scaled.width()) / 2, (diameter - scaled.height()) / 2, scaled);
    return round;
}

void fetchNetworkImage(QObject* receiver, const QString& url, int diameter, std::function<void(const QPixmap&)> done)
{
    if (!receiver || !NetworkImageLoader::isWebAddress(url))
        return;
    NetworkImageLoader::instance().load(receiver, url, [diameter, done = std::move(done)](const QImage& image) {
        if (!image.isNull())
            done(roundPixmap(QPixmap::fromImage(image), diameter));
    });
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
