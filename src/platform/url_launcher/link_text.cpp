/*
 * Turns link text into an address by trying the decoded text, then the raw text, and adding https
 * when no scheme is found. Parsing accepts any scheme; whether the result may be opened is a
 * separate check.
 */
#include "platform/url_launcher/link_text.h"

#include <QStringDecoder>

namespace vantorel::platform {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

// Every "%" must start an escape and the escapes must spell UTF-8; otherwise nothing.
std::optional<QString> percentDecoded(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        // Both digits must be present: "%41" passes, while "50%" and "%4" give nothing.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return std::nullopt;
        i += 2;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // Stateless makes a sequence cut off at the end an error instead of input to be continued:
    // "%C3" alone gives nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

namespace {

std::optional<QUrl> parsed(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> parseLinkText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::optional<QUrl> url;
    // Decoding first lets "https%3A%2F%2Fexample.com" be read with its scheme.
    if (const std::optional<QString> decoded = percentDecoded(text))
        url = parsed(*decoded);
    if (!url)
        url = parsed(text);
    if (!url)
        return std::nullopt;
    if (!url->scheme().isEmpty())
        return url;
    return parsed(QStringLiteral("https://") + text);
}

bool isOpenableTextLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

} // namespace vantorel::platform
