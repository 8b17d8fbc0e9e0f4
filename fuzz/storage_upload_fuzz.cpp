// Uploads to storage as the server reads them (raw bodies with their headers,
// multipart forms), and stored metadata on its way into the headers of an
// answer: reading either succeeds or throws StorageError, and no header that
// an answer would carry holds a control character, whatever the upload or the
// stored row held.
#include "devserver/storage/multipart_form.h"
#include "devserver/storage/object_headers.h"
#include "devserver/storage/storage_error.h"
#include "devserver/storage/upload_body.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace vantorel::devserver;

namespace {

void requireSafe(const HeaderPairs& headers)
{
    bool typed = false;
    bool attachment = false;
    QByteArray type;
    for (const auto& [name, value] : headers) {
        if (!isHeaderSafe(QString::fromUtf8(name)) || !isHeaderSafe(QString::fromUtf8(value)) || value.contains('\r') ||
            value.contains('\n') || value.contains('\0'))
            __builtin_trap();
        if (name == "Content-Type") {
            typed = true;
            type = value;
        }
        attachment = attachment || name == "Content-Disposition";
    }
    // Every object has a type, and what is not inline goes as a download.
    if (!typed || (!attachment && !servedInline(QString::fromUtf8(type))))
        __builtin_trap();
}

// "<content type>\0<cache control>\0<body>"; an odd first byte makes it a form
// whose boundary is the content type's text.
void upload(const QByteArray& input)
{
    const qsizetype first = input.indexOf('\0');
    const qsizetype second = first < 0 ? -1 : input.indexOf('\0', first + 1);
    if (second < 0 || input.isEmpty())
        return;
    QByteArray contentType = input.mid(1, first - 1);
    if (input[0] & 1)
        contentType.prepend("multipart/form-data; boundary=");
    const QByteArray cacheControl = input.mid(first + 1, second - first - 1);
    const QByteArray body = input.mid(second + 1);
    if (input[0] & 1)
        (void)parseMultipartForm(multipartBoundary(contentType), body);
    try {
        const UploadBody read = readUploadBody(contentType, cacheControl, body);
        requireSafe(objectHeaders(objectMetadata(read), QStringLiteral("2025-01-01T00:00:00+00:00")));
    } catch (const StorageError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    upload(input);
    // The same bytes as a stored row's metadata (rows written before uploads were checked).
    const QJsonDocument stored = QJsonDocument::fromJson(input);
    if (stored.isObject())
        requireSafe(objectHeaders(stored.object(), QString::fromUtf8(input.left(40))));
    return 0;
}
