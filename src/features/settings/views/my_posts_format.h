#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QString>

namespace vantorel::settings {

// How long ago `time` was, in whole units: "방금 전" under a minute (and for a
// time to come), then minutes, hours and days ("3일 전"), from 7 days on the
// date "yyyy.MM.dd".
QString formatDateTime(const QDateTime& time, const QDateTime& now);

// The first text insert of a post's Delta whose trimmed text is not empty,
// unchanged as stored; empty for a post of images only.
QString getTextContent(const QJsonArray& content);

// Columns and cell width of a grid of cards at most `maxCell` wide, 10 apart
// with 10 of margin, in `width`.
struct GridShape {
    int columns;
    int cellWidth;
};
GridShape gridShape(int width, int maxCell = 400);

} // namespace vantorel::settings
