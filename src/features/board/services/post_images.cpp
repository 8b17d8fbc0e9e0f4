/*
 * Uploads the local pictures of a post and puts their public addresses into its Delta content.
 * uploadLocalImages drives the work: it sends each distinct path through upload(), remembers the
 * address, and rewrites the embeds once every upload has succeeded. Object names come from the
 * time and a random number, never from the path or the user.
 */
#include "features/board/services/post_images.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/storage/bucket_api.h"
#include "backend/storage/storage_client.h"
#include "core/delta/note_embeds.h"
#include "core/log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QRandomGenerator>

namespace vantorel::board {

namespace {

const QStringList kExtensions{".jpeg", ".png", ".jpg", ".gif", ".webp", ".tif", ".heic"};
const QString kInsert = QStringLiteral("insert");
const QString kImage = QStringLiteral("image");

// Gives "" for text operations and for embeds without a string image, because toObject() on
// another kind of value yields an empty object. Callers rely on "" meaning no picture.
QString imageOf(const QJsonValue& op)
{
    const QJsonValue image = op.toObject().value(kInsert).toObject().value(kImage);
    return image.isString() ? image.toString() : QString();
}

} // namespace

PostImages::PostImages(backend::BackendClient& client) : client_(client) {}

// Looks at the name only; the file's content is not examined.
bool PostImages::isSupportedImageName(const QString& name)
{
    const QString lower = name.toLower();
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](const QString& e) { return lower.endsWith(e); });
}

QString PostImages::contentTypeOf(const QString& path)
{
    // The suffix is the subtype except for jpg and tif, whose registered types are image/jpeg and
    // image/tiff. "a.PNG" gives image/png, and a path without a suffix gives the generic binary
    // type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (suffix == QLatin1String("tif"))
        return QStringLiteral("image/tiff");
    return suffix.isEmpty() ? QStringLiteral("application/octet-stream") : QStringLiteral("image/") + suffix;
}

QCoro::Task<QString> PostImages::upload(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw backend::BackendError(0, QStringLiteral("file"), QStringLiteral("이미지 파일을 열 수 없습니다: ") + path);
    // The whole file is held in memory until the upload ends.
    const QByteArray bytes = file.readAll();
    const backend::BucketApi objects = client_.storage().from(bucket);
    backend::UploadOptions options;
    options.contentType = contentTypeOf(path);
    // A public address of an anonymous post must not name its writer: no folder, no user id.
    const QString stem = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::system()->generate64(), 36);
    // Attempt 0 gives the bare stem and attempt 2 gives the stem with "-2", so a taken name is
    // varied without drawing a new random part.
    std::function<QString(int)> nameFor = [stem](int attempt) {
        return attempt == 0 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
    };
    const QString name = co_await backend::uploadUnderFreeName(objects, std::move(nameFor), bytes, options, 20);
    const QString url = objects.getPublicUrl(name);
    vlog::info("This is imageUrl _uploadImage 메서드: ", url);
    co_return url;
}

QCoro::Task<QJsonArray> PostImages::uploadLocalImages(QJsonArray content, QSet<QString> localPaths)
{
    QHash<QString, QString> urls; // local path -> public address
    for (const QJsonValue& op : content) {
        const QString source = imageOf(op);
        // Remote images and paths outside localPaths are passed over, so a path that merely occurs
        // in the content is never opened. The last test makes a repeated picture upload once.
        if (source.isEmpty() || note_embeds::isRemoteImage(source) || !localPaths.contains(source) || urls.contains(source))
            continue;
        const QString url = co_await upload(source);
        urls.insert(source, url);
    }
    // Rewriting starts only after all uploads, so a failure above leaves no half-changed content.
    // Pictures uploaded before the failure are not removed here.
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QString source = imageOf(content[i]);
        if (!urls.contains(source))
            continue;
        // Qt's JSON objects are values, so the inner insert is changed as a copy and put back
        // level by level; other keys of the operation, such as attributes, survive.
        QJsonObject op = content[i].toObject();
        QJsonObject insert = op.value(kInsert).toObject();
        insert.insert(kImage, urls.value(source));
        op.insert(kInsert, insert);
        content[i] = op;
    }
    co_return content;
}

} // namespace vantorel::board
