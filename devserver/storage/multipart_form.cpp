/*
 * Cuts a multipart/form-data body, held whole in memory, into its parts. multipartBoundary takes
 * the boundary out of the request's Content-Type, and parseMultipartForm walks the body from
 * delimiter to delimiter with it, passing each header block to readHeaders. Boundary, part name
 * and file name go through the same parameter lookup. A body that breaks off yields nullopt, not
 * the parts found so far.
 */
#include "devserver/storage/multipart_form.h"

namespace vantorel::devserver {

namespace {

// Splits `value` at ';' outside quotes: "form-data; name=\"a;b\"" → form-data, name="a;b".
QList<QByteArray> headerParameters(const QByteArray& value)
{
    QList<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash inside quotes takes the next byte along unread: in name="a\"b;c" the inner
        // quote does not end the text, so the ';' stays in the value. Both bytes are kept;
        // parameter() drops the escape later.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += c;
            current += value[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            items.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    // The last item has no ';' behind it, so it is added here.
    items.append(current.trimmed());
    return items;
}

// The value of parameter `key` ("name", "boundary", …); a quoted value loses its quotes and escapes.
std::optional<QByteArray> parameter(const QByteArray& headerValue, const QByteArray& key)
{
    for (const QByteArray& item : headerParameters(headerValue)) {
        const qsizetype eq = item.indexOf('=');
        // The leading "form-data" has no '=' and is passed over. Names are compared whole, so
        // "filename" is not taken for "name".
        if (eq < 0 || item.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray raw = item.mid(eq + 1).trimmed();
        // The size test keeps a lone '"' from counting as both the opening and the closing quote.
        if (raw.size() < 2 || !raw.startsWith('"') || !raw.endsWith('"'))
            return raw;
        raw = raw.mid(1, raw.size() - 2);
        QByteArray unescaped;
        for (qsizetype i = 0; i < raw.size(); ++i)
            unescaped += (raw[i] == '\\' && i + 1 < raw.size()) ? raw[++i] : raw[i];
        return unescaped;
    }
    return std::nullopt;
}

void readHeaders(const QByteArray& block, FormPart& part)
{
    // Splitting at LF leaves the CR on each line; trimmed() removes it from the value.
    for (const QByteArray& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            part.contentType = value;
        } else if (name == "content-disposition") {
            part.name = QString::fromUtf8(parameter(value, "name").value_or(QByteArray()));
            // fileName stays unset without the parameter, while filename="" sets an empty one.
            if (const auto fileName = parameter(value, "filename"))
                part.fileName = QString::fromUtf8(*fileName);
        }
    }
}

} // namespace

QByteArray multipartBoundary(const QByteArray& contentType) { return parameter(contentType, "boundary").value_or(QByteArray()); }

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray& boundary, const QByteArray& body)
{
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray separator = "\r\n" + delimiter;

    // The first delimiter opens the body, or ends a preamble.
    qsizetype pos = 0;
    if (!body.startsWith(delimiter)) {
        // After a preamble the delimiter counts only at the start of a line. The 2 added below
        // skip the CR LF, so pos stands on "--" in both cases.
        pos = body.indexOf(separator);
        if (pos < 0)
            return std::nullopt;
        pos += 2;
    }
    pos += delimiter.size();

    QList<FormPart> parts;
    while (true) {
        // pos is just behind a delimiter here; whatever follows the close delimiter is ignored.
        if (body.mid(pos, 2) == "--")
            return parts; // the close delimiter
        const qsizetype lineEnd = body.indexOf("\r\n", pos); // transport padding, then the line break
        if (lineEnd < 0)
            return std::nullopt;
        pos = lineEnd + 2;

        FormPart part;
        qsizetype contentStart = pos;
        // A line break right away means a part without headers; a search for the blank line would
        // run on into its content.
        if (body.mid(pos, 2) != "\r\n") {
            const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
            if (headersEnd < 0)
                return std::nullopt;
            readHeaders(body.mid(pos, headersEnd - pos), part);
            contentStart = headersEnd + 4;
        } else {
            contentStart = pos + 2;
        }
        // The CR LF before a delimiter belongs to the delimiter, so it is not part of the content.
        const qsizetype next = body.indexOf(separator, contentStart);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(contentStart, next - contentStart);
        parts.append(std::move(part));
        pos = next + separator.size();
    }
}

} // namespace vantorel::devserver
