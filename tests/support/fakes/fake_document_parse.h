#pragma once

#include "devserver/storage/multipart_form.h"
#include "support/fakes/fake_service.h"

#include <QJsonArray>
#include <optional>

// The document-parse API on 127.0.0.1: POST /v1/document-ai/document-parse, a
// multipart form with the file part "document" and the text fields "ocr",
// "model", "output_formats" and "base64_encoding" (lists in Python or JSON
// syntax), under "Authorization: Bearer <key>". It answers the set elements
// in the API's shape (only the asked-for formats filled, base64 only on the
// asked-for categories), or a scripted failure: another status with the
// API's error JSON (a 401 echoes the key it was sent), or no answer at all.
namespace vantorel::testing {

class FakeDocumentParse : public FakeService {
public:
    static constexpr const char* path = "/v1/document-ai/document-parse";

    explicit FakeDocumentParse(QByteArray apiKey, QObject* parent = nullptr);

    // Elements {"category", "page", "content": {"markdown", "text", "html"}}; ids and coordinates are added.
    void setElements(QJsonArray elements) { elements_ = std::move(elements); }
    // A heading, a paragraph, a table, a chart, a figure and a footer over two pages.
    static QJsonArray cannedElements();
    void failWith(int status) { failStatus_ = status; }
    // The bytes as the whole answer, with this Content-Type (charset tests).
    void setRawAnswer(QByteArray body, QByteArray contentType);
    void setStalled(bool stalled) { stalled_ = stalled; }
    void reset();

    // The parts of the last well-formed form received, in order.
    const QList<devserver::FormPart>& lastForm() const { return lastForm_; }
    // The part of that name in the last form; none when it had none.
    std::optional<devserver::FormPart> lastPart(const QString& name) const;

private:
    void answer(const RecordedRequest& request, QHttpServerResponder& responder);

    QByteArray apiKey_;
    QJsonArray elements_;
    int failStatus_ = 0;
    std::optional<std::pair<QByteArray, QByteArray>> raw_;
    bool stalled_ = false;
    QList<devserver::FormPart> lastForm_;
};

// Reads a list field the way the API does: "['a', 'b']" or "[\"a\",\"b\"]";
// none when it is neither.
std::optional<QStringList> parseListField(const QByteArray& value);

} // namespace vantorel::testing
