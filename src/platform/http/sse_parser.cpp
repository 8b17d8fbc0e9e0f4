/*
 * Builds Server-Sent Events from a byte stream. The splitter turns bytes into lines, line()
 * gathers their fields in members, and a blank line makes dispatch() hand out the event. An event
 * may therefore spread over many feed() calls.
 */
#include "platform/http/sse_parser.h"

#include "core/error.h"

namespace vantorel::platform {

SseParser::SseParser(qsizetype maxEventSize) : lines_(maxEventSize), maxEventSize_(maxEventSize) {}

QList<SseEvent> SseParser::feed(QByteArrayView bytes)
{
    QList<SseEvent> events;
    for (const QString& text : lines_.feed(bytes)) {
        if (auto event = line(text))
            events.append(std::move(*event));
    }
    return events;
}

QList<SseEvent> SseParser::finish()
{
    QList<SseEvent> events;
    // The last unended line still updates the fields, but no blank line follows to dispatch them,
    // so hasOpenEvent() can report what was left.
    for (const QString& text : lines_.finish()) {
        if (auto event = line(text))
            events.append(std::move(*event));
    }
    return events;
}

std::optional<SseEvent> SseParser::line(const QString& text)
{
    if (text.isEmpty())
        return dispatch();
    if (text.startsWith(QLatin1Char(':')))
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A line without a colon is a field name with an empty value.
    const QStringView field = colon < 0 ? QStringView(text) : QStringView(text).left(colon);
    QStringView value = colon < 0 ? QStringView() : QStringView(text).mid(colon + 1);
    if (value.startsWith(QLatin1Char(' ')))
        value = value.mid(1);

    if (field == QLatin1String("data")) {
        // The 1 is the line feed stored after the value: "abc" uses 4 characters of the cap.
        if (data_.size() + value.size() + 1 > maxEventSize_)
            throw Error(QStringLiteral("An event of the stream is larger than %1 characters").arg(maxEventSize_),
                        QStringLiteral("too_large"));
        data_ += value;
        data_ += QLatin1Char('\n');
        // Kept apart from data_, so that the event records that a data line came, even an empty
        // one.
        hasData_ = true;
    } else if (field == QLatin1String("event")) {
        type_ = value.toString();
    } else if (field == QLatin1String("id")) {
        if (!value.contains(QChar(u'\0')))
            lastEventId_ = value.toString();
    } else if (field == QLatin1String("retry")) {
        bool digits = !value.isEmpty();
        for (QChar c : value)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits)
            retry_ = value.toLongLong();
    }
    // Any other field is ignored.
    return std::nullopt;
}

std::optional<SseEvent> SseParser::dispatch()
{
    std::optional<SseEvent> event;
    if (hasData_) {
        event.emplace();
        // Drops the line feed after the last data line: "a\nb\n" becomes "a\nb".
        event->data = data_.chopped(1);
        if (!type_.isEmpty())
            event->type = type_;
        event->lastEventId = lastEventId_;
    }
    // Data and type are reset even when nothing is dispatched, while lastEventId_ and retry_ carry
    // over to later events.
    data_.clear();
    hasData_ = false;
    type_.clear();
    return event;
}

} // namespace vantorel::platform
