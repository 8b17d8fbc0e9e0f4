/*
 * Turns notes, space search results, web pages and PDF chunks into the text blocks placed in a
 * chat prompt. Results arrive as loose variant maps, so small readers supply fallbacks for absent
 * members, the source helpers pick a line by content type, and the block builders loop over the
 * list and join what those return. Where a builder caps its entries it takes them from the front,
 * so the order the caller gives decides what the model sees. Apart from constants, nothing is kept
 * between calls.
 */
#include "features/command/services/chat_context_texts.h"

#include "common/web_search/web_content_filter_service.h"

#include <QRegularExpression>
#include <QSet>

namespace vantorel::command::chat_text {

namespace {

const QString kLine = QStringLiteral("\n");

// A member that is there and not null, as text; `fallback` otherwise.
QString textOr(const QVariantMap& map, const QString& key, const QString& fallback)
{
    // The fallback covers a missing, invalid or null member only; a non-null empty string is
    // returned as it is.
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->isNull() || !it->isValid())
        return fallback;
    return it->toString();
}

bool has(const QVariantMap& map, const QString& key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

QVariantMap metadataOf(const QVariantMap& result) { return result.value(QStringLiteral("metadata")).toMap(); }

// The limit does not count the three dots: a text of 801 units cut at 800 comes back 803 long, one
// of exactly 800 unchanged.
QString cut(const QString& text, qsizetype limit)
{
    return text.size() > limit ? text.left(limit) + QStringLiteral("...") : text;
}

// Missing times leave just their hyphen, so title T and author A without times read "🎬 T (by A,
// -)".
QString transcriptSource(const QVariantMap& meta)
{
    return QStringLiteral("🎬 ") + textOr(meta, QStringLiteral("title"), QStringLiteral("제목 없음")) + QStringLiteral(" (by ") +
           textOr(meta, QStringLiteral("author"), QStringLiteral("작성자 없음")) + QStringLiteral(", ") +
           textOr(meta, QStringLiteral("start_time"), QString()) + QStringLiteral("-") +
           textOr(meta, QStringLiteral("end_time"), QString()) + QStringLiteral(")");
}

QString documentSource(const QVariantMap& meta)
{
    // file_type wins over file_extension, and "문서" is used when neither is there.
    const QString type = has(meta, QStringLiteral("file_type")) ? textOr(meta, QStringLiteral("file_type"), {})
                                                                : textOr(meta, QStringLiteral("file_extension"), QStringLiteral("문서"));
    return QStringLiteral("📄 ") + textOr(meta, QStringLiteral("file_name"), QStringLiteral("파일명 없음")) + QStringLiteral(" (") +
           type + QStringLiteral(")");
}

// Reads the result map itself, where the other two source helpers read its metadata.
QString spaceSource(const QVariantMap& result)
{
    return QStringLiteral("📋 ") + textOr(result, QStringLiteral("space_title"), QString());
}

// The source of a research passage: no default type, and a transcript names its link.
QString passageSource(const QVariantMap& result)
{
    const QVariantMap meta = metadataOf(result);
    // The empty default is the difference from sourceLine, which takes an untyped result for a
    // document; here such a result falls through to its space title.
    const QString type = textOr(meta, QStringLiteral("content_type"), QString());
    if (type == QLatin1String("youtube_transcript")) {
        // The timestamp link comes first and original_url is used only when it is missing or null;
        // with neither, the line ends in " - ".
        const QString link = has(meta, QStringLiteral("timestamp_url"))
                                 ? textOr(meta, QStringLiteral("timestamp_url"), {})
                                 : textOr(meta, QStringLiteral("original_url"), QString());
        return transcriptSource(meta) + QStringLiteral(" - ") + link;
    }
    if (type == QLatin1String("document"))
        return documentSource(meta);
    return spaceSource(result);
}

QString contentOf(const QVariantMap& result) { return result.value(QStringLiteral("content")).toString().trimmed(); }

// Builds both space blocks: the heading, then for each result a title, source, relevance and
// content, closed by a rule. A `cutAt` of 0 or less leaves contents whole.
QString spaceBlock(const QList<QVariantMap>& results, const QString& heading, const QString& entryPrefix, qsizetype cutAt)
{
    if (results.isEmpty())
        return {};
    QString out = heading + kLine;
    for (qsizetype i = 0; i < results.size() && i < 10; ++i) {
        const QVariantMap& r = results[i];
        const QString content = cutAt > 0 ? cut(contentOf(r), cutAt) : contentOf(r);
        out += entryPrefix + headingOf(r) + kLine;
        out += QStringLiteral("Source: ") + sourceLine(r) + kLine;
        // A missing max_similarity is an invalid variant, which converts to 0, so the line then
        // reads 0.0%.
        out += QStringLiteral("Relevance: ") + percent(r.value(QStringLiteral("max_similarity"))) + QStringLiteral("%") + kLine;
        out += QStringLiteral("\nContent:") + kLine;
        out += content + kLine;
        out += QStringLiteral("\n---\n") + kLine;
    }
    return out;
}

} // namespace

QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    // Empty parts are dropped before joining, or the separator would stand doubled or at either
    // end.
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(kBlockSeparator);
}

std::optional<QString> tryPlainTextOfDelta(const QJsonArray& ops)
{
    QString joined;
    for (const QJsonValue& op : ops) {
        if (!op.isObject())
            return std::nullopt;
        // An insert that is missing or not a string is passed over; only an operation that is not
        // an object makes the whole text unreadable.
        const QJsonValue insert = op.toObject().value(QStringLiteral("insert"));
        if (insert.isString())
            joined += insert.toString();
    }
    // Compiled once and kept for later calls. Joined text "a\n\nb\n" becomes "a b " here, and the
    // trim makes it "a b".
    static const QRegularExpression breaks(QStringLiteral("\n+"));
    return joined.replace(breaks, QStringLiteral(" ")).trimmed();
}

