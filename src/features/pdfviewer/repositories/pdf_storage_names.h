#pragma once

#include "features/pdfviewer/models/pdf_document_row.h"

#include <QString>
#include <optional>

// Where a PDF lies in the private bucket "pdf-documents": every object under
// its owner's folder, the locator kept in the row's storage_url.
namespace vantorel::pdfviewer {

inline constexpr const char* kPdfBucket = "pdf-documents";

// The name with every UTF-16 unit that is not an ASCII letter or digit, "_",
// white space (as ECMAScript regular expressions read it), "." or "-"
// replaced by "_": a Hangul syllable becomes one "_", spaces stay.
QString safePdfFileName(const QString& fileName);

// "<user id>/<user id>_<epoch ms>_<safe name>": the time keeps two names
// whose safe forms agree ("보고서.pdf", "계획서.pdf") apart.
QString pdfObjectName(const QString& userId, const QString& fileName, qint64 epochMs);
// "<user id>/<user id>_<safe name>": objects stored before the time was part of the name.
QString legacyPdfObjectName(const QString& userId, const QString& fileName);

// The object a storage URL names: its percent-decoded path segments after the
// first "pdf-documents", joined with "/"; none when there is no such segment
// or nothing follows it.
std::optional<QString> pdfObjectNameFromUrl(const QString& storageUrl);

// The name of a downloaded copy on this machine: the name's last part after
// any "/" or "\\", with what Windows refuses in a file name made "_" (<>:"|?*
// and control characters) and "_" put before a device name ("con.pdf"); a
// trailing dot or space dropped; "document.pdf" when nothing is left.
QString localPdfCopyName(const QString& fileName);

// The row's object: from its storage_url, else rebuilt from user_id and
// file_name in the legacy form; none when the row has no storage_url.
std::optional<QString> pdfObjectNameOf(const PdfDocumentRow& row);

} // namespace vantorel::pdfviewer
