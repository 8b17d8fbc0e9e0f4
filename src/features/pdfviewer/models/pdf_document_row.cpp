/*
 * Reads typed values out of a row's JSON: a missing key or a value that is not text gives an empty
 * string for the id and file name, and nothing for the time.
 */
#include "features/pdfviewer/models/pdf_document_row.h"

#include "core/time.h"

namespace vantorel::pdfviewer {

QString pdfDocumentId(const PdfDocumentRow& row) { return row.value(QStringLiteral("id")).toString(); }

QString pdfDocumentFileName(const PdfDocumentRow& row) { return row.value(QStringLiteral("file_name")).toString(); }

std::optional<QDateTime> pdfDocumentCreatedAt(const PdfDocumentRow& row)
{
    const QJsonValue value = row.value(QStringLiteral("created_at"));
    if (!value.isString())
        return std::nullopt;
    return timeutil::parseIso(value.toString());
}

} // namespace vantorel::pdfviewer
