/*
 * Parses the transcript service's answer, renders it as time-stamped text and checks video links.
 * Parsing runs from the response down to each chunk, and both levels use the same small readers: a
 * missing or null key gives a default, a wrong type throws. Keys that no field keeps are still
 * type-checked, so a malformed answer fails here and not later.
 */
#include "features/command/models/youtube_transcript.h"

#include "core/error.h"

#include <QRegularExpression>
#include <cmath>

namespace vantorel::command {

namespace {

// Being noreturn, it lets the readers below use the value right after the check without an else
// branch.
[[noreturn]] void wrongType(const char* key, const char* type)
{
    throw Error(QStringLiteral("type '%1' is not a %2").arg(QLatin1String(key), QLatin1String(type)), QStringLiteral("format"));
}

// Folds a missing key and an explicit null into nullptr, which is why the readers treat both
// alike.
const OrderedJson* present(const OrderedJson& object, const char* key)
{
    const OrderedJson* v = object.find(QString::fromLatin1(key));
    return v && !v->isNull() ? v : nullptr;
}

QString textAt(const OrderedJson& object, const char* key)
{
    const OrderedJson* v = present(object, key);
    if (!v)
        return {};
    if (!v->isString())
        wrongType(key, "String");
    return v->toString();
}

double number(const OrderedJson& object, const char* key)
{
    const OrderedJson* v = present(object, key);
    if (!v)
        return 0.0;
    if (!v->isNumber())
        wrongType(key, "num");
    return v->toDouble();
}

void integer(const OrderedJson& object, const char* key)
{
    const OrderedJson* v = present(object, key);
    if (v && !(v->isNumber() && v->isInteger()))
        wrongType(key, "int");
}

void boolean(const OrderedJson& object, const char* key)
{
    const OrderedJson* v = present(object, key);
    if (v && !v->isBool())
        wrongType(key, "bool");
}

} // namespace

YouTubeTranscriptChunk YouTubeTranscriptChunk::fromJson(const OrderedJson& value)
{
    if (!value.isObject())
        throw Error(QStringLiteral("a chunk is not a JSON object"), QStringLiteral("format"));
    YouTubeTranscriptChunk c;
    c.text = textAt(value, "text");
    c.startTime = number(value, "start_time");
    c.endTime = number(value, "end_time");
    // The results are dropped on purpose: these four calls only check types, so a text under
    // "duration" rejects the chunk although no field holds it.
    number(value, "duration");
    textAt(value, "youtube_url");
    integer(value, "word_count");
    integer(value, "char_count");
    return c;
}

YouTubeTranscriptResponse YouTubeTranscriptResponse::fromJson(const OrderedJson& value)
{
    if (!value.isObject())
        throw Error(QStringLiteral("the answer is not a JSON object"), QStringLiteral("format"));
    YouTubeTranscriptResponse r;
    // Checks the type only; the value is not kept, and false does not stop the parse.
    boolean(value, "success");
    r.videoId = textAt(value, "video_id");
    r.originalUrl = textAt(value, "original_url");
    r.language = textAt(value, "language");
    r.totalDuration = number(value, "total_duration");
    if (const OrderedJson* chunks = present(value, "chunks")) {
        if (!chunks->isArray())
            wrongType("chunks", "List");
        // An error in one chunk leaves through here and discards the whole answer.
        for (const OrderedJson& chunk : chunks->elements())
            r.chunks.append(YouTubeTranscriptChunk::fromJson(chunk));
    }
    integer(value, "chunk_count");
    textAt(value, "chunking_strategy");
    return r;
}

QString YouTubeTranscriptResponse::transcriptText() const
{
    QStringList lines;
    for (const YouTubeTranscriptChunk& c : chunks)
        lines.append(QLatin1Char('[') + formatDuration(c.startTime) + QStringLiteral(" - ") + formatDuration(c.endTime) +
                     QStringLiteral("] ") + c.text);
    return lines.join(QStringLiteral("\n\n"));
}

// 125.7 gives 2 minutes and a remainder of 5.7, so "02:05". Hours are not split off: 3725 gives
// "62:05".
QString formatDuration(double seconds)
{
    const qint64 minutes = qint64(std::floor(seconds / 60));
    const qint64 rest = qint64(std::floor(std::fmod(seconds, 60)));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

bool isValidYouTubeUrl(const QString& link)
{
    // Static, so the pattern is built once. It is anchored only at the start, so text after the
    // id, such as "&t=30s", still matches; "v=" must directly follow "watch?", so a link with
    // another parameter first fails.
    static const QRegularExpression re(
        QStringLiteral("^(https?://)?(www\\.)?(youtube\\.com/(watch\\?v=|embed/)|youtu\\.be/)[A-Za-z0-9_-]{11}"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(link).hasMatch();
}

} // namespace vantorel::command
