#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::devserver {

// One part of a multipart/form-data body.
struct FormPart {
    QString name;                    // the name parameter of Content-Disposition ("" for an unnamed file)
    std::optional<QString> fileName; // the filename parameter, when the part is a file
    QByteArray contentType;          // the part's Content-Type; empty when it has none
    QByteArray body;
};

// The boundary parameter of a multipart Content-Type (quotes removed); empty when absent.
QByteArray multipartBoundary(const QByteArray& contentType);

// The parts of a multipart/form-data body, in order; nullopt when the body does
// not follow its boundary (no delimiter, a part without a closing delimiter).
std::optional<QList<FormPart>> parseMultipartForm(const QByteArray& boundary, const QByteArray& body);

} // namespace vantorel::devserver
