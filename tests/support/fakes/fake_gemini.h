#pragma once

#include "support/fakes/fake_model_provider.h"

namespace vantorel::testing {

// generateContent and streamGenerateContent?alt=sse under /v1beta/models/,
// the key in x-goog-api-key or ?key= (400 API_KEY_INVALID otherwise); roles
// must be user or model and every content needs parts.
class FakeGemini : public FakeModelProvider {
    Q_OBJECT
public:
    explicit FakeGemini(QByteArray key, QObject* parent = nullptr);

private:
    void answer(const RecordedRequest& request, QHttpServerResponder& responder);
};

} // namespace vantorel::testing
