#pragma once

#include "core/error.h"
#include "core/secret.h"

#include <QString>

namespace vantorel::common::ai {

// A failed call to a model provider: its status (0 when it never answered)
// and the provider's own message, cut short and with anything key-like masked.
class ProviderError : public Error {
public:
    ProviderError(QString provider, int status, const QString& providerMessage, QString code = {});

    const QString& provider() const noexcept { return provider_; }
    int status() const noexcept { return status_; }

private:
    QString provider_;
    int status_;
};

// A provider's text made fit for an error message or a log line: the key and
// anything that looks like one replaced by "***", at most 300 characters.
QString safeProviderText(const QString& text, const Secret& key = {});

} // namespace vantorel::common::ai
