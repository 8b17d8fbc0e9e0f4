/*
 * Turns a user id and a file name into the name of a stored object, and finds that name again from
 * a row. The way back parses the row's URL first and rebuilds the form without a time only when
 * parsing gives nothing. Both forms pass through safePdfFileName, so its replacement rule must
 * stay as it is for rebuilt names to match objects already stored.
 */
#include "features/pdfviewer/repositories/pdf_storage_names.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace vantorel::pdfviewer {

namespace {

// White space as ECMAScript's \s matches it.
bool isScriptSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isKept(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' ||
           c == u'-' || isScriptSpace(c);
}

} // namespace

QString safePdfFileName(const QString& fileName)
{
    QString safe = fileName;
    // Works per UTF-16 unit, so the length never changes; a character made of a surrogate pair
    // becomes two "_".
    for (QChar& c : safe) {
        if (!isKept(c.unicode()))
            c = QLatin1Char('_');
    }
    return safe;
}

QString pdfObjectName(const QString& userId, const QString& fileName, qint64 epochMs)
{
    return userId + QLatin1Char('/') + userId + QLatin1Char('_') + QString::number(epochMs) + QLatin1Char('_') +
           safePdfFileName(fileName);
}

QString legacyPdfObjectName(const QString& userId, const QString& fileName)
{
    return userId + QLatin1Char('/') + userId + QLatin1Char('_') + safePdfFileName(fileName);
}

std::optional<QString> pdfObjectNameFromUrl(const QString& storageUrl)
{
    const QUrl url(storageUrl);
    if (!url.isValid())
        return std::nullopt;
    // Split while still encoded, so that a %2F inside a segment does not cut it in two; decoding
    // comes after.
    const QStringList encoded = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList segments;
    segments.reserve(encoded.size());
    for (const QString& s : encoded)
        segments.append(QUrl::fromPercentEncoding(s.toUtf8()));
    const qsizetype bucket = segments.indexOf(QString::fromLatin1(kPdfBucket));
    if (bucket < 0 || bucket == segments.size() - 1)
        return std::nullopt;
    // A path "/x/pdf-documents/u1/u1_5_a.pdf" gives "u1/u1_5_a.pdf".
    return segments.mid(bucket + 1).join(QLatin1Char('/'));
}

QString localPdfCopyName(const QString& fileName)
{
    static const QRegularExpression folders(QStringLiteral("[/\\\\]"));
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString name = fileName.section(folders, -1);
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            c = QLatin1Char('_');
    }
    // Trimmed before the two checks below: ".. " becomes empty and ends as "document.pdf", while
    // "con " becomes "con", which the device pattern matches only without the space.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("document.pdf");
    if (device.match(name).hasMatch())
        name.prepend(QLatin1Char('_'));
    return name;
}

std::optional<QString> pdfObjectNameOf(const PdfDocumentRow& row)
{
    const QString url = row.value(QStringLiteral("storage_url")).toString();
    if (url.isEmpty())
        return std::nullopt;
    if (std::optional<QString> name = pdfObjectNameFromUrl(url))
        return name;
    return legacyPdfObjectName(row.value(QStringLiteral("user_id")).toString(), pdfDocumentFileName(row));
}

} // namespace vantorel::pdfviewer
