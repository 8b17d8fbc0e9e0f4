/*
 * Imitates a document parsing service: it takes a multipart form, checks it and answers with page
 * elements as JSON. A request passes through stages, each of which may end it: stall, key, form,
 * document, fields, scripted failure, raw answer, and last the built answer. That answer is made
 * from elements_, cut down to the formats asked for. The form is kept on the way, so a test can
 * look at what the client sent through lastPart().
 */
#include "support/fakes/fake_document_parse.h"

#include "core/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vantorel::testing {

namespace {

QByteArray errorBody(const QString& message, const QString& type, const QString& code)
{
    return OrderedJson::object({{QStringLiteral("error"), OrderedJson::object({{QStringLiteral("message"), message},
                                                                               {QStringLiteral("type"), type},
                                                                               {QStringLiteral("code"), code}})}})
        .toJsonText();
}

// The html is the plain text wrapped in a paragraph whatever the category, so a table has no table
// markup there.
QJsonObject element(const char* category, int page, const QString& markdown, const QString& text)
{
    return QJsonObject{{"category", category},
                       {"page", page},
                       {"content", QJsonObject{{"markdown", markdown}, {"text", text}, {"html", "<p>" + text + "</p>"}}}};
}

} // namespace

// Reads a list sent as a form field, either as JSON or in Python's notation with single quotes.
// ["html"] and ['html', 'text'] both work, and [] gives an empty list. The result is nullopt for a
// bare html, for [1] and for a trailing comma as in ['html',], so a caller can tell a bad field
// from an empty list.
std::optional<QStringList> parseListField(const QByteArray& value)
{
    const QByteArray trimmed = value.trimmed();
    const QJsonDocument json = QJsonDocument::fromJson(trimmed);
    QStringList items;
    if (json.isArray()) {
        for (const QJsonValue& item : json.array()) {
            if (!item.isString())
                return std::nullopt;
            items.append(item.toString());
        }
        return items;
    }
    // Checks the whole text first, since the item pattern below would pick quoted pieces out of
    // malformed input as well. Items cannot contain a single quote.
    static const QRegularExpression python(QStringLiteral("^\\[\\s*('[^']*'\\s*(,\\s*'[^']*'\\s*)*)?\\]$"));
    if (!python.match(QString::fromUtf8(trimmed)).hasMatch())
        return std::nullopt;
    static const QRegularExpression item(QStringLiteral("'([^']*)'"));
    for (auto it = item.globalMatch(QString::fromUtf8(trimmed)); it.hasNext();)
        items.append(it.next().captured(1));
    return items;
}

FakeDocumentParse::FakeDocumentParse(QByteArray apiKey, QObject* parent)
    : FakeService(parent), apiKey_(std::move(apiKey)), elements_(cannedElements())
{
    handleRaw("POST", QString::fromLatin1(path),
              [this](const RecordedRequest& request, QHttpServerResponder& responder) { answer(request, responder); });
}

QJsonArray FakeDocumentParse::cannedElements()
{
    // Covers two pages and several categories, including a footer and a figure, so filtering by
    // category has something to work on.
    return QJsonArray{element("heading1", 1, "# 분기 보고서", "분기 보고서"),
                      element("paragraph", 1, "매출은 지난 분기보다 12% 늘었습니다.", "매출은 지난 분기보다 12% 늘었습니다."),
                      element("table", 1, "| 분기 | 매출 |\n|---|---|\n| 1 | 100 |", "분기 매출 1 100"),
                      element("chart", 2, "| x | y |", "chart data"),
                      element("figure", 2, "![figure](x.png)", "figure caption"),
                      element("footer", 2, "2 / 2", "2 / 2")};
}

void FakeDocumentParse::setRawAnswer(QByteArray body, QByteArray contentType)
{
    raw_ = std::pair{std::move(body), std::move(contentType)};
}

// Brings back the canned state and forgets recorded requests; the key stays, as it is set only on
// construction.
void FakeDocumentParse::reset()
{
    elements_ = cannedElements();
    failStatus_ = 0;
    raw_.reset();
    stalled_ = false;
    lastForm_.clear();
    clearRequests();
}

std::optional<devserver::FormPart> FakeDocumentParse::lastPart(const QString& name) const
{
    // When a name occurs more than once, the first part wins.
    for (const devserver::FormPart& part : lastForm_) {
        if (part.name == name)
            return part;
    }
    return std::nullopt;
}

