#pragma once

#include <QString>

namespace vantorel::common {
class Environment;
}

// The base addresses of the outside services of knowledge spaces: settings of
// the window's environment (common::environmentProvider). The transcript and
// spreadsheet services run with the backend and have no public default.
namespace vantorel::common::knowledge {

QString documentParseBase(const Environment& environment);      // UPSTAGE_BASE_URL; "/v1/document-ai/document-parse" below it
QString spreadsheetServiceBase(const Environment& environment); // SPREADSHEET_SERVICE_BASE_URL; "/parse/text-only" below it
QString transcriptServiceBase(const Environment& environment);  // TRANSCRIPT_SERVICE_BASE_URL; "/transcript/chunked" below it
QString videoSiteBase(const Environment& environment);          // VIDEO_SITE_BASE_URL; "/oembed" below it

} // namespace vantorel::common::knowledge
