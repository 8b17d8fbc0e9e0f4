#pragma once

#include "common/ai_services/chat_model.h"
#include "core/secret.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;

namespace vantorel::backend {
class BackendClient;
}
namespace vantorel::common {
class Environment;
}

namespace vantorel::common::ai {

// The two looks of the model picker: the command screen's, or a panel's (light or dark).
struct ModelDropdownOptions {
    bool isCommandScreen = false;
    bool isDarkTheme = false;
};

// The chat models a user can choose, by label. Nothing is kept: every use
// derives the model id, the provider, the key and the client anew.
class LLMModelService {
public:
    static inline const QString defaultLabel = QStringLiteral("instant");

    // The nine labels in the picker's order.
    static QStringList labels();

    // Labels compare exactly. Outside the catalogue: "Unknown or unsupported model: " + label.
    static QString getActualModelName(const QString& label);
    // Outside the catalogue: "Unsupported model selected: " + label.
    static QString getProvider(const QString& label);
    // The label's key, fetched now through the key function of `client`; "<Provider> API Key is missing"
    // when the function fails or answers no key. The key is never printed.
    static QCoro::Task<Secret> getApiKey(backend::BackendClient& client, QString label);
    // A new client of the label's model at its provider, at the address the environment gives.
    static std::shared_ptr<ChatModel> createChatModel(const Environment& environment, const Secret& key,
                                                      const QString& label, double temperature = 1.0);

    // The model picker: the labels in order, `currentLabel` selected; choosing one calls onChanged.
    static QComboBox* createModelDropdown(std::function<void(const QString&)> onChanged, const QString& currentLabel,
                                          ModelDropdownOptions options = {});
};

} // namespace vantorel::common::ai