QString plainTextOfDelta(const QJsonArray& ops) { return tryPlainTextOfDelta(ops).value_or(QString()); }

QString sourceLine(const QVariantMap& result)
{
    const QVariantMap meta = metadataOf(result);
    const QString type = textOr(meta, QStringLiteral("content_type"), QStringLiteral("document"));
    if (type == QLatin1String("youtube_transcript"))
        return transcriptSource(meta);
    if (type == QLatin1String("document"))
        return documentSource(meta);
    return spaceSource(result);
}

// An empty title still counts as a title; only a missing or null one brings in the source line.
QString headingOf(const QVariantMap& result)
{
    const QVariantMap meta = metadataOf(result);
    return has(meta, QStringLiteral("title")) ? textOr(meta, QStringLiteral("title"), {}) : sourceLine(result);
}

QString percent(const QVariant& similarity) { return QString::number(similarity.toDouble() * 100.0, 'f', 1); }

QString webBlock(const QString& question, const QList<common::web::WebPageContent>& pages)
{
    if (pages.isEmpty())
        return {};
    using common::web::WebContentFilterService;
    return WebContentFilterService::sectionsToContext(WebContentFilterService::filterWebContents(question, pages));
}

QString noteBlock(const QList<notes::NoteModel>& notes)
{
    if (notes.isEmpty())
        return {};
    // The count is of the whole list while the loop stops at five: eight notes are announced as 8
    // and five of them follow.
    QString out = QStringLiteral("## User's Personal Notes (%1 relevant notes found):\n").arg(notes.size()) + kLine;
    for (qsizetype i = 0; i < notes.size() && i < 5; ++i) {
        const notes::NoteModel& note = notes[i];
        out += QStringLiteral("### Note Title: ") + note.title + kLine;
        out += QStringLiteral("Author: ") + note.creatorId + kLine;
        out += QStringLiteral("Likes: ") + QString::number(note.likesCount) + kLine;
        // Unreadable content and empty content are kept apart: the first writes a placeholder, the
        // second leaves the content section out. Title, author and likes are written either way.
        if (const std::optional<QString> text = tryPlainTextOfDelta(note.content)) {
            if (!note.content.isEmpty() && !text->isEmpty())
                out += QStringLiteral("\nContent:") + kLine + cut(*text, 1000) + kLine;
        } else {
            out += QStringLiteral("\n[Content unavailable]") + kLine;
        }
        out += QStringLiteral("\n---\n") + kLine;
    }
    return out;
}

QString rankedSpaceBlock(const QList<QVariantMap>& results)
{
    // As with notes, the number covers the whole list, even results past the ten that spaceBlock
    // writes.
    return spaceBlock(results, QStringLiteral("## User's Space Documents (%1 relevant documents found):\n").arg(results.size()),
                      QStringLiteral("### Document: "), 800);
}

QString plainSpaceBlock(const QList<QVariantMap>& results)
{
    return spaceBlock(results, QStringLiteral("## User's Space Documents:\n"), QStringLiteral("### "), 0);
}

QString withWebContent(const QString& block, const QString& web)
{
    if (web.isEmpty())
        return block;
    const QString part = QStringLiteral("## Web Content:\n") + web;
    return block.isEmpty() ? part : block + kBlockSeparator + part;
}

QString researchPassages(Screen screen, const QList<QVariantMap>& results)
{
    QStringList passages;
    for (qsizetype i = 0; i < results.size() && i < 15; ++i) {
        const QVariantMap& r = results[i];
        // The command screen gets the title and a source with its link; the panel gets the space
        // title, both similarities and the matched queries. Each passage ends in a line break,
        // which together with the joiner leaves a blank line before the rule.
        if (screen == Screen::command) {
            passages << QStringLiteral("제목: ") + headingOf(r) + QStringLiteral("\n출처: ") + passageSource(r) +
                            QStringLiteral("\n내용:\n") + contentOf(r) + kLine;
        } else {
            passages << QStringLiteral("출처: ") + textOr(r, QStringLiteral("space_title"), QString()) + QStringLiteral("\n관련도: ") +
                            percent(r.value(QStringLiteral("max_similarity"))) + QStringLiteral("% (최고) / ") +
                            percent(r.value(QStringLiteral("avg_similarity"))) + QStringLiteral("% (평균)\n매칭 쿼리: ") +
                            r.value(QStringLiteral("matched_queries")).toStringList().join(QStringLiteral(", ")) +
                            QStringLiteral("\n매칭 수: ") + r.value(QStringLiteral("query_count")).toString() +
                            QStringLiteral("개 쿼리\n내용:\n") + contentOf(r) + kLine;
        }
    }
    return passages.join(QStringLiteral("\n---\n\n"));
}

QString pdfPassages(const QList<QJsonObject>& chunks, const std::optional<QString>& pdfFileName)
{
    QStringList passages;
    for (const QJsonObject& chunk : chunks) {
        // Indexes are shown one higher than stored, so 0 reads as chunk 1; a missing index is
        // taken as 0 and reads the same. There is no cap here, so the caller decides how many
        // chunks go in.
        passages << QStringLiteral("📄 PDF: ") + pdfFileName.value_or(QStringLiteral("Unknown")) + QStringLiteral("\n📖 청크 ") +
                        QString::number(chunk.value(QStringLiteral("chunk_index")).toInt() + 1) + QStringLiteral(":\n") +
                        chunk.value(QStringLiteral("content")).toString().trimmed() + kLine;
    }
    return passages.join(QStringLiteral("\n---\n\n"));
}

} // namespace vantorel::command::chat_text
