/*
 * Checks, uploads, recognises and deletes the pictures of notes in one storage bucket. An upload
 * derives an extension from the path, stores the bytes under a name below the user's id and
 * returns the public URL. The way back is objectNameOf(), which turns such a URL into an object
 * name; recognising, listing and deleting pictures all depend on it, so it must keep matching the
 * URLs that upload() returns.
 */
#include "features/notes/view_models/note_screen/note_images.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/storage/bucket_api.h"
#include "backend/storage/storage_client.h"
#include "core/log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QUrl>

namespace vantorel::notes {

namespace {

// Expects a lower-case extension with its dot, as extensionOf() gives. The listed cases are those
// whose MIME subtype differs from the extension; ".png" simply becomes "image/png".
QString contentTypeOf(const QString& extension)
{
    if (extension == QStringLiteral(".jpg") || extension == QStringLiteral(".jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QStringLiteral(".tif"))
        return QStringLiteral("image/tiff");
    return QStringLiteral("image/") + extension.mid(1);
}

} // namespace

NoteImages::NoteImages(backend::BackendClient& client) : client_(client) {}

const QStringList& NoteImages::pictureExtensions()
{
    static const QStringList extensions{QStringLiteral(".jpeg"), QStringLiteral(".png"),  QStringLiteral(".jpg"),
                                        QStringLiteral(".gif"),  QStringLiteral(".webp"), QStringLiteral(".tif"),
                                        QStringLiteral(".heic")};
    return extensions;
}

// Looks at the ending alone, so the file need not exist or hold a picture.
bool NoteImages::isPictureName(const QString& name)
{
    const QString lower = name.toLower();
    const QStringList& extensions = pictureExtensions();
    return std::any_of(extensions.begin(), extensions.end(), [&](const QString& e) { return lower.endsWith(e); });
}

// Searches for the dot in the last path part only, so a dotted folder does not count: "a.b/photo"
// gives the fallback ".png", and "x/Photo.JPG" gives ".jpg".
QString NoteImages::extensionOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral(".png");
    return QLatin1Char('.') + name.mid(dot + 1).toLower();
}

// Runs from cheap to costly: the path's form, then its extension, then the disk. Paths starting
// with a doubled slash are turned away before anything opens them. A folder or a missing file
// fails at isFile().
bool NoteImages::isUploadableFile(const QString& path)
{
    if (path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//")))
        return false;
    if (!pictureExtensions().contains(extensionOf(path)))
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QImageReader reader(path);
    if (reader.canRead())
        return true;
    // No decoder for the type here: the file's own signature says whether it is a picture.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name().startsWith(QStringLiteral("image/"));
}

QCoro::Task<QString> NoteImages::upload(QString path, QString userId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw backend::BackendError(0, QStringLiteral("file"), QStringLiteral("Image file does not exist: ") + path);
    const QByteArray bytes = file.readAll();
    const QString extension = extensionOf(path);
    const backend::BucketApi objects = client_.storage().from(bucket);
    backend::UploadOptions options;
    options.contentType = contentTypeOf(extension);
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // Each attempt shifts the time stamp, so a taken name leads to a different one: with stamp
    // 1000 and extension ".png", attempt 2 gives "<userId>/1002.png". The values are captured by
    // copy because the function is moved into the upload call.
    std::function<QString(int)> nameFor = [userId, stamp, extension](int attempt) {
        return userId + QLatin1Char('/') + QString::number(stamp + attempt) + extension;
    };
    const QString name = co_await backend::uploadUnderFreeName(objects, std::move(nameFor), bytes, options, 6);
    // Uses the returned name, since a later attempt than the first may have been the one that
    // succeeded.
    const QString url = objects.getPublicUrl(name);
    vlog::info("Image uploaded to Supabase: ", url);
    co_return url;
}

QString NoteImages::publicPrefix() const
{
    return client_.storage().from(bucket).getPublicUrl(QString());
}

bool NoteImages::isStoredImage(const QString& url) const
{
    return objectNameOf(url).has_value();
}

std::optional<QString> NoteImages::objectNameOf(const QString& url) const
{
    QString prefix = publicPrefix();
    // Without the closing slash, a prefix ending in "img" would also match a URL that continues
    // with "img2/a.png".
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    // A URL equal to the prefix names no object.
    if (!url.startsWith(prefix) || url.size() == prefix.size())
        return std::nullopt;
    // Decoding comes before the checks so that "%2E%2E" is seen as ".." and "%3F" as "?". A URL
    // with a query, such as "a.png?x=1", is therefore no stored image.
    const QString name = QUrl::fromPercentEncoding(url.mid(prefix.size()).toUtf8());
    if (name.contains(QStringLiteral("..")) || name.contains(QLatin1Char('?')))
        return std::nullopt;
    return name;
}

QStringList NoteImages::storedImageUrls(const QJsonArray& content) const
{
    QStringList urls;
    for (const QJsonValue& op : content) {
        // Text inserts and operations without an insert turn into empty objects here, so they
        // yield no image and are skipped. Order and duplicates are kept.
        const QJsonValue image = op.toObject().value(QStringLiteral("insert")).toObject().value(QStringLiteral("image"));
        if (image.isString() && isStoredImage(image.toString()))
            urls.append(image.toString());
    }
    return urls;
}

// Gives false both for a URL outside the bucket, where no request is made, and for a failed
// request. Exceptions derived from std::exception are logged instead of thrown; others pass on to
// the caller.
QCoro::Task<bool> NoteImages::remove(QString url)
{
    const std::optional<QString> name = objectNameOf(url);
    if (!name) {
        vlog::warn("Not a Supabase URL: ", url);
        co_return false;
    }
    std::exception_ptr failure;
    try {
        const QStringList names{*name};
        co_await client_.storage().from(bucket).remove(names);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            vlog::warn("Error deleting image from Supabase: ", e.what());
        }
        co_return false;
    }
    vlog::info("Image deleted from Supabase: ", *name);
    co_return true;
}

} // namespace vantorel::notes
