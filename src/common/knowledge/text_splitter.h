#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace vantorel::common::knowledge {

// Cuts a text into overlapping chunks: at the first separator of the list that
// occurs in it, each separator opening the piece after it; short pieces merged
// into chunks of at most `chunkSize` user-perceived characters, consecutive
// chunks sharing trailing pieces of at most `chunkOverlap`; a piece too long
// cut again with the later separators. The empty separator cuts between
// grapheme clusters, and no cut ever falls inside one (a separator inside a
// cluster, like the line feed of "\r\n", cuts at the cluster's start).
// Chunks are trimmed; empty ones are dropped.
class TextSplitter {
public:
    struct Settings {
        qsizetype chunkSize = 1000;
        qsizetype chunkOverlap = 200;
        QStringList separators{QStringLiteral("\n\n"), QStringLiteral("\n"), QStringLiteral(" "), QString()};
    };
    TextSplitter() = default;
    explicit TextSplitter(Settings settings) : settings_(std::move(settings)) {}

    // UTF-16 ranges [begin, end) of the chunks in `text`.
    QList<std::pair<qsizetype, qsizetype>> splitRanges(const QString& text) const;
    QStringList splitText(const QString& text) const;

    const Settings& settings() const { return settings_; }

private:
    Settings settings_;
};

} // namespace vantorel::common::knowledge
