#pragma once

#include "support/fakes/fake_model_provider.h"

#include <optional>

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
    // "/v1/embeddings" of the OpenAI profile answers every input with
    // embeddingOf(input); a script's failStatus fails it with the error body.
    static constexpr int embeddingDimensions = 1536;
    // A hashed bag of the text's lower-cased words over 1,536 dimensions,
    // normalised: texts that share words score high. All zero without words.
    static QList<double> embeddingOf(const QString& text);

private:
    QJsonObject errorBody(int status, const QString& message) const;
    // Answers a wrong key with wrongKeyStatus, or the script's failure; the script
    // to answer with when neither.
    std::optional<ModelScript> admit(const RecordedRequest& request, QHttpServerResponder& responder,
                                     int wrongKeyStatus) const;
    void answer(const RecordedRequest& request, QHttpServerResponder& responder);
    void answerEmbeddings(const RecordedRequest& request, QHttpServerResponder& responder);

    Profile profile_;
};

} // namespace vantorel::testing
