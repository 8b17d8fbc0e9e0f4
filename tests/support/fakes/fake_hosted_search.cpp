/*
 * Answers each POST on one path with the body and status held at that moment, so setAnswer() and
 * setRawAnswer() affect later requests only.
 */
#include "support/fakes/fake_hosted_search.h"

#include "core/ordered_json.h"

namespace vantorel::testing {

FakeHostedSearch::FakeHostedSearch(const QString& path, QObject* parent) : FakeService(parent)
{
    handleRaw("POST", path, [this](const RecordedRequest&, QHttpServerResponder& responder) {
        // A stalled request gets status 200 whatever status_ says. held_ keeps the response object
        // after the handler returns, and turning the stall off does not finish it.
        if (stalled_) {
            // The head goes out, the body never follows.
            held_.append(std::make_shared<platform::StreamedResponse>(std::move(responder), 200,
                                                                      QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"}}));
            return;
        }
        writeAnswer(responder, status_, "application/json", body_);
    });
}

void FakeHostedSearch::setAnswer(QJsonValue body, int status)
{
    body_ = json::OrderedJson(body).toJson();
    status_ = status;
}

void FakeHostedSearch::setRawAnswer(QByteArray body, int status)
{
    body_ = std::move(body);
    status_ = status;
}

} // namespace vantorel::testing
