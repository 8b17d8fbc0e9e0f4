/*
 * Turns an optional file and a list of text fields into a function that builds the multipart body.
 * The function keeps its own copies and makes a new form per call, so a request can be sent again
 * with a body read from its start.
 */
#include "platform/http/multipart_form.h"

#include <QFile>
#include <QHttpMultiPart>

namespace vantorel::platform {

namespace {

QByteArray quotedName(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    // A percent sign is left as it is: a"b becomes "a%22b", and so does a name already spelled
    // a%22b.
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

} // namespace

std::function<QHttpMultiPart*()> multipartForm(std::optional<FormFilePart> file,
                                               QList<std::pair<QByteArray, QByteArray>> fields)
{
    return [file = std::move(file), fields = std::move(fields)]() {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        if (file && (file->file.bytes || file->file.path)) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              "form-data; name=" + quotedName(QString::fromUtf8(file->field)) + "; filename=" + quotedName(file->fileName));
            part.setRawHeader("Content-Type", file->contentType);
            if (file->file.bytes) {
                part.setBody(*file->file.bytes);
            } else {
                // setBodyDevice() does not take ownership and the file is read while the form is
                // sent, so the form is made its parent and deletes it.
                auto* device = new QFile(*file->file.path, form);
                device->open(QIODevice::ReadOnly); // an unreadable file sends an empty part
                part.setBodyDevice(device);
            }
            form->append(part);
        }
        for (const auto& [name, value] : fields) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quotedName(QString::fromUtf8(name)));
            part.setBody(value);
            form->append(part);
        }
        return form;
    };
}

} // namespace vantorel::platform
