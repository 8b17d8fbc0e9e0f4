#pragma once

#include "platform/file_dialogs/picked_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QHttpMultiPart;

namespace vantorel::platform {

// The file part of a multipart/form-data body.
struct FormFilePart {
    QByteArray field;
    QString fileName;
    QByteArray contentType;
    PickedFile file; // its bytes, else its path read as the form is sent
};

// A form for HttpCallRequest::multipart: the file part first (none when the
// file has neither bytes nor a path), then the text fields in their order.
// A file name's quote and line breaks are written as %22, %0D and %0A, so no
// name can end its header early.
std::function<QHttpMultiPart*()> multipartForm(std::optional<FormFilePart> file,
                                               QList<std::pair<QByteArray, QByteArray>> fields);

} // namespace vantorel::platform
