#pragma once

#include <QCoroTask>
#include <QString>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// The mind-map Markdown of an answer (the bubble's "마인드맵으로 보기"), made by
// the chosen model with its key fetched anew. Throws vantorel::Error "User not
// logged in" without a signed-in user, "User profile not loaded" while that
// user's profile is missing, and the key's failure; the model's own failure
// gives the answer back unchanged.
QCoro::Task<QString> answerMindMap(state::ProviderContainer& container, QString text, QString modelLabel);

} // namespace vantorel::command
