#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::notes {

// Pictures of notes in the public bucket "note-images": uploads of local
// files the user inserted, their public addresses, and removals. Objects are
// named "<user id>/<ms><.ext>", the folder the bucket's rules give the user.
class NoteImages {
public:
    static inline const QString bucket = QStringLiteral("note-images");

    explicit NoteImages(backend::BackendClient& client);

    // The picture types a note takes (the picker's filter, a drop, an
    // upload), as lower-case extensions with their dot.
    static const QStringList& pictureExtensions();
    // Whether the file name ends in one of them (either letter case).
    static bool isPictureName(const QString& name);
    // The lower-cased extension of the file name (after either separator) with
    // its dot, or ".png" without one.
    static QString extensionOf(const QString& path);
    // A local picture that may go up: no UNC or network path, a picture
    // extension, and a file whose content is a picture (decoded, or known by
    // its signature where no decoder is installed, as for HEIC).
    static bool isUploadableFile(const QString& path);

    // Uploads the file as a new object (never overwriting; a name taken by
    // another upload in the same millisecond tries the next one) and gives its
    // public address. Throws on failure.
    QCoro::Task<QString> upload(QString path, QString userId);

    // Whether the address is an object of this bucket on the configured backend.
    bool isStoredImage(const QString& url) const;
    // The object name of such an address; none for another address.
    std::optional<QString> objectNameOf(const QString& url) const;
    // The stored images of a content list, in document order, repeats kept.
    QStringList storedImageUrls(const QJsonArray& content) const;
    // Removes the object; false (logged) when the address is not one or the removal fails.
    QCoro::Task<bool> remove(QString url);

private:
    QString publicPrefix() const;

    backend::BackendClient& client_;
};

} // namespace vantorel::notes
