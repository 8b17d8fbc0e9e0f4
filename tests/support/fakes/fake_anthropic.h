#pragma once

#include "support/fakes/fake_model_provider.h"

namespace vantorel::testing {

// The Messages API: POST /v1/messages with x-api-key and anthropic-version
// (401 and 400 otherwise), answered as one message or as named events.
class FakeAnthropic : public FakeModelProvider {
    Q_OBJECT
public:
    explicit FakeAnthropic(QByteArray key, QObject* parent = nullptr);

private:
    void answer(const RecordedRequest& request, QHttpServerResponder& responder);
};

} // namespace vantorel::testing
