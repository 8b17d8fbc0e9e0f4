#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <functional>

// A PDF written by QPdfWriter: A4 pages, each with the lines `linesOf(page)`
// in a CJK face (its text is extractable, Hangul included). Header-only: the
// support library does not link QtPdf's writer users.
namespace vantorel::testing {

inline QByteArray makePdf(int pages, const std::function<QStringList(int page)>& linesOf)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(14);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        int y = 60;
        for (const QString& line : linesOf(page)) {
            painter.drawText(50, y, line);
            y += 24;
        }
    }
    painter.end();
    return bytes;
}

} // namespace vantorel::testing
