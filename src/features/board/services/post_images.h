#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::board {

// Pictures of posts in the public bucket "board_images", named
// "<epoch ms>-<random part>" (with "-<n>" after it when that name is taken):
// no folder and no user id, so an anonymous post's pictures do not name its writer.
class PostImages {
public:
    static inline const QString bucket = QStringLiteral("board_images");

    explicit PostImages(backend::BackendClient& client);

    // A file name ending (any case) in one of the board's picture extensions.
    static bool isSupportedImageName(const QString& name);
    static QString contentTypeOf(const QString& path);

    // Uploads every image embed whose source is one of `localPaths` (the
    // pictures inserted in the dialog; a path used twice goes up once) and
    // gives the content with their public addresses. Other embeds stay as they
    // are. The first failure is thrown and nothing is given.
    QCoro::Task<QJsonArray> uploadLocalImages(QJsonArray content, QSet<QString> localPaths);

private:
    QCoro::Task<QString> upload(QString path);

    backend::BackendClient& client_;
};

} // namespace vantorel::board
