#pragma once

#include "devserver/storage/multipart_form.h"
#include "support/fakes/fake_service.h"

#include <QJsonObject>
#include <optional>

// The spreadsheet-to-text service on 127.0.0.1: POST /parse/text-only with a
// multipart form holding the file part "file". It answers {"success": true,
// "extracted_text", "error": null}; without a file part 400 {"success":
// false, "error"}; or a set answer, or no answer at all.
namespace vantorel::testing {

class FakeSpreadsheetService : public FakeService {
public:
    explicit FakeSpreadsheetService(QObject* parent = nullptr);

    void setText(QString text) { text_ = std::move(text); }
    // This JSON body and status instead of the text.
    void setAnswer(QJsonObject body, int status = 200) { answer_ = std::pair{std::move(body), status}; }
    void setStalled(bool stalled) { stalled_ = stalled; }
    void reset();

    // The file part of the last request; none when it had none.
    const std::optional<devserver::FormPart>& lastFile() const { return lastFile_; }

private:
    QString text_ = QStringLiteral("시트1\n이름\t금액\n사과\t1200");
    std::optional<std::pair<QJsonObject, int>> answer_;
    bool stalled_ = false;
    std::optional<devserver::FormPart> lastFile_;
};

} // namespace vantorel::testing
