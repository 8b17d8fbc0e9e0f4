#pragma once

#include "common/web_search/web_content_providers.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

namespace vantorel::state {
class ProviderContainer;
}

// Fetching the pages of the web results a user picked into the window's list
// of chosen pages: one run for every panel that offers web sources.
namespace vantorel::command {

// The pages that could not be fetched in one run, in the order they failed,
// each with a short reason; a URL failing again keeps its place and takes the new reason.
struct ExtractionFailure {
    QString url;
    QString reason;
};
using ExtractionFailures = QList<ExtractionFailure>;

// The reason shown for a failed fetch, from the failure's text.
QString classifyExtractionFailure(const QString& errorText);

// Fetches, one after another, the page of every result whose address is
// neither empty nor among the pages listed when the run began, and appends it
// to webContentProvider. It stops, adding nothing more, once `owner` is gone.
// The failures of the run, none when it stopped early.
QCoro::Task<ExtractionFailures> extractAndAddWebContents(state::ProviderContainer& container,
                                                          QList<common::web::WebResultEntry> results, QPointer<QObject> owner);

} // namespace vantorel::command
