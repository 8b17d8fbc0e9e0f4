/*
 * Sends a document to the Upstage parsing service and turns the JSON answer into plain text. parse
 * fetches the key, uploads the file as a multipart form and decodes the body into an ordered JSON
 * object. The static helpers work on either side of that call: uploadFor prepares the name and
 * type of the upload, while extractTextFromAnalysisResult and skippedElementCount read the
 * returned object. Transport and decoding failures throw, whereas a result without usable text
 * gives an empty optional.
 */
#include "common/knowledge/document_parse_client.h"

#include "core/error.h"
#include "common/knowledge/service_bases.h"
#include "common/knowledge/service_key.h"
#include "platform/http/http_call.h"
#include "platform/http/multipart_form.h"

#include <QStringDecoder>

namespace vantorel::common::knowledge {

namespace {

// Shared by the text extraction and the count of skipped elements, so the two agree. An element
// without a category has an empty one and is not skipped.
bool skipped(const QString& category)
{
    return category == QLatin1String("chart") || category == QLatin1String("figure") || category == QLatin1String("footer");
}

QString categoryOf(const OrderedJson& element)
{
    const OrderedJson* category = element.find(u"category");
    return category ? category->toString() : QString();
}

// The page as the result wrote it: a number in its own form, a text as it is.
QString pageText(const OrderedJson& element)
{
    // The number 3 gives "3" and the text "iv" gives "iv"; a missing or null page is written as
    // "null".
    const OrderedJson* page = element.find(u"page");
    if (!page || page->isNull())
        return QStringLiteral("null");
    return page->isString() ? page->toString() : QString::fromUtf8(page->toJsonText());
}

// A value that is not a string is treated like a missing one, which lets the caller fall back to
// another key.
QString trimmedText(const OrderedJson& content, QStringView key)
{
    const OrderedJson* value = content.find(key);
    return value && value->isString() ? value->toString().trimmed() : QString();
}

// The charset parameter of a Content-Type; Latin-1 when it names none.
QByteArray charsetOf(const QByteArray& contentType)
{
    // "application/json; charset=\"EUC-KR\"" gives EUC-KR. The parameter name is matched in any
    // case, the quotes are removed, and 8 is the length of "charset=".
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray p = parameter.trimmed();
        if (p.toLower().startsWith("charset="))
            return p.mid(8).trimmed().replace('"', "");
    }
    return "ISO-8859-1";
}

OrderedJson objectOf(const OrderedJson& value)
{
    if (!value.isObject())
        throw Error(QStringLiteral("FormatException: the answer is not a JSON object"));
    return value;
}

// The body as UTF-8, else decoded by the charset of its content type.
OrderedJson decodeAnswer(const QByteArray& body, const QByteArray& contentType)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(body);
    // Invalid bytes do not stop the decoder; it substitutes replacement characters and sets this
    // flag. Without the check, damaged text could still parse as JSON and be returned.
    if (!utf8.hasError()) {
        try {
            return objectOf(OrderedJson::fromJsonText(asUtf8));
        } catch (const Error&) {
        }
    }
    const QByteArray charset = charsetOf(contentType);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        throw Error(QStringLiteral("FormatException: unknown charset ") + QString::fromLatin1(charset));
    const QString text = decoder.decode(body);
    return objectOf(OrderedJson::fromJsonText(text));
}

} // namespace

DocumentParseClient::DocumentParseClient(backend::BackendClient& client, Environment environment)
    : client_(client), environment_(std::move(environment))
{
}

