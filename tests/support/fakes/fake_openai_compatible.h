#pragma once

#include "support/fakes/fake_model_provider.h"

namespace vantorel::testing {

// Chat Completions as OpenAI, xAI and OpenRouter speak it, by profile: the
// path prefix, the error shape of a wrong key (xAI: 400 with a text "error"),
// and OpenRouter's ": OPENROUTER PROCESSING" comments and "provider" member.
class FakeOpenAiCompatible : public FakeModelProvider {
    Q_OBJECT
public:
    enum class Profile { OpenAi, Xai, OpenRouter };

    FakeOpenAiCompatible(Profile profile, QByteArray key, QObject* parent = nullptr);

    // "/v1/chat/completions" or "/api/v1/chat/completions".
    QString completionsPath() const;

private:
    QJsonObject errorBody(int status, const QString& message) const;
    void answer(const RecordedRequest& request, QHttpServerResponder& responder);

    Profile profile_;
};

} // namespace vantorel::testing
