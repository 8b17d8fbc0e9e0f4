#pragma once

#include "support/fakes/fake_service.h"

#include <QJsonValue>

// The hosted search service on 127.0.0.1: POST <path> with {"query", "max_results"}
// answers the set body and status, or stalls without answering.
namespace vantorel::testing {

class FakeHostedSearch : public FakeService {
public:
    explicit FakeHostedSearch(const QString& path = QStringLiteral("/search"), QObject* parent = nullptr);

    // A JSON answer, or raw bytes (a body that is not JSON).
    void setAnswer(QJsonValue body, int status = 200);
    void setRawAnswer(QByteArray body, int status = 200);
    void setStalled(bool stalled) { stalled_ = stalled; }

private:
    QByteArray body_ = "{\"results\":[]}";
    int status_ = 200;
    bool stalled_ = false;
    QList<std::shared_ptr<platform::StreamedResponse>> held_;
};

} // namespace vantorel::testing
