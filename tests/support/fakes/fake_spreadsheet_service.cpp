/*
 * Answers uploads on one route, where the first state that applies decides: stalled, then a set
 * answer, then the missing-file check, then the text. The form is parsed before a set answer goes
 * out, so lastFile() is current in that case too, while a stalled request leaves it unchanged.
 */
#include "support/fakes/fake_spreadsheet_service.h"

#include "core/ordered_json.h"

#include <QJsonDocument>

namespace vantorel::testing {

FakeSpreadsheetService::FakeSpreadsheetService(QObject* parent) : FakeService(parent)
{
    handleRaw("POST", "/parse/text-only", [this](const RecordedRequest& request, QHttpServerResponder& responder) {
        if (stalled_) {
            holdUnanswered(responder);
            return;
        }
        lastFile_.reset();
        const auto form = devserver::parseMultipartForm(devserver::multipartBoundary(request.header("Content-Type")), request.body);
        // A form that cannot be parsed counts as one without parts.
        for (const devserver::FormPart& part : form.value_or(QList<devserver::FormPart>{})) {
            // A field named "file" without a file name does not count; of several files the last
            // wins.
            if (part.name == QLatin1String("file") && part.fileName)
                lastFile_ = part;
        }
        if (answer_) {
            writeAnswer(responder, answer_->second, "application/json", QJsonDocument(answer_->first).toJson(QJsonDocument::Compact));
            return;
        }
        if (!lastFile_) {
            writeAnswer(responder, 400, "application/json", R"({"success":false,"extracted_text":null,"error":"No file part"})");
            return;
        }
        const QByteArray body = OrderedJson::object({{QStringLiteral("success"), true},
                                                     {QStringLiteral("extracted_text"), text_},
                                                     {QStringLiteral("error"), nullptr}})
                                    .toJsonText();
        writeAnswer(responder, 200, "application/json", body);
    });
}

// The text from setText() stays.
void FakeSpreadsheetService::reset()
{
    answer_.reset();
    stalled_ = false;
    lastFile_.reset();
    clearRequests();
}

} // namespace vantorel::testing
