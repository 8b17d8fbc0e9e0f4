#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;
class QObject;

namespace vantorel::common {

// Loads the image at an http(s) address into `label` as a round picture of
// `diameter` pixels, without blocking. Other addresses, failed downloads and
// undecodable data leave the label as it is; a label gone meanwhile is left alone.
void loadNetworkImage(QLabel* label, const QString& url, int diameter);
// The same download handing the round picture to `done`, only while `receiver` lives.
void fetchNetworkImage(QObject* receiver, const QString& url, int diameter, std::function<void(const QPixmap&)> done);

// `image` scaled to fill a circle of `diameter` pixels.
QPixmap roundPixmap(const QPixmap& image, int diameter);

} // namespace vantorel::common
