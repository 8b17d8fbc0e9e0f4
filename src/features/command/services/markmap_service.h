#pragma once

#include "core/secret.h"
#include "common/services/environment.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace vantorel::features::command {

// Turns any text (usually an AI answer) into Markdown whose headings and lists
// form a mind map, through the user's chat model. One instance per window.
class MarkmapService {
public:
    static MarkmapService& instance();

    // The mind-map Markdown; never fails: on any failure it gives `text` back unchanged.
    QCoro::Task<QString> processTextForMarkmapWithLLM(QString text, Secret apiKey, QString modelLabel,
                                                      common::Environment environment = {});

    // Fence lines (```markdown, ```) deleted wherever they stand, then trimmed.
    static QString removeCodeBlocks(const QString& text);

    // Deletes the recorded temporary files (the command screen calls it when it closes).
    QCoro::Task<> cleanupTempFiles();

    // The rules the model gets as its system message.
    static const QString& systemPrompt();
    // The request around the text.
    static QString userPrompt(const QString& text);

private:
    MarkmapService() = default;
    QStringList tempFiles_;
};

} // namespace vantorel::features::command