QByteArray DocumentParseClient::contentTypeFor(const QString& extension)
{
    static const QList<std::pair<QString, QByteArray>> types{
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("doc"), "application/msword"},
        {QStringLiteral("docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {QStringLiteral("hwp"), "application/x-hwp"},
        {QStringLiteral("hwpx"), "application/x-hwpx"},
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("ppt"), "application/vnd.ms-powerpoint"},
        {QStringLiteral("pptx"), "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {QStringLiteral("xls"), "application/vnd.ms-excel"},
        {QStringLiteral("xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    // The table is in lower case, so "PDF" finds "pdf". Extensions are expected without a dot; an
    // unknown one gets the generic binary type below.
    const QString lower = extension.toLower();
    for (const auto& [ext, type] : types) {
        if (ext == lower)
            return type;
    }
    return "application/octet-stream";
}

// The upload name is made from the extension alone, so "pdf" gives "document.pdf" and the picked
// file's own name is not used here.
DocumentParseClient::Upload DocumentParseClient::uploadFor(const platform::PickedFile& file)
{
    return Upload{QStringLiteral("document.") + file.extension(), contentTypeFor(file.extension())};
}

QCoro::Task<std::optional<Secret>> DocumentParseClient::getUpstageApiKey() const
{
    return fetchServiceKey(client_, QStringLiteral("get-upstage-key"), QStringLiteral("Failed to get Upstage API key: "));
}

// The parameters are taken by value because the coroutine suspends while it fetches the key, and
// references could dangle by the time it resumes. The key is fetched for each call, before
// anything is uploaded.
QCoro::Task<OrderedJson> DocumentParseClient::parse(platform::PickedFile file, Upload upload) const
{
    const std::optional<Secret> key = co_await getUpstageApiKey();
    if (!key)
        throw Error(QStringLiteral("Upstage API key not available"), QStringLiteral("missing_key"));

    platform::HttpCallRequest call;
    call.url = platform::joinUrl(documentParseBase(environment_), QStringLiteral("/v1/document-ai/document-parse"));
    call.headers = {{"Authorization", "Bearer " + key->reveal().toUtf8()},
                    {"Accept", "application/json"},
                    {"Accept-Charset", "utf-8"}};
    // The form takes over the file. Both output formats are requested because the extraction
    // prefers markdown and falls back to text. The list values are sent as plain form strings,
    // brackets and quotes included.
    call.multipart = platform::multipartForm(platform::FormFilePart{"document", upload.fileName, upload.contentType, std::move(file)},
                                             {{"ocr", "force"},
                                              {"base64_encoding", "['table']"},
                                              {"model", "document-parse"},
                                              {"output_formats", "['text', 'markdown']"}});
    call.timeouts = platform::HttpTimeouts{startTimeout, std::chrono::milliseconds(0)};
    const platform::HttpResult result = co_await platform::sendHttpOnce(platform::outsideNetwork(), std::move(call));
    // Any status but 200 is a failure, other 2xx codes included. The body goes through withoutKey
    // before it is stored in the error.
    if (result.head.status != 200)
        throw platform::HttpCallError(platform::HttpCallError::Kind::Status,
                                      QStringLiteral("Upstage API 호출 실패: ") + QString::number(result.head.status),
                                      result.head.status, result.head.headers, withoutKey(result.body, *key));
    // The Content-Type matters just when the body does not decode as a UTF-8 JSON object.
    co_return decodeAnswer(result.body, result.head.header("Content-Type"));
}

std::optional<QString> DocumentParseClient::extractTextFromAnalysisResult(const OrderedJson& result)
{
    const OrderedJson* elements = result.find(u"elements");
    if (!elements || !elements->isArray())
        return std::nullopt;
    QStringList pieces;
    for (const OrderedJson& element : elements->elements()) {
        const OrderedJson* content = element.find(u"content");
        // Elements without a content object are passed over silently; they do not make the result
        // fail.
        if (skipped(categoryOf(element)) || !content || !content->isObject())
            continue;
        // Text is used when the markdown is missing, not a string or blank. An element on page 2
        // with the markdown "# Title" becomes "(page: 2) # Title".
        QString text = trimmedText(*content, u"markdown");
        if (text.isEmpty())
            text = trimmedText(*content, u"text");
        if (!text.isEmpty())
            pieces.append(QStringLiteral("(page: ") + pageText(element) + QStringLiteral(") ") + text);
    }
    // No usable piece gives the same empty optional as a missing "elements" array, so a returned
    // string is never empty.
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(QStringLiteral("\n\n"));
}

// Counts by category alone: a chart, a paragraph and a footer give 2. An element dropped for
// having no text is not counted, and a result without an "elements" array gives 0.
int DocumentParseClient::skippedElementCount(const OrderedJson& result)
{
    const OrderedJson* elements = result.find(u"elements");
    int count = 0;
    if (elements && elements->isArray()) {
        for (const OrderedJson& element : elements->elements())
            count += skipped(categoryOf(element)) ? 1 : 0;
    }
    return count;
}

} // namespace vantorel::common::knowledge