void FakeDocumentParse::answer(const RecordedRequest& request, QHttpServerResponder& responder)
{
    // Comes before the key check, so a stalled service leaves even a wrong key unanswered.
    if (stalled_) {
        holdUnanswered(responder);
        return;
    }
    // Skips the seven characters of "Bearer "; the prefix itself is tested on the next line, so a
    // bare key is refused too.
    const QByteArray sentKey = request.header("Authorization").mid(7);
    if (!request.header("Authorization").startsWith("Bearer ") || sentKey != apiKey_) {
        writeAnswer(responder, 401, "application/json",
                    errorBody(QStringLiteral("Invalid API key: ") + QString::fromUtf8(sentKey), "invalid_request_error",
                              "invalid_api_key"));
        return;
    }
    const auto form = devserver::parseMultipartForm(devserver::multipartBoundary(request.header("Content-Type")), request.body);
    if (!form) {
        writeAnswer(responder, 400, "application/json", errorBody("Malformed multipart body", "invalid_request_error", "bad_form"));
        return;
    }
    // Stored before the fields are checked, so lastPart() also shows a form that is then refused.
    // A request that fails earlier leaves the previous form in place.
    lastForm_ = *form;
    const auto field = [this](const QString& name) { return lastPart(name); };
    const std::optional<devserver::FormPart> document = field("document");
    // A document part without a file name is an ordinary form field and counts as missing.
    if (!document || !document->fileName) {
        writeAnswer(responder, 400, "application/json", errorBody("No document part", "invalid_request_error", "missing_document"));
        return;
    }
    const std::optional<devserver::FormPart> model = field("model");
    // Without the field only html is produced, so a client that wants markdown has to ask for it.
    const std::optional<QStringList> formats = parseListField(field("output_formats") ? field("output_formats")->body : "['html']");
    const std::optional<QStringList> base64 = parseListField(field("base64_encoding") ? field("base64_encoding")->body : "[]");
    if (!model || model->body.isEmpty() || !formats || !base64) {
        writeAnswer(responder, 400, "application/json", errorBody("Invalid form fields", "invalid_request_error", "invalid_field"));
        return;
    }
    // Placed after the checks: a scripted failure reaches only well-formed requests, and others
    // keep their 400.
    if (failStatus_) {
        writeAnswer(responder, failStatus_, "application/json",
                    errorBody(QStringLiteral("Scripted failure"), "server_error", QString::number(failStatus_)));
        return;
    }
    if (raw_) {
        writeAnswer(responder, 200, raw_->second, raw_->first);
        return;
    }
    QJsonArray elements;
    // One list per format, in the order of kinds; the index k ties the two together.
    QStringList joined[3];
    const QStringList kinds{QStringLiteral("html"), QStringLiteral("markdown"), QStringLiteral("text")};
    int pages = 0;
    for (qsizetype i = 0; i < elements_.size(); ++i) {
        QJsonObject e = elements_[i].toObject();
        const QJsonObject given = e.value("content").toObject();
        QJsonObject content;
        // All three keys are present in each element, with an empty string for a format not asked
        // for. Asking for ['markdown'] leaves html and text empty, and only joined[1] grows.
        for (int k = 0; k < 3; ++k) {
            const QString value = formats->contains(kinds[k]) ? given.value(kinds[k]).toString() : QString();
            content.insert(kinds[k], value);
            if (!value.isEmpty())
                joined[k].append(value);
        }
        QJsonObject out{{"id", int(i)}, {"category", e.value("category")}, {"page", e.value("page")}, {"content", content},
                        {"coordinates", QJsonArray{QJsonObject{{"x", 0.1}, {"y", 0.1}}, QJsonObject{{"x", 0.9}, {"y", 0.1}},
                                                   QJsonObject{{"x", 0.9}, {"y", 0.2}}, QJsonObject{{"x", 0.1}, {"y", 0.2}}}}};
        // Only categories named in base64_encoding get an image: with ['table'] the canned set
        // yields it for the third element, id 2, alone.
        if (base64->contains(e.value("category").toString()))
            out.insert("base64_encoding", "iVBORw0KGgo=");
        // The page count is the highest page number seen: 2 for the canned elements, 0 for an
        // empty set.
        pages = std::max(pages, e.value("page").toInt());
        elements.append(out);
    }
    const QJsonObject body{{"api", "2.0"},
                           {"model", "document-parse-260930"},
                           {"content", QJsonObject{{"html", joined[0].join('\n')}, {"markdown", joined[1].join('\n')},
                                                   {"text", joined[2].join('\n')}}},
                           {"elements", elements},
                           {"usage", QJsonObject{{"pages", pages}}}};
    writeAnswer(responder, 200, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

} // namespace vantorel::testing
