#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::pdfviewer {

// One row of pdf_documents as the PDF library hands it out: a map with text
// keys. The notes library reads its id, file name and creation time; the
// viewer also its storage_url and user_id, which locate the stored object.
using PdfDocumentRow = QJsonObject;

QString pdfDocumentId(const PdfDocumentRow& row);
QString pdfDocumentFileName(const PdfDocumentRow& row);
// Absent, null or unreadable gives nothing.
std::optional<QDateTime> pdfDocumentCreatedAt(const PdfDocumentRow& row);

} // namespace vantorel::pdfviewer
